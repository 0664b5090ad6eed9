// The panel's windows on the in-process simulated board: what a user does
// with the mouse and the keyboard reaches the engine and the chip, and what
// the chip reports shows in the windows. Pauses are recorded, never slept;
// the polling timer is stopped and each tick is run by hand.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "board/board_link.h"
#include "panel/control_surface.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "qt/child_windows.h"
#include "qt/demand_entry.h"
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

// Each window button and the window it shows or hides.
struct WindowToggle {
  ControlId button;
  int dialog;
};
constexpr WindowToggle kToggles[] = {{control::kBridgePwmButton, kBridgePwm},
                                     {control::kSpeedControlButton, kSpeedControl},
                                     {control::kCommutationButton, kMotorCommutation},
                                     {control::kMotorControlButton, kMotorControl},
                                     {control::kSystemButton, kSystem},
                                     {control::kDiagnosticsButton, kDiagnostic},
                                     {control::kRegisterDisplayButton, kRegisterDisplay},
                                     {control::kCaptureButton, kDataAcquisition},
                                     {control::kTuningWindowButton, kAutomaticTuning}};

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
  void aTickRedrawsOnlyWhatChanged();
  void saveThenLoadRestoresTheSettings();
  void nvmWriteAnsweredYesEndsInSuccess();
  void enterClosesAfterOneMoreExchange();
  void escapeClosesAtOnce();
  void typedDemandTakesTheListsPath();
  void typedDemandIsCheckedAgainstTheList_data();
  void typedDemandIsCheckedAgainstTheList();
};

void PanelWindowsTest::childWindowsStartHiddenAndToggle_data() {
  QTest::addColumn<int>("row");
  for (int row = 0; row < static_cast<int>(std::size(kToggles)); ++row) {
    QTest::addRow("%d", kToggles[row].dialog) << row;
  }
}

void PanelWindowsTest::childWindowsStartHiddenAndToggle() {
  QFETCH(int, row);
  const WindowToggle& t = kToggles[row];
  Rig rig;
  QWidget* child = rig.panel->window().child(t.dialog);
  QVERIFY(child);
  QVERIFY(!child->isVisible());
  auto* toggle = rig.control<QPushButton>(t.button);
  QTest::mouseClick(toggle, Qt::LeftButton);
  QVERIFY(child->isVisible());
  QTest::mouseClick(toggle, Qt::LeftButton);
  QVERIFY(!child->isVisible());
}

void PanelWindowsTest::closedChildComesBackOnOneClick() {
  Rig rig;
  auto* toggle = rig.control<QPushButton>(control::kSpeedControlButton);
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
  QTest::mouseClick(rig.control<QPushButton>(control::kCaptureButton), Qt::LeftButton);
  rig.Tick();  // an acquisition block read and its conversions
  QTest::mouseClick(rig.control<QPushButton>(control::kSingleCaptureButton), Qt::LeftButton);
  QTest::mouseClick(rig.control<QPushButton>(control::kLoadDefaultButton), Qt::LeftButton);
  rig.Tick();
  QVERIFY(rig.surface().unknownControls().empty());
}

void PanelWindowsTest::listChoiceReachesChipInTheSameEvent() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  auto* list = rig.control<QComboBox>(control::OfField("SG"));
  rig.surface().ShowWindow(control::OfField("SG").dialog);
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
  auto* open = rig.control<qt::TrackedComboBox>(control::OfField(resolution.name));
  open->showPopup();
  QVERIFY(rig.surface().IsDroppedDown(control::OfField(resolution.name)));
  rig.surface().SelectIndex(control::OfField(gain.name), 3);
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);  // held back while the list is open

  // A popup closed by a click elsewhere never calls hidePopup.
  open->view()->window()->hide();
  QVERIFY(!rig.surface().IsDroppedDown(control::OfField(resolution.name)));
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), 3u);
}

void PanelWindowsTest::runButtonTogglesTextAndRunBit() {
  Rig rig;
  auto* run = rig.control<QPushButton>(control::kRunButton);
  for (const bool running : {true, false}) {
    QTest::mouseClick(run, Qt::LeftButton);
    rig.Tick();
    QCOMPARE(run->text(), running ? QStringLiteral("STOP") : QStringLiteral("RUN"));
    QCOMPARE(rig.ChipField("RUN"), running ? 1u : 0u);
  }
}

void PanelWindowsTest::flagColourFollowsStatusAndMask() {
  Rig rig;
  auto* wd = rig.control<qt::ColouredLabel>(control::OfFlag("WD"));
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
  QTest::mouseClick(rig.control<QCheckBox>(control::OfField("MASK_WD")), Qt::LeftButton);
  QCOMPARE(wd->currentTextColour(), grey);
  QCOMPARE(rig.ChipField("MASK_WD"), 1u);
}

// A tick that leaves a flag as it was draws nothing of it; one that changes
// its colour draws it again. The group around the flags is drawn by the
// style once, then copied from its picture when what it holds is drawn
// again, and looks as the style draws it.
void PanelWindowsTest::aTickRedrawsOnlyWhatChanged() {
  Rig rig;
  QVERIFY(QTest::qWaitForWindowExposed(&rig.window()));
  auto* wd = rig.control<qt::ColouredLabel>(control::OfFlag("WD"));
  qt::PanelGroupBox* group = nullptr;
  for (QWidget* w = wd->parentWidget(); w && !group; w = w->parentWidget()) group = qobject_cast<qt::PanelGroupBox*>(w);
  QVERIFY(group);
  const auto tick = [&rig] {
    rig.Tick();
    QCoreApplication::processEvents();
  };
  // The first ticks fill the readbacks, and the window grows once to hold
  // its controls as they now stand; after that only changes draw.
  QSize size;
  for (int i = 0; i < 5 && rig.window().size() != size; ++i) {
    size = rig.window().size();
    tick();
    tick();
  }
  const int painted = wd->paintCount();
  const int groupDrawn = group->styleDrawCount();
  QVERIFY(painted > 0);
  QVERIFY(groupDrawn > 0);
  for (int i = 0; i < 3; ++i) tick();
  QCOMPARE(wd->paintCount(), painted);

  rig.board.SetStatusBits(40, sim::status_bit::kWd);
  tick();
  QCOMPARE(wd->paintCount(), painted + 1);
  QCOMPARE(wd->lastPaintedColour(), QColor(colour::kRed.r, colour::kRed.g, colour::kRed.b));
  tick();
  QCOMPARE(wd->paintCount(), painted + 1);
  QCOMPARE(group->styleDrawCount(), groupDrawn);

  // The group alone (without what it holds), from its picture and as the
  // style draws a group box of the same title and size beside it.
  QGroupBox plain(group->title(), group->parentWidget());
  plain.resize(group->size());
  QImage kept(group->size(), QImage::Format_ARGB32_Premultiplied);
  QImage drawn(group->size(), QImage::Format_ARGB32_Premultiplied);
  kept.fill(Qt::white);
  drawn.fill(Qt::white);
  group->render(&kept, QPoint(), QRegion(), QWidget::RenderFlags());
  plain.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
  int differing = 0;
  for (int y = 0; y < kept.height(); ++y) {
    for (int x = 0; x < kept.width(); ++x) {
      const QColor a = kept.pixelColor(x, y);
      const QColor b = drawn.pixelColor(x, y);
      // Rounding through the picture's premultiplied alpha: a count or two.
      differing += std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2 ||
                   std::abs(a.blue() - b.blue()) > 2;
    }
  }
  QCOMPARE(differing, 0);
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
  auto* list = rig.control<QComboBox>(control::OfField("SG"));
  rig.surface().SelectIndex(control::OfField("SG"), 9);
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), 9u);

  QTest::mouseClick(rig.control<QPushButton>(control::kSaveButton), Qt::LeftButton);
  QVERIFY(QFileInfo::exists(QString::fromStdString(path)));

  rig.surface().SelectIndex(control::OfField("SG"), 2);
  rig.Tick();
  QCOMPARE(rig.ChipField("SG"), 2u);

  QTest::mouseClick(rig.control<QPushButton>(control::kLoadButton), Qt::LeftButton);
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
  QTest::mouseClick(rig.control<QPushButton>(control::kWriteNvmButton), Qt::LeftButton);
  QVERIFY(asked.startsWith(QStringLiteral("Would you like to set DSR=1?\n")));
  QVERIFY2(asked.contains(QStringLiteral("Disable Serial Reset")), "the question says what DSR does");
  QCOMPARE(rig.control<QLabel>(control::kNvmStatus)->text(), QStringLiteral("Success!"));
  QVERIFY(rig.board.NvmStored());
}

void PanelWindowsTest::enterClosesAfterOneMoreExchange() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  rig.surface().SelectIndex(control::OfField("SG"), 7);  // not yet taken into the image
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);
  auto* demand = rig.control<QComboBox>(control::kDemandList);
  demand->setFocus();
  QTest::keyClick(demand, Qt::Key_Return);
  QVERIFY(!rig.panel->window().isVisible());
  QCOMPARE(rig.ChipField("SG"), 7u);
}

void PanelWindowsTest::escapeClosesAtOnce() {
  Rig rig;
  const Field& gain = FieldByName("SG");
  rig.surface().SelectIndex(control::OfField("SG"), 7);
  QTest::keyClick(&rig.panel->window(), Qt::Key_Escape);
  QVERIFY(!rig.panel->window().isVisible());
  QCOMPARE(rig.ChipField("SG"), gain.defaultCode);
}

namespace {

QLabel* DemandPercent(QWidget& window) {
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->accessibleName() == QStringLiteral("Demand in % of full scale")) return label;
  qFatal("no demand percentage beside the demand list");
}

void Type(QLineEdit* entry, const QString& text) {
  entry->setFocus();
  entry->selectAll();
  QTest::keyClick(entry, Qt::Key_Delete);
  QTest::keyClicks(entry, text);
  QTest::keyClick(entry, Qt::Key_Return);
}

}  // namespace

// A demand typed beside the list reaches the board as a choice in the list
// does: the same frames (one write), the same word in the chip; Enter in the
// field does not close the panel.
void PanelWindowsTest::typedDemandTakesTheListsPath() {
  testing::SimPanelRig rig(testing::Traffic::kLogged);
  rig.Tick();
  auto* list = rig.control<QComboBox>(control::kDemandList);
  QLineEdit* entry = rig.window().demandEntry();
  QVERIFY(entry);
  // What the board receives from the act to the end of the next tick.
  const auto sentAfter = [&](const std::function<void()>& act) {
    rig.events.clear();
    act();
    rig.Tick();
    return testing::FramesOf(rig.events);
  };
  // The user steps the list down by one with the keyboard.
  list->setFocus();
  const std::vector<testing::SentFrame> byList = sentAfter([&] { QTest::keyClick(list, Qt::Key_Down); });
  QCOMPARE(rig.ChipField("DI"), static_cast<std::uint32_t>(list->currentIndex()));
  const auto demandSends = [](const std::vector<testing::SentFrame>& frames) {
    const unsigned demandRegister = FieldByName("DI").reg;
    return std::count_if(frames.begin(), frames.end(), [&](const testing::SentFrame& f) {
      return f.command != FrameCommand::kRead && f.address == demandRegister;
    });
  };
  QCOMPARE(demandSends(byList), 1);

  const std::vector<testing::SentFrame> typed = sentAfter([&] { Type(entry, QStringLiteral("512")); });
  QVERIFY(rig.window().isVisible());
  QCOMPARE(list->currentIndex(), 512);
  QCOMPARE(rig.ChipField("DI"), 512u);
  QCOMPARE(demandSends(typed), 1);
  QCOMPARE(typed.size(), byList.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    QCOMPARE(typed[i].command, byList[i].command);
    QCOMPARE(typed[i].address, byList[i].address);
  }
  QCOMPARE(DemandPercent(rig.window())->text(), QStringLiteral("50.0 %"));
  // The field follows the list, whoever chose in it.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(entry->text(), QStringLiteral("513"));
  QCOMPARE(DemandPercent(rig.window())->text(), QStringLiteral("50.1 %"));
}

void PanelWindowsTest::typedDemandIsCheckedAgainstTheList_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("chosen");  // -1: refused
  QTest::addColumn<QString>("percent");
  QTest::newRow("lowest") << QStringLiteral("0") << 0 << QStringLiteral("0.0 %");
  QTest::newRow("highest") << QStringLiteral("1023") << 1023 << QStringLiteral("100.0 %");
  QTest::newRow("blanks round it") << QStringLiteral(" 7 ") << 7 << QStringLiteral("0.7 %");
  QTest::newRow("leading zeros") << QStringLiteral("0100") << 100 << QStringLiteral("9.8 %");
  QTest::newRow("one past the list") << QStringLiteral("1024") << -1 << QString();
  QTest::newRow("negative") << QStringLiteral("-1") << -1 << QString();
  QTest::newRow("fraction") << QStringLiteral("12.5") << -1 << QString();
  QTest::newRow("a percentage") << QStringLiteral("50%") << -1 << QString();
  QTest::newRow("words") << QStringLiteral("half") << -1 << QString();
  QTest::newRow("nothing") << QString() << -1 << QString();
}

// A typed value the list has is chosen and sent; anything else is refused
// with a message saying what to type, and nothing is sent or chosen, until a
// demand the list has is set.
void PanelWindowsTest::typedDemandIsCheckedAgainstTheList() {
  QFETCH(QString, typed);
  QFETCH(int, chosen);
  QFETCH(QString, percent);
  testing::SimPanelRig rig(testing::Traffic::kLogged);
  rig.Tick();
  auto* list = rig.control<QComboBox>(control::kDemandList);
  const int before = list->currentIndex();
  const QString percentBefore = DemandPercent(rig.window())->text();
  rig.events.clear();
  Type(rig.window().demandEntry(), typed);
  if (chosen >= 0) {
    QCOMPARE(list->currentIndex(), chosen);
    QCOMPARE(DemandPercent(rig.window())->text(), percent);
    rig.Tick();
    QCOMPARE(rig.ChipField("DI"), static_cast<std::uint32_t>(chosen));
    QVERIFY(!rig.window().statusIsWarning());
  } else {
    QCOMPARE(list->currentIndex(), before);
    QCOMPARE(DemandPercent(rig.window())->text(), percentBefore);
    QVERIFY(testing::FramesOf(rig.events).empty());
    QVERIFY(rig.window().statusIsWarning());
    QVERIFY2(rig.window().statusText().startsWith(QStringLiteral("Demand not set: ")), qPrintable(rig.window().statusText()));
    QVERIFY2(rig.window().statusText().contains(QStringLiteral("0 to 1023")), qPrintable(rig.window().statusText()));
    // A demand set after it ends the warning: it warned of nothing now.
    Type(rig.window().demandEntry(), QStringLiteral("500"));
    QCOMPARE(list->currentIndex(), 500);
    QVERIFY(!rig.window().statusIsWarning());
    QVERIFY(!rig.window().statusText().startsWith(QStringLiteral("Demand not set: ")));
  }
  QVERIFY(rig.window().isVisible());
}

QTEST_MAIN(PanelWindowsTest)
#include "test_panel_windows.moc"
