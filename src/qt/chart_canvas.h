// The drawing of the live chart: the shown lines in strips stacked over one
// time axis, one strip per unit, each with its title (the lines' names beside
// a sample of their colour) and its value labels; the time labels and the
// time axis's title under them; the cursor and its reading.
//
// It draws only what changed. While the chart follows the samples, a new
// acquisition moves the strips left by whole pixel columns (the window
// system moves what is already drawn) and the newest columns and the time
// labels are drawn; a strip whose value range changed is drawn again whole.
// The texts of the labels are laid out once and kept.
//
// The wheel zooms the time axis about the mouse, a drag moves it, a double
// click returns to following the samples; the cursor follows the mouse.
#pragma once

#include <QHash>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "chart/chart_layout.h"
#include "chart/readback_chart.h"

namespace motavik::qt {

/// The colour the line of `id` is drawn in on `background`: its colour in
/// the readback table, darkened or lightened to stand out.
QColor LineColour(Readback id, const QColor& background);

class ChartCanvas : public QWidget {
  Q_OBJECT
 public:
  /// Draws `chart`, which outlives it; sets its columns to the plot's width.
  explicit ChartCanvas(ReadbackChart& chart, QWidget* parent = nullptr);

  /// After an acquisition: draws what `change` says changed, and a strip
  /// whose value range changed.
  void takeChange(const ChartChange& change);
  /// After the lines shown, the window or the span changed: lays the strips
  /// out again and draws everything.
  void redrawAll();

  /// Puts the cursor at `time`; nothing removes it.
  void setCursorTime(std::optional<double> time);
  std::optional<double> cursorTime() const { return cursorTime_; }
  /// The text the cursor shows: the time of its acquisition and each shown
  /// value with its unit, one a line.
  QString cursorText() const;

  /// The layout in use (for the width the chart is drawn at).
  const ChartGeometry& geometry() const { return geometry_; }
  /// The strips drawn, and the value range of each.
  const std::vector<ChartStrip>& strips() const { return strips_; }
  const std::vector<std::optional<ValueRange>>& stripRanges() const { return ranges_; }
  /// The texts sizes the layout was made for.
  const ChartTextSizes& textSizes() const { return sizes_; }
  /// The title of strip `index`, as drawn, and the room it takes.
  QString stripTitle(std::size_t index) const;
  QRect stripTitleExtent(std::size_t index) const;
  /// Where strip `index`'s title may go.
  QRect stripTitleRoom(std::size_t index) const;
  /// The labels drawn on the time axis, and their rectangles.
  struct TimeLabel {
    QString text;
    QRect rect;
  };
  std::vector<TimeLabel> timeLabels() const;
  /// The value labels of strip `index`, and their rectangles, bottom to top.
  std::vector<TimeLabel> valueLabels(std::size_t index) const;
  QString timeTitle() const;

  /// Where time `time` is drawn, in pixels of the canvas; nothing outside
  /// the plots.
  std::optional<double> xOfTime(double time) const;
  /// The time at `x` pixels of the canvas; nothing outside the plots unless
  /// `clampToPlot`.
  std::optional<double> timeAtX(double x, bool clampToPlot) const;

  /// The area painted since resetPaintedArea, in square pixels, and the
  /// number of paints: what a tick costs to draw.
  qint64 paintedArea() const { return paintedArea_; }
  int paintCount() const { return paints_; }
  void resetPaintedArea() {
    paintedArea_ = 0;
    paints_ = 0;
  }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 signals:
  /// Zoom, pan or a double click changed the span shown.
  void viewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void measureTexts();
  void layOut();
  /// Fits the value range of every strip; true for each that changed.
  std::vector<bool> fitRanges();
  QRect plotRect(std::size_t strip) const;
  /// A strip with its title, labels and border: what a new range redraws.
  QRect stripArea(std::size_t strip) const;
  /// The ticks under the strips, the time labels and the axis title.
  QRect timeAxisArea() const;
  /// The columns `fromIndex` (counted from time 0) to the right edge, in
  /// every strip.
  void updateColumnsFrom(std::int64_t fromIndex);
  /// The local time's offset from UTC at the end of the span shown, in s.
  int utcOffset() const { return utcOffset_; }
  void takeUtcOffset();

  /// Draws what lies in `dirty`, the painter clipped to it.
  void paintPart(QPainter& painter, const QRect& dirty);
  void paintStrip(QPainter& painter, std::size_t index, const QRect& dirty);
  void paintLines(QPainter& painter, std::size_t index, const QRect& dirty);
  void paintTimeAxis(QPainter& painter, const QRect& dirty);
  void paintCursor(QPainter& painter);
  const QStaticText& text(const QString& s);
  /// The width of `s` in the chart's font, measured once.
  int widthOf(const QString& s) const;
  /// The lines' colours on the background of the palette in force.
  void takeLineColours();

  ReadbackChart& chart_;
  ChartTextSizes sizes_;
  ChartGeometry geometry_;
  std::vector<ChartStrip> strips_;
  std::vector<std::optional<ValueRange>> ranges_;  // as drawn, per strip
  QHash<QString, QStaticText> texts_;
  mutable QHash<QString, int> widths_;
  std::array<QColor, kReadbackCount> lineColours_;
  /// The quarter of an hour utcOffset_ was taken for: offsets change on
  /// quarter hours at most.
  std::optional<std::int64_t> offsetQuarter_;
  std::optional<double> cursorTime_;
  std::optional<double> dragFromX_;
  int utcOffset_ = 0;
  QString timeTitleShown_;
  qint64 paintedArea_ = 0;
  int paints_ = 0;
};

}  // namespace motavik::qt
