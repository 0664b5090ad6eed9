// The live chart and the recording of the Data Acquisition window: fed by
// the engine's acquisitions on the in-process simulated board, with a clock
// the test moves by hand; pauses are recorded, never slept.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "qt/own_settings.h"
#include "panel/controls.h"
#include "qt/chart_canvas.h"
#include "qt/child_windows.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"
#include "qt/readback_panel.h"
#include "qt/readback_plot.h"
#include "qt/readback_recorder.h"
#include "qt/chart_checks.h"
#include "qt/sim_panel_rig.h"
#include "readbacks/readback_record.h"

using namespace motavik;
using namespace std::chrono;

namespace {

constexpr milliseconds kTick{333};
/// 2026-12-16T13:05:07.000Z
constexpr system_clock::time_point kStart{seconds{1797426307}};

// The panel on the simulated board with the Data Acquisition window open.
struct Rig : motavik::testing::SimPanelRig {
  system_clock::time_point now = kStart;

  Rig() {
    // Readbacks without noise: the quiescent current then reads a constant
    // count above 0, so a point at 0 could only stand for a gap.
    board.SetOptions({.deterministic = true});
    panel->engine().setClock(
        PanelClock{[] { return std::chrono::steady_clock::now(); }, [this] { return now; }});
    panel->surface().setMessageScript([messages = messages_](int, std::string_view text, std::string_view) {
      *messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    });
    Tick();  // takes up the reset the board reports at power-on
    panel->surface().ShowWindow(kDataAcquisition);
  }

  /// One polling tick, kTick after the last one.
  void Tick() {
    now += kTick;
    SimPanelRig::Tick();
  }
  qt::ReadbackPanel& readbackPanel() { return *panel->window().readbackPanel(); }
  qt::ReadbackPlot& plot() { return *readbackPanel().plot(); }
  qt::ReadbackRecorder& recorder() { return *readbackPanel().recorder(); }
  void SetShunt(const char* milliohm) {
    panel->surface().SetText(control::kShuntEdit, milliohm);
    panel->engine().OnClick(control::kSetShuntButton);
  }
  /// The messages shown, in order.
  std::shared_ptr<QStringList> messages_ = std::make_shared<QStringList>();
};

/// Samples of the same readbacks with only the speed given.
PhysicalReadbacks Values(double speedRpm, bool currentValid = true) {
  PhysicalReadbacks r;
  r[Readback::kSpeed] = speedRpm;
  if (currentValid) r[Readback::kCurrent] = 0.25;
  r[Readback::kVoltage] = 12.0;
  r[Readback::kTemperature] = 25.0;
  for (const Readback id : {Readback::kDemand, Readback::kDuty, Readback::kPhaseAdvance}) r[id] = 0.0;
  return r;
}

/// Readbacks of a motor running at 3000 rpm with up to two counts of noise
/// on every value, as a real board gives them.
class NoisyBoard {
 public:
  PhysicalReadbacks Next() {
    PhysicalReadbacks r;
    r[Readback::kSpeed] = 3000 + 1.5 * Counts();
    r[Readback::kCurrent] = 0.8 + 0.0176 * Counts();
    r[Readback::kVoltage] = 12.0 + 0.0528 * Counts();
    r[Readback::kTemperature] = 45.0 + 0.451 * Counts();
    r[Readback::kDemand] = 60.0 + 0.0978 * Counts();
    r[Readback::kDuty] = 58.0 + 0.0978 * Counts();
    r[Readback::kPhaseAdvance] = 14.0 + 0.7 * Counts();
    return r;
  }

 private:
  int Counts() { return counts_(random_); }
  std::mt19937 random_{1};
  std::uniform_int_distribution<int> counts_{-2, 2};
};

double Seconds(system_clock::time_point t) { return duration<double>(t.time_since_epoch()).count(); }

/// A record of the readbacks `values` with a speed word of its own, so its
/// CSV row is told apart from the others.
ReadbackRecord Record(system_clock::time_point time, const PhysicalReadbacks& values, int n) {
  ReadbackRecord r;
  r.time = time;
  r.words[1] = 0x100 + n;
  r.values = values;
  return r;
}

/// A plot on screen with `ticks` samples of rising speed, one per tick.
struct ShownPlot {
  qt::ReadbackPlot plot;
  system_clock::time_point t = kStart;
  explicit ShownPlot(int ticks) {
    plot.resize(640, 560);
    plot.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < ticks; ++i) Add(10.0 * i);
    QCoreApplication::processEvents();
  }
  void Add(double speed) { plot.addSample(t += kTick, Values(speed)); }
  qt::ChartCanvas* canvas() const { return plot.canvas(); }
  /// The point of the canvas at `share` of the plots' width, in the first strip.
  QPoint At(double share) const {
    const qt::ChartCanvas& c = *canvas();
    return QPoint(c.geometry().plotLeft + static_cast<int>(share * c.geometry().plotWidth),
                  c.geometry().strips.front().plot.y + 5);
  }
  void Wheel(QPoint at, int delta) {
    QWheelEvent wheel(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas(), &wheel);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, canvas()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas(), &event);
  }
  TimeSpan Span() const { return *plot.visibleSpan(); }
};

QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::size_t Pieces(const qt::ReadbackPlot& plot, Readback id) {
  return plot.chart().columnsOf(id).Pieces().size();
}

std::size_t Points(const qt::ReadbackPlot& plot, Readback id) {
  std::size_t n = 0;
  for (const auto& piece : plot.chart().columnsOf(id).Pieces()) n += piece.size();
  return n;
}

/// What the canvas shows on screen: the window's pixels, drawn bit by bit.
QImage OnScreen(QWidget& widget) {
  const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
  return widget.screen()
      ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

/// The canvas drawn whole, afresh.
QImage DrawnAfresh(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

/// Pixels that differ between `a` and `b`, but for those of column `skipX`.
int DifferingPixels(const QImage& a, const QImage& b, int skipX = -1) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += x != skipX && a.pixel(x, y) != b.pixel(x, y);
  }
  return n;
}

}  // namespace

class ReadbackPlotTest : public QObject {
  Q_OBJECT

  motavik::testing::OwnSettings settings_;

 private slots:
  // The chart and the recorder remember their settings: each test starts
  // from none, in a folder of its own.
  void init() { motavik::testing::OwnSettings::Clear(); }

  void acquisitionsFeedTheChart();
  void unavailableValuesLeaveGaps();
  void aTickDrawsOnlyTheNewColumnsAndTheTimeAxis_data();
  void aTickDrawsOnlyTheNewColumnsAndTheTimeAxis();
  void hiddenLinesAndTheirStripsDisappear();
  void pauseStopsAppendingAndBreaksTheLine();
  void windowSelectionTrimsTheHistory();
  void everyLabelIsWholeWithOneToSevenLines_data();
  void everyLabelIsWholeWithOneToSevenLines();
  void theTimeAxisNamesTheDateAndBothDatesAcrossMidnight();
  void recordingWritesOneRowPerAcquisitionAndClosesOnHide();
  void recordingThatFailsSaysWhyAndKeepsWholeRows_data();
  void recordingThatFailsSaysWhyAndKeepsWholeRows();
  void zoomPanAndResetChangeAndRestoreTheVisibleSpan();
  void cursorReadsEveryShownValue();
  void exportWritesThePictureAndTheRowsOfTheVisibleSpan();
  void exportThatFailsSaysWhyAndKeepsTheOldFile_data();
  void exportThatFailsSaysWhyAndKeepsTheOldFile();
  void windowLinesAndFolderAreRemembered();
  void stripsKeepALeastSpan();
  void chartFollowsThePalette();
};

void ReadbackPlotTest::acquisitionsFeedTheChart() {
  Rig rig;
  QVERIFY(!rig.plot().isQuantityShown(Readback::kVoltage));
  QCOMPARE(Points(rig.plot(), Readback::kVoltage), std::size_t{0});
  rig.plot().setQuantityShown(Readback::kVoltage, true);
  for (int i = 0; i < 6; ++i) rig.Tick();  // two seconds

  const ReadbackSeries& series = rig.plot().series();
  QVERIFY(!series.empty());
  QCOMPARE(*series.newestTime(), Seconds(rig.now));
  QVERIFY(Points(rig.plot(), Readback::kVoltage) >= 2);
  // The chart shows what the window's texts show: the same conversion.
  PhysicalReadbacks drawn;
  drawn[Readback::kVoltage] = *series.samples().back()[Readback::kVoltage];
  QCOMPARE(rig.panel->surface().Text(control::ValueOf(Readback::kVoltage)), FormatReadbacks(drawn)[Readback::kVoltage]);

  // The chart asks the board for nothing: a tick costs the same frames
  // with and without it listening.
  const std::size_t before = rig.board.FramesReceived();
  rig.Tick();
  const std::size_t withChart = rig.board.FramesReceived() - before;
  rig.panel->engine().setAcquisitionListener({});
  rig.Tick();
  QCOMPARE(rig.board.FramesReceived() - before - withChart, withChart);
  rig.readbackPanel().attach(rig.panel->engine());

  // Hidden, the window acquires nothing and the chart stays as it was.
  const std::size_t samples = series.samples().size();
  const double newestTime = *series.newestTime();
  rig.panel->surface().HideWindow(kDataAcquisition);
  rig.Tick();
  QCOMPARE(*series.newestTime(), newestTime);
  QCOMPARE(series.samples().size(), samples);
}

void ReadbackPlotTest::unavailableValuesLeaveGaps() {
  Rig rig;
  rig.Tick();
  rig.SetShunt("0");  // no sense resistor: the current cannot be computed
  rig.Tick();
  rig.Tick();
  rig.SetShunt("10");
  rig.Tick();
  rig.Tick();

  qt::ReadbackPlot& plot = rig.plot();
  QCOMPARE(Pieces(plot, Readback::kCurrent), std::size_t{2});
  QCOMPARE(Pieces(plot, Readback::kSpeed), std::size_t{1});
  int gaps = 0;
  for (const ReadbackSample& s : plot.series().samples()) gaps += !s[Readback::kCurrent];
  QVERIFY(gaps > 0);
  // No point of the current line stands for the samples without a value.
  for (const auto& piece : plot.chart().columnsOf(Readback::kCurrent).Pieces()) {
    for (const PlotPoint& p : piece) QVERIFY(p.value != 0.0);
  }
}

void ReadbackPlotTest::aTickDrawsOnlyTheNewColumnsAndTheTimeAxis_data() {
  QTest::addColumn<int>("window");
  for (const int seconds : {10, 60, 600}) QTest::newRow(qPrintable(QStringLiteral("%1 s").arg(seconds))) << seconds;
}

// With every line over a full window of noisy readbacks, a tick draws the
// new columns and the time axis, a small part of the chart, whatever the
// window's length; and what it draws bit by bit is what the chart drawn
// afresh shows.
void ReadbackPlotTest::aTickDrawsOnlyTheNewColumnsAndTheTimeAxis() {
  QFETCH(int, window);
  qt::ReadbackPlot plot;
  plot.resize(640, 560);
  plot.setWindowSeconds(window);
  for (const ReadbackQuantity& q : ReadbackQuantities()) plot.setQuantityShown(q.id, true);
  plot.show();
  QVERIFY(QTest::qWaitForWindowExposed(&plot));
  NoisyBoard board;
  system_clock::time_point t = kStart;
  const int fill = window * 1000 / static_cast<int>(kTick.count()) + 1;
  for (int i = 0; i < fill; ++i) plot.addSample(t += kTick, board.Next());
  QCoreApplication::processEvents();

  qt::ChartCanvas& canvas = *plot.canvas();
  const qint64 chartArea = static_cast<qint64>(canvas.width()) * canvas.height();
  constexpr int kTicks = 30;
  canvas.resetPaintedArea();
  for (int i = 0; i < kTicks; ++i) {
    plot.addSample(t += kTick, board.Next());
    QCoreApplication::processEvents();
  }
  const double share = static_cast<double>(canvas.paintedArea()) / kTicks / static_cast<double>(chartArea);
  QVERIFY2(share < 0.15, qPrintable(QStringLiteral("%1 % of the chart drawn a tick").arg(100 * share)));
  QVERIFY(canvas.paintCount() <= kTicks);

  // The plots' first column may differ in a pixel: a segment that came in
  // from the left was drawn whole there before the chart slid, and is cut
  // at the plot's edge when drawn afresh.
  const int differing = DifferingPixels(OnScreen(canvas), DrawnAfresh(canvas), canvas.geometry().plotLeft);
  QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

void ReadbackPlotTest::hiddenLinesAndTheirStripsDisappear() {
  ShownPlot p(4);
  QVERIFY(p.plot.isQuantityShown(Readback::kSpeed));
  QVERIFY(!p.plot.isQuantityShown(Readback::kVoltage));
  const std::size_t strips = p.canvas()->strips().size();
  QCOMPARE(p.canvas()->stripTitle(0), QStringLiteral("Speed (rpm)"));

  QTest::mouseClick(p.plot.shownBox(Readback::kSpeed), Qt::LeftButton);
  QVERIFY(!p.plot.isQuantityShown(Readback::kSpeed));
  QCOMPARE(p.canvas()->strips().size(), strips - 1);
  QCOMPARE(Points(p.plot, Readback::kSpeed), std::size_t{0});  // a hidden line is not kept

  // Shown again, the line holds every sample, also those added while hidden.
  p.Add(700);
  p.plot.setQuantityShown(Readback::kSpeed, true);
  QCOMPARE(Points(p.plot, Readback::kSpeed), std::size_t{5});
  QVERIFY(p.canvas()->stripRanges().front()->max >= 700.0);

  // Demand and duty share the percent strip; it stays while either is shown.
  QCOMPARE(p.canvas()->stripTitle(p.canvas()->strips().size() - 1), QStringLiteral("Demand (%)  Duty (%)"));
  p.plot.setQuantityShown(Readback::kDemand, false);
  QCOMPARE(p.canvas()->stripTitle(p.canvas()->strips().size() - 1), QStringLiteral("Duty (%)"));
  p.plot.setQuantityShown(Readback::kDuty, false);
  QCOMPARE(p.canvas()->strips().size(), strips - 1);
}

void ReadbackPlotTest::pauseStopsAppendingAndBreaksTheLine() {
  ShownPlot p(0);
  p.Add(100);
  p.Add(200);
  QTest::mouseClick(p.plot.pauseButton(), Qt::LeftButton);
  QVERIFY(p.plot.isPaused());
  QCOMPARE(p.plot.pauseButton()->text(), QStringLiteral("Resume"));
  for (int i = 0; i < 5; ++i) p.Add(300 + i);
  QCOMPARE(p.plot.series().samples().size(), std::size_t{2});

  QTest::mouseClick(p.plot.pauseButton(), Qt::LeftButton);
  QCOMPARE(p.plot.pauseButton()->text(), QStringLiteral("Pause"));
  p.Add(900);
  p.Add(950);
  QCOMPARE(*p.plot.series().newestTime(), Seconds(p.t));
  QCOMPARE(Pieces(p.plot, Readback::kSpeed), std::size_t{2});  // not joined across the pause
  QCOMPARE(Points(p.plot, Readback::kSpeed), std::size_t{4});
}

void ReadbackPlotTest::windowSelectionTrimsTheHistory() {
  ShownPlot p(90);  // 30 s
  QCOMPARE(p.plot.windowSeconds(), 60);
  QCOMPARE(p.plot.windowSelector()->currentText(), QStringLiteral("60 s"));
  p.plot.windowSelector()->setCurrentIndex(p.plot.windowSelector()->findText(QStringLiteral("10 s")));
  QCOMPARE(p.plot.windowSeconds(), 10);
  QCOMPARE(p.Span().width(), 10.0);
  QVERIFY(*p.plot.series().newestTime() - p.plot.series().samples().front().time <= 10.0);
  QVERIFY(p.plot.chart().records().size() <= 31u);
  QCOMPARE(p.plot.windowSelector()->count(), 6);
  QCOMPARE(p.plot.windowSelector()->itemText(5), QStringLiteral("10 min"));
}

void ReadbackPlotTest::everyLabelIsWholeWithOneToSevenLines_data() {
  QTest::addColumn<int>("lines");
  for (int n = 1; n <= static_cast<int>(kReadbackCount); ++n) QTest::newRow(qPrintable(QString::number(n))) << n;
}

// In the Data Acquisition window at the size it opens with, and in the
// exported picture, with the first 1 to 7 lines of the table shown.
void ReadbackPlotTest::everyLabelIsWholeWithOneToSevenLines() {
  QFETCH(int, lines);
  Rig rig;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    rig.plot().setQuantityShown(q.id, static_cast<int>(q.id) < lines);
  }
  rig.board.SetOptions({});  // noisy readbacks, every value moving
  for (int i = 0; i < 30; ++i) rig.Tick();
  QCoreApplication::processEvents();
  const qt::ChartCanvas& canvas = *rig.plot().canvas();
  const int expectedStrips = lines <= 5 ? lines : lines - 1;  // demand and duty share one
  QCOMPARE(static_cast<int>(canvas.strips().size()), expectedStrips);
  const QStringList problems = testing::UnreadableLabels(canvas);
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
  // The picture is the chart as drawn, under a title that is whole.
  const QImage picture = rig.plot().picture();
  QCOMPARE(picture.deviceIndependentSize().toSize().width(), canvas.width());
  QVERIFY(picture.deviceIndependentSize().height() > canvas.height());
}

void ReadbackPlotTest::theTimeAxisNamesTheDateAndBothDatesAcrossMidnight() {
  qputenv("TZ", "UTC");
  ShownPlot p(0);
  const system_clock::time_point midnight{seconds{1797465600}};  // 2026-12-17T00:00:00Z
  p.t = midnight - seconds{5};
  for (int i = 0; i < 10; ++i) p.Add(100);  // up to 23:59:58.3
  QCOMPARE(p.canvas()->timeTitle(), QStringLiteral("Local time (UTC+00:00), 2026-12-16; CSV: UTC"));
  for (int i = 0; i < 20; ++i) p.Add(100);  // past midnight
  QCoreApplication::processEvents();
  QCOMPARE(p.canvas()->timeTitle(), QStringLiteral("Local time (UTC+00:00), 2026-12-16 to 2026-12-17; CSV: UTC"));
  QVERIFY2(p.plot.pictureTitle().contains(QStringLiteral("2026-12-16 23:5")) &&
               p.plot.pictureTitle().contains(QStringLiteral("to 2026-12-17 00:00:")),
           qPrintable(p.plot.pictureTitle()));
  qunsetenv("TZ");
}

void ReadbackPlotTest::recordingWritesOneRowPerAcquisitionAndClosesOnHide() {
  Rig rig;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("run.csv"));
  FileDialogRequest asked;
  rig.panel->surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest& request) {
    asked = request;
    return std::optional<std::string>(path.toStdString());
  });
  qt::ReadbackRecorder& recorder = rig.recorder();
  QCOMPARE(recorder.button()->text(), QStringLiteral("Record..."));
  const QDateTime before = QDateTime::currentDateTime();
  QTest::mouseClick(recorder.button(), Qt::LeftButton);
  // The name proposed carries the date and the time: a second recording
  // the same day is not offered the first one's name.
  const QString name = QString::fromStdString(asked.initialName);
  QVERIFY2(name == qt::ReadbackRecorder::DefaultFileName(before) ||
               name == qt::ReadbackRecorder::DefaultFileName(QDateTime::currentDateTime()),
           qPrintable(name));
  QCOMPARE(qt::ReadbackRecorder::DefaultFileName(QDateTime(QDate(2026, 12, 16), QTime(13, 5, 7))),
           QStringLiteral("q7215-readbacks-2026-12-16-130507.csv"));
  QVERIFY(recorder.isRecording());
  QCOMPARE(recorder.button()->text(), QStringLiteral("Stop recording"));
  QCOMPARE(FileLines(path), QStringList{QString::fromStdString(ReadbackCsvHeader())});

  for (int i = 0; i < 3; ++i) {
    rig.Tick();
    // Each row is in the file as soon as it is written.
    QCOMPARE(FileLines(path).size(), i + 2);
  }
  QCOMPARE(recorder.rowCount(), 3);
  QVERIFY(recorder.statusLabel()->text().contains(QStringLiteral("run.csv")));
  QVERIFY(recorder.statusLabel()->text().contains(QStringLiteral("3 rows")));
  const QStringList lines = FileLines(path);
  QVERIFY(lines.back().startsWith(QString::fromStdString(FormatIsoTimestampUtc(rig.now)) + QLatin1Char(',')));

  // Closing the window (the close box hides it) asks first; Yes ends the recording.
  int questions = 0;
  rig.panel->surface().setChoiceScript([&questions](const Question&) -> std::size_t {
    ++questions;
    return 0;  // Yes
  });
  QVERIFY(rig.panel->window().child(kDataAcquisition)->close());
  QCOMPARE(questions, 1);
  QVERIFY(!recorder.isRecording());
  QCOMPARE(recorder.button()->text(), QStringLiteral("Record..."));
  rig.panel->surface().ShowWindow(kDataAcquisition);
  rig.Tick();
  QCOMPARE(FileLines(path), lines);
}

void ReadbackPlotTest::recordingThatFailsSaysWhyAndKeepsWholeRows_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("linkToFile");
  QTest::newRow("full device") << QStringLiteral("/dev/full")
                               << QStringLiteral("Cannot record to /dev/full: No space left on device") << false;
  QTest::newRow("missing folder") << QStringLiteral("/nonexistent-q7215/run.csv")
                                  << QStringLiteral("Cannot record to /nonexistent-q7215/run.csv: No such file or "
                                                    "directory")
                                  << false;
  QTest::newRow("folder") << QStringLiteral("DIR")
                          << QStringLiteral("Cannot record to DIR: it is a folder, not a file") << false;
  QTest::newRow("symbolic link") << QStringLiteral("DIR/link.csv") << QString() << true;
}

// A recording that cannot start or go on says why, in one message naming the
// file; a link is recorded through, the link left a link.
void ReadbackPlotTest::recordingThatFailsSaysWhyAndKeepsWholeRows() {
  QFETCH(QString, path);
  QFETCH(QString, message);
  QFETCH(bool, linkToFile);
  QTemporaryDir dir;
  path.replace(QStringLiteral("DIR"), dir.path());
  message.replace(QStringLiteral("DIR"), dir.path());
  if (linkToFile) QVERIFY(QFile::link(QStringLiteral("target.csv"), path));
  Rig rig;
  const bool started = rig.recorder().start(path);
  QCOMPARE(started, message.isEmpty());
  for (int i = 0; i < 3; ++i) rig.Tick();
  QCoreApplication::processEvents();
  if (!message.isEmpty()) {
    QCOMPARE(*rig.messages_, QStringList{message});
    QVERIFY(!rig.recorder().isRecording());
    QCOMPARE(rig.recorder().button()->text(), QStringLiteral("Record..."));
    return;
  }
  QVERIFY(rig.messages_->isEmpty());
  rig.recorder().stop();
  QCOMPARE(FileLines(dir.filePath(QStringLiteral("target.csv"))).size(), 1 + 3);
  QVERIFY(QFileInfo(path).isSymLink());
}

void ReadbackPlotTest::zoomPanAndResetChangeAndRestoreTheVisibleSpan() {
  ShownPlot p(180);  // the whole 60 s window
  const double newest = Seconds(p.t);
  QVERIFY(p.plot.isFollowing());
  QCOMPARE(p.Span().to, newest);
  QCOMPARE(p.Span().width(), 60.0);
  QVERIFY(!p.plot.resetZoomButton()->isEnabled());

  // The wheel zooms in about the time under the mouse.
  p.Wheel(p.At(0.5), 120);
  const TimeSpan zoomed = p.Span();
  QVERIFY(!p.plot.isFollowing());
  QVERIFY(p.plot.resetZoomButton()->isEnabled());
  QVERIFY(qAbs(zoomed.width() - 60.0 * 0.8) < 1e-6);
  QVERIFY(qAbs((zoomed.from + zoomed.to) / 2 - (newest - 30.0)) < 0.5);
  // The columns cover what is shown, one a pixel.
  const ColumnSpan columns = *p.plot.chart().Columns();
  QCOMPARE(columns.count, p.canvas()->geometry().plotWidth);
  QVERIFY(qAbs(columns.from() - zoomed.from) <= columns.width);
  QVERIFY(Points(p.plot, Readback::kSpeed) > 0);

  // Dragging to the right shows earlier times; the span keeps its width.
  p.Mouse(QEvent::MouseButtonPress, p.At(0.5), Qt::LeftButton);
  p.Mouse(QEvent::MouseMove, p.At(0.6), Qt::LeftButton);
  p.Mouse(QEvent::MouseButtonRelease, p.At(0.6), Qt::NoButton);
  const TimeSpan panned = p.Span();
  QVERIFY(qAbs((zoomed.from - panned.from) - zoomed.width() / 10) < 0.5);
  QVERIFY(qAbs(panned.width() - zoomed.width()) < 1e-6);

  // New samples leave a span of the past where it is.
  for (int i = 0; i < 3; ++i) p.Add(5000);
  QCOMPARE(p.Span(), panned);

  // Reset: the whole window up to the newest sample again, following it.
  QTest::mouseClick(p.plot.resetZoomButton(), Qt::LeftButton);
  QVERIFY(p.plot.isFollowing());
  QCOMPARE(p.Span().to, Seconds(p.t));
  QVERIFY(!p.plot.resetZoomButton()->isEnabled());

  // A double click resets as well.
  p.plot.zoomTime(0.001, Seconds(p.t) - 10);
  QCOMPARE(p.Span().width(), qt::ReadbackPlot::kMinimumVisibleSeconds);
  p.Mouse(QEvent::MouseButtonDblClick, p.At(0.5), Qt::LeftButton);
  QVERIFY(p.plot.isFollowing());
}

void ReadbackPlotTest::cursorReadsEveryShownValue() {
  ShownPlot p(10);  // speeds 0, 10, ... 90 at kStart + 1..10 ticks
  p.plot.setQuantityShown(Readback::kVoltage, true);
  p.plot.setQuantityShown(Readback::kCurrent, false);
  const double sample4 = Seconds(kStart + 4 * kTick);  // speed 30
  const auto reading = p.plot.readingAt(sample4 + 0.1);
  QVERIFY(reading);
  QCOMPARE(reading->time, sample4);
  QCOMPARE(reading->values[Readback::kSpeed], std::optional<double>(30.0));
  QVERIFY(!reading->values[Readback::kCurrent]);  // hidden: not read

  p.plot.setCursorTime(sample4 + 0.1);
  const QString text = p.plot.cursorText();
  QVERIFY2(text.contains(QStringLiteral("Speed: 30.0 rpm")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Voltage: 12.0 V")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Duty: 0.0 %")), qPrintable(text));
  QVERIFY(!text.contains(QStringLiteral("Current")));
  const QString local =
      QDateTime::fromMSecsSinceEpoch(qRound64(sample4 * 1000)).toString(QStringLiteral("hh:mm:ss.zzz"));
  QVERIFY2(text.startsWith(local), qPrintable(text));

  // The mouse moves it; leaving the chart takes it away.
  p.Mouse(QEvent::MouseMove, p.At(0.5), Qt::NoButton);
  QVERIFY(p.plot.cursorTime());
  QVERIFY(qAbs(*p.plot.cursorTime() - (p.Span().from + p.Span().to) / 2) < 0.5);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(p.canvas(), &leave);
  QVERIFY(!p.plot.cursorTime());
  QVERIFY(p.plot.cursorText().isEmpty());
}

void ReadbackPlotTest::exportWritesThePictureAndTheRowsOfTheVisibleSpan() {
  ShownPlot p(0);
  for (int i = 0; i < 30; ++i) p.plot.addRecord(Record(p.t += kTick, Values(10.0 * i), i));
  p.plot.zoomTime(0.5, Seconds(kStart + 10 * kTick));
  const TimeSpan span = p.Span();
  QTemporaryDir dir;
  QString error;

  const QString csv = dir.filePath(QStringLiteral("part.csv"));
  QVERIFY2(p.plot.exportCsv(csv, &error), qPrintable(error));
  const QStringList lines = FileLines(csv);
  QCOMPARE(lines.front(), QString::fromStdString(ReadbackCsvHeader()));
  const int columns = static_cast<int>(lines.front().split(',').size());
  int rows = 0;
  for (const QString& line : lines.mid(1)) {
    const QStringList cells = line.split(',');
    QCOMPARE(cells.size(), columns);
    const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
    QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC, qPrintable(cells[0]));
    const double t = time.toMSecsSinceEpoch() / 1000.0;
    QVERIFY(t >= span.from - 1e-3 && t <= span.to + 1e-3);
    // The row is the acquisition's own: its speed word and its speed.
    const int n = static_cast<int>(std::lround((t - Seconds(kStart)) / 0.333)) - 1;
    QCOMPARE(cells[2], QStringLiteral("0x%1").arg(0x100 + n, 4, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"));
    QCOMPARE(cells[12].toDouble(), 10.0 * n);
    ++rows;
  }
  QVERIFY(rows > 10 && rows < 30);  // the zoomed part only
  QCOMPARE(static_cast<std::size_t>(rows), p.plot.visibleRecords().size());

  // The picture: the chart as drawn under its title (the source, the date
  // and time shown).
  p.plot.setSourceName(QStringLiteral("Q7215 board 1234 on /dev/ttyUSB0"));
  const QString title = p.plot.pictureTitle();
  QVERIFY2(title.startsWith(QStringLiteral("Q7215 board 1234 on /dev/ttyUSB0, ") +
                            QDateTime::fromMSecsSinceEpoch(qRound64(span.from * 1000))
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
           qPrintable(title));
  const QString png = dir.filePath(QStringLiteral("part.png"));
  QVERIFY2(p.plot.exportPng(png, &error), qPrintable(error));
  const QImage image(png);
  QVERIFY(!image.isNull());
  QCOMPARE(image.width(), p.canvas()->width());
  QVERIFY(image.height() > p.canvas()->height());
  QCOMPARE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 2);  // no temporary left
}

void ReadbackPlotTest::exportThatFailsSaysWhyAndKeepsTheOldFile_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<bool>("png");
  for (const bool png : {true, false}) {
    const char* kind = png ? "PNG" : "CSV";
    QTest::newRow(qPrintable(QStringLiteral("%1 to a full device").arg(kind)))
        << QStringLiteral("/dev/full") << QStringLiteral("it is a device, not a regular file") << png;
    QTest::newRow(qPrintable(QStringLiteral("%1 to a missing folder").arg(kind)))
        << QStringLiteral("/nonexistent-q7215/chart") << QStringLiteral("No such file or directory") << png;
    QTest::newRow(qPrintable(QStringLiteral("%1 to a folder").arg(kind)))
        << QStringLiteral("DIR") << QStringLiteral("it is a folder, not a regular file") << png;
  }
}

// Through the export buttons: the message names the file and the reason; the
// device, the folder or the old file is as it was.
void ReadbackPlotTest::exportThatFailsSaysWhyAndKeepsTheOldFile() {
  QFETCH(QString, path);
  QFETCH(QString, reason);
  QFETCH(bool, png);
  QTemporaryDir dir;
  path.replace(QStringLiteral("DIR"), dir.path());
  Rig rig;
  for (int i = 0; i < 4; ++i) rig.Tick();
  rig.panel->surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest&) {
    return std::optional<std::string>(path.toStdString());
  });
  QPushButton* button = png ? rig.readbackPanel().exportPngButton() : rig.readbackPanel().exportCsvButton();
  struct stat before {};
  QCOMPARE(::stat(path.toLocal8Bit().constData(), &before) == 0, !path.startsWith(QStringLiteral("/nonexistent")));
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(*rig.messages_, QStringList{QStringLiteral("Cannot export to %1: %2").arg(path, reason)});
  struct stat after {};
  if (::stat(path.toLocal8Bit().constData(), &after) == 0) {
    QCOMPARE(after.st_ino, before.st_ino);  // the same device or folder, not replaced
    QCOMPARE(after.st_mode, before.st_mode);
  }
  QCOMPARE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 0);  // no temporary left
}

void ReadbackPlotTest::windowLinesAndFolderAreRemembered() {
  {
    qt::ReadbackPlot plot;
    plot.setWindowSeconds(300);
    plot.setQuantityShown(Readback::kSpeed, false);
    plot.setQuantityShown(Readback::kVoltage, true);
  }
  qt::ReadbackPlot again;
  QCOMPARE(again.windowSeconds(), 300);
  QCOMPARE(again.series().window(), 300.0);
  QCOMPARE(again.windowSelector()->currentText(), QStringLiteral("5 min"));
  QVERIFY(!again.isQuantityShown(Readback::kSpeed));
  QVERIFY(again.isQuantityShown(Readback::kVoltage));
  QVERIFY(again.isQuantityShown(Readback::kCurrent));  // as it starts

  // A recording shown is not the live chart: what its lines show is not
  // remembered.
  {
    qt::ReadbackPlot recording(qt::ReadbackPlot::Kind::kRecording);
    QVERIFY(!recording.windowSelector());
    QVERIFY(!recording.pauseButton());
    recording.setQuantityShown(Readback::kVoltage, false);
  }
  QVERIFY(qt::ReadbackPlot().isQuantityShown(Readback::kVoltage));

  Rig rig;
  QTemporaryDir dir;
  QVERIFY(rig.recorder().start(dir.filePath(QStringLiteral("run.csv"))));
  rig.recorder().stop();
  qt::ReadbackRecorder next(rig.panel->surface(), kDataAcquisition);
  FileDialogRequest asked;
  rig.panel->surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest& request) {
    asked = request;
    return std::optional<std::string>();
  });
  next.askAndStart();
  QCOMPARE(QString::fromStdString(asked.startFolder), dir.path());
}

void ReadbackPlotTest::stripsKeepALeastSpan() {
  ShownPlot p(0);
  p.plot.setQuantityShown(Readback::kVoltage, true);
  for (int i = 0; i < 5; ++i) p.Add(0.0);  // a motor at rest; 12.0 V throughout
  const std::vector<std::optional<ValueRange>>& ranges = p.canvas()->stripRanges();
  QCOMPARE(ranges[0]->min, 0.0);
  QVERIFY(ranges[0]->max >= 100.0 && ranges[0]->max <= 150.0);  // not 0 to 0.5
  const ValueRange volts = *ranges[2];
  QVERIFY(volts.max - volts.min >= MinimumAxisSpan(Readback::kVoltage));
  QVERIFY(volts.min < 12.0 && volts.max > 12.0);
  for (int i = 0; i < 5; ++i) p.Add(3000.0 + i);  // spinning: the values set the range
  QVERIFY(p.canvas()->stripRanges()[0]->max >= 3004.0);
}

// Light and dark: the chart's background is the palette's, its texts the
// palette's text colour, and every line stands out on it at 3:1.
void ReadbackPlotTest::chartFollowsThePalette() {
  ShownPlot p(20);
  for (const bool dark : {true, false}) {
    QPalette palette = p.plot.palette();
    palette.setColor(QPalette::Base, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(Qt::black));
    p.plot.setPalette(palette);
    QCoreApplication::processEvents();
    const QImage drawn = DrawnAfresh(*p.canvas());
    QCOMPARE(QColor(drawn.pixel(1, 1)), palette.color(QPalette::Base));
    const auto luminance = [](const QColor& c) {
      const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (const ReadbackQuantity& q : ReadbackQuantities()) {
      const double a = luminance(qt::LineColour(q.id, palette.color(QPalette::Base)));
      const double b = luminance(palette.color(QPalette::Base));
      QVERIFY2((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3.0, qPrintable(QString::fromStdString(SeriesName(q))));
    }
  }
}

QTEST_MAIN(ReadbackPlotTest)
#include "test_readback_plot.moc"
