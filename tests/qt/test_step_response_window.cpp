// The step response window against the simulated board: opened from Data
// Acquisition, Start runs the capture and draws it, a tuning change between
// two runs shows as two labelled curves with their metrics, a stopped motor
// is started only when the question is answered Yes, and the exports write
// the picture and the runs' samples.
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <string>

#include "panel/controls.h"
#include "panel/step_actions.h"
#include "qt/main_window.h"
#include "qt/own_settings.h"
#include "qt/sim_panel_rig.h"
#include "qt/step_response_window.h"

using namespace motavik;
using namespace motavik::qt;

namespace {

struct Rig : testing::SimPanelRig {
  Rig() {
    Tick();  // the reset the board reports at power-on
    control<QPushButton>(control::kCaptureButton)->click();
    control<QPushButton>(control::kStepResponseButton)->click();
  }
  StepResponseWindow& steps() { return window().stepResponseWindow(); }
  void StartMotor() {
    control<QPushButton>(control::kRunButton)->click();
    Tick();
  }
  /// Start, and the result drawn.
  bool Run() {
    steps().start();
    return QTest::qWaitFor([this] { return !steps().capturing(); }, 10000);
  }
  void ChoosePageEntry(std::string_view field, int index) {
    auto* list = control<QComboBox>(control::OfField(field));
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
  }
};

}  // namespace

class StepResponseWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { testing::OwnSettings::Clear(); }
  void openedFromDataAcquisition();
  void twoRunsWithAGainChangeOverlayWithTheirLabelsAndMetrics();
  void aStoppedMotorIsStartedOnlyWhenTheUserAgrees();
  void exportsThePictureAndTheSamples();

 private:
  testing::OwnSettings settings_;
};

void StepResponseWindowTest::openedFromDataAcquisition() {
  Rig rig;
  QVERIFY(rig.steps().isVisible());
  QCOMPARE(rig.steps().fieldList()->currentData().toString(), QStringLiteral("DI"));
  QCOMPARE(rig.steps().startList()->currentIndex(), 300);
  QCOMPARE(rig.steps().endList()->currentIndex(), 800);
  QCOMPARE(rig.steps().startList()->count(), 1024);
  // Another field offers its own entries, as its page does.
  rig.steps().chooseField(QStringLiteral("SG"));
  QCOMPARE(rig.steps().startList()->count(), 16);
  QCOMPARE(rig.steps().settings().field, std::string("SG"));
  QVERIFY(!rig.steps().exportPngButton()->isEnabled());  // nothing to export yet
}

void StepResponseWindowTest::twoRunsWithAGainChangeOverlayWithTheirLabelsAndMetrics() {
  Rig rig;
  rig.StartMotor();
  QVERIFY(rig.Run());
  QCOMPARE(rig.steps().runs().runs().size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(rig.steps().runs().runs()[0].label), QStringLiteral("DI 300 \u2192 800"));
  QCOMPARE(rig.ChipField("DI"), 800u);

  const std::uint32_t gainBefore = rig.ChipField("SG");
  rig.ChoosePageEntry("SG", 15);
  QCOMPARE(rig.ChipField("SG"), 15u);
  QVERIFY(rig.Run());
  const auto& runs = rig.steps().runs().runs();
  QCOMPARE(runs.size(), std::size_t{2});
  QCOMPARE(QString::fromStdString(runs[1].label),
           QStringLiteral("SG %1 \u2192 15").arg(gainBefore));
  QVERIFY2(runs[1].measured(), StepOutcomeText(runs[1]).c_str());
  // The higher gain overshoots more, as the simulated loop does.
  QVERIFY(runs[0].capture.metrics.overshootPercent && runs[1].capture.metrics.overshootPercent);
  QVERIFY(*runs[1].capture.metrics.overshootPercent > *runs[0].capture.metrics.overshootPercent);

  QTableWidget* table = rig.steps().metricsTable();
  QCOMPARE(table->columnCount(), 2);
  QCOMPARE(table->verticalHeaderItem(2)->text(), QStringLiteral("Rise 10\u201390 %"));
  QVERIFY(table->item(2, 1)->text().endsWith(QStringLiteral(" ms")));
  QVERIFY(rig.steps().outcomeLabel()->text().contains(QStringLiteral("Run 2")));
}

void StepResponseWindowTest::aStoppedMotorIsStartedOnlyWhenTheUserAgrees() {
  Rig rig;
  QCOMPARE(rig.ChipField("RUN"), 0u);
  std::vector<std::string> asked;
  bool answer = false;
  rig.surface().setQuestionScript([&](int, std::string_view text, std::string_view) {
    asked.emplace_back(text);
    return answer;
  });
  QVERIFY(rig.Run());
  QCOMPARE(asked.size(), std::size_t{1});
  QCOMPARE(asked[0], std::string(kStepStartQuestion));
  QVERIFY(rig.steps().runs().empty());
  QCOMPARE(rig.ChipField("DI"), testing::ChipField(rig.board, "DI"));
  QCOMPARE(rig.ChipField("RUN"), 0u);

  answer = true;
  QVERIFY(rig.Run());
  QCOMPARE(asked.size(), std::size_t{2});
  QCOMPARE(rig.steps().runs().runs().size(), std::size_t{1});
  QVERIFY(rig.steps().runs().runs()[0].capture.motorStarted);
  QCOMPARE(rig.ChipField("RUN"), 0u);
}

void StepResponseWindowTest::exportsThePictureAndTheSamples() {
  Rig rig;
  rig.StartMotor();
  QVERIFY(rig.Run());
  QTemporaryDir dir;
  QString next;
  rig.surface().setFileScript([&](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
    return next.toStdString();
  });
  next = dir.filePath(QStringLiteral("step.png"));
  rig.steps().askAndExportPng();
  QImage picture(next);
  QVERIFY(!picture.isNull());
  QVERIFY(picture.width() >= rig.steps().canvas()->width());
  next = dir.filePath(QStringLiteral("step.csv"));
  rig.steps().askAndExportCsv();
  QFile csv(next);
  QVERIFY(csv.open(QIODevice::ReadOnly));
  const QByteArray text = csv.readAll();
  QVERIFY(text.startsWith("run,label,t_s,step_s,time,"));
  QCOMPARE(text.count('\n'), static_cast<qsizetype>(rig.steps().runs().runs()[0].capture.samples.size() + 1));
}

QTEST_MAIN(StepResponseWindowTest)
#include "test_step_response_window.moc"
