// The chart's exports: a picture (the chart as drawn under a title naming the
// board or the recording and the date and time shown) as PNG, and the
// acquisitions shown as CSV rows in the recording's columns. Both are saved
// atomically (files/whole_file.h): a failure leaves the old file whole and
// says the operating system's reason.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

#include "chart/chart_time.h"
#include "readbacks/readback_record.h"

class QWidget;

namespace motavik::qt {

/// "<source>, 2026-12-16 13:05:07 to 13:06:07 (local time, UTC+01:00)", both
/// dates when the span crosses midnight.
QString PictureTitle(const QString& source, const TimeSpan& span);

/// `chart` as drawn, under `title` in the chart's font and colours.
QImage PictureWithTitle(QWidget& chart, const QString& title);

/// Saves `image` as PNG into `path`; false with the reason in `error`.
bool SavePng(const QImage& image, const QString& path, QString* error);

/// Saves `records` as CSV (the recording's header and rows) into `path`;
/// false with the reason in `error`.
bool SaveCsv(const std::vector<ReadbackRecord>& records, const QString& path, QString* error);

}  // namespace motavik::qt
