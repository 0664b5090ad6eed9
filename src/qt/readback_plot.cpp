#include "qt/readback_plot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <string_view>

#include "qt/chart_canvas.h"
#include "qt/chart_export.h"
#include "qt/remembered_settings.h"

namespace motavik::qt {

namespace {

constexpr int kSwatchSize = 10;
/// Three check boxes a row: as narrow as the chart may be.
constexpr int kBoxesPerRow = 3;

const QString kDefaultSource = QStringLiteral("Q7215");

// The enumerator's value is its place in boxes_, so the values have to run from 0 to
// kReadbackCount - 1 without gaps.
std::size_t Index(Readback id) { return static_cast<std::size_t>(id); }

// Whole minutes are used from 120 s on: 60 gives "60 s", 120 gives "2 min" and 600 gives "10 min".
// The division drops any remainder, so longer choices should be multiples of 60.
QString WindowChoiceText(int seconds) {
  return seconds < 120 ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("%1 min").arg(seconds / 60);
}

/// A small square in the line's colour, so the check boxes read as a legend.
QIcon Swatch(Readback id, const QColor& background) {
  QPixmap pixmap(kSwatchSize, kSwatchSize);
  pixmap.fill(LineColour(id, background));
  return QIcon(pixmap);
}

double Seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

ReadbackPlot::ReadbackPlot(Kind kind, QWidget* parent)
    : QWidget(parent), kind_(kind), chart_(remembered::kChartWindowSeconds.fallback), sourceName_(kDefaultSource) {
  const QSettings settings;
  // A recording's chart also starts with the remembered lines, although toggling its boxes does
  // not write them back.
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    chart_.SetShown(q.id, remembered::ChartLineShown(q).read(settings));
  }
  canvas_ = new ChartCanvas(chart_);
  connect(canvas_, &ChartCanvas::viewChanged, this, &ReadbackPlot::viewChanged);

  auto* boxes = new QGridLayout;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    auto* box = new QCheckBox(QString::fromStdString(SeriesName(q)));
    // Set before the signal is connected, so restoring the state neither redraws nor writes the
    // setting again.
    box->setChecked(chart_.shown(q.id));
    const int i = static_cast<int>(Index(q.id));
    // Fills the grid row by row: index 4 lands in row 1, column 1.
    boxes->addWidget(box, i / kBoxesPerRow, i % kBoxesPerRow);
    boxes_[Index(q.id)] = box;
    const Readback id = q.id;
    connect(box, &QCheckBox::toggled, this, [this, id](bool shown) {
      chart_.SetShown(id, shown);
      canvas_->redrawAll();
      if (kind_ == Kind::kLive) remembered::ChartLineShown(QuantityOf(id)).write(shown);
    });
  }

  resetButton_ = new QPushButton(tr("Reset zoom"));
  resetButton_->setEnabled(false);
  connect(resetButton_, &QPushButton::clicked, this, &ReadbackPlot::resetZoom);
  auto* controls = new QHBoxLayout;
  if (kind_ == Kind::kLive) {
    windowList_ = new QComboBox;
    for (const int seconds : kWindowChoices) windowList_->addItem(WindowChoiceText(seconds), seconds);
    const int kept = remembered::kChartWindowSeconds.read(settings);
    // A remembered length that the list does not offer, such as 45, is replaced by the fallback.
    // The fallback itself has to be one of kWindowChoices, or nothing would be selected.
    const int shownWindow = windowList_->findData(kept) >= 0 ? kept : remembered::kChartWindowSeconds.fallback;
    windowList_->setCurrentIndex(windowList_->findData(shownWindow));
    // The list's signal is not connected yet, so selecting the entry has not reached the model; it
    // is set here without writing the setting.
    chart_.SetWindow(shownWindow);
    connect(windowList_, &QComboBox::currentIndexChanged, this,
            [this] { setWindowSeconds(windowList_->currentData().toInt()); });
    pauseButton_ = new QPushButton(tr("Pause"));
    connect(pauseButton_, &QPushButton::clicked, this, [this] { setPaused(!paused_); });
    controls->addWidget(new QLabel(tr("Window")));
    controls->addWidget(windowList_);
    controls->addWidget(pauseButton_);
  }
  controls->addWidget(resetButton_);
  controls->addStretch(1);
  // Not auto-default: taking the focus does not make them the window's
  // default button in place of SET (Enter on one still presses it, through
  // the window).
  for (QPushButton* button : {pauseButton_, resetButton_}) {
    if (button) button->setAutoDefault(false);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(canvas_, 1);
  column->addLayout(boxes);
  column->addLayout(controls);
  // Comes after the layout has given the canvas its parent, because the swatches are coloured for
  // the canvas's palette, which it inherits from there.
  showSwatches();
  canvas_->redrawAll();
}

void ReadbackPlot::showSwatches() {
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    boxes_[Index(q.id)]->setIcon(Swatch(q.id, canvas_->palette().color(QPalette::Base)));
  }
}

void ReadbackPlot::changeEvent(QEvent* event) {
  // The line colours are picked against the palette's base colour, so a switch of theme would
  // leave the old swatches beside newly coloured lines.
  if (event->type() == QEvent::PaletteChange) showSwatches();
  QWidget::changeEvent(event);
}

void ReadbackPlot::addSample(std::chrono::system_clock::time_point time, const PhysicalReadbacks& values) {
  ReadbackRecord record;
  record.time = time;
  record.values = values;
  addRecord(record);
}

void ReadbackPlot::addRecord(const ReadbackRecord& record) {
  // Samples that arrive during a pause are dropped, not queued, so resuming does not fill the gap.
  if (paused_) return;
  const ChartChange change = chart_.Append(record);
  canvas_->takeChange(change);
  if (change.all) viewChanged();  // a clock set back follows the samples again
}

void ReadbackPlot::showRecording(const std::vector<ReadbackRecord>& records) {
  showPrepared(PrepareChartRecording(records));
}

void ReadbackPlot::showPrepared(ChartRecording recording) {
  chart_.ReplaceWith(std::move(recording));
  canvas_->redrawAll();
  viewChanged();
}

// Goes through the check box, whose toggled handler updates the model, redraws and, on a live
// chart, remembers the choice. Asking for the present state emits no signal and does nothing.
void ReadbackPlot::setQuantityShown(Readback id, bool shown) { boxes_[Index(id)]->setChecked(shown); }

void ReadbackPlot::setPaused(bool paused) {
  // A recording's chart has no Pause button and so stays unpaused, whatever is asked.
  if (paused == paused_ || !pauseButton_) return;
  paused_ = paused;
  if (paused) chart_.BreakLines();  // what comes after the pause is not joined to before
  pauseButton_->setText(paused ? tr("Resume") : tr("Pause"));
}

// Keeps list and model in step by letting the list lead. Asked for 300 while 60 is selected, it
// selects index 4 and returns; the signal calls it again with 300, the index now matches, and that
// second call sets the model, writes the setting and redraws.
void ReadbackPlot::setWindowSeconds(int seconds) {
  if (!windowList_) return;
  const int index = windowList_->findData(seconds);
  if (index >= 0 && index != windowList_->currentIndex()) {
    windowList_->setCurrentIndex(index);  // comes back here through the list's signal
    return;
  }
  chart_.SetWindow(seconds);
  remembered::kChartWindowSeconds.write(seconds);
  canvas_->redrawAll();
  viewChanged();
}

void ReadbackPlot::zoomTime(double factor, double about) {
  chart_.Zoom(factor, about);
  canvas_->redrawAll();
  viewChanged();
}

void ReadbackPlot::panTime(double seconds) {
  chart_.Pan(seconds);
  canvas_->redrawAll();
  viewChanged();
}

void ReadbackPlot::resetZoom() {
  chart_.Follow();
  canvas_->redrawAll();
  viewChanged();
}

// The button is enabled just while there is a zoom or pan to undo. It has to run after each step
// that may start or stop following, or the button goes stale.
void ReadbackPlot::viewChanged() { resetButton_->setEnabled(!chart_.following()); }

void ReadbackPlot::setCursorTime(std::optional<double> time) { canvas_->setCursorTime(time); }

std::optional<double> ReadbackPlot::cursorTime() const { return canvas_->cursorTime(); }

QString ReadbackPlot::cursorText() const { return canvas_->cursorText(); }

QString ReadbackPlot::pictureTitle() const {
  const double now = Seconds(std::chrono::system_clock::now());
  // Before the first sample there is no visible span, so the title falls back to an empty span at
  // the present time.
  return PictureTitle(sourceName_, visibleSpan().value_or(TimeSpan{now, now}));
}

QImage ReadbackPlot::picture() const { return PictureWithTitle(*canvas_, pictureTitle()); }

bool ReadbackPlot::exportPng(const QString& path, QString* error) const { return SavePng(picture(), path, error); }

// Writes the records themselves, not the drawn picture; zooming in beforehand narrows the file to
// that span.
bool ReadbackPlot::exportCsv(const QString& path, QString* error) const {
  return SaveCsv(visibleRecords(), path, error);
}

}  // namespace motavik::qt
