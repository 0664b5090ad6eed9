#include "qt/readback_plot.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace motavik::qt {

namespace {

/// An axis that several quantities share is drawn in this colour.
constexpr QRgb kSharedAxisColour = 0x404040;

constexpr qreal kLineWidth = 1.5;
constexpr QSize kChartMinimumSize{560, 340};
constexpr int kBoxesPerRow = 4;
constexpr int kSwatchSize = 10;
constexpr int kTimeTicks = 7;

std::size_t Index(Readback id) { return static_cast<std::size_t>(id); }

QColor ColourOf(Readback id) { return QColor::fromRgb(QuantityOf(id).colour); }

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SeriesNameOf(const ReadbackQuantity& q) { return QString::fromStdString(SeriesName(q)); }

qint64 ToMs(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

double ToSeconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

QString WindowChoiceText(int seconds) {
  return seconds < 120 ? QStringLiteral("%1 s").arg(seconds)
                       : QStringLiteral("%1 min").arg(seconds / 60);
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

}  // namespace

ReadbackPlot::ReadbackPlot(QWidget* parent)
    : QWidget(parent), series_(kDefaultWindowSeconds) {
  chart_ = new QChart;
  chart_->legend()->hide();  // the check boxes below name and colour the lines
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->setBackgroundRoundness(0);

  timeAxis_ = new QDateTimeAxis;
  timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
  timeAxis_->setTickCount(kTimeTicks);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);

  // One value axis per scale, left and right in turn, titled with its unit
  // and drawn in the colour of its line.
  for (int scale = 0; scale < ScaleCount(); ++scale) {
    const std::vector<Readback> ids = QuantitiesOfScale(scale);
    auto* axis = new QValueAxis;
    axis->setTitleText(FromView(QuantityOf(ids.front()).unit));
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setTickCount(kAxisIntervals + 1);  // every axis on the same grid lines
    const QColor colour = ids.size() == 1 ? ColourOf(ids.front()) : QColor::fromRgb(kSharedAxisColour);
    axis->setLinePenColor(colour);
    axis->setLabelsColor(colour);
    axis->setTitleBrush(colour);
    axis->setVisible(false);
    chart_->addAxis(axis, scale % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    valueAxes_.push_back(axis);
  }

  view_ = new QChartView(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setMinimumSize(kChartMinimumSize);

  auto* boxes = new QGridLayout;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const int i = static_cast<int>(Index(q.id));
    auto* box = new QCheckBox(SeriesNameOf(q));
    box->setIcon(Swatch(ColourOf(q.id)));
    box->setChecked(q.shownAtStart);
    boxes->addWidget(box, i / kBoxesPerRow, i % kBoxesPerRow);
    lines_[Index(q.id)].box = box;
    newPiece(q.id);
    const Readback id = q.id;
    connect(box, &QCheckBox::toggled, this, [this, id](bool shown) {
      for (QLineSeries* piece : lines_[Index(id)].pieces) piece->setVisible(shown);
      if (shown) drawLine(id);
      fitValueAxes();
    });
  }

  windowList_ = new QComboBox;
  for (const int seconds : kWindowChoices) windowList_->addItem(WindowChoiceText(seconds), seconds);
  windowList_->setCurrentIndex(windowList_->findData(kDefaultWindowSeconds));
  connect(windowList_, &QComboBox::currentIndexChanged, this,
          [this] { setWindowSeconds(windowList_->currentData().toInt()); });

  pauseButton_ = new QPushButton(tr("Pause"));
  // Not auto-default: taking the focus does not make it the window's default
  // button in place of SET (Enter on it still presses it, through the window).
  pauseButton_->setAutoDefault(false);
  connect(pauseButton_, &QPushButton::clicked, this, [this] { setPaused(!paused_); });

  auto* controls = new QHBoxLayout;
  controls->addWidget(new QLabel(tr("Window")));
  controls->addWidget(windowList_);
  controls->addWidget(pauseButton_);
  controls->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(view_, 1);
  column->addLayout(boxes);
  column->addLayout(controls);
}

void ReadbackPlot::addSample(std::chrono::system_clock::time_point time,
                             const PhysicalReadbacks& values) {
  if (paused_) return;
  const double t = ToSeconds(time);
  bool changed = false;
  if (breakPending_ && !series_.empty()) changed = series_.Append(GapSample(t));
  breakPending_ = false;
  changed = series_.Append(MakeReadbackSample(t, values)) || changed;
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
  if (!series_.empty()) redraw();
}

int ReadbackPlot::windowSeconds() const { return static_cast<int>(series_.window()); }

int ReadbackPlot::pointCount(Readback id) const {
  int count = 0;
  for (const QLineSeries* piece : lines_[Index(id)].pieces) count += static_cast<int>(piece->count());
  return count;
}

int ReadbackPlot::pieceCount(Readback id) const {
  const auto& pieces = lines_[Index(id)].pieces;
  return static_cast<int>(std::count_if(pieces.begin(), pieces.end(),
                                        [](const QLineSeries* p) { return p->count() > 0; }));
}

QValueAxis* ReadbackPlot::valueAxis(Readback id) const { return axisOfScale(QuantityOf(id).scale); }

QCheckBox* ReadbackPlot::shownBox(Readback id) const { return lines_[Index(id)].box; }

void ReadbackPlot::redraw() {
  const std::optional<double> newest = series_.newestTime();
  if (!newest) return;
  ++redraws_;
  lastDrawnTime_ = *newest;
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(ToMs(*newest - series_.window())),
                      QDateTime::fromMSecsSinceEpoch(ToMs(*newest)));
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (isQuantityShown(q.id)) drawLine(q.id);
  }
  fitValueAxes();
}

// Rebuilds the line of `id` from the samples, one piece per run of values
// between gaps; each piece is replaced in one step, so the chart lays it out
// once.
void ReadbackPlot::drawLine(Readback id) {
  std::vector<QList<QPointF>> runs(1);
  for (const ReadbackSample& s : series_.samples()) {
    if (const std::optional<double>& v = s[id]) {
      runs.back().append(QPointF(static_cast<qreal>(ToMs(s.time)), *v));
    } else if (!runs.back().isEmpty()) {
      runs.emplace_back();
    }
  }
  if (runs.back().isEmpty() && runs.size() > 1) runs.pop_back();

  auto& pieces = lines_[Index(id)].pieces;
  while (pieces.size() < runs.size()) newPiece(id);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i < runs.size()) {
      pieces[i]->replace(runs[i]);
    } else if (pieces[i]->count() > 0) {
      pieces[i]->clear();
    }
  }
}

void ReadbackPlot::fitValueAxes() {
  bool gridTaken = false;
  for (int scale = 0; scale < static_cast<int>(valueAxes_.size()); ++scale) {
    std::optional<ValueRange> shown;
    bool anyShown = false;
    for (const Readback id : QuantitiesOfScale(scale)) {
      if (!isQuantityShown(id)) continue;
      anyShown = true;
      const std::optional<ValueRange> r = series_.Range(id);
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
    const ValueRange range = AxisRangeFor(*shown);
    axis->setRange(range.min, range.max);
  }
}

QLineSeries* ReadbackPlot::newPiece(Readback id) {
  const ReadbackQuantity& q = QuantityOf(id);
  auto* piece = new QLineSeries;
  piece->setName(SeriesNameOf(q));
  QPen pen(ColourOf(id));
  pen.setWidthF(kLineWidth);
  piece->setPen(pen);
  chart_->addSeries(piece);
  piece->attachAxis(timeAxis_);
  piece->attachAxis(axisOfScale(q.scale));
  piece->setVisible(lines_[Index(id)].box->isChecked());
  lines_[Index(id)].pieces.push_back(piece);
  return piece;
}

}  // namespace motavik::qt
