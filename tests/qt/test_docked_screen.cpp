// The panel on a large screen, 1920 x 1080 at 100 %, after a run on a small
// one: windows remembered over the main window (where a small screen left no
// other room) open where the placement rule puts them, beside it, not piled
// onto it; a remembered place clear of it is kept. Sizes are remembered too.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

#include "qt/own_settings.h"
#include "panel/controls.h"
#include "qt/child_windows.h"
#include "qt/remembered_settings.h"
#include "qt/sim_panel_rig.h"
#include "qt/window_layouts.h"

using namespace motavik;

namespace {

constexpr QSize kScreen{1920, 1080};
constexpr QPoint kMainWindowAt{40, 40};

struct Rig : testing::SimPanelRig {
  Rig() {
    Tick();
    window().move(kMainWindowAt);
    QCoreApplication::processEvents();
  }
};

/// Where each child window opens, all opened in the order of their table.
std::map<int, QPoint> OpenAll(Rig& rig) {
  std::map<int, QPoint> places;
  for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
    rig.surface().ShowWindow(table.dialog);
    places[table.dialog] = rig.window().child(table.dialog)->pos();
  }
  return places;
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

  void placesRememberedOverTheMainWindowAreReplaced() {
    std::map<int, QPoint> byRule;
    {
      Rig rig;
      byRule = OpenAll(rig);
    }
    QSettings().clear();
    // As a small screen left them: each a little lower and further right
    // over the main window, which covers its buttons.
    QRegion controls;
    {
      Rig rig;
      for (QWidget* w : rig.window().findChildren<QWidget*>())
        if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) && w->isVisible())
          controls += QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    int step = 0;
    for (const auto& [dialog, at] : byRule)
      qt::remembered::ChildWindowPosition(dialog).write(kMainWindowAt + QPoint(30, 60) + QPoint(25, 25) * step++);
    Rig rig;
    const std::map<int, QPoint> opened = OpenAll(rig);
    for (const auto& [dialog, at] : opened) {
      QVERIFY2(at == byRule.at(dialog), qPrintable(QString::number(dialog)));
      const QRect frame = rig.window().child(dialog)->frameGeometry();
      QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
    }
    // The rule itself keeps them off the main window on this screen, and off
    // its RUN/STOP button in any case. Data Acquisition, even cut to its
    // least size, is wider than the room to the right and taller than the
    // room below: it alone has to overlap the main window.
    QWidget* run = rig.surface().control(control::kRunButton);
    const QRect runButton(run->mapToGlobal(QPoint(0, 0)), run->size());
    for (const auto& [dialog, at] : opened) {
      const QRect frame = rig.window().child(dialog)->frameGeometry();
      QVERIFY2(!frame.intersects(runButton), qPrintable(QString::number(dialog)));
      if (dialog == kDataAcquisition) continue;
      QVERIFY2(!controls.intersects(frame), qPrintable(QString::number(dialog)));
      QVERIFY2(!rig.window().frameGeometry().intersects(frame), qPrintable(QString::number(dialog)));
    }
  }

  // A window comes back at the size it was left at, each its own; the
  // others at the size that shows their controls whole.
  void windowSizesAreRemembered() {
    QSize left;
    QSize whole;
    {
      Rig rig;
      rig.surface().ShowWindow(kRegisterDisplay);
      rig.surface().ShowWindow(kDataAcquisition);
      qt::ChildWindow* display = rig.window().child(kRegisterDisplay);
      whole = display->size();
      display->resize(display->width(), display->height() / 2);
      rig.window().child(kDataAcquisition)->resize(1200, 800);
      left = display->size();
      QVERIFY(left != whole);
      QVERIFY(rig.window().close());
    }
    Rig rig;
    rig.surface().ShowWindow(kRegisterDisplay);
    rig.surface().ShowWindow(kDataAcquisition);
    rig.surface().ShowWindow(kSystem);
    QCOMPARE(rig.window().child(kRegisterDisplay)->size(), left);
    QCOMPARE(rig.window().child(kDataAcquisition)->size(), QSize(1200, 800));
    QCOMPARE(rig.window().child(kSystem)->size(), rig.window().child(kSystem)->sizeHint());
  }

  void aRememberedPlaceClearOfTheMainWindowIsKept() {
    const QPoint kept(1300, 600);
    qt::remembered::ChildWindowPosition(kSpeedControl).write(kept);
    Rig rig;
    rig.surface().ShowWindow(kSpeedControl);
    QCOMPARE(rig.window().child(kSpeedControl)->pos(), kept);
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
