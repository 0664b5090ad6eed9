#include "qt/step_response_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "chart/chart_layout.h"
#include "files/whole_file.h"
#include "model/field_entries.h"
#include "panel/panel_host.h"
#include "qt/chart_export.h"
#include "qt/panel_style.h"
#include "qt/qt_control_surface.h"
#include "qt/remembered_settings.h"

namespace motavik::qt {

namespace {

constexpr QSize kInitialSize{1180, 620};
/// The inputs and the metrics: room for the metrics of every run kept.
constexpr int kLeftWidth = 460;
constexpr const char* kExportCaption = "Export step response";

/// The Okabe-Ito colours, one a run: as many as the runs kept, told apart
/// with every kind of colour vision.
constexpr std::array<std::uint32_t, StepRuns::kKept> kRunColours{0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7};

QColor ColourOf(std::uint32_t rgb) { return QColor::fromRgb(rgb); }

/// The two strips: the quantity the step moves and the current.
struct Strip {
  Readback id;
  const char* title;
};
constexpr std::array<Strip, 2> kStrips{{{Readback::kSpeed, "Motor speed (rpm)"},
                                        {Readback::kCurrent, "Average supply current (A)"}}};

/// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw) {
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  return 10 * power;
}

/// An axis from `lo` to `lo + step * intervals` that holds [least, most]
/// snugly, with at most `most` intervals (at least one).
struct Axis {
  double lo = 0;
  double step = 1;
  int intervals = 1;
  double hi() const { return lo + step * intervals; }
};
Axis AxisFor(double least, double most, int mostIntervals) {
  if (!(most > least)) {
    const double pad = std::max(1.0, std::abs(least) * 0.05);
    least -= pad;
    most += pad;
  }
  mostIntervals = std::max(1, mostIntervals);
  Axis a;
  a.step = NiceStep((most - least) / mostIntervals);
  for (int i = 0; i < 8; ++i) {
    a.lo = std::floor(least / a.step + 1e-9) * a.step;
    a.intervals = std::max(1, static_cast<int>(std::ceil((most - a.lo) / a.step - 1e-9)));
    if (a.intervals <= mostIntervals) break;
    a.step = NiceStep(a.step * 1.01);
  }
  return a;
}

/// A run's samples as (time from its step, value) of one readback.
std::vector<QPointF> TraceFromStep(const StepRun& run, Readback id) {
  std::vector<QPointF> points;
  for (const services::StepSample& s : run.capture.samples)
    if (const std::optional<double>& v = s.record.values[id]) points.emplace_back(s.time - run.capture.stepTime, *v);
  return points;
}

/// "Gain (SG)": the field's label as its page shows it, with its name once.
QString FieldCaptionOf(const Field& f) {
  QString label = QString::fromUtf8(f.label.data(), static_cast<int>(f.label.size())).simplified();
  while (label.endsWith(QLatin1Char(':'))) label.chop(1);
  label = label.trimmed();
  const QString name = QString::fromUtf8(f.name.data(), static_cast<int>(f.name.size()));
  const QString named = QStringLiteral("(%1)").arg(name);
  return label.contains(named) ? label : QStringLiteral("%1 %2").arg(label, named);
}

}  // namespace

std::uint32_t StepRunColour(int number) {
  return kRunColours[static_cast<std::size_t>((std::max(1, number) - 1) % static_cast<int>(kRunColours.size()))];
}

// ==== The canvas ==========================================================================

StepCanvas::StepCanvas(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setAccessibleName(tr("Step response chart"));
}

void StepCanvas::setRuns(const StepRuns* runs) {
  runs_ = runs;
  update();
}

QSize StepCanvas::minimumSizeHint() const { return {420, 300}; }
QSize StepCanvas::sizeHint() const { return {760, 520}; }

void StepCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QFontMetrics fm(font());
  const QColor text = palette().color(QPalette::Text);
  const QColor grid = palette().color(QPalette::Mid);

  // The legend above the strips: one line a run, its colour and its label.
  const int line = fm.height();
  const std::size_t count = runs_ ? runs_->runs().size() : 0;
  const int legendHeight = static_cast<int>(std::max<std::size_t>(count, 1)) * line + 6;
  ChartTextSizes sizes;
  sizes.lineHeight = line;
  sizes.valueLabelWidth = fm.horizontalAdvance(QStringLiteral("-8888.88"));
  sizes.timeLabelWidth = fm.horizontalAdvance(QStringLiteral("-88.88 s"));
  ChartGeometry g = LayOutChart(width(), height() - legendHeight, static_cast<int>(kStrips.size()), sizes);
  p.translate(0, legendHeight);

  if (count == 0) {
    p.setPen(text);
    p.drawText(QRect(0, -legendHeight, width(), legendHeight), Qt::AlignCenter,
               tr("No run yet: choose the step and press Start"));
  }

  // The time axis: from the earliest sample before a step to the latest after.
  double t0 = -0.1, t1 = 1.0;
  if (count > 0) {
    t0 = std::numeric_limits<double>::max();
    t1 = std::numeric_limits<double>::lowest();
    for (const StepRun& run : runs_->runs())
      for (const QPointF& q : TraceFromStep(run, Readback::kSpeed)) {
        t0 = std::min(t0, q.x());
        t1 = std::max(t1, q.x());
      }
    if (!(t1 > t0)) {
      t0 = -0.1;
      t1 = 1.0;
    }
  }
  const int timeIntervals = std::max(2, g.plotWidth / (sizes.timeLabelWidth * 2));
  const Axis time = AxisFor(t0, t1, timeIntervals);
  const auto xOf = [&](double t) { return g.plotLeft + (t - time.lo) / (time.hi() - time.lo) * g.plotWidth; };

  for (std::size_t k = 0; k < kStrips.size() && k < g.strips.size(); ++k) {
    const StripGeometry& s = g.strips[k];
    const Readback id = kStrips[k].id;
    double least = std::numeric_limits<double>::max(), most = std::numeric_limits<double>::lowest();
    if (runs_)
      for (const StepRun& run : runs_->runs())
        for (const QPointF& q : TraceFromStep(run, id)) {
          least = std::min(least, q.y());
          most = std::max(most, q.y());
        }
    if (least > most) least = most = 0;
    const Axis value = AxisFor(least, most, IntervalsFitting(s.plot.height, line));
    const auto yOf = [&](double v) {
      return s.plot.y + s.plot.height - (v - value.lo) / (value.hi() - value.lo) * s.plot.height;
    };

    p.setPen(text);
    p.drawText(QRect(s.title.x, s.title.y, s.title.width, s.title.height), Qt::AlignLeft | Qt::AlignVCenter,
               tr(kStrips[k].title));
    // The grid and its value labels.
    const std::vector<PixelRect> labels =
        ValueLabelRects(s.plot, value.intervals, line, g.valueLabelsRight, sizes.valueLabelWidth);
    for (int i = 0; i <= value.intervals; ++i) {
      const int y = GridRow(s.plot, value.intervals, i);
      p.setPen(QPen(grid, 0, Qt::DotLine));
      p.drawLine(s.plot.x, y, s.plot.right() - 1, y);
      if (static_cast<std::size_t>(i) < labels.size()) {
        const PixelRect& r = labels[static_cast<std::size_t>(i)];
        p.setPen(text);
        p.drawText(QRect(r.x, r.y, r.width, r.height), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(ValueLabelText(value.lo + i * value.step, value.step)));
      }
    }
    p.setPen(QPen(text, 1));
    p.drawRect(QRect(s.plot.x, s.plot.y, s.plot.width - 1, s.plot.height - 1));

    // The step, marked where it went out.
    const double xs = xOf(0.0);
    p.setPen(QPen(text, 1.5, Qt::DashLine));
    p.drawLine(QPointF(xs, s.plot.y), QPointF(xs, s.plot.bottom() - 1));
    if (k == 0) {
      p.drawText(QRectF(xs + 4, s.plot.y + 2, 80, line), Qt::AlignLeft | Qt::AlignTop, tr("step"));
    }

    // The runs, oldest first, so the newest is on top and strongest.
    if (!runs_) continue;
    p.save();
    p.setClipRect(QRect(s.plot.x, s.plot.y, s.plot.width, s.plot.height));
    for (std::size_t r = 0; r < count; ++r) {
      const StepRun& run = runs_->runs()[r];
      QPainterPath path;
      bool first = true;
      for (const QPointF& q : TraceFromStep(run, id)) {
        const QPointF at(xOf(q.x()), yOf(q.y()));
        if (first)
          path.moveTo(at);
        else
          path.lineTo(at);
        first = false;
      }
      const bool newest = r + 1 == count;
      p.setPen(QPen(ColourOf(StepRunColour(run.number)), newest ? 2.2 : 1.4));
      p.drawPath(path);
    }
    p.restore();
  }

  // The time labels under the strips, and the axis's title.
  p.setPen(text);
  for (int i = 0; i <= time.intervals; ++i) {
    const double t = time.lo + i * time.step;
    const int x = static_cast<int>(std::lround(xOf(t)));
    const QString label = QString::fromStdString(ValueLabelText(t, time.step)) + QStringLiteral(" s");
    const int w = fm.horizontalAdvance(label);
    if (x - w / 2 < 0 || x + w / 2 > width()) continue;
    p.drawText(QRect(x - w / 2, g.timeLabels.y, w, g.timeLabels.height), Qt::AlignCenter, label);
    for (const StripGeometry& s : g.strips) {
      p.setPen(QPen(grid, 0, Qt::DotLine));
      p.drawLine(x, s.plot.y, x, s.plot.bottom() - 1);
      p.setPen(text);
    }
  }
  p.drawText(QRect(g.timeTitle.x, g.timeTitle.y, g.timeTitle.width, g.timeTitle.height), Qt::AlignCenter,
             tr("Time from the step (s)"));

  // The legend.
  p.translate(0, -legendHeight);
  for (std::size_t r = 0; r < count; ++r) {
    const StepRun& run = runs_->runs()[r];
    const int y = 3 + static_cast<int>(r) * line;
    p.setPen(QPen(ColourOf(StepRunColour(run.number)), r + 1 == count ? 3 : 2));
    p.drawLine(g.plotLeft, y + line / 2, g.plotLeft + 24, y + line / 2);
    p.setPen(text);
    p.drawText(QRect(g.plotLeft + 30, y, width() - g.plotLeft - 30, line), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Run %1: %2").arg(run.number).arg(QString::fromStdString(run.label)));
  }
}

// ==== The window ==========================================================================

StepResponseWindow::StepResponseWindow(QtControlSurface& surface, PanelHost& host, QWidget* parent)
    : QDialog(parent, kChildWindowFlags), surface_(surface), host_(host) {
  setWindowTitle(tr("Q7215 - Step Response"));

  field_ = new QComboBox;
  for (const Field* f : StepFields())
    field_->addItem(FieldCaptionOf(*f), QString::fromUtf8(f->name.data(), static_cast<int>(f->name.size())));
  field_->setAccessibleName(tr("Field to step"));
  from_ = new QComboBox;
  from_->setAccessibleName(tr("Start value"));
  to_ = new QComboBox;
  to_->setAccessibleName(tr("End value"));
  for (QComboBox* list : {field_, from_, to_}) list->setMaxVisibleItems(20);
  before_ = new QDoubleSpinBox;
  after_ = new QDoubleSpinBox;
  for (QDoubleSpinBox* box : {before_, after_}) {
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setSuffix(tr(" s"));
  }
  before_->setRange(0.0, 10.0);
  before_->setValue(0.5);
  before_->setAccessibleName(tr("Time before the step"));
  after_->setRange(0.1, 30.0);
  after_->setValue(3.0);
  after_->setAccessibleName(tr("Time after the step"));
  startButton_ = new QPushButton(tr("Start"));
  startButton_->setToolTip(tr("Sets the start value, samples the time before, sends the end value and samples the "
                              "time after; a stopped motor is started only if you agree, and stopped again after"));
  connect(field_, &QComboBox::activated, this, [this](int) { chooseField(field_->currentData().toString()); });
  connect(startButton_, &QPushButton::clicked, this, &StepResponseWindow::start);

  auto* inputs = new QGroupBox(tr("Step"));
  auto* form = new QFormLayout(inputs);
  form->addRow(tr("Field"), field_);
  form->addRow(tr("From"), from_);
  form->addRow(tr("To"), to_);
  form->addRow(tr("Before the step"), before_);
  form->addRow(tr("After the step"), after_);
  form->addRow(startButton_);

  metrics_ = new QTableWidget;
  metrics_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  metrics_->setSelectionMode(QAbstractItemView::NoSelection);
  metrics_->setFocusPolicy(Qt::NoFocus);
  metrics_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  metrics_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  metrics_->setAccessibleName(tr("Metrics of the runs"));
  auto* metricsBox = new QGroupBox(tr("Metrics"));
  auto* metricsColumn = new QVBoxLayout(metricsBox);
  metricsColumn->addWidget(metrics_);

  auto* leftSide = new QWidget;
  leftSide->setMinimumWidth(kLeftWidth);
  leftSide->setMaximumWidth(kLeftWidth);
  auto* left = new QVBoxLayout(leftSide);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(inputs);
  left->addWidget(metricsBox, 1);

  canvas_ = new StepCanvas;
  canvas_->setRuns(&runs_);

  outcome_ = new QLabel;
  outcome_->setWordWrap(true);
  outcome_->setTextFormat(Qt::PlainText);
  outcome_->setAccessibleName(tr("Outcome"));
  clearButton_ = new QPushButton(tr("Clear Runs"));
  exportPng_ = new QPushButton(tr("Export PNG..."));
  exportCsv_ = new QPushButton(tr("Export CSV..."));
  for (QPushButton* button : {clearButton_, exportPng_, exportCsv_}) button->setAutoDefault(false);
  startButton_->setAutoDefault(false);
  connect(clearButton_, &QPushButton::clicked, this, [this] {
    runs_.Clear();
    showMetrics();
  });
  connect(exportPng_, &QPushButton::clicked, this, &StepResponseWindow::askAndExportPng);
  connect(exportCsv_, &QPushButton::clicked, this, &StepResponseWindow::askAndExportCsv);

  chartAndMetrics_ = new QWidget;
  auto* middle = new QHBoxLayout(chartAndMetrics_);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(leftSide);
  middle->addWidget(canvas_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(outcome_, 1);
  bottom->addWidget(clearButton_);
  bottom->addWidget(exportPng_);
  bottom->addWidget(exportCsv_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(chartAndMetrics_, 1);
  column->addLayout(bottom);

  chooseField(QStringLiteral("DI"));
  showMetrics();
  resize(kInitialSize);
  surface_.registerWindow(kStepResponseWindow, this);
}

void StepResponseWindow::chooseField(const QString& name) {
  const int index = field_->findData(name);
  if (index < 0) return;
  field_->setCurrentIndex(index);
  const std::string fieldName = name.toStdString();
  const Field& f = FieldByName(fieldName);
  from_->clear();
  to_->clear();
  const std::vector<std::string>* entries = EntriesOfField(fieldName);
  for (std::uint32_t code = 0; code < f.CodeCount(); ++code) {
    const QString text = entries && code < entries->size() ? QString::fromStdString((*entries)[code]).trimmed()
                                                            : QString::number(code);
    from_->addItem(text, code);
    to_->addItem(text, code);
  }
  // The demand steps as the panel's own example does; another field from
  // its default to the next code.
  const StepSettings example;
  const bool demand = fieldName == example.field;
  const std::uint32_t start = demand ? example.startCode : f.defaultCode;
  const std::uint32_t end = demand ? example.endCode : (f.defaultCode + 1 < f.CodeCount() ? f.defaultCode + 1 : f.defaultCode - 1);
  from_->setCurrentIndex(static_cast<int>(start));
  to_->setCurrentIndex(static_cast<int>(end));
}

StepSettings StepResponseWindow::settings() const {
  StepSettings s;
  s.field = field_->currentData().toString().toStdString();
  s.startCode = from_->currentData().toUInt();
  s.endCode = to_->currentData().toUInt();
  s.before = std::chrono::milliseconds(std::lround(before_->value() * 1000.0));
  s.after = std::chrono::milliseconds(std::lround(after_->value() * 1000.0));
  return s;
}

void StepResponseWindow::start() {
  if (capturing_) return;
  capturing_ = true;
  startButton_->setEnabled(false);
  outcome_->setText(tr("Capturing the step response..."));
  const StepSettings wanted = settings();
  QPointer<StepResponseWindow> window(this);
  // The capture runs on the board thread; its result comes back here.
  host_.Post(std::string(kStepCaption), [wanted, window](PanelEngine& engine) {
    StepRun run = engine.RunStepResponse(wanted);
    QMetaObject::invokeMethod(
        qApp, [window, run = std::move(run)] {
          if (window) window->takeRun(run);
        },
        Qt::QueuedConnection);
  });
}

void StepResponseWindow::takeRun(const StepRun& run) {
  capturing_ = false;
  startButton_->setEnabled(true);
  const bool kept = runs_.Add(run);
  QString text = QString::fromStdString(StepOutcomeText(run));
  if (kept) text = tr("Run %1 (%2). %3").arg(runs_.runs().back().number).arg(QString::fromStdString(runs_.runs().back().label), text);
  outcome_->setText(text);
  showMetrics();
}

void StepResponseWindow::showMetrics() {
  const std::deque<StepRun>& runs = runs_.runs();
  const std::vector<StepMetricRow> names = StepMetricRows(StepMetrics{});
  metrics_->clear();
  metrics_->setRowCount(static_cast<int>(names.size()));
  metrics_->setColumnCount(static_cast<int>(runs.size()));
  QStringList rowNames;
  for (const StepMetricRow& row : names) rowNames << QString::fromStdString(row.name);
  metrics_->setVerticalHeaderLabels(rowNames);
  for (std::size_t c = 0; c < runs.size(); ++c) {
    const StepRun& run = runs[c];
    auto* header = new QTableWidgetItem(tr("Run %1").arg(run.number));
    header->setForeground(ColourOf(StepRunColour(run.number)));
    header->setToolTip(QString::fromStdString(run.label));
    metrics_->setHorizontalHeaderItem(static_cast<int>(c), header);
    const std::vector<StepMetricRow> rows = StepMetricRows(run.capture.metrics);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r].value));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      metrics_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  const bool any = !runs.empty();
  exportPng_->setEnabled(any);
  exportCsv_->setEnabled(any);
  clearButton_->setEnabled(any);
  canvas_->update();
}

QImage StepResponseWindow::picture() const {
  QString title = tr("Q7215 step response");
  if (!runs_.empty()) {
    const StepRun& last = runs_.runs().back();
    title += QStringLiteral(", %1, %2").arg(QString::fromStdString(StepText(last.settings)),
                                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
  return PictureWithTitle(*chartAndMetrics_, title);
}

bool StepResponseWindow::exportPng(const QString& path, QString* error) const {
  return SavePng(picture(), path, error);
}

bool StepResponseWindow::exportCsv(const QString& path, QString* error) const {
  const FileResult saved = SaveTextFile(path.toStdString(), StepRunsCsv(runs_.runs()));
  if (!saved.ok && error) *error = QString::fromStdString(saved.error);
  return saved.ok;
}

void StepResponseWindow::askAndExportPng() { askAndExport(Export::kPng); }
void StepResponseWindow::askAndExportCsv() { askAndExport(Export::kCsv); }

void StepResponseWindow::askAndExport(Export kind) {
  const bool png = kind == Export::kPng;
  FileDialogRequest request;
  request.ownerDialog = kStepResponseWindow;
  request.startFolder = remembered::kChartExportFolder.read().toStdString();
  request.filter = png ? "PNG Files(*.png)|*.png|All Files(*.*)|*.*||" : "CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||";
  request.defaultExtension = png ? "png" : "csv";
  request.initialName = QStringLiteral("q7215-step-%1.%2")
                            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
                                 QLatin1String(png ? "png" : "csv"))
                            .toStdString();
  request.confirmOverwrite = true;
  const std::optional<std::string> chosen = surface_.AskSaveFileName(request);
  if (!chosen) return;
  const QString path = QString::fromStdString(*chosen);
  remembered::kChartExportFolder.write(QFileInfo(path).absolutePath());
  QString error;
  const bool written = png ? exportPng(path, &error) : exportCsv(path, &error);
  if (!written)
    surface_.ShowMessage(kStepResponseWindow, tr("Cannot export to %1: %2").arg(path, error).toStdString(),
                         kExportCaption);
  else
    outcome_->setText(tr("Exported as %1 to %2").arg(QLatin1String(png ? "PNG" : "CSV"), path));
}

}  // namespace motavik::qt
