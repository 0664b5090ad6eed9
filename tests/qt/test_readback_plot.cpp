// The live chart and the recording of the Data Acquisition window: fed by
// the engine's acquisitions on the in-process simulated board, with a clock
// the test moves by hand; pauses are recorded, never slept.
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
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

 private slots:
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
  const auto pieces = plot.chart()->series();
  for (QAbstractSeries* abstract : pieces) {
    auto* line = static_cast<QLineSeries*>(abstract);
    if (line->name() != QStringLiteral("Current (A)")) continue;
    for (const QPointF& p : line->points()) QVERIFY(p.y() != 0.0);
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
  for (QAbstractSeries* s : plot.chart()->series()) {
    if (s->name() == QStringLiteral("Speed (rpm)")) QVERIFY(!s->isVisible());
  }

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

QTEST_MAIN(ReadbackPlotTest)
#include "test_readback_plot.moc"
