// The panel's windows on the in-process simulated board: what a user does
// with the mouse and the keyboard reaches the engine and the chip, and what
// the chip reports shows in the windows. Pauses are recorded, never slept;
// the polling timer is stopped and each tick is run by hand.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "board/board_link.h"
#include "panel/control_surface.h"
#include "model/field_catalogue.h"
#include "qt/child_windows.h"
#include "qt/panel_session.h"
#include "qt/panel_widgets.h"
#include "qt/sim_panel_rig.h"

using namespace motavik;

namespace {

// The simulated board behind a loopback port, and the panel on it.
struct Rig : motavik::testing::SimPanelRig {
  Rig() {
    // The first tick takes up the reset the board reports at power-on.
    Tick();
  }
};

constexpr int kRunButton = 1160;
constexpr int kSaveButton = 1157;
constexpr int kLoadButton = 1158;

}  // namespace

class PanelWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void childWindowsStartHiddenAndToggle_data();
  void childWindowsStartHiddenAndToggle();
  void closedChildComesBackOnOneClick();
  void everyControlTheEngineUsesExists();
  void listChoiceReachesChipInTheSameEvent();
  void openDropDownHoldsThePagesBack();
  void runButtonTogglesTextAndRunBit();
  void flagColourFollowsStatusAndMask();
  void saveThenLoadRestoresTheSettings();
  void nvmWriteAnsweredYesEndsInSuccess();
  void enterClosesAfterOneMoreExchange();
  void escapeClosesAtOnce();
};

void PanelWindowsTest::childWindowsStartHiddenAndToggle_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("dialog");
  const struct {
    int button, dialog;
  } kToggles[] = {{1069, kBridgePwm},      {1070, kSpeedControl},   {1071, kMotorCommutation},
                  {1074, kMotorControl},   {1075, kSystem},         {1076, kDiagnostic},
                  {1073, kRegisterDisplay}, {1162, kDataAcquisition}, {1166, kAutomaticTuning}};
  for (const auto& t : kToggles) {
    QTest::addRow("%d", t.dialog) << t.button << t.dialog;
  }
}

void PanelWindowsTest::childWindowsStartHiddenAndToggle() {
  QFETCH(int, button);
  QFETCH(int, dialog);
  Rig rig;
  QWidget* child = rig.panel->window().child(dialog);
  QVERIFY(child);
  QVERIFY(!child->isVisible());
  auto* toggle = rig.control<QPushButton>(kMainWindow, button);
  QTest::mouseClick(toggle, Qt::LeftButton);
  QVERIFY(child->isVisible());
  QTest::mouseClick(toggle, Qt::LeftButton);
  QVERIFY(!child->isVisible());
}

void PanelWindowsTest::closedChildComesBackOnOneClick() {
  Rig rig;
  auto* toggle = rig.control<QPushButton>(kMainWindow, 1070);
  QTest::mouseClick(toggle, Qt::LeftButton);
  QWidget* child = rig.panel->window().child(kSpeedControl);
  QVERIFY(child->isVisible());
  QVERIFY(child->close());  // the close box
  QVERIFY(!child->isVisible());
  QTest::mouseClick(toggle, Qt::LeftButton);
  QVERIFY(child->isVisible());
  QCOMPARE(rig.panel->window().child(kSpeedControl), child);  // the same window, not a new one
}

void PanelWindowsTest::everyControlTheEngineUsesExists() {
  Rig rig;
  QTest::mouseClick(rig.control<QPushButton>(kMainWindow, 1162), Qt::LeftButton);  // Capture
  rig.Tick();  // an acquisition block read and its conversions
  QTest::mouseClick(rig.control<QPushButton>(kMainWindow, 1163), Qt::LeftButton);  // Single Capture
  QTest::mouseClick(rig.control<QPushButton>(kMainWindow, 1154), Qt::LeftButton);  // Load Default
  rig.Tick();
  QVERIFY(rig.surface().unknownControls().empty());
}

void PanelWindowsTest::listChoiceReachesChipInTheSameEvent() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  auto* list = rig.control<QComboBox>(gain.control.dialog, gain.control.control);
  rig.surface().ShowWindow(gain.control.dialog);
  list->setCurrentIndex(4);  // set by the panel: reaches nobody
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);  // the user picks the next entry
  QCOMPARE(list->currentIndex(), 5);
  QCOMPARE(rig.ChipField("SG"), 5u);
}

void PanelWindowsTest::openDropDownHoldsThePagesBack() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  const Field& resolution = FieldByName("SR");
  rig.surface().ShowWindow(kSpeedControl);
  auto* open = rig.control<qt::TrackedComboBox>(resolution.control.dialog, resolution.control.control);
  open->showPopup();
  QVERIFY(rig.surface().IsDroppedDown(resolution.control));
  rig.surface().SelectIndex(gain.control, 3);
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);  // held back while the list is open

  // A popup closed by a click elsewhere never calls hidePopup.
  open->view()->window()->hide();
  QVERIFY(!rig.surface().IsDroppedDown(resolution.control));
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), 3u);
}

void PanelWindowsTest::runButtonTogglesTextAndRunBit() {
  Rig rig;
  auto* run = rig.control<QPushButton>(kMainWindow, kRunButton);
  for (const bool running : {true, false}) {
    QTest::mouseClick(run, Qt::LeftButton);
    rig.Tick();
    QCOMPARE(run->text(), running ? QStringLiteral("STOP") : QStringLiteral("RUN"));
    QCOMPARE(rig.ChipField("RUN"), running ? 1u : 0u);
  }
}

void PanelWindowsTest::flagColourFollowsStatusAndMask() {
  Rig rig;
  auto* wd = rig.control<qt::ColouredLabel>(kMainWindow, 1115);
  const QColor red(colour::kRed.r, colour::kRed.g, colour::kRed.b);
  const QColor green(colour::kGreen.r, colour::kGreen.g, colour::kGreen.b);
  const QColor grey(colour::kGrey.r, colour::kGrey.g, colour::kGrey.b);
  QCOMPARE(wd->currentTextColour(), green);

  rig.board.SetStatusBits(40, sim::status_bit::kWd);
  rig.Tick();
  QCOMPARE(wd->currentTextColour(), red);
  wd->grab();  // draws the label as the screen would
  QCOMPARE(wd->lastPaintedColour(), red);

  // Masking WD greys it out at once: the click runs the pass and the refresh.
  QTest::mouseClick(rig.control<QCheckBox>(kMainWindow, 1124), Qt::LeftButton);
  QCOMPARE(wd->currentTextColour(), grey);
  QCOMPARE(rig.ChipField("MASK_WD"), 1u);
}

void PanelWindowsTest::saveThenLoadRestoresTheSettings() {
  Rig rig;
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const std::string path = folder.filePath(QStringLiteral("motor.rst")).toStdString();
  int dialogs = 0;
  rig.surface().setFileScript(
      [&](qt::FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
        ++dialogs;
        return path;
      });
  const Field& gain = FieldByName("SG");
  auto* list = rig.control<QComboBox>(gain.control.dialog, gain.control.control);
  rig.surface().SelectIndex(gain.control, 9);
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), 9u);

  QTest::mouseClick(rig.control<QPushButton>(kMainWindow, kSaveButton), Qt::LeftButton);
  QVERIFY(QFileInfo::exists(QString::fromStdString(path)));

  rig.surface().SelectIndex(gain.control, 2);
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), 2u);

  QTest::mouseClick(rig.control<QPushButton>(kMainWindow, kLoadButton), Qt::LeftButton);
  QCOMPARE(dialogs, 2);
  QCOMPARE(list->currentIndex(), 9);
  QCOMPARE(rig.ChipField("SG"), 9u);  // the load is sent at once
}

void PanelWindowsTest::nvmWriteAnsweredYesEndsInSuccess() {
  Rig rig;
  QString asked;
  rig.surface().setQuestionScript([&](int owner, std::string_view text, std::string_view) {
    asked = QString::fromStdString(std::string(text));
    return owner == kRegisterDisplay;
  });
  rig.surface().ShowWindow(kRegisterDisplay);
  QTest::mouseClick(rig.control<QPushButton>(kRegisterDisplay, 1162), Qt::LeftButton);
  QCOMPARE(asked, QStringLiteral("Would you like to set DSR=1?"));
  QCOMPARE(rig.control<QLabel>(kRegisterDisplay, 1112)->text(), QStringLiteral("Success!"));
  QVERIFY(rig.board.NvmStored());
}

void PanelWindowsTest::enterClosesAfterOneMoreExchange() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  rig.surface().SelectIndex(gain.control, 7);  // not yet taken into the image
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);
  auto* demand = rig.control<QComboBox>(kMainWindow, 1161);
  demand->setFocus();
  QTest::keyClick(demand, Qt::Key_Return);
  QVERIFY(!rig.panel->window().isVisible());
  QCOMPARE(rig.ChipField("SG"), 7u);
}

void PanelWindowsTest::escapeClosesAtOnce() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  rig.surface().SelectIndex(gain.control, 7);
  QTest::keyClick(&rig.panel->window(), Qt::Key_Escape);
  QVERIFY(!rig.panel->window().isVisible());
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);
}

QTEST_MAIN(PanelWindowsTest)
#include "test_panel_windows.moc"
