// Keys that must not lose a running motor, on the in-process simulated
// board: Enter presses the focused button in every window.
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

#include "core/control_surface.h"
#include "core/field_catalogue.h"
#include "qt/child_windows.h"
#include "qt/sim_panel_rig.h"

using namespace motavik;

namespace {

constexpr int kRunButton = 1160;
constexpr int kCommutationButton = 1071;

struct Rig : motavik::testing::SimPanelRig {
  Rig() { Tick(); }  // takes up the reset the board reports at power-on

  void Tick() { panel->engine().PollingCycle(); }
  qt::MainWindow& window() { return panel->window(); }
  qt::QtControlSurface& surface() { return panel->surface(); }
  QPushButton* button(int dialog, int id) {
    auto* b = surface().controlAs<QPushButton>(ControlId{dialog, id});
    if (!b) qFatal("no button %d in window %d", id, dialog);
    return b;
  }
  std::uint32_t BoardRunBit() {
    const Field& run = FieldByName("RUN");
    return run.Read(static_cast<std::int32_t>(board.Register(run.reg)));
  }
  /// RUN clicked and sent: the motor runs on the board.
  void StartMotor() {
    QTest::mouseClick(button(kMainWindow, kRunButton), Qt::LeftButton);
    Tick();
    QVERIFY(BoardRunBit() == 1);
  }
};

}  // namespace

class PanelKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void enterPressesTheFocusedButtonInEveryWindow();
  void enterOnFocusedToggleOpensItsWindow_data();
  void enterOnFocusedToggleOpensItsWindow();
  void enterOnFocusedStopStopsTheMotor();
};

// Every visible button of every window, focused, takes Enter (or the keypad's
// Enter) as a click of its own: no other button of the window is pressed and
// the window stays open. Questions and file dialogs the buttons open are
// answered No and cancelled.
void PanelKeysTest::enterPressesTheFocusedButtonInEveryWindow() {
  Rig rig;
  rig.surface().setQuestionScript([](int, std::string_view, std::string_view) { return false; });
  rig.surface().setMessageScript([](int, std::string_view, std::string_view) {});
  rig.surface().setFileScript(
      [](qt::FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> { return {}; });
  std::vector<QWidget*> windows{&rig.window()};
  for (const int dialog : {kBridgePwm, kSpeedControl, kMotorCommutation, kMotorControl, kSystem,
                           kDiagnostic, kRegisterDisplay, kDataAcquisition, kAutomaticTuning}) {
    windows.push_back(rig.window().child(dialog));
  }
  int pressed = 0;
  for (QWidget* window : windows) {
    window->show();
    const QList<QPushButton*> all = window->findChildren<QPushButton*>();
    for (QPushButton* target : all) {
      if (!target->isVisible() || !target->isEnabled()) continue;
      std::vector<std::unique_ptr<QSignalSpy>> spies;
      for (QPushButton* b : all) spies.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
      target->setFocus();
      const bool keypad = pressed++ % 2 != 0;
      QTest::keyClick(target, keypad ? Qt::Key_Enter : Qt::Key_Return,
                      keypad ? Qt::KeypadModifier : Qt::NoModifier);
      const QString where = window->windowTitle() + QStringLiteral(": ") + target->text();
      for (qsizetype i = 0; i < all.size(); ++i) {
        QVERIFY2(spies[i]->count() == (all[i] == target ? 1 : 0), qPrintable(where));
      }
      QVERIFY2(window->isVisible(), qPrintable(where));
      QVERIFY2(rig.window().isVisible(), qPrintable(where));
    }
  }
  QVERIFY2(pressed > 0, "no buttons found");
}

void PanelKeysTest::enterOnFocusedToggleOpensItsWindow_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void PanelKeysTest::enterOnFocusedToggleOpensItsWindow() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  Rig rig;
  QPushButton* commutation = rig.button(kMainWindow, kCommutationButton);
  QWidget* page = rig.window().child(kMotorCommutation);
  for (const bool shown : {true, false}) {
    commutation->setFocus();
    QTest::keyClick(commutation, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(page->isVisible(), shown);
    QVERIFY(rig.window().isVisible());
  }
}

void PanelKeysTest::enterOnFocusedStopStopsTheMotor() {
  Rig rig;
  int questions = 0;
  rig.surface().setChoiceScript([&](const Question& q) {
    ++questions;
    return q.cancelAnswer;
  });
  rig.StartMotor();
  QPushButton* run = rig.button(kMainWindow, kRunButton);
  QCOMPARE(run->text(), QStringLiteral("STOP"));
  run->setFocus();
  QTest::keyClick(run, Qt::Key_Return);
  QVERIFY(rig.window().isVisible());
  QVERIFY(!rig.panel->engine().RunBitSet());
  rig.Tick();  // sends Reg27, as after a click
  QCOMPARE(rig.BoardRunBit(), 0u);
  QCOMPARE(run->text(), QStringLiteral("RUN"));
  QCOMPARE(questions, 0);
  QVERIFY(rig.window().isVisible());
}

QTEST_MAIN(PanelKeysTest)
#include "test_panel_keys.moc"
