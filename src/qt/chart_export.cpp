#include "qt/chart_export.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageWriter>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <string>

#include "files/whole_file.h"
#include "chart/chart_layout.h"

namespace motavik::qt {

namespace {

constexpr int kTitlePadding = 6;
constexpr const char* kCsvLineEnd = "\n";

// Rounds to the nearest millisecond instead of cutting: 1.9996 s becomes 2000 ms, so the title
// shows second 2, not 1.
QDateTime LocalTime(double seconds) { return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0)); }

/// The reason alone from a save's message, which names the file first (the
/// panel's own message names it already).
QString ReasonOf(const std::string& error, const QString& path) {
  // Must match the wording of SaveTextFile's message; a message that starts otherwise is passed on
  // whole.
  const std::string prefix = "cannot save to " + path.toStdString() + ": ";
  return QString::fromStdString(error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error);
}

bool Save(const QString& path, std::string_view bytes, QString* error) {
  const FileResult saved = SaveTextFile(path.toStdString(), bytes);
  if (!saved.ok && error) *error = ReasonOf(saved.error, path);
  return saved.ok;
}

}  // namespace

QString PictureTitle(const QString& source, const TimeSpan& span) {
  const QDateTime from = LocalTime(span.from);
  const QDateTime to = LocalTime(span.to);
  const QString end = from.date() == to.date() ? to.toString(QStringLiteral("HH:mm:ss"))
                                               : to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // The offset shown is the one in force at the end of the span.
  return QStringLiteral("%1, %2 to %3 (local time, %4)")
      .arg(source, from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), end,
           QString::fromStdString(UtcOffsetText(to.offsetFromUtc())));
}

QImage PictureWithTitle(QWidget& chart, const QString& title) {
  QFont bold = chart.font();
  bold.setBold(true);
  // The title wraps where the chart is narrower than it: every word of it
  // is in the picture.
  const int textWidth = chart.width() - 2 * kTitlePadding;
  // The height of 0 lets the wrapped text grow downwards. Width and wrap flag must equal those of
  // drawText below, or the lines break differently and overrun the measured height.
  const QRect text = QFontMetrics(bold).boundingRect(QRect(0, 0, textWidth, 0), Qt::TextWordWrap, title);
  const int titleHeight = text.height() + 2 * kTitlePadding;
  const qreal ratio = chart.devicePixelRatioF();
  const QSize size(chart.width(), chart.height() + titleHeight);
  // Sized in device pixels: 800 x 430 at ratio 1.5 gives 1200 x 645. With the ratio set on the
  // image, the painter still works in the widget's own units.
  QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(chart.palette().color(QPalette::Base));
  QPainter painter(&image);
  painter.setFont(bold);
  painter.setPen(chart.palette().color(QPalette::Text));
  painter.drawText(QRect(kTitlePadding, kTitlePadding, textWidth, text.height()), Qt::TextWordWrap, title);
  chart.render(&painter, QPoint(0, titleHeight));
  return image;
}

bool SavePng(const QImage& image, const QString& path, QString* error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) {
    if (error) *error = writer.errorString();
    return false;
  }
  // The length is passed explicitly because PNG data contains zero bytes.
  return Save(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

bool SaveCsv(const std::vector<ReadbackRecord>& records, const QString& path, QString* error) {
  // Without records, the file holds just the header line.
  std::string text = ReadbackCsvHeader() + kCsvLineEnd;
  for (const ReadbackRecord& r : records) text += ReadbackCsvRow(r) + kCsvLineEnd;
  return Save(path, text, error);
}

}  // namespace motavik::qt
