#include "qt/readback_plot.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "tools/conversions.h"

namespace motavik::qt {

namespace {

constexpr qreal kLineWidth = 1;
/// The chart's least size: small enough that the Data Acquisition window,
/// its controls beside the chart, fits a 1366 x 768 screen at 125 %.
constexpr QSize kChartMinimumSize{480, 350};
constexpr QSize kPreferredSize{500, 470};
constexpr int kSwatchSize = 10;
/// Three check boxes a row: as narrow as the chart may be.
constexpr int kBoxesPerRow = 3;
/// Columns the lines are cut into before the chart has been laid out.
constexpr int kDefaultPlotWidth = 600;
constexpr int kLeastPlotWidth = 50;
/// Pixels per label of the time axis, and its tick counts.
constexpr int kPixelsPerTimeTick = 90;
constexpr int kLeastTimeTicks = 3;
constexpr int kMostTimeTicks = 7;
/// Below this span the time axis shows fractions of a second.
constexpr double kFractionalTimeSpan = 30.0;
constexpr int kCursorLabelGap = 6;
constexpr int kLegendSpacing = 14;
/// Of the text colour over the background, for the grid lines.
constexpr double kGridShare = 0.18;
constexpr qreal kCursorLabelOpacity = 0.9;

constexpr const char* kCsvLineEnd = "\n";

const QString kWindowKey = QStringLiteral("plot/windowSeconds");

std::size_t Index(Readback id) { return static_cast<std::size_t>(id); }

QColor ColourOf(Readback id) { return QColor::fromRgb(QuantityOf(id).colour); }

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SeriesNameOf(const ReadbackQuantity& q) { return QString::fromStdString(SeriesName(q)); }

QString ShownKey(Readback id) {
  return QStringLiteral("plot/shown/%1").arg(FromView(QuantityOf(id).csvColumn));
}

qint64 ToMs(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

double ToSeconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

QString WindowChoiceText(int seconds) {
  return seconds < 120 ? QStringLiteral("%1 s").arg(seconds)
                       : QStringLiteral("%1 min").arg(seconds / 60);
}

/// "UTC+01:00", "UTC-05:30", "UTC+00:00".
QString UtcOffsetText(int offsetSeconds) {
  const int minutes = std::abs(offsetSeconds) / 60;
  return QStringLiteral("UTC%1%2:%3")
      .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString LocalTimeText(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(ToMs(seconds)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

/// A small square in the line's colour, so the check boxes read as a legend.
QIcon Swatch(const QColor& colour) {
  QPixmap pixmap(kSwatchSize, kSwatchSize);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

int ScaleCount() {
  int count = 0;
  for (const ReadbackQuantity& q : ReadbackQuantities()) count = std::max(count, q.scale + 1);
  return count;
}

/// The quantities drawn against `scale`.
std::vector<Readback> QuantitiesOfScale(int scale) {
  std::vector<Readback> ids;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (q.scale == scale) ids.push_back(q.id);
  }
  return ids;
}

QColor Mix(const QColor& a, const QColor& b, double shareOfA) {
  const auto mix = [shareOfA](int x, int y) {
    return static_cast<int>(std::lround(x * shareOfA + y * (1 - shareOfA)));
  };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

/// The value text of `value` for `id` as the window's texts show it, with
/// its unit; kUnavailable without a value.
QString ValueText(Readback id, const std::optional<double>& value) {
  PhysicalReadbacks one;
  one[id] = value;
  const QString text = QString::fromStdString(FormatReadbacks(one)[id]).trimmed();
  return value ? text + QLatin1Char(' ') + FromView(QuantityOf(id).unit) : text;
}

// The lines, drawn straight from their columns over the chart's plot area:
// the chart lays out the axes and the grid, this item maps the points itself
// (the chart's own line series cost several times more per point).
class LinesItem : public QGraphicsItem {
 public:
  using Painter = std::function<void(QPainter&, const QRectF& area)>;
  LinesItem(QChart* chart, Painter painter) : QGraphicsItem(chart), chart_(chart), painter_(std::move(painter)) {}
  /// The whole chart: the plot area moves within it as the axes are laid out.
  QRectF boundingRect() const override { return chart_->boundingRect(); }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    const QRectF area = chart_->plotArea();
    painter->setClipRect(area);
    painter_(*painter, area);
  }

 private:
  QChart* chart_;
  Painter painter_;
};

}  // namespace

ReadbackPlot::ReadbackPlot(QWidget* parent)
    : QWidget(parent), series_(kDefaultWindowSeconds) {
  chart_ = new QChart;
  chart_->legend()->hide();  // the check boxes below name and colour the lines
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->setBackgroundRoundness(0);

  timeAxis_ = new QDateTimeAxis;
  timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
  timeAxis_->setTickCount(kMostTimeTicks);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);

  // One value axis per scale, left and right in turn, titled with its unit
  // and drawn in the colour of its line.
  for (int scale = 0; scale < ScaleCount(); ++scale) {
    const std::vector<Readback> ids = QuantitiesOfScale(scale);
    auto* axis = new QValueAxis;
    axis->setTitleText(FromView(QuantityOf(ids.front()).unit));
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTickCount(kAxisIntervals + 1);  // every axis on the same grid lines
    if (ids.size() == 1) {
      const QColor colour = ColourOf(ids.front());
      axis->setLinePenColor(colour);
      axis->setLabelsColor(colour);
      axis->setTitleBrush(colour);
    }
    axis->setVisible(false);
    chart_->addAxis(axis, scale % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    valueAxes_.push_back(axis);
  }
  axisRanges_.resize(valueAxes_.size());
  linesItem_ = new LinesItem(chart_, [this](QPainter& painter, const QRectF& area) { paintLines(painter, area); });
  linesItem_->setZValue(50);  // over the grid, under the cursor

  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setMinimumSize(kChartMinimumSize);
  view_->viewport()->setMouseTracking(true);
  view_->viewport()->installEventFilter(this);
  view_->setToolTip(tr("Wheel: zoom the time axis. Drag: move it. Double click: reset."));

  // The cursor: a line across the plot and the values it reads beside it.
  cursorLine_ = new QGraphicsLineItem(chart_);
  cursorLine_->setZValue(100);
  cursorLine_->hide();
  auto* cursorBox = new QGraphicsRectItem(chart_);
  cursorBox->setZValue(101);
  cursorBox->setOpacity(kCursorLabelOpacity);
  cursorBox->hide();
  cursorLabel_ = new QGraphicsTextItem(cursorBox);

  const QSettings settings;
  auto* boxes = new QGridLayout;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    auto* box = new QCheckBox(SeriesNameOf(q));
    box->setIcon(Swatch(ColourOf(q.id)));
    box->setChecked(settings.value(ShownKey(q.id), q.shownAtStart).toBool());
    const int i = static_cast<int>(Index(q.id));
    boxes->addWidget(box, i / kBoxesPerRow, i % kBoxesPerRow);
    lines_[Index(q.id)].box = box;
    const Readback id = q.id;
    connect(box, &QCheckBox::toggled, this, [this, id](bool shown) {
      Line& line = lines_[Index(id)];
      if (shown) {
        rebuildLine(id);
        drawLine(id);
      } else {
        line.columns.Clear();  // a hidden line costs nothing
        line.pieces.clear();
      }
      linesItem_->update();
      fitValueAxes();
      placeCursor();
      rememberShown(id);
    });
  }

  windowList_ = new QComboBox;
  for (const int seconds : kWindowChoices) windowList_->addItem(WindowChoiceText(seconds), seconds);
  const int remembered = settings.value(kWindowKey, kDefaultWindowSeconds).toInt();
  const int shownWindow = windowList_->findData(remembered) >= 0 ? remembered : kDefaultWindowSeconds;
  windowList_->setCurrentIndex(windowList_->findData(shownWindow));
  series_.SetWindow(shownWindow);
  connect(windowList_, &QComboBox::currentIndexChanged, this,
          [this] { setWindowSeconds(windowList_->currentData().toInt()); });

  pauseButton_ = new QPushButton(tr("Pause"));
  resetButton_ = new QPushButton(tr("Reset zoom"));
  resetButton_->setEnabled(false);
  // Not auto-default: taking the focus does not make them the window's
  // default button in place of SET (Enter on one still presses it, through
  // the window).
  for (QPushButton* button : {pauseButton_, resetButton_}) button->setAutoDefault(false);
  connect(pauseButton_, &QPushButton::clicked, this, [this] { setPaused(!paused_); });
  connect(resetButton_, &QPushButton::clicked, this, &ReadbackPlot::resetZoom);

  auto* controls = new QHBoxLayout;
  controls->addWidget(new QLabel(tr("Window")));
  controls->addWidget(windowList_);
  controls->addWidget(pauseButton_);
  controls->addWidget(resetButton_);
  controls->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_, 1);
  column->addLayout(boxes);
  column->addLayout(controls);

  // The plot's width sets the columns; it changes with the window's size and
  // the axes' labels, after the chart's layout has run.
  connect(chart_, &QChart::plotAreaChanged, this, [this] {
    if (plotWidthPixels() != columns_) {
      rebuildShownLines();
      if (!series_.empty()) redraw();
    }
    placeCursor();
  }, Qt::QueuedConnection);

  columns_ = plotWidthPixels();
  applyPalette();
  fitTimeAxis(columnSpan());
}

QSize ReadbackPlot::sizeHint() const { return kPreferredSize; }

void ReadbackPlot::addSample(std::chrono::system_clock::time_point time,
                             const PhysicalReadbacks& values) {
  ReadbackRecord record;
  record.time = time;
  record.values = values;
  addRecord(record);
}

void ReadbackPlot::addRecord(const ReadbackRecord& record) {
  if (paused_) return;
  append(record, record.values);
}

void ReadbackPlot::append(const ReadbackRecord& record, const PhysicalReadbacks& values) {
  const double t = ToSeconds(record.time);
  bool changed = false;
  const bool gap = breakPending_ && !series_.empty();
  if (gap) changed = series_.Append(GapSample(t));
  breakPending_ = false;
  const bool clockBack = !series_.empty() && t < *series_.newestTime();
  changed = series_.Append(MakeReadbackSample(t, values)) || changed;

  if (clockBack) records_.clear();
  records_.push_back(record);
  while (ToSeconds(records_.front().time) < t - series_.window()) records_.pop_front();

  if (clockBack) {
    setFixedSpan(std::nullopt);
    return;
  }
  if (fixedSpan_) return;  // the chart shows a span of the past; it stays
  const TimeSpan span = columnSpan();
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (!isQuantityShown(q.id)) continue;
    MinMaxColumns& columns = lines_[Index(q.id)].columns;
    if (gap) columns.Break();
    if (const std::optional<double>& v = values[q.id]) {
      columns.Append(t, *v);
    } else {
      columns.Break();
    }
    columns.DropBefore(span.from);
  }
  if (changed || t - lastDrawnTime_ >= kSlidePeriodSeconds) redraw();
}

void ReadbackPlot::setQuantityShown(Readback id, bool shown) {
  lines_[Index(id)].box->setChecked(shown);
}

bool ReadbackPlot::isQuantityShown(Readback id) const {
  return lines_[Index(id)].box->isChecked();
}

void ReadbackPlot::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) breakPending_ = true;  // what comes after the pause is not joined to before
  pauseButton_->setText(paused ? tr("Resume") : tr("Pause"));
}

void ReadbackPlot::setWindowSeconds(int seconds) {
  const int index = windowList_->findData(seconds);
  if (index >= 0 && index != windowList_->currentIndex()) {
    windowList_->setCurrentIndex(index);  // comes back here through the list's signal
    return;
  }
  series_.SetWindow(seconds);
  if (const std::optional<double> newest = series_.newestTime()) {
    while (!records_.empty() && ToSeconds(records_.front().time) < *newest - seconds) records_.pop_front();
  }
  QSettings().setValue(kWindowKey, seconds);
  setFixedSpan(std::nullopt);
}

int ReadbackPlot::windowSeconds() const { return static_cast<int>(series_.window()); }

std::optional<ReadbackPlot::TimeSpan> ReadbackPlot::visibleSpan() const {
  if (series_.empty()) return std::nullopt;
  return columnSpan();
}

ReadbackPlot::TimeSpan ReadbackPlot::columnSpan() const {
  if (fixedSpan_) return *fixedSpan_;
  const double newest = series_.newestTime().value_or(ToSeconds(std::chrono::system_clock::now()));
  return {newest - series_.window(), newest};
}

double ReadbackPlot::columnWidth() const {
  const TimeSpan span = columnSpan();
  return (span.to - span.from) / std::max(columns_, 1);
}

int ReadbackPlot::plotWidthPixels() const {
  const int width = static_cast<int>(std::lround(chart_->plotArea().width()));
  return width >= kLeastPlotWidth ? width : kDefaultPlotWidth;
}

void ReadbackPlot::zoomTime(double factor, double about) {
  const std::optional<TimeSpan> span = visibleSpan();
  if (!span) return;
  const double oldWidth = span->to - span->from;
  const double width = std::clamp(oldWidth * factor, kMinimumVisibleSeconds, series_.window());
  const double share = std::clamp((about - span->from) / oldWidth, 0.0, 1.0);
  const double from = about - share * width;
  setFixedSpan(TimeSpan{from, from + width});
}

void ReadbackPlot::panTime(double seconds) {
  const std::optional<TimeSpan> span = visibleSpan();
  if (!span || !fixedSpan_) return;  // the whole window has nowhere to go
  setFixedSpan(TimeSpan{span->from + seconds, span->to + seconds});
}

void ReadbackPlot::resetZoom() { setFixedSpan(std::nullopt); }

// Keeps `span` within the window of samples kept; the whole window up to the
// newest sample is following them again.
void ReadbackPlot::setFixedSpan(std::optional<TimeSpan> span) {
  const std::optional<double> newest = series_.newestTime();
  if (span && newest) {
    const double earliest = *newest - series_.window();
    const double width = span->to - span->from;
    if (span->to > *newest) span = TimeSpan{*newest - width, *newest};
    if (span->from < earliest) span = TimeSpan{earliest, earliest + width};
    constexpr double kSameSpan = 1e-6;
    if (width >= series_.window() - kSameSpan && span->to >= *newest - kSameSpan) span.reset();
  }
  if (!newest) span.reset();
  fixedSpan_ = span;
  resetButton_->setEnabled(fixedSpan_.has_value());
  rebuildShownLines();
  if (newest) redraw();
}

void ReadbackPlot::setCursorTime(std::optional<double> time) {
  cursorTime_ = time;
  placeCursor();
}

std::optional<ReadbackPlot::CursorReading> ReadbackPlot::readingAt(double time) const {
  const std::deque<ReadbackSample>& samples = series_.samples();
  if (samples.empty()) return std::nullopt;
  auto it = std::lower_bound(samples.begin(), samples.end(), time,
                             [](const ReadbackSample& s, double t) { return s.time < t; });
  if (it == samples.end() ||
      (it != samples.begin() && time - std::prev(it)->time < it->time - time)) {
    --it;
  }
  // A break is a gap sample at the time of the sample after it: read that one.
  while (std::next(it) != samples.end() && std::next(it)->time == it->time) ++it;
  CursorReading reading;
  reading.time = it->time;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (isQuantityShown(q.id)) reading.values[q.id] = (*it)[q.id];
  }
  return reading;
}

QString ReadbackPlot::cursorText() const {
  if (!cursorTime_) return {};
  const std::optional<CursorReading> reading = readingAt(*cursorTime_);
  if (!reading) return {};
  QStringList lines{LocalTimeText(reading->time)};
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (isQuantityShown(q.id)) {
      lines << QStringLiteral("%1: %2").arg(FromView(q.name), ValueText(q.id, reading->values[q.id]));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

std::vector<ReadbackRecord> ReadbackPlot::visibleRecords() const {
  std::vector<ReadbackRecord> rows;
  const std::optional<TimeSpan> span = visibleSpan();
  if (!span) return rows;
  for (const ReadbackRecord& r : records_) {
    const double t = ToSeconds(r.time);
    if (t >= span->from && t <= span->to) rows.push_back(r);
  }
  return rows;
}

bool ReadbackPlot::exportCsv(const QString& path, QString* error) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  std::string text = ReadbackCsvHeader() + kCsvLineEnd;
  for (const ReadbackRecord& r : visibleRecords()) text += ReadbackCsvRow(r) + kCsvLineEnd;
  const auto size = static_cast<qint64>(text.size());
  if (file.write(text.data(), size) != size || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

// The chart as shown, with a legend of the lines shown under it (the check
// boxes that name them on screen are not part of the picture).
bool ReadbackPlot::exportPng(const QString& path, QString* error) const {
  const QPixmap chart = view_->grab();
  const qreal ratio = chart.devicePixelRatio();
  const QSize size = chart.deviceIndependentSize().toSize();
  const QFontMetrics metrics(font());
  struct Entry {
    QString name;
    QColor colour;
  };
  std::vector<Entry> entries;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (isQuantityShown(q.id)) entries.push_back({SeriesNameOf(q), ColourOf(q.id)});
  }
  // Lay the entries out in rows as wide as the chart.
  const int rowHeight = metrics.height() + kCursorLabelGap;
  std::vector<QPoint> places;
  QPoint at(kLegendSpacing, 0);
  for (const Entry& e : entries) {
    const int width = kSwatchSize + kCursorLabelGap + metrics.horizontalAdvance(e.name);
    if (at.x() > kLegendSpacing && at.x() + width > size.width()) at = QPoint(kLegendSpacing, at.y() + rowHeight);
    places.push_back(at);
    at.rx() += width + kLegendSpacing;
  }
  const int legendHeight = entries.empty() ? 0 : at.y() + rowHeight + kCursorLabelGap;

  QImage image(QSize(size.width(), size.height() + legendHeight) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(palette().color(QPalette::Base));
  {
    QPainter painter(&image);
    painter.drawPixmap(0, 0, chart);
    painter.setFont(font());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const QPoint top = places[i] + QPoint(0, size.height() + kCursorLabelGap / 2);
      painter.fillRect(QRect(top + QPoint(0, (metrics.height() - kSwatchSize) / 2),
                             QSize(kSwatchSize, kSwatchSize)),
                       entries[i].colour);
      painter.setPen(palette().color(QPalette::Text));
      painter.drawText(top + QPoint(kSwatchSize + kCursorLabelGap, metrics.ascent()), entries[i].name);
    }
  }
  QImageWriter writer(path, "png");
  if (!writer.write(image)) {
    if (error) *error = writer.errorString();
    return false;
  }
  return true;
}

int ReadbackPlot::pointCount(Readback id) const {
  std::size_t count = 0;
  for (const std::vector<PlotPoint>& piece : lines_[Index(id)].pieces) count += piece.size();
  return static_cast<int>(count);
}

int ReadbackPlot::pieceCount(Readback id) const {
  return static_cast<int>(lines_[Index(id)].pieces.size());
}

QValueAxis* ReadbackPlot::valueAxis(Readback id) const { return axisOfScale(QuantityOf(id).scale); }

QCheckBox* ReadbackPlot::shownBox(Readback id) const { return lines_[Index(id)].box; }

void ReadbackPlot::redraw() {
  const std::optional<double> newest = series_.newestTime();
  if (!newest) return;
  ++redraws_;
  lastDrawnTime_ = *newest;
  fitTimeAxis(columnSpan());
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (isQuantityShown(q.id)) drawLine(q.id);
  }
  fitValueAxes();
  placeCursor();
  linesItem_->update();
}

// Takes the points to draw from the columns of `id`.
void ReadbackPlot::drawLine(Readback id) {
  Line& line = lines_[Index(id)];
  line.pieces = line.columns.Pieces();
}

// Each shown line, piece by piece, mapped onto `area` by the time axis and
// its value axis.
void ReadbackPlot::paintLines(QPainter& painter, const QRectF& area) const {
  const std::optional<TimeSpan> span = visibleSpan();
  if (!span || span->to <= span->from) return;
  const double xScale = area.width() / (span->to - span->from);
  // Without antialiasing: a noisy line is a column of pixels either way, and
  // the aliased stroker costs a fraction of the smooth one.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPolygonF polygon;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const Line& line = lines_[Index(q.id)];
    const std::optional<ValueRange>& range = axisRanges_[static_cast<std::size_t>(q.scale)];
    if (!isQuantityShown(q.id) || !range || range->max <= range->min) continue;
    const double yScale = area.height() / (range->max - range->min);
    // One device pixel wide: the raster engine's fast line stroker, where a
    // wider pen fills each noisy line as one large self-crossing outline.
    QPen pen(ColourOf(q.id), kLineWidth);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const std::vector<PlotPoint>& piece : line.pieces) {
      polygon.resize(static_cast<qsizetype>(piece.size()));
      for (std::size_t i = 0; i < piece.size(); ++i) {
        polygon[static_cast<qsizetype>(i)] =
            QPointF(area.left() + (piece[i].time - span->from) * xScale,
                    area.bottom() - (piece[i].value - range->min) * yScale);
      }
      if (polygon.size() == 1) {
        painter.drawPoint(polygon.front());
      } else {
        painter.drawPolyline(polygon);
      }
    }
  }
}

// Cuts the samples of the span (and the one on either side, so the line
// runs to the edges) into columns of the plot's width.
void ReadbackPlot::rebuildLine(Readback id) {
  MinMaxColumns& columns = lines_[Index(id)].columns;
  columns = MinMaxColumns(columnWidth());
  const TimeSpan span = columnSpan();
  const std::deque<ReadbackSample>& samples = series_.samples();
  auto it = std::lower_bound(samples.begin(), samples.end(), span.from,
                             [](const ReadbackSample& s, double t) { return s.time < t; });
  if (it != samples.begin()) --it;
  for (; it != samples.end(); ++it) {
    if (const std::optional<double>& v = (*it)[id]) {
      columns.Append(it->time, *v);
    } else {
      columns.Break();
    }
    if (it->time > span.to) break;
  }
}

void ReadbackPlot::rebuildShownLines() {
  columns_ = plotWidthPixels();
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (isQuantityShown(q.id)) rebuildLine(q.id);
  }
}

void ReadbackPlot::fitTimeAxis(const TimeSpan& span) {
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(ToMs(span.from)),
                      QDateTime::fromMSecsSinceEpoch(ToMs(span.to)));
  timeAxis_->setFormat(span.to - span.from < kFractionalTimeSpan ? QStringLiteral("hh:mm:ss.z")
                                                                  : QStringLiteral("hh:mm:ss"));
  timeAxis_->setTickCount(std::clamp(columns_ / kPixelsPerTimeTick, kLeastTimeTicks, kMostTimeTicks));
  // Local time on the axis; the recording and the export write UTC.
  const int offset = QDateTime::fromMSecsSinceEpoch(ToMs(span.to)).offsetFromUtc();
  if (offset != timeOffsetShown_) {
    timeOffsetShown_ = offset;
    timeAxis_->setTitleText(tr("Local time (%1); CSV: UTC").arg(UtcOffsetText(offset)));
  }
}

void ReadbackPlot::fitValueAxes() {
  const TimeSpan span = columnSpan();
  bool gridTaken = false;
  for (int scale = 0; scale < static_cast<int>(valueAxes_.size()); ++scale) {
    std::optional<ValueRange> shown;
    double minimumSpan = 0;
    bool anyShown = false;
    for (const Readback id : QuantitiesOfScale(scale)) {
      if (!isQuantityShown(id)) continue;
      anyShown = true;
      minimumSpan = std::max(minimumSpan, MinimumAxisSpan(id));
      const std::optional<ValueRange> r = lines_[Index(id)].columns.Range(span.from, span.to);
      if (!r) continue;
      shown = shown ? ValueRange{std::min(shown->min, r->min), std::max(shown->max, r->max)} : *r;
    }
    QValueAxis* axis = axisOfScale(scale);
    axis->setVisible(anyShown);
    if (!anyShown) continue;
    // The axes share their tick heights; the first one shown draws the grid.
    axis->setGridLineVisible(!gridTaken);
    gridTaken = true;
    if (!shown) continue;
    const ValueRange range = AxisRangeFor(*shown, minimumSpan);
    std::optional<ValueRange>& last = axisRanges_[static_cast<std::size_t>(scale)];
    if (last && last->min == range.min && last->max == range.max) continue;
    last = range;
    axis->setRange(range.min, range.max);
  }
}

std::optional<double> ReadbackPlot::timeAtViewX(double x, bool clampToPlot) const {
  const std::optional<TimeSpan> span = visibleSpan();
  const QRectF plot = chart_->plotArea();
  if (!span || plot.width() <= 0) return std::nullopt;
  const QPointF inChart = chart_->mapFromScene(view_->mapToScene(QPoint(static_cast<int>(x), 0)));
  double share = (inChart.x() - plot.left()) / plot.width();
  if (share < 0 || share > 1) {
    if (!clampToPlot) return std::nullopt;
    share = std::clamp(share, 0.0, 1.0);
  }
  return span->from + share * (span->to - span->from);
}

void ReadbackPlot::placeCursor() {
  auto* box = static_cast<QGraphicsRectItem*>(cursorLabel_->parentItem());
  const std::optional<TimeSpan> span = visibleSpan();
  const QString text = cursorText();
  if (!cursorTime_ || !span || text.isEmpty() || *cursorTime_ < span->from || *cursorTime_ > span->to) {
    cursorLine_->hide();
    box->hide();
    return;
  }
  const QRectF plot = chart_->plotArea();
  const double x = plot.left() + (*cursorTime_ - span->from) / (span->to - span->from) * plot.width();
  cursorLine_->setLine(x, plot.top(), x, plot.bottom());
  cursorLine_->show();

  // The reading in the lines' colours.
  const std::optional<CursorReading> reading = readingAt(*cursorTime_);
  QString html = LocalTimeText(reading->time).toHtmlEscaped();
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (!isQuantityShown(q.id)) continue;
    html += QStringLiteral("<br><span style=\"color:%1\">%2:</span> %3")
                .arg(ColourOf(q.id).name(), FromView(q.name).toHtmlEscaped(),
                     ValueText(q.id, reading->values[q.id]).toHtmlEscaped());
  }
  cursorLabel_->setHtml(html);
  const QRectF label = cursorLabel_->boundingRect();
  box->setRect(label);
  const double left = x + kCursorLabelGap + label.width() <= plot.right()
                          ? x + kCursorLabelGap
                          : x - kCursorLabelGap - label.width();
  box->setPos(left, plot.top() + kCursorLabelGap);
  box->show();
}

bool ReadbackPlot::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      const std::optional<double> about = timeAtViewX(wheel->position().x(), false);
      if (!about || wheel->angleDelta().y() == 0) return false;
      zoomTime(std::pow(kWheelZoomStep, wheel->angleDelta().y() / 120.0), *about);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !timeAtViewX(mouse->position().x(), false)) return false;
      dragFromX_ = mouse->position().x();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const double x = mouse->position().x();
      if (dragFromX_ && (mouse->buttons() & Qt::LeftButton)) {
        const std::optional<double> from = timeAtViewX(*dragFromX_, true);
        const std::optional<double> to = timeAtViewX(x, true);
        if (from && to) panTime(*from - *to);
        dragFromX_ = x;
      }
      setCursorTime(timeAtViewX(x, false));
      return dragFromX_.has_value();
    }
    case QEvent::MouseButtonRelease:
      dragFromX_.reset();
      return false;
    case QEvent::MouseButtonDblClick:
      resetZoom();
      return true;
    case QEvent::Leave:
      setCursorTime(std::nullopt);
      return false;
    default:
      return false;
  }
}

void ReadbackPlot::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyPalette();
  QWidget::changeEvent(event);
}

// The chart in the window's colours, light or dark: its background, the time
// axis, the axes several lines share, the grid and the cursor. An axis of one
// line keeps that line's colour.
void ReadbackPlot::applyPalette() {
  const QPalette& p = palette();
  const QColor background = p.color(QPalette::Base);
  const QColor text = p.color(QPalette::Text);
  const QColor grid = Mix(text, background, kGridShare);
  chart_->setBackgroundBrush(background);
  chart_->setBackgroundPen(Qt::NoPen);
  view_->setBackgroundBrush(background);
  timeAxis_->setLabelsColor(text);
  timeAxis_->setTitleBrush(text);
  timeAxis_->setLinePenColor(text);
  timeAxis_->setGridLineColor(grid);
  for (int scale = 0; scale < static_cast<int>(valueAxes_.size()); ++scale) {
    QValueAxis* axis = axisOfScale(scale);
    axis->setGridLineColor(grid);
    if (QuantitiesOfScale(scale).size() > 1) {
      axis->setLabelsColor(text);
      axis->setTitleBrush(text);
      axis->setLinePenColor(text);
    }
  }
  cursorLine_->setPen(QPen(text, 1, Qt::DashLine));
  auto* box = static_cast<QGraphicsRectItem*>(cursorLabel_->parentItem());
  box->setBrush(background);
  box->setPen(QPen(grid));
  cursorLabel_->setDefaultTextColor(text);
}

void ReadbackPlot::rememberShown(Readback id) const {
  QSettings().setValue(ShownKey(id), isQuantityShown(id));
}


}  // namespace motavik::qt
