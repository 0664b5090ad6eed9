#include "qt/chart_canvas.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "chart/chart_colours.h"
#include "readbacks/readbacks.h"

namespace motavik::qt {

namespace {

/// Below this step the time labels show tenths of a second.
constexpr double kWholeSecondStep = 1.0;
/// One wheel step shows this share of the span before it.
constexpr double kWheelZoomStep = 0.8;
/// The colour sample before each line's name in a strip's title.
constexpr int kSwatchWidth = 14;
constexpr int kSwatchThickness = 3;
constexpr int kSwatchGap = 4;
constexpr int kTitleGap = 14;
constexpr int kCursorLabelGap = 6;
constexpr int kCursorLabelPadding = 4;
/// Of the text colour over the background, for the grid and for the frames.
constexpr double kGridShare = 0.16;
constexpr double kFrameShare = 0.45;
constexpr int kCursorAlpha = 235;
/// The widest value label a strip's margin makes room for before it grows:
/// five digits.
const QString kValueLabelRoom = QStringLiteral("00000");
const QString kTimeLabelRoom = QStringLiteral("00:00:00.0");
/// When the chart holds more texts than this, it lays them out afresh.
constexpr qsizetype kMostTexts = 512;
/// A region to draw of up to this many rectangles is drawn one rectangle at
/// a time (a tick's: a sliver in each strip and the time axis).
constexpr int kMostPartsDrawnApart = 16;


QColor Mix(const QColor& a, const QColor& b, double shareOfA) {
  const auto mix = [shareOfA](int x, int y) {
    return static_cast<int>(std::lround(x * shareOfA + y * (1 - shareOfA)));
  };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QRect ToQRect(const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); }

QString SeriesNameOf(Readback id) { return QString::fromStdString(SeriesName(QuantityOf(id))); }

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double StepOf(const ValueRange& range, int intervals) { return (range.max - range.min) / intervals; }

/// The value text of `value` for `id` as the window's texts show it, with
/// its unit; kUnavailable without a value.
QString ValueText(Readback id, const std::optional<double>& value) {
  PhysicalReadbacks one;
  one[id] = value;
  const QString text = QString::fromStdString(FormatReadbacks(one)[id]).trimmed();
  return value ? text + QLatin1Char(' ') + FromView(QuantityOf(id).unit) : text;
}

QString LocalTimeText(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

}  // namespace

QColor LineColour(Readback id, const QColor& background) {
  return QColor::fromRgb(LineColourOn(QuantityOf(id).colour, background.rgb() & 0xFFFFFF));
}

ChartCanvas::ChartCanvas(ReadbackChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
  // Every pixel is painted: nothing under it needs drawing first, and what
  // is drawn can be moved when the chart slides.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setToolTip(tr("Wheel: zoom the time axis. Drag: move it. Double click: reset."));
  measureTexts();
  takeLineColours();
  layOut();
}

QSize ChartCanvas::minimumSizeHint() const {
  // Room for every strip there can be (all seven lines), so that showing a
  // line never leaves a label without room.
  int scales = 0;
  for (const ReadbackQuantity& q : ReadbackQuantities()) scales = std::max(scales, q.scale + 1);
  const ChartSize least = LeastChartSize(scales, sizes_);
  return {least.width, least.height};
}

QSize ChartCanvas::sizeHint() const {
  const QSize least = minimumSizeHint();
  return {std::max(least.width(), 520), std::max(least.height(), 470)};
}

void ChartCanvas::measureTexts() {
  const QFontMetrics metrics(font());
  sizes_.lineHeight = metrics.height();
  sizes_.valueLabelWidth = metrics.horizontalAdvance(kValueLabelRoom);
  sizes_.timeLabelWidth = metrics.horizontalAdvance(kTimeLabelRoom);
  texts_.clear();
  widths_.clear();
}

int ChartCanvas::widthOf(const QString& s) const {
  auto it = widths_.find(s);
  if (it == widths_.end()) {
    if (widths_.size() > kMostTexts) widths_.clear();
    it = widths_.insert(s, QFontMetrics(font()).horizontalAdvance(s));
  }
  return *it;
}

void ChartCanvas::takeLineColours() {
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    lineColours_[static_cast<std::size_t>(q.id)] = LineColour(q.id, palette().color(QPalette::Base));
  }
}

void ChartCanvas::layOut() {
  strips_ = chart_.Strips();
  geometry_ = LayOutChart(width(), height(), std::max<int>(1, static_cast<int>(strips_.size())), sizes_);
  chart_.SetColumnCount(geometry_.plotWidth);
  ranges_.assign(strips_.size(), std::nullopt);
}

std::vector<bool> ChartCanvas::fitRanges() {
  std::vector<bool> changed(strips_.size(), false);
  int widest = 0;
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    const ChartStrip& strip = strips_[i];
    const int intervals = geometry_.strips[i].intervals;
    std::optional<ValueRange> range;
    if (const std::optional<ValueRange> values = chart_.ValuesOf(strip)) {
      double leastSpan = 0;
      for (const Readback id : strip.ids) leastSpan = std::max(leastSpan, MinimumAxisSpan(id));
      range = AxisRangeFor(*values, leastSpan, intervals);
    }
    const std::optional<ValueRange>& was = ranges_[i];
    changed[i] = range.has_value() != was.has_value() ||
                 (range && (range->min != was->min || range->max != was->max));
    if (!changed[i] || !range) {
      if (changed[i]) ranges_[i] = range;
      continue;
    }
    ranges_[i] = range;
    const double step = StepOf(*range, intervals);
    for (int k = 0; k <= intervals; ++k) {
      widest = std::max(widest, widthOf(QString::fromStdString(ValueLabelText(range->min + k * step, step))));
    }
  }
  if (widest > sizes_.valueLabelWidth) {
    // A label wider than the margin: the margin grows (and stays grown), so
    // no label is ever cut.
    sizes_.valueLabelWidth = widest;
    layOut();
    fitRanges();
    update();
    return std::vector<bool>(strips_.size(), true);
  }
  return changed;
}

void ChartCanvas::redrawAll() {
  layOut();
  takeUtcOffset();
  fitRanges();
  update();
}

void ChartCanvas::takeChange(const ChartChange& change) {
  if (!change.any()) return;
  if (change.all || chart_.Strips() != strips_ || !chart_.Columns()) {
    redrawAll();
    return;
  }
  const std::vector<bool> rangeChanged = fitRanges();
  if (cursorTime_) {  // the cursor's reading may change with any column
    update();
    return;
  }
  if (change.shift != 0) {
    for (std::size_t i = 0; i < strips_.size(); ++i) {
      const QRect plot = plotRect(i);
      if (change.shift > 0 && change.shift < plot.width()) {
        // What is drawn moves with the columns; the window system moves it.
        scroll(-static_cast<int>(change.shift), 0, plot);
      } else {
        update(plot);
      }
    }
    update(timeAxisArea());
    // A new date, or a new offset from UTC, renames the time axis.
    takeUtcOffset();
    if (timeTitle() != timeTitleShown_) update(ToQRect(geometry_.timeTitle));
  }
  if (change.fromIndex) updateColumnsFrom(*change.fromIndex - 1);
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    if (rangeChanged[i]) update(stripArea(i));
  }
}

void ChartCanvas::updateColumnsFrom(std::int64_t fromIndex) {
  const std::optional<ColumnSpan>& columns = chart_.Columns();
  if (!columns) return;
  const std::int64_t column = std::max<std::int64_t>(0, fromIndex - columns->first);
  if (column >= geometry_.plotWidth) return;
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    const QRect plot = plotRect(i);
    update(QRect(plot.left() + static_cast<int>(column), plot.top(), plot.width() - static_cast<int>(column),
                 plot.height()));
  }
}

void ChartCanvas::setCursorTime(std::optional<double> time) {
  if (time == cursorTime_) return;
  cursorTime_ = time;
  update();
}

QString ChartCanvas::cursorText() const {
  if (!cursorTime_) return {};
  const std::optional<CursorReading> reading = chart_.ReadingAt(*cursorTime_);
  if (!reading) return {};
  QStringList lines{LocalTimeText(reading->time)};
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (chart_.shown(q.id)) {
      lines << QStringLiteral("%1: %2").arg(FromView(q.name), ValueText(q.id, reading->values[q.id]));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

QString ChartCanvas::stripTitle(std::size_t index) const {
  QStringList names;
  for (const Readback id : strips_[index].ids) names << SeriesNameOf(id);
  return names.join(QStringLiteral("  "));
}

QRect ChartCanvas::stripTitleRoom(std::size_t index) const { return ToQRect(geometry_.strips[index].title); }

QRect ChartCanvas::stripTitleExtent(std::size_t index) const {
  int width = 0;
  for (const Readback id : strips_[index].ids) {
    if (width > 0) width += kTitleGap;
    width += kSwatchWidth + kSwatchGap + widthOf(SeriesNameOf(id));
  }
  const QRect room = stripTitleRoom(index);
  return QRect(room.left(), room.top(), width, sizes_.lineHeight);
}

void ChartCanvas::takeUtcOffset() {
  constexpr double kQuarterHour = 900;
  const std::optional<TimeSpan> span = chart_.VisibleSpan();
  const double at = span ? span->to : static_cast<double>(QDateTime::currentSecsSinceEpoch());
  const auto quarter = static_cast<std::int64_t>(std::floor(at / kQuarterHour));
  if (quarter == offsetQuarter_) return;
  offsetQuarter_ = quarter;
  utcOffset_ = QDateTime::fromMSecsSinceEpoch(std::llround(at * 1000.0)).offsetFromUtc();
}

QString ChartCanvas::timeTitle() const {
  const std::optional<TimeSpan> span = chart_.VisibleSpan();
  const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  return QString::fromStdString(TimeAxisTitle(span.value_or(TimeSpan{now, now}), utcOffset()));
}

std::vector<ChartCanvas::TimeLabel> ChartCanvas::timeLabels() const {
  std::vector<TimeLabel> labels;
  const std::optional<ColumnSpan>& columns = chart_.Columns();
  if (!columns) return labels;
  const int offset = utcOffset();
  const TimeTicks ticks = TimeTicksFor(*columns, sizes_.timeLabelWidth, offset);
  int lastRight = std::numeric_limits<int>::min();
  for (const double t : ticks.times) {
    const std::int64_t column = columns->ColumnOf(t);
    if (column < 0 || column >= geometry_.plotWidth) continue;
    const int x = geometry_.plotLeft + static_cast<int>(column);
    const QString text = QString::fromStdString(TimeOfDayText(t, offset, ticks.step < kWholeSecondStep));
    const int w = widthOf(text);
    const QRect rect(x - w / 2, geometry_.timeLabels.y, w, geometry_.timeLabels.height);
    // Whole or not at all: a label too near an edge is left out, never cut.
    if (rect.left() < 0 || rect.right() >= width() || rect.left() <= lastRight) continue;
    labels.push_back({text, rect});
    lastRight = rect.right();
  }
  return labels;
}

std::vector<ChartCanvas::TimeLabel> ChartCanvas::valueLabels(std::size_t index) const {
  std::vector<TimeLabel> labels;
  const std::optional<ValueRange>& range = ranges_[index];
  if (!range) return labels;
  const StripGeometry& g = geometry_.strips[index];
  const double step = StepOf(*range, g.intervals);
  const std::vector<PixelRect> rects =
      ValueLabelRects(g.plot, g.intervals, sizes_.lineHeight, geometry_.valueLabelsRight, sizes_.valueLabelWidth);
  for (int k = 0; k <= g.intervals; ++k) {
    labels.push_back({QString::fromStdString(ValueLabelText(range->min + k * step, step)),
                      ToQRect(rects[static_cast<std::size_t>(k)])});
  }
  return labels;
}

std::optional<double> ChartCanvas::xOfTime(double time) const {
  const std::optional<ColumnSpan>& columns = chart_.Columns();
  if (!columns) return std::nullopt;
  const double x = columns->XOf(time);
  if (x < 0 || x > geometry_.plotWidth) return std::nullopt;
  return geometry_.plotLeft + x;
}

std::optional<double> ChartCanvas::timeAtX(double x, bool clampToPlot) const {
  const std::optional<ColumnSpan>& columns = chart_.Columns();
  if (!columns) return std::nullopt;
  double inPlot = x - geometry_.plotLeft;
  if (inPlot < 0 || inPlot > geometry_.plotWidth) {
    if (!clampToPlot) return std::nullopt;
    inPlot = std::clamp(inPlot, 0.0, static_cast<double>(geometry_.plotWidth));
  }
  return columns->TimeAt(inPlot);
}

QRect ChartCanvas::plotRect(std::size_t strip) const { return ToQRect(geometry_.strips[strip].plot); }

QRect ChartCanvas::stripArea(std::size_t strip) const {
  const StripGeometry& g = geometry_.strips[strip];
  QRect area(0, g.title.y, width(), g.plot.bottom() + 1 - g.title.y);
  // The value labels on the top and the bottom tick stand half outside.
  for (const PixelRect& label :
       ValueLabelRects(g.plot, g.intervals, sizes_.lineHeight, geometry_.valueLabelsRight, sizes_.valueLabelWidth))
    area |= QRect(0, label.y, width(), label.height);
  return area;
}

QRect ChartCanvas::timeAxisArea() const {
  const int top = geometry_.strips.back().plot.bottom() + 1;
  return QRect(0, top, width(), geometry_.timeLabels.bottom() - top);
}

const QStaticText& ChartCanvas::text(const QString& s) {
  auto it = texts_.find(s);
  if (it == texts_.end()) {
    if (texts_.size() > kMostTexts) texts_.clear();
    QStaticText laidOut(s);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), font());
    it = texts_.insert(s, laidOut);
  }
  return *it;
}

// ---- Painting -------------------------------------------------------------------

void ChartCanvas::paintEvent(QPaintEvent* event) {
  ++paints_;
  const QRegion& region = event->region();
  for (const QRect& r : region) paintedArea_ += static_cast<qint64>(r.width()) * r.height();
  QPainter painter(this);
  painter.setFont(font());
  // A tick leaves a sliver of new columns in every strip and the time axis
  // to draw: each part is drawn on its own, as only what lies in it, so the
  // lines of a strip are not drawn over the whole width the parts span
  // together. A region of many parts is drawn as the rectangle around it.
  if (region.rectCount() <= kMostPartsDrawnApart) {
    for (const QRect& part : region) {
      painter.save();
      painter.setClipRect(part);
      paintPart(painter, part);
      painter.restore();
    }
  } else {
    paintPart(painter, region.boundingRect());
  }
  if (cursorTime_) paintCursor(painter);
}

void ChartCanvas::paintPart(QPainter& painter, const QRect& dirty) {
  painter.fillRect(dirty, palette().color(QPalette::Base));
  if (strips_.empty()) {
    // No line shown: an empty strip over the time axis.
    const QRect plot = ToQRect(geometry_.strips.front().plot);
    painter.setPen(Mix(palette().color(QPalette::Text), palette().color(QPalette::Base), kFrameShare));
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(plot, Qt::AlignCenter, tr("No line shown: tick one below"));
  }
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    if (dirty.intersects(stripArea(i))) paintStrip(painter, i, dirty);
  }
  if (dirty.intersects(timeAxisArea())) paintTimeAxis(painter, dirty);
}

void ChartCanvas::paintStrip(QPainter& painter, std::size_t index, const QRect& dirty) {
  const QColor textColour = palette().color(QPalette::Text);
  const QColor background = palette().color(QPalette::Base);
  const QColor grid = Mix(textColour, background, kGridShare);
  const QColor frame = Mix(textColour, background, kFrameShare);
  const StripGeometry& g = geometry_.strips[index];
  const QRect plot = ToQRect(g.plot);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The title: each line's colour, then its name and unit.
  const QRect title = ToQRect(g.title);
  if (dirty.intersects(title)) {
    int x = title.left();
    for (const Readback id : strips_[index].ids) {
      painter.fillRect(QRect(x, title.center().y() - kSwatchThickness / 2, kSwatchWidth, kSwatchThickness),
                       lineColours_[static_cast<std::size_t>(id)]);
      x += kSwatchWidth + kSwatchGap;
      const QString name = SeriesNameOf(id);
      painter.setPen(textColour);
      painter.drawStaticText(x, title.top(), text(name));
      x += widthOf(name) + kTitleGap;
    }
  }

  // Grid: the value labels' lines inside, the time ticks' columns.
  painter.setPen(grid);
  const QRect inside = plot & dirty;
  if (!inside.isEmpty()) {
    for (int k = 1; k < g.intervals; ++k) {
      const int y = GridRow(g.plot, g.intervals, k);
      painter.drawLine(inside.left(), y, inside.right(), y);
    }
    if (const std::optional<ColumnSpan>& columns = chart_.Columns()) {
      for (const double t : TimeTicksFor(*columns, sizes_.timeLabelWidth, utcOffset()).times) {
        const int x = plot.left() + static_cast<int>(columns->ColumnOf(t));
        if (x >= inside.left() && x <= inside.right()) painter.drawLine(x, plot.top(), x, plot.bottom());
      }
    }
  }
  paintLines(painter, index, dirty);

  // The frame, its ticks and the value labels.
  painter.setPen(frame);
  painter.drawRect(plot.adjusted(-1, -1, 0, 0));
  const std::vector<TimeLabel> labels = valueLabels(index);
  for (int k = 0; k <= g.intervals && !labels.empty(); ++k) {
    const int y = GridRow(g.plot, g.intervals, k);
    painter.drawLine(plot.left() - 1 - kChartTickLength, y, plot.left() - 1, y);
  }
  painter.setPen(textColour);
  for (const TimeLabel& label : labels) {
    if (!dirty.intersects(label.rect)) continue;
    const int w = widthOf(label.text);
    painter.drawStaticText(label.rect.right() + 1 - w, label.rect.top(), text(label.text));
  }
}

// The lines of a strip in the columns of `dirty`, each column's points on its
// pixel: each line's column before them and after them are drawn too,
// clipped, so that a part drawn alone joins what is drawn beside it, even
// where a line's samples lie many columns apart.
void ChartCanvas::paintLines(QPainter& painter, std::size_t index, const QRect& dirty) {
  const std::optional<ColumnSpan>& columns = chart_.Columns();
  const std::optional<ValueRange>& range = ranges_[index];
  const QRect plot = plotRect(index);
  const QRect area = plot & dirty;
  if (!columns || !range || range->max <= range->min || area.isEmpty()) return;
  const std::int64_t from = columns->first + (area.left() - plot.left());
  const std::int64_t to = columns->first + (area.right() - plot.left());
  const double yScale = (plot.height() - 1) / (range->max - range->min);
  const double left = plot.left() - static_cast<double>(columns->first) + 0.5;
  const double bottom = plot.bottom() + 0.5;
  painter.save();
  // Clipped to the plot's height; its width and the frame beside it, which
  // is drawn over the lines afterwards: a segment that enters the plot from
  // the column before it is drawn whole, as it was before the chart slid.
  painter.setClipRect(plot.adjusted(-1, 0, 1, 0) & dirty, Qt::IntersectClip);
  // Without antialiasing, one device pixel wide: a noisy line is a column of
  // pixels either way, and the raster engine's fast stroker draws it.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPolygonF polygon;
  for (const Readback id : strips_[index].ids) {
    QPen pen(lineColours_[static_cast<std::size_t>(id)], 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const MinMaxColumns& line = chart_.columnsOf(id);
    for (const std::vector<PlotPoint>& piece : line.Pieces(line.ColumnBefore(from), line.ColumnAfter(to))) {
      polygon.resize(static_cast<qsizetype>(piece.size()));
      for (std::size_t i = 0; i < piece.size(); ++i) {
        polygon[static_cast<qsizetype>(i)] =
            QPointF(left + static_cast<double>(line.IndexOf(piece[i].time)),
                    bottom - std::round((piece[i].value - range->min) * yScale));
      }
      if (polygon.size() == 1) {
        painter.drawPoint(polygon.front());
      } else {
        painter.drawPolyline(polygon);
      }
    }
  }
  painter.restore();
}

void ChartCanvas::paintTimeAxis(QPainter& painter, const QRect& dirty) {
  const QColor textColour = palette().color(QPalette::Text);
  const QColor frame = Mix(textColour, palette().color(QPalette::Base), kFrameShare);
  const QRect plot = plotRect(strips_.empty() ? 0 : strips_.size() - 1);
  const int top = geometry_.strips.back().plot.bottom() + 1;
  if (const std::optional<ColumnSpan>& columns = chart_.Columns()) {
    painter.setPen(frame);
    for (const double t : TimeTicksFor(*columns, sizes_.timeLabelWidth, utcOffset()).times) {
      const std::int64_t column = columns->ColumnOf(t);
      if (column < 0 || column >= plot.width()) continue;
      const int x = plot.left() + static_cast<int>(column);
      painter.drawLine(x, top, x, top + kChartTickLength - 1);
    }
  }
  painter.setPen(textColour);
  for (const TimeLabel& label : timeLabels()) {
    if (dirty.intersects(label.rect)) painter.drawStaticText(label.rect.topLeft(), text(label.text));
  }
  const QRect title = ToQRect(geometry_.timeTitle);
  if (dirty.intersects(title)) {
    timeTitleShown_ = timeTitle();
    const QStaticText& laidOut = text(timeTitleShown_);
    const int x = title.left() + std::max(0, (title.width() - static_cast<int>(laidOut.size().width())) / 2);
    painter.drawStaticText(x, title.top(), laidOut);
  }
}

// A line across the strips at the cursor, and its reading in a box beside it.
void ChartCanvas::paintCursor(QPainter& painter) {
  const std::optional<double> x = xOfTime(*cursorTime_);
  const QString reading = cursorText();
  if (!x || reading.isEmpty() || strips_.empty()) return;
  const QColor textColour = palette().color(QPalette::Text);
  QColor background = palette().color(QPalette::Base);
  background.setAlpha(kCursorAlpha);
  const int column = static_cast<int>(*x);
  painter.setPen(QPen(textColour, 1, Qt::DashLine));
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    const QRect plot = plotRect(i);
    painter.drawLine(column, plot.top(), column, plot.bottom());
  }
  const QFontMetrics metrics(font());
  const QRect textRect = metrics.boundingRect(QRect(0, 0, width(), height()), Qt::AlignLeft, reading);
  QRect box = textRect.adjusted(-kCursorLabelPadding, -kCursorLabelPadding, kCursorLabelPadding,
                                kCursorLabelPadding);
  const QRect first = plotRect(0);
  const int left = column + kCursorLabelGap + box.width() <= first.right() ? column + kCursorLabelGap
                                                                           : column - kCursorLabelGap - box.width();
  box.moveTopLeft(QPoint(std::max(0, left), first.top() + kCursorLabelGap));
  painter.fillRect(box, background);
  painter.setPen(Mix(textColour, palette().color(QPalette::Base), kFrameShare));
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  // Each value in its line's colour would be unreadable on some of them:
  // the text colour, after a sample of the line's.
  painter.setPen(textColour);
  painter.drawText(box.adjusted(kCursorLabelPadding, kCursorLabelPadding, 0, 0), Qt::AlignLeft, reading);
}

// ---- Events ---------------------------------------------------------------------

void ChartCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  redrawAll();
}

void ChartCanvas::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    measureTexts();
    redrawAll();
  } else if (event->type() == QEvent::PaletteChange) {
    takeLineColours();
    update();
  }
  QWidget::changeEvent(event);
}

void ChartCanvas::wheelEvent(QWheelEvent* event) {
  const std::optional<double> about = timeAtX(event->position().x(), false);
  if (!about || event->angleDelta().y() == 0) {
    event->ignore();
    return;
  }
  chart_.Zoom(std::pow(kWheelZoomStep, event->angleDelta().y() / 120.0), *about);
  redrawAll();
  emit viewChanged();
}

void ChartCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !timeAtX(event->position().x(), false)) {
    QWidget::mousePressEvent(event);
    return;
  }
  dragFromX_ = event->position().x();
}

void ChartCanvas::mouseMoveEvent(QMouseEvent* event) {
  const double x = event->position().x();
  if (dragFromX_ && (event->buttons() & Qt::LeftButton)) {
    const std::optional<double> from = timeAtX(*dragFromX_, true);
    const std::optional<double> to = timeAtX(x, true);
    if (from && to && *from != *to) {
      chart_.Pan(*from - *to);
      redrawAll();
      emit viewChanged();
    }
    dragFromX_ = x;
  }
  setCursorTime(timeAtX(x, false));
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
  dragFromX_.reset();
  QWidget::mouseReleaseEvent(event);
}

void ChartCanvas::mouseDoubleClickEvent(QMouseEvent*) {
  chart_.Follow();
  redrawAll();
  emit viewChanged();
}

void ChartCanvas::leaveEvent(QEvent* event) {
  setCursorTime(std::nullopt);
  QWidget::leaveEvent(event);
}

}  // namespace motavik::qt
