// The live chart and the recording of the Data Acquisition window: fed by
// the engine's acquisitions on the in-process simulated board, with a clock
// the test moves by hand; pauses are recorded, never slept.
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <chrono>
#include <memory>
#include <string>

#include "board/board_link.h"
#include "panel/controls.h"
#include "tools/readback_record.h"
#include "qt/child_windows.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"
#include "qt/readback_panel.h"
#include "qt/readback_plot.h"
#include "qt/readback_recorder.h"
#include "qt/sim_panel_rig.h"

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
    readbackPanel().setClock([this] { return now; });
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
    plot.resize(640, 480);
    plot.show();
    for (int i = 0; i < ticks; ++i) Add(10.0 * i);
    QCoreApplication::processEvents();  // the chart lays out its plot area
  }
  void Add(double speed) { plot.addSample(t += kTick, Values(speed)); }
  QWidget* viewport() const { return plot.chartView()->viewport(); }
  /// The point of the viewport at `share` of the plot area's width, mid-height.
  QPoint At(double share) const {
    const QRectF area = plot.chart()->plotArea();
    const QPointF inChart(area.left() + share * area.width(), area.center().y());
    return plot.chartView()->mapFromScene(plot.chart()->mapToScene(inChart));
  }
  void Wheel(QPoint at, int delta) {
    QWheelEvent wheel(at, plot.chartView()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport(), &wheel);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport(), &event);
  }
  qt::ReadbackPlot::TimeSpan Span() const { return *plot.visibleSpan(); }
};

QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A device that takes a number of writes, then fails as a full disk does.
class FailingDevice : public QIODevice {
 public:
  FailingDevice(int writesTaken, std::shared_ptr<QByteArray> written)
      : writesLeft_(writesTaken), written_(std::move(written)) {
    open(QIODevice::WriteOnly);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (writesLeft_-- <= 0) {
      setErrorString(QStringLiteral("No space left on device"));
      return -1;
    }
    written_->append(data, size);
    return size;
  }

 private:
  int writesLeft_;
  std::shared_ptr<QByteArray> written_;
};

}  // namespace

class ReadbackPlotTest : public QObject {
  Q_OBJECT

  QTemporaryDir settingsDir_;

 private slots:
  // The chart and the recorder remember their settings: each test starts
  // from none, in a folder of its own.
  void initTestCase() {
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
  }
  void init() { QSettings().clear(); }

  void acquisitionsFeedTheChart();
  void unavailableValuesLeaveGaps();
  void identicalSamplesSlideTheAxisAtMostOnceASecond();
  void hiddenSeriesAndItsAxisDisappear();
  void pauseStopsAppendingAndBreaksTheLine();
  void windowSelectionTrimsTheHistory();
  void recordingWritesOneRowPerAcquisitionAndClosesOnHide();
  void recordingThatCannotStartSaysWhy_data();
  void recordingThatCannotStartSaysWhy();
  void writeErrorStopsRecording();
  void zoomPanAndResetChangeAndRestoreTheVisibleSpan();
  void cursorReadsEveryShownValue();
  void exportWritesThePictureAndTheRowsOfTheVisibleSpan();
  void exportButtonsAskForTheFileAndSayWhyTheyFailed();
  void windowLinesAndFolderAreRemembered();
  void axesKeepALeastSpan();
  void chartFollowsThePalette();
};

void ReadbackPlotTest::acquisitionsFeedTheChart() {
  Rig rig;
  QCOMPARE(rig.plot().pointCount(Readback::kVoltage), 0);
  rig.plot().setQuantityShown(Readback::kVoltage, true);
  for (int i = 0; i < 6; ++i) rig.Tick();  // two seconds

  const ReadbackSeries& series = rig.plot().series();
  QVERIFY(!series.empty());
  QCOMPARE(*series.newestTime(), duration<double>(rig.now.time_since_epoch()).count());
  QVERIFY(rig.plot().pointCount(Readback::kVoltage) >= 2);
  // The chart shows what the window's texts show: the same conversion.
  PhysicalReadbacks drawn;
  drawn[Readback::kVoltage] = *series.samples().back()[Readback::kVoltage];
  QCOMPARE(rig.panel->surface().Text(control::kVoltageValue), FormatReadbacks(drawn)[Readback::kVoltage]);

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
  QCOMPARE(plot.pieceCount(Readback::kCurrent), 2);
  QCOMPARE(plot.pieceCount(Readback::kSpeed), 1);
  int gaps = 0;
  for (const ReadbackSample& s : plot.series().samples()) gaps += !s[Readback::kCurrent];
  QVERIFY(gaps > 0);
  // No point of the current line stands for the samples without a value.
  for (const auto& piece : plot.drawnPieces(Readback::kCurrent)) {
    for (const PlotPoint& p : piece) QVERIFY(p.value != 0.0);
  }
}

void ReadbackPlotTest::identicalSamplesSlideTheAxisAtMostOnceASecond() {
  qt::ReadbackPlot plot;
  system_clock::time_point t = kStart;
  plot.addSample(t, Values(1000));
  QCOMPARE(plot.redrawCount(), 1);
  for (int i = 0; i < 30; ++i) {  // ten seconds of a board that changes nothing
    t += kTick;
    plot.addSample(t, Values(1000));
  }
  QVERIFY2(plot.redrawCount() <= 1 + 10, qPrintable(QString::number(plot.redrawCount())));
  // The time axis still follows the clock: every fourth tick is 1.33 s on.
  QVERIFY(plot.redrawCount() >= 1 + 7);
  QCOMPARE(plot.series().samples().size(), std::size_t{2});
  QCOMPARE(plot.pointCount(Readback::kSpeed), 2);
  const qint64 axisEnd = plot.timeAxis()->max().toMSecsSinceEpoch();
  QVERIFY(duration_cast<milliseconds>(t.time_since_epoch()).count() - axisEnd < 1000);

  const int before = plot.redrawCount();
  t += kTick;
  plot.addSample(t, Values(1001));  // a change is drawn at once
  QCOMPARE(plot.redrawCount(), before + 1);
}

void ReadbackPlotTest::hiddenSeriesAndItsAxisDisappear() {
  qt::ReadbackPlot plot;
  plot.show();
  QVERIFY(plot.isQuantityShown(Readback::kSpeed));
  QVERIFY(!plot.isQuantityShown(Readback::kVoltage));
  system_clock::time_point t = kStart;
  for (int i = 0; i < 4; ++i) plot.addSample(t += kTick, Values(100.0 * i));
  QVERIFY(plot.valueAxis(Readback::kSpeed)->isVisible());
  QCOMPARE(plot.valueAxis(Readback::kSpeed)->min(), 0.0);
  QVERIFY(plot.valueAxis(Readback::kSpeed)->max() >= 300.0);
  QVERIFY(!plot.valueAxis(Readback::kVoltage)->isVisible());

  QTest::mouseClick(plot.shownBox(Readback::kSpeed), Qt::LeftButton);
  QVERIFY(!plot.isQuantityShown(Readback::kSpeed));
  QVERIFY(!plot.valueAxis(Readback::kSpeed)->isVisible());
  QCOMPARE(plot.pointCount(Readback::kSpeed), 0);  // a hidden line is not drawn

  // Shown again, the line holds every sample, also those added while hidden.
  plot.addSample(t += kTick, Values(700));
  plot.setQuantityShown(Readback::kSpeed, true);
  QCOMPARE(plot.pointCount(Readback::kSpeed), 5);
  QVERIFY(plot.valueAxis(Readback::kSpeed)->max() >= 700.0);

  // Demand and duty share the percent axis; it stays while either is shown.
  QCOMPARE(plot.valueAxis(Readback::kDemand), plot.valueAxis(Readback::kDuty));
  plot.setQuantityShown(Readback::kDemand, false);
  QVERIFY(plot.valueAxis(Readback::kDuty)->isVisible());
  plot.setQuantityShown(Readback::kDuty, false);
  QVERIFY(!plot.valueAxis(Readback::kDuty)->isVisible());
}

void ReadbackPlotTest::pauseStopsAppendingAndBreaksTheLine() {
  qt::ReadbackPlot plot;
  plot.show();
  system_clock::time_point t = kStart;
  plot.addSample(t += kTick, Values(100));
  plot.addSample(t += kTick, Values(200));
  QTest::mouseClick(plot.pauseButton(), Qt::LeftButton);
  QVERIFY(plot.isPaused());
  QCOMPARE(plot.pauseButton()->text(), QStringLiteral("Resume"));
  const int redraws = plot.redrawCount();
  for (int i = 0; i < 5; ++i) plot.addSample(t += kTick, Values(300 + i));
  QCOMPARE(plot.series().samples().size(), std::size_t{2});
  QCOMPARE(plot.redrawCount(), redraws);

  QTest::mouseClick(plot.pauseButton(), Qt::LeftButton);
  QCOMPARE(plot.pauseButton()->text(), QStringLiteral("Pause"));
  plot.addSample(t += kTick, Values(900));
  plot.addSample(t += kTick, Values(950));
  QCOMPARE(*plot.series().newestTime(), duration<double>(t.time_since_epoch()).count());
  QCOMPARE(plot.pieceCount(Readback::kSpeed), 2);  // not joined across the pause
  QCOMPARE(plot.pointCount(Readback::kSpeed), 4);
}

void ReadbackPlotTest::windowSelectionTrimsTheHistory() {
  qt::ReadbackPlot plot;
  QCOMPARE(plot.windowSeconds(), 60);
  QCOMPARE(plot.windowSelector()->currentText(), QStringLiteral("60 s"));
  system_clock::time_point t = kStart;
  for (int i = 0; i < 90; ++i) plot.addSample(t += kTick, Values(i));  // 30 s
  plot.windowSelector()->setCurrentIndex(plot.windowSelector()->findText(QStringLiteral("10 s")));
  QCOMPARE(plot.windowSeconds(), 10);
  const qint64 span = plot.timeAxis()->max().toMSecsSinceEpoch() -
                      plot.timeAxis()->min().toMSecsSinceEpoch();
  QCOMPARE(span, qint64{10000});
  const double oldest = plot.series().samples().front().time;
  QVERIFY(*plot.series().newestTime() - oldest <= 10.0);
  QCOMPARE(plot.windowSelector()->count(), 6);
  QCOMPARE(plot.windowSelector()->itemText(5), QStringLiteral("10 min"));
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
  QTest::mouseClick(recorder.button(), Qt::LeftButton);
  QCOMPARE(QString::fromStdString(asked.initialName),
           QStringLiteral("q7215-readbacks-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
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
  QVERIFY(lines.back().startsWith(
      QString::fromStdString(FormatIsoTimestampUtc(rig.now)) + QLatin1Char(',')));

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

void ReadbackPlotTest::recordingThatCannotStartSaysWhy_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing folder") << QStringLiteral("/nonexistent-q7215/run.csv")
                                  << QStringLiteral("No such file or directory");
  QTest::newRow("full device") << QStringLiteral("/dev/full")
                               << QStringLiteral("No space left on device");
}

void ReadbackPlotTest::recordingThatCannotStartSaysWhy() {
  QFETCH(QString, path);
  QFETCH(QString, reason);
  Rig rig;
  QStringList messages;
  rig.panel->surface().setMessageScript([&](int, std::string_view text, std::string_view) {
    messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  });
  QVERIFY(!rig.recorder().start(path));
  QVERIFY(!rig.recorder().isRecording());
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages.front().contains(path), qPrintable(messages.front()));
  QVERIFY2(messages.front().contains(reason), qPrintable(messages.front()));
  QCOMPARE(rig.recorder().button()->text(), QStringLiteral("Record..."));
}

void ReadbackPlotTest::writeErrorStopsRecording() {
  Rig rig;
  QStringList messages;
  rig.panel->surface().setMessageScript([&](int owner, std::string_view text, std::string_view) {
    QCOMPARE(owner, int{kDataAcquisition});
    messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  });
  auto written = std::make_shared<QByteArray>();
  // The header and two rows fit; the third row does not.
  QVERIFY(rig.recorder().start(std::make_unique<FailingDevice>(3, written),
                               QStringLiteral("/media/stick/run.csv")));
  for (int i = 0; i < 4; ++i) rig.Tick();
  QVERIFY(!rig.recorder().isRecording());
  QCOMPARE(rig.recorder().rowCount(), 2);
  QCOMPARE(written->count('\n'), 3);
  QVERIFY(messages.isEmpty());  // not inside the tick that failed
  QTRY_COMPARE(messages.size(), 1);
  rig.Tick();
  QCoreApplication::processEvents();
  QCOMPARE(messages.size(), 1);  // said once, not at every later tick
  QVERIFY(messages.front().contains(QStringLiteral("/media/stick/run.csv")));
  QVERIFY(messages.front().contains(QStringLiteral("No space left on device")));
  QCOMPARE(rig.recorder().button()->text(), QStringLiteral("Record..."));
}

void ReadbackPlotTest::zoomPanAndResetChangeAndRestoreTheVisibleSpan() {
  ShownPlot p(180);  // the whole 60 s window
  const double newest = Seconds(p.t);
  QVERIFY(p.plot.isFollowing());
  QCOMPARE(p.Span().to, newest);
  QCOMPARE(p.Span().to - p.Span().from, 60.0);
  QVERIFY(!p.plot.resetZoomButton()->isEnabled());

  // The wheel zooms in about the time under the mouse.
  p.Wheel(p.At(0.5), 120);
  const qt::ReadbackPlot::TimeSpan zoomed = p.Span();
  QVERIFY(!p.plot.isFollowing());
  QVERIFY(p.plot.resetZoomButton()->isEnabled());
  QVERIFY(qAbs((zoomed.to - zoomed.from) - 60.0 * qt::ReadbackPlot::kWheelZoomStep) < 1e-6);
  QVERIFY(qAbs((zoomed.from + zoomed.to) / 2 - (newest - 30.0)) < 0.5);
  QCOMPARE(p.plot.timeAxis()->min().toMSecsSinceEpoch(), qRound64(zoomed.from * 1000));
  QCOMPARE(p.plot.timeAxis()->max().toMSecsSinceEpoch(), qRound64(zoomed.to * 1000));
  // Every line is still there, cut into the plot's pixel columns.
  QVERIFY(p.plot.pointCount(Readback::kSpeed) > 0);

  // Dragging to the right shows earlier times; the span keeps its width.
  p.Mouse(QEvent::MouseButtonPress, p.At(0.5), Qt::LeftButton);
  p.Mouse(QEvent::MouseMove, p.At(0.6), Qt::LeftButton);
  p.Mouse(QEvent::MouseButtonRelease, p.At(0.6), Qt::NoButton);
  const qt::ReadbackPlot::TimeSpan panned = p.Span();
  QVERIFY(qAbs((zoomed.from - panned.from) - (zoomed.to - zoomed.from) / 10) < 0.5);
  // ... but not before the oldest sample kept.
  p.plot.panTime(-1000);
  QCOMPARE(p.Span().from, newest - 60.0);
  p.plot.panTime(panned.from - p.Span().from);
  QVERIFY(qAbs((panned.to - panned.from) - (zoomed.to - zoomed.from)) < 1e-6);

  // New samples leave a span of the past where it is.
  for (int i = 0; i < 3; ++i) p.Add(5000);
  QCOMPARE(p.Span().from, panned.from);
  QCOMPARE(p.Span().to, panned.to);

  // Reset: the whole window up to the newest sample again, following it.
  QTest::mouseClick(p.plot.resetZoomButton(), Qt::LeftButton);
  QVERIFY(p.plot.isFollowing());
  QCOMPARE(p.Span().to, Seconds(p.t));
  QCOMPARE(p.Span().to - p.Span().from, 60.0);
  QVERIFY(!p.plot.resetZoomButton()->isEnabled());

  // No narrower than the least span, no wider than the window (which is
  // following again); a double click resets as well.
  p.plot.zoomTime(0.001, Seconds(p.t) - 10);
  QCOMPARE(p.Span().to - p.Span().from, qt::ReadbackPlot::kMinimumVisibleSeconds);
  p.Mouse(QEvent::MouseButtonDblClick, p.At(0.5), Qt::LeftButton);
  QVERIFY(p.plot.isFollowing());
  p.plot.zoomTime(0.5, Seconds(p.t));
  p.plot.zoomTime(100, Seconds(p.t));
  QVERIFY(p.plot.isFollowing());
}

void ReadbackPlotTest::cursorReadsEveryShownValue() {
  ShownPlot p(10);  // speeds 0, 10, ... 90 at kStart + 1..10 ticks
  p.plot.setQuantityShown(Readback::kVoltage, true);
  p.plot.setQuantityShown(Readback::kCurrent, false);
  const double sample4 = Seconds(kStart + 4 * kTick);  // speed 30

  // The sample nearest to the time, on either side.
  for (const double at : {sample4 - 0.1, sample4, sample4 + 0.1}) {
    const auto reading = p.plot.readingAt(at);
    QVERIFY(reading);
    QCOMPARE(reading->time, sample4);
    QCOMPARE(reading->values[Readback::kSpeed], std::optional<double>(30.0));
    QCOMPARE(reading->values[Readback::kVoltage], std::optional<double>(12.0));
    QVERIFY(!reading->values[Readback::kCurrent]);  // hidden: not read
  }
  p.plot.setCursorTime(sample4 + 0.1);
  const QString text = p.plot.cursorText();
  QVERIFY2(text.contains(QStringLiteral("Speed: 30.0 rpm")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Voltage: 12.0 V")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Duty: 0.0 %")), qPrintable(text));
  QVERIFY(!text.contains(QStringLiteral("Current")));
  const QString local = QDateTime::fromMSecsSinceEpoch(qRound64(sample4 * 1000)).toString(QStringLiteral("hh:mm:ss.zzz"));
  QVERIFY2(text.startsWith(local), qPrintable(text));

  // The mouse moves it; leaving the chart takes it away.
  p.Mouse(QEvent::MouseMove, p.At(0.5), Qt::NoButton);
  QVERIFY(p.plot.cursorTime());
  QVERIFY(qAbs(*p.plot.cursorTime() - (p.Span().from + p.Span().to) / 2) < 0.5);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(p.viewport(), &leave);
  QVERIFY(!p.plot.cursorTime());
  QVERIFY(p.plot.cursorText().isEmpty());
}

void ReadbackPlotTest::exportWritesThePictureAndTheRowsOfTheVisibleSpan() {
  ShownPlot p(0);
  for (int i = 0; i < 30; ++i) p.plot.addRecord(Record(p.t += kTick, Values(10.0 * i), i));
  p.plot.zoomTime(0.5, Seconds(kStart + 10 * kTick));
  const qt::ReadbackPlot::TimeSpan span = p.Span();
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

  const QString png = dir.filePath(QStringLiteral("part.png"));
  QVERIFY2(p.plot.exportPng(png, &error), qPrintable(error));
  const QImage image(png);
  QVERIFY(!image.isNull());
  QVERIFY(image.width() >= p.plot.chartView()->width());
  QVERIFY(image.height() > p.plot.chartView()->height());  // the legend under it

  QVERIFY(!p.plot.exportCsv(QStringLiteral("/nonexistent-q7215/part.csv"), &error));
  QVERIFY(!error.isEmpty());
}

void ReadbackPlotTest::exportButtonsAskForTheFileAndSayWhyTheyFailed() {
  Rig rig;
  for (int i = 0; i < 4; ++i) rig.Tick();
  QTemporaryDir dir;
  QString chosen = dir.filePath(QStringLiteral("ticks.csv"));
  FileDialogRequest asked;
  rig.panel->surface().setFileScript([&](qt::FileDialogKind, const FileDialogRequest& request) {
    asked = request;
    return std::optional<std::string>(chosen.toStdString());
  });
  QStringList messages;
  rig.panel->surface().setMessageScript([&](int, std::string_view text, std::string_view) {
    messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  });
  QTest::mouseClick(rig.readbackPanel().exportCsvButton(), Qt::LeftButton);
  QCOMPARE(asked.defaultExtension, std::string("csv"));
  QVERIFY(asked.confirmOverwrite);
  const QStringList lines = FileLines(chosen);
  QCOMPARE(lines.size(), 1 + 4);  // the header and every tick since the window opened
  QVERIFY(lines.back().startsWith(QString::fromStdString(FormatIsoTimestampUtc(rig.now))));

  // The next export starts in the folder of the last.
  chosen = QStringLiteral("/nonexistent-q7215/chart.png");
  QTest::mouseClick(rig.readbackPanel().exportPngButton(), Qt::LeftButton);
  QCOMPARE(QString::fromStdString(asked.startFolder), dir.path());
  QCOMPARE(asked.defaultExtension, std::string("png"));
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages.front().contains(chosen), qPrintable(messages.front()));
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

void ReadbackPlotTest::axesKeepALeastSpan() {
  ShownPlot p(0);
  p.plot.setQuantityShown(Readback::kVoltage, true);
  for (int i = 0; i < 5; ++i) p.Add(0.0);  // a motor at rest; 12.0 V throughout
  QCOMPARE(p.plot.valueAxis(Readback::kSpeed)->min(), 0.0);
  QCOMPARE(p.plot.valueAxis(Readback::kSpeed)->max(), 100.0);  // not 0 to 0.5
  const QValueAxis* volts = p.plot.valueAxis(Readback::kVoltage);
  QVERIFY(volts->max() - volts->min() >= MinimumAxisSpan(Readback::kVoltage));
  QVERIFY(volts->min() < 12.0 && volts->max() > 12.0);
  for (int i = 0; i < 5; ++i) p.Add(3000.0 + i);  // spinning: the values set the range
  QVERIFY(p.plot.valueAxis(Readback::kSpeed)->max() >= 3004.0);
}

void ReadbackPlotTest::chartFollowsThePalette() {
  qt::ReadbackPlot plot;
  const QColor speedColour = plot.valueAxis(Readback::kSpeed)->labelsColor();
  for (const bool dark : {true, false}) {
    QPalette palette = plot.palette();
    palette.setColor(QPalette::Base, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(Qt::black));
    plot.setPalette(palette);
    QCOMPARE(plot.chart()->backgroundBrush().color(), palette.color(QPalette::Base));
    QCOMPARE(plot.timeAxis()->labelsColor(), palette.color(QPalette::Text));
    // The percent axis, shared by two lines, takes the text colour; an axis
    // of one line keeps that line's.
    QCOMPARE(plot.valueAxis(Readback::kDemand)->labelsColor(), palette.color(QPalette::Text));
    QCOMPARE(plot.valueAxis(Readback::kSpeed)->labelsColor(), speedColour);
  }
  QVERIFY(plot.timeAxis()->titleText().startsWith(QStringLiteral("Local time (UTC")));
}

QTEST_MAIN(ReadbackPlotTest)
#include "test_readback_plot.moc"
