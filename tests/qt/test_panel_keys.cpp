// Keys, gestures and closes that must not lose a running motor, a recording
// or the chip's memory, on the in-process simulated board: Enter presses the
// focused button in every window; the wheel over a closed list changes
// nothing; the Write NVM question programs only for Yes or No; closing the
// panel while the motor runs asks whether to stop it; closing the Data
// Acquisition window while it records asks whether to stop the recording.
// Questions are answered in their real message boxes, by a zero-interval
// timer that acts once the box's own event loop runs.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "panel/control_surface.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "qt/child_windows.h"
#include "qt/readback_panel.h"
#include "qt/readback_recorder.h"
#include "qt/sim_panel_rig.h"

using namespace motavik;

namespace {

const QString kStopAndClose = QStringLiteral("Stop the motor and close");
const QString kLeaveRunning = QStringLiteral("Close and leave it running");
const QString kCancel = QStringLiteral("Cancel");

struct Rig : motavik::testing::SimPanelRig {
  Rig() { Tick(); }  // takes up the reset the board reports at power-on

  QPushButton* button(ControlId id) { return control<QPushButton>(id); }
  std::uint32_t BoardRunBit() const { return ChipField("RUN"); }
  /// RUN clicked and sent: the motor runs on the board.
  void StartMotor() {
    QTest::mouseClick(button(control::kRunButton), Qt::LeftButton);
    Tick();
    QVERIFY(BoardRunBit() == 1);
  }
};

// Answers the next modal message box once its event loop runs: `answer` gets
// the box and presses one of its buttons or keys. What the box showed is kept.
class QuestionAnswerer {
 public:
  explicit QuestionAnswerer(std::function<void(QMessageBox&)> answer) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, answer = std::move(answer)] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer_.stop();
      ++asked;
      text = box->text();
      defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
      answer(*box);
    });
    timer_.start();
  }

  int asked = 0;
  QString text;
  QString defaultButton;

 private:
  QTimer timer_;
};

// Answers by clicking the button with the text `label`; the key `key` is
// pressed in the box instead when `label` is empty.
std::function<void(QMessageBox&)> Answer(const QString& label, int key = 0) {
  return [label, key](QMessageBox& box) {
    if (label.isEmpty()) {
      QTest::keyClick(&box, static_cast<Qt::Key>(key));
      return;
    }
    for (QAbstractButton* b : box.buttons()) {
      if (b->text() == label) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
    qWarning("no button \"%s\" in the question", qPrintable(label));
    box.reject();
  };
}

// How the user asks a window to close.
enum class Way { kEnter, kKeypadEnter, kEscape, kCloseBox };

void CloseBy(QWidget& window, Way way) {
  if (QWidget* focused = window.focusWidget()) focused->clearFocus();  // no button focused
  switch (way) {
    case Way::kEnter: QTest::keyClick(&window, Qt::Key_Return); break;
    case Way::kKeypadEnter: QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier); break;
    case Way::kEscape: QTest::keyClick(&window, Qt::Key_Escape); break;
    case Way::kCloseBox: window.close(); break;
  }
}

// One notch of the wheel (down, toward the next entries) over the middle of
// `widget`; true when the widget took it, false when it passed it on.
bool WheelNotch(QWidget& widget) {
  const QPointF at = QRectF(widget.rect()).center();
  QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &wheel);
  return wheel.isAccepted();
}

QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

Q_DECLARE_METATYPE(Way)

class PanelKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void enterPressesTheFocusedButtonInEveryWindow();
  void keysInADockStayInIt();
  void enterOnFocusedToggleOpensItsWindow_data();
  void enterOnFocusedToggleOpensItsWindow();
  void enterOnFocusedStopStopsTheMotor();
  void wheelOverAClosedListChangesNothing_data();
  void wheelOverAClosedListChangesNothing();
  void writeNvmQuestionAnswers_data();
  void writeNvmQuestionAnswers();
  void closeAsksOnlyWhileTheMotorRuns_data();
  void closeAsksOnlyWhileTheMotorRuns();
  void runningCloseAnswers_data();
  void runningCloseAnswers();
  void stopThatCannotBeSentKeepsThePanelOpen();
  void closingAcquisitionWhileRecording_data();
  void closingAcquisitionWhileRecording();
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

// Enter in a docked window with no button focused stays in it: it never
// reaches the main window, where it would close the panel. Escape there
// closes only that window.
void PanelKeysTest::keysInADockStayInIt() {
  Rig rig;
  rig.surface().ShowWindow(kSpeedControl);
  QWidget* page = rig.window().child(kSpeedControl);
  QCoreApplication::processEvents();
  QVERIFY(page->isVisible());
  QTest::keyClick(page, Qt::Key_Return);
  QVERIFY(rig.window().isVisible());
  QVERIFY(page->isVisible());
  QTest::keyClick(page, Qt::Key_Escape);
  QVERIFY(rig.window().isVisible());
  QVERIFY(!page->isVisible());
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
  QPushButton* commutation = rig.button(control::kCommutationButton);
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
  QPushButton* run = rig.button(control::kRunButton);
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

void PanelKeysTest::wheelOverAClosedListChangesNothing_data() {
  QTest::addColumn<bool>("focused");
  QTest::newRow("focused list") << true;
  QTest::newRow("list under the pointer only") << false;
}

// Scrolling a page while the motor runs: a notch of the wheel over the Dead
// Time list, whether the list had the focus or not, leaves its entry, tells
// the engine nothing and is passed on (to the window, which scrolls); the
// chip keeps its word through the next tick.
void PanelKeysTest::wheelOverAClosedListChangesNothing() {
  QFETCH(bool, focused);
  Rig rig;
  rig.StartMotor();
  QWidget* page = rig.window().child(kBridgePwm);
  page->show();
  auto* list = rig.control<QComboBox>(control::OfField("DT"));
  if (focused) {
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    list->setFocus();
    QVERIFY(list->hasFocus());
  }
  const int entry = list->currentIndex();
  QVERIFY(entry >= 0 && entry + 1 < list->count());  // the wheel has somewhere to go
  const std::uint32_t deadTime = rig.ChipField("DT");
  QSignalSpy picked(list, &QComboBox::activated);

  QVERIFY2(!WheelNotch(*list), "the list passes the wheel on to its window");

  QCOMPARE(list->currentIndex(), entry);
  QCOMPARE(picked.count(), 0);
  rig.Tick();
  QCOMPARE(rig.ChipField("DT"), deadTime);
  QCOMPARE(rig.BoardRunBit(), 1u);
}

void PanelKeysTest::writeNvmQuestionAnswers_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("programs");
  QTest::addColumn<unsigned>("dsr");
  QTest::newRow("Escape in the question") << QString() << int(Qt::Key_Escape) << false << 0u;
  QTest::newRow("Enter in the question") << QString() << int(Qt::Key_Return) << false << 0u;
  QTest::newRow("Cancel") << kCancel << 0 << false << 0u;
  QTest::newRow("Yes") << QStringLiteral("&Yes") << 0 << true << 1u;
  QTest::newRow("No") << QStringLiteral("&No") << 0 << true << 0u;
}

// The Write NVM question in its real box: Cancel is its default, Escape and
// Enter give Cancel, which programs nothing and leaves the status as it was;
// Yes and No program the memory with DSR 1 and 0.
void PanelKeysTest::writeNvmQuestionAnswers() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(bool, programs);
  QFETCH(unsigned, dsr);
  Rig rig;
  rig.surface().setMessageScript([](int, std::string_view, std::string_view) {});
  rig.surface().ShowWindow(kRegisterDisplay);
  auto* status = rig.control<QLabel>(control::kNvmStatus);
  const QString statusBefore = status->text();
  const std::vector<std::uint32_t> chipBefore = motavik::testing::ChipRegisters(rig.board);

  QuestionAnswerer answerer(Answer(button, key));
  QTest::mouseClick(rig.control<QPushButton>(control::kWriteNvmButton), Qt::LeftButton);

  QCOMPARE(answerer.asked, 1);
  QVERIFY(answerer.text.startsWith(QStringLiteral("Would you like to set DSR=1?")));
  QCOMPARE(answerer.defaultButton, kCancel);
  QCOMPARE(rig.board.NvmStored(), programs);
  if (programs) {
    QCOMPARE(status->text(), QStringLiteral("Success!"));
    QCOMPARE(rig.ChipField("DSR"), dsr);
  } else {
    QCOMPARE(status->text(), statusBefore);
    QVERIFY(motavik::testing::ChipRegisters(rig.board) == chipBefore);
  }
}

void PanelKeysTest::closeAsksOnlyWhileTheMotorRuns_data() {
  QTest::addColumn<Way>("way");
  QTest::addColumn<bool>("running");
  const struct {
    const char* name;
    Way way;
  } kWays[] = {{"Enter", Way::kEnter},
               {"keypad Enter", Way::kKeypadEnter},
               {"Escape", Way::kEscape},
               {"close box", Way::kCloseBox}};
  for (const auto& w : kWays) {
    QTest::addRow("%s, stopped", w.name) << w.way << false;
    QTest::addRow("%s, running", w.name) << w.way << true;
  }
}

// With the motor stopped every way closes at once; while it runs every way
// asks, and Escape in the question (Cancel) keeps the panel and the motor.
void PanelKeysTest::closeAsksOnlyWhileTheMotorRuns() {
  QFETCH(Way, way);
  QFETCH(bool, running);
  Rig rig;
  if (running) rig.StartMotor();
  QuestionAnswerer answerer(Answer({}, Qt::Key_Escape));
  CloseBy(rig.window(), way);
  QCOMPARE(answerer.asked, running ? 1 : 0);
  QCOMPARE(rig.window().isVisible(), running);
  QCOMPARE(rig.BoardRunBit(), running ? 1u : 0u);
}

void PanelKeysTest::runningCloseAnswers_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<bool>("motorRuns");
  QTest::newRow("Cancel") << kCancel << 0 << false << true;
  QTest::newRow("Escape in the question") << QString() << int(Qt::Key_Escape) << false << true;
  QTest::newRow("Enter in the question") << QString() << int(Qt::Key_Return) << false << true;
  QTest::newRow("stop and close") << kStopAndClose << 0 << true << false;
  QTest::newRow("leave it running") << kLeaveRunning << 0 << true << true;
}

void PanelKeysTest::runningCloseAnswers() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(bool, closes);
  QFETCH(bool, motorRuns);
  Rig rig;
  rig.StartMotor();
  QuestionAnswerer answerer(Answer(button, key));
  rig.window().close();
  QCOMPARE(answerer.asked, 1);
  QCOMPARE(answerer.text, QStringLiteral("The motor is running. Stop it before closing the panel?"));
  QCOMPARE(answerer.defaultButton, kCancel);
  QCOMPARE(rig.window().isVisible(), !closes);
  // No tick has run since: a stop was sent by the answer itself.
  QCOMPARE(rig.BoardRunBit(), motorRuns ? 1u : 0u);
  QCOMPARE(rig.panel->engine().RunBitSet(), motorRuns);
}

// A stop that cannot reach the board says so and keeps the panel open, and
// the next close asks again although the image already holds the stop. Once
// the board answers again it shows the chip's run bit (a cable coming back
// never sends one); the next close asks, and its stop closes the panel.
void PanelKeysTest::stopThatCannotBeSentKeepsThePanelOpen() {
  Rig rig;
  rig.StartMotor();
  QStringList messages;
  rig.surface().setMessageScript([&](int, std::string_view text, std::string_view) {
    messages << QString::fromStdString(std::string(text));
  });
  rig.port.Unplug();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    QuestionAnswerer answerer(Answer(kStopAndClose));
    rig.window().close();
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(messages.size(), attempt);
    QVERIFY(messages.back().contains(QStringLiteral("does not answer")));
    QVERIFY(rig.window().isVisible());
    QCOMPARE(rig.BoardRunBit(), 1u);
  }
  rig.port.Replug();
  rig.Tick();  // finds the board again and reads it
  rig.Tick();
  QCOMPARE(rig.BoardRunBit(), 1u);  // the stop is not sent because the cable came back
  QCOMPARE(rig.panel->engine().RunBitSet(), true);
  QuestionAnswerer answerer(Answer(kStopAndClose));
  rig.window().close();
  QCOMPARE(answerer.asked, 1);
  QCOMPARE(rig.BoardRunBit(), 0u);
  QVERIFY(!rig.window().isVisible());
}

void PanelKeysTest::closingAcquisitionWhileRecording_data() {
  QTest::addColumn<Way>("way");
  QTest::addColumn<bool>("recording");
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("stops");
  QTest::newRow("Escape, not recording") << Way::kEscape << false << QString() << 0 << true;
  QTest::newRow("Escape, No") << Way::kEscape << true << QStringLiteral("No") << 0 << false;
  QTest::newRow("close box, No") << Way::kCloseBox << true << QStringLiteral("No") << 0 << false;
  QTest::newRow("Escape, Escape in the question")
      << Way::kEscape << true << QString() << int(Qt::Key_Escape) << false;
  QTest::newRow("Escape, Enter in the question")
      << Way::kEscape << true << QString() << int(Qt::Key_Return) << false;
  QTest::newRow("Escape, Yes") << Way::kEscape << true << QStringLiteral("Yes") << 0 << true;
  QTest::newRow("close box, Yes") << Way::kCloseBox << true << QStringLiteral("Yes") << 0 << true;
}

// Closing the Data Acquisition window while it records asks first: No keeps
// the window and the recording going, Yes ends the recording with its rows
// in the file and hides the window. Without a recording it hides unasked.
void PanelKeysTest::closingAcquisitionWhileRecording() {
  QFETCH(Way, way);
  QFETCH(bool, recording);
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(bool, stops);
  Rig rig;
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("run.csv"));
  QTest::mouseClick(rig.button(control::kCaptureButton), Qt::LeftButton);
  QWidget* acquisition = rig.window().child(kDataAcquisition);
  QVERIFY(acquisition->isVisible());
  qt::ReadbackRecorder& recorder = *rig.window().readbackPanel()->recorder();
  if (recording) QVERIFY(recorder.start(path));
  rig.Tick();

  QuestionAnswerer answerer(Answer(button, key));
  CloseBy(*acquisition, way);
  QCOMPARE(answerer.asked, recording ? 1 : 0);
  if (recording) {
    QCOMPARE(answerer.text, QStringLiteral("A recording is running. Stop it and close the window?"));
    QCOMPARE(answerer.defaultButton, QStringLiteral("No"));
  }
  QCOMPARE(acquisition->isVisible(), !stops);
  QCOMPARE(recorder.isRecording(), !stops);
  if (!recording) return;
  rig.Tick();
  QCOMPARE(recorder.rowCount(), stops ? 1 : 2);
  QCOMPARE(FileLines(path).size(), 1 + recorder.rowCount());  // the header and every row
}

QTEST_MAIN(PanelKeysTest)
#include "test_panel_keys.moc"
