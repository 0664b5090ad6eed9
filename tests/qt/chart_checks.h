// Checks of the live chart's drawing shared by the window tests: every label
// whole, inside the chart and clear of every other.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QStringList>

#include "qt/chart_canvas.h"

namespace motavik::testing {

/// What keeps a label of `canvas` from being read: cut, outside the chart,
/// over another label; empty when every label reads whole.
inline QStringList UnreadableLabels(const qt::ChartCanvas& canvas) {
  QStringList problems;
  const QRect chart = canvas.rect();
  const QFontMetrics metrics(canvas.font());
  struct Placed {
    QString text;
    QRect rect;
  };
  std::vector<Placed> all;
  const auto place = [&](const QString& text, const QRect& rect, int textWidth) {
    if (textWidth > rect.width()) problems << QStringLiteral("\"%1\" is cut: %2 px in %3").arg(text).arg(textWidth).arg(rect.width());
    if (!chart.contains(rect)) problems << QStringLiteral("\"%1\" is outside the chart").arg(text);
    if (rect.height() < metrics.height()) problems << QStringLiteral("\"%1\" is too low").arg(text);
    all.push_back({text, rect});
  };
  for (std::size_t i = 0; i < canvas.strips().size(); ++i) {
    const QRect title = canvas.stripTitleExtent(i);
    place(canvas.stripTitle(i), canvas.stripTitleRoom(i), title.width());
    const std::vector<qt::ChartCanvas::TimeLabel> values = canvas.valueLabels(i);
    if (canvas.stripRanges()[i] && values.size() < 2) {
      problems << QStringLiteral("strip %1 has %2 value labels").arg(i).arg(values.size());
    }
    for (const auto& label : values) place(label.text, label.rect, metrics.horizontalAdvance(label.text));
  }
  const std::vector<qt::ChartCanvas::TimeLabel> times = canvas.timeLabels();
  if (times.size() < 3) problems << QStringLiteral("%1 time labels").arg(times.size());
  for (const auto& label : times) place(label.text, label.rect, metrics.horizontalAdvance(label.text));
  const QRect titleRoom(0, canvas.geometry().timeTitle.y, chart.width(), canvas.geometry().timeTitle.height);
  place(canvas.timeTitle(), titleRoom, metrics.horizontalAdvance(canvas.timeTitle()));
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      if (all[i].rect.intersects(all[j].rect)) {
        problems << QStringLiteral("\"%1\" and \"%2\" overlap").arg(all[i].text, all[j].text);
      }
    }
  }
  return problems;
}

}  // namespace motavik::testing
