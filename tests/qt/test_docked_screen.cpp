// The panel's child windows as docks of its main window, on a large screen
// (1920 x 1080 at 100 %): each opens docked beside or below the main
// controls, never over them, tabbed where the room is short; the engine sees
// a window behind another's tab as closed; the arrangement (docked, floating,
// sizes, which are open) comes back on the next run, and Windows > Reset
// layout docks them all again.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "panel/controls.h"
#include "qt/child_windows.h"
#include "qt/own_settings.h"
#include "qt/panel_commands.h"
#include "qt/readback_panel.h"
#include "qt/readback_recorder.h"
#include "qt/remembered_settings.h"
#include "qt/sim_panel_rig.h"
#include "qt/window_layouts.h"

using namespace motavik;

namespace {

constexpr QSize kScreen{1920, 1080};

struct Rig : testing::SimPanelRig {
  Rig() {
    Tick();
    window().move(0, 0);
    QCoreApplication::processEvents();
  }
  qt::ChildWindow* child(int dialog) { return window().child(dialog); }
  void OpenAll() {
    for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) surface().ShowWindow(table.dialog);
    QCoreApplication::processEvents();
  }
};

QRect GlobalRect(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

QString Name(int dialog) { return QString::number(dialog); }

void RunCommand(Rig& rig, qt::CommandKind kind) {
  for (const qt::PanelCommand& c : qt::PanelCommands())
    if (c.kind == kind) rig.window().commandAction(c)->trigger();
  QCoreApplication::processEvents();
}

}  // namespace

class DockedScreenTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), kScreen);
  }
  void init() { motavik::testing::OwnSettings::Clear(); }

  // Opened one after another, each window is docked, in view once opened,
  // and stands clear of the main controls; the main window stays on the
  // screen.
  void everyWindowOpensDockedClearOfTheControls() {
    Rig rig;
    const QRect controls = rig.window().controlsRect();
    for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
      rig.surface().ShowWindow(table.dialog);
      QCoreApplication::processEvents();
      qt::ChildWindow* window = rig.child(table.dialog);
      QVERIFY2(!window->isFloating(), qPrintable(Name(table.dialog)));
      QVERIFY2(rig.window().dockWidgetArea(window) != Qt::NoDockWidgetArea, qPrintable(Name(table.dialog)));
      QVERIFY2(window->inView(), qPrintable(Name(table.dialog)));
      QVERIFY2(rig.surface().IsWindowVisible(table.dialog), qPrintable(Name(table.dialog)));
      QVERIFY2(!GlobalRect(*window).intersects(controls), qPrintable(Name(table.dialog)));
      QCOMPARE(rig.window().controlsRect().topLeft(), controls.topLeft());  // the controls never move
    }
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(rig.window().geometry()));
    // Nine do not fit beside each other on any screen: some share tabs.
    bool tabbed = false;
    for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts())
      tabbed = tabbed || !rig.window().tabifiedDockWidgets(rig.child(table.dialog)).isEmpty();
    QVERIFY(tabbed);
  }

  // The block read follows what the user sees: Data Acquisition behind
  // another window's tab records nothing, and in front again it does.
  void theEngineSeesATabbedAwayWindowAsClosed() {
    Rig rig;
    rig.OpenAll();
    qt::ChildWindow* acquisition = rig.child(kDataAcquisition);
    QList<QDockWidget*> sharing = rig.window().tabifiedDockWidgets(acquisition);
    if (sharing.isEmpty()) {
      rig.window().tabifyDockWidget(rig.child(kSystem), acquisition);
      sharing = rig.window().tabifiedDockWidgets(acquisition);
    }
    QVERIFY(!sharing.isEmpty());
    QTemporaryDir folder;
    qt::ReadbackRecorder& recorder = *rig.window().readbackPanel()->recorder();
    QVERIFY(recorder.start(folder.filePath(QStringLiteral("rows.csv"))));
    acquisition->raise();
    QCoreApplication::processEvents();
    QVERIFY(rig.surface().IsWindowVisible(kDataAcquisition));
    rig.Tick();
    const auto rows = recorder.rowCount();
    QVERIFY(rows > 0);
    sharing.front()->raise();  // another tab in front
    QCoreApplication::processEvents();
    QVERIFY(!acquisition->inView());
    QVERIFY(!rig.surface().IsWindowVisible(kDataAcquisition));
    QVERIFY(!acquisition->isHidden());  // open, only not seen
    rig.Tick();
    QCOMPARE(recorder.rowCount(), rows);
    rig.surface().ShowWindow(kDataAcquisition);  // its button or Ctrl+8: in front again
    QCoreApplication::processEvents();
    QVERIFY(acquisition->inView());
    rig.Tick();
    QCOMPARE(recorder.rowCount(), rows + 1);
    recorder.stop();
  }

  // Which windows are open, which float where and how large, and where the
  // others are docked: all as they were left.
  void theArrangementComesBackOnTheNextRun() {
    const QRect floated(1200, 500, 500, 400);
    Qt::DockWidgetArea speedArea = Qt::NoDockWidgetArea;
    QSize mainSize;
    {
      Rig rig;
      rig.window().restoreDesk();
      for (const int dialog : {kSpeedControl, kRegisterDisplay, kDataAcquisition}) rig.surface().ShowWindow(dialog);
      QCoreApplication::processEvents();
      qt::ChildWindow* display = rig.child(kRegisterDisplay);
      display->setFloating(true);
      display->setGeometry(floated);
      QCoreApplication::processEvents();
      speedArea = rig.window().dockWidgetArea(rig.child(kSpeedControl));
      mainSize = rig.window().size();
      QVERIFY(rig.window().close());
    }
    Rig rig;
    rig.window().restoreDesk();
    QCoreApplication::processEvents();
    for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
      const bool open = table.dialog == kSpeedControl || table.dialog == kRegisterDisplay ||
                        table.dialog == kDataAcquisition;
      QVERIFY2(rig.child(table.dialog)->isHidden() != open, qPrintable(Name(table.dialog)));
    }
    QVERIFY(rig.child(kRegisterDisplay)->isFloating());
    QCOMPARE(rig.child(kRegisterDisplay)->geometry(), floated);
    QVERIFY(!rig.child(kSpeedControl)->isFloating());
    QCOMPARE(rig.window().dockWidgetArea(rig.child(kSpeedControl)), speedArea);
    QCOMPARE(rig.window().size(), mainSize);
  }

  // Reset layout: the open windows docked again, none floating, none over
  // the controls; the closed ones stay closed.
  void resetLayoutDocksTheOpenWindowsAgain() {
    Rig rig;
    for (const int dialog : {kBridgePwm, kDataAcquisition, kAutomaticTuning}) rig.surface().ShowWindow(dialog);
    QCoreApplication::processEvents();
    for (const int dialog : {kBridgePwm, kDataAcquisition}) {
      rig.child(dialog)->setFloating(true);
      rig.child(dialog)->move(rig.window().controlsRect().topLeft());  // over the controls
    }
    RunCommand(rig, qt::CommandKind::kResetLayout);
    QCoreApplication::processEvents();
    for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
      qt::ChildWindow* window = rig.child(table.dialog);
      const bool open = table.dialog == kBridgePwm || table.dialog == kDataAcquisition ||
                        table.dialog == kAutomaticTuning;
      QVERIFY2(window->isHidden() != open, qPrintable(Name(table.dialog)));
      if (!open) continue;
      QVERIFY2(!window->isFloating(), qPrintable(Name(table.dialog)));
      QVERIFY2(!GlobalRect(*window).intersects(rig.window().controlsRect()), qPrintable(Name(table.dialog)));
    }
  }

  // A window remembered floating over the main controls (a desk left on
  // another screen) comes back docked, clear of them.
  void aFloatingWindowRememberedOverTheControlsComesBackDocked() {
    {
      Rig rig;
      rig.window().restoreDesk();
      rig.surface().ShowWindow(kSpeedControl);
      QCoreApplication::processEvents();
      rig.child(kSpeedControl)->setFloating(true);
      rig.child(kSpeedControl)->move(rig.window().controlsRect().center());
      QVERIFY(rig.window().close());
    }
    Rig rig;
    rig.window().restoreDesk();
    QCoreApplication::processEvents();
    qt::ChildWindow* speed = rig.child(kSpeedControl);
    QVERIFY(!speed->isHidden());
    QVERIFY(!speed->isFloating());
    QVERIFY(!GlobalRect(*speed).intersects(rig.window().controlsRect()));
  }
};

int main(int argc, char** argv) {
  QTemporaryDir config;
  const QString path = config.filePath(QStringLiteral("screens.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(QStringLiteral(R"({"screens": [{"name": "monitor", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                 .arg(kScreen.width())
                 .arg(kScreen.height())
                 .toUtf8());
  file.close();
  // Named from its own folder: a Windows path's drive colon would end the
  // platform's argument.
  QDir::setCurrent(config.path());
  qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(QFileInfo(path).fileName()).toUtf8());
  QApplication app(argc, argv);
  DockedScreenTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_docked_screen.moc"
