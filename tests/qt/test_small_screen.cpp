// The panel on a small laptop screen: 1366 x 768 with a 40-pixel task bar,
// at 100 % and at 125 % scaling (about 1093 x 582 logical pixels). Every
// window fits that area with its frame, no child window docks over the main
// controls and every control can be reached, a desk left on a larger screen
// too; Data Acquisition docks with RUN/STOP and the demand in view.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "qt/own_settings.h"
#include "panel/controls.h"
#include "qt/child_windows.h"
#include "qt/link_log_window.h"
#include "qt/panel_commands.h"
#include "qt/recording_window.h"
#include "qt/remembered_settings.h"
#include "qt/sim_panel_rig.h"
#include "qt/window_layouts.h"
#include "qt/window_placement.h"

using namespace motavik;

namespace {

/// The scale the screen is used at: 125 %, or as MOTAVIK_TEST_SCALE says
/// (the same test runs at 100 % too).
double Scale() {
  bool ok = false;
  const double scale = qEnvironmentVariable("MOTAVIK_TEST_SCALE").toDouble(&ok);
  return ok && scale > 0 ? scale : 1.25;
}
/// The screen in device pixels, less the task bar.
constexpr QSize kDeviceArea{1366, 768 - 40};

struct Rig : testing::SimPanelRig {
  Rig() { Tick(); }
};

QString Name(const QWidget& w) {
  return w.windowTitle().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.windowTitle();
}

/// The frame a window takes on screen: its frame when the platform draws
/// one, else its geometry with the room a title bar and borders take.
QRect FrameOf(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  if (frame.size() != window.geometry().size()) return frame;
  return window.geometry().marginsAdded(qt::kFrameAllowance);
}

QRect GlobalRect(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

/// Why `control` cannot be reached, or nothing: once every scroll area
/// round it has scrolled to it, it must show whole inside everything that
/// holds it (its window, its dock, the scroll areas' views) and on `area`.
QString Unreachable(QWidget& control, const QRect& area) {
  for (QWidget* up = control.parentWidget(); up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(&control, 0, 0);
  QCoreApplication::processEvents();
  const QRect global = GlobalRect(control);
  for (QWidget* up = control.parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
    if (!GlobalRect(*up).contains(global))
      return QStringLiteral("cut by its %1 %2 (in %3)")
          .arg(QString::fromLatin1(up->metaObject()->className()), up->objectName(),
               up->parentWidget() ? QString::fromLatin1(up->parentWidget()->metaObject()->className()) : QString());
  if (!area.contains(global)) return QStringLiteral("off the screen");
  return {};
}

/// What of `holder` the user can reach: every visible button, list and
/// edit field of it (those of a dock or window standing in it excepted).
QStringList Unreachables(QWidget& holder, const QRect& area) {
  QStringList problems;
  for (QWidget* control : holder.findChildren<QWidget*>()) {
    const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                           qobject_cast<QLineEdit*>(control);
    if (!isControl || !control->isVisible()) continue;
    if (qobject_cast<QScrollBar*>(control->parentWidget())) continue;
    // The dock's own title buttons are the window system's part of it.
    if (control->parentWidget() && qobject_cast<QDockWidget*>(control->parentWidget())) continue;
    QWidget* owner = control->parentWidget();
    while (owner && owner != &holder && !qobject_cast<QDockWidget*>(owner) && !owner->isWindow()) owner = owner->parentWidget();
    if (owner != &holder) continue;
    const QString why = Unreachable(*control, area);
    if (!why.isEmpty())
      problems << QStringLiteral("%1: %2 \"%3\" %4")
                      .arg(Name(holder), QString::fromLatin1(control->metaObject()->className()),
                           control->accessibleName(), why);
  }
  return problems;
}

/// Every child window opened, each checked while it is in front; then the
/// help, log and recording windows.
QStringList OpenEveryWindowAndCheck(Rig& rig, const QRect& area) {
  QStringList problems;
  for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
    rig.surface().ShowWindow(table.dialog);
    QCoreApplication::processEvents();
    const QRect controls = GlobalRect(*rig.window().centralWidget());
    qt::ChildWindow* window = rig.window().child(table.dialog);
    if (!window->inView()) problems << Name(*window) + QStringLiteral(": not in view once opened");
    if (GlobalRect(*window).intersects(controls)) problems << Name(*window) + QStringLiteral(": over the main controls");
    if (window->isFloating() && !area.contains(FrameOf(*window))) problems << Name(*window) + QStringLiteral(": off the screen");
    if (const QRect frame = FrameOf(rig.window()); !area.contains(frame))
      problems << QStringLiteral("%1 opened: the main window's frame %2,%3 %4x%5 off the screen")
                      .arg(Name(*window)).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    problems << Unreachables(*window, area);
  }
  for (const qt::PanelCommand& c : qt::PanelCommands()) {
    using K = qt::CommandKind;
    if (c.kind != K::kLinkLog && c.kind != K::kFlagLegend && c.kind != K::kShortcuts && c.kind != K::kAbout)
      continue;
    QAction* action = rig.window().commandAction(c);
    if (!action) qFatal("no action for a help or log window");
    action->trigger();
  }
  qt::RecordingWindow& recording = rig.window().recordingWindow();
  recording.show();
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || qobject_cast<QDockWidget*>(w)) continue;
    if (!area.contains(FrameOf(*w)))
      problems << QStringLiteral("%1: frame %2,%3 %4x%5 off the screen")
                      .arg(Name(*w))
                      .arg(FrameOf(*w).x()).arg(FrameOf(*w).y()).arg(FrameOf(*w).width()).arg(FrameOf(*w).height());
    problems << Unreachables(*w, area);
  }
  return problems;
}

}  // namespace

class SmallScreenTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  void init() { motavik::testing::OwnSettings::Clear(); }

  void theScreenIsTheSmallLaptop() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), Scale());
    const QSize logical = (QSizeF(kDeviceArea) / Scale()).toSize();  // 1093 x 582 at 125 %
    QVERIFY2(qAbs(area.width() - logical.width()) <= 1 && qAbs(area.height() - logical.height()) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
  }

  // Every window, opened as the user opens it, lies within the screen's
  // area with its frame, none docks over the main controls, and every
  // control of every window can be reached; so does a desk left on a larger
  // screen (a larger main window, a window floating beyond this screen).
  void everyWindowFitsAndEveryControlIsReachable_data() {
    QTest::addColumn<bool>("rememberedLarge");
    QTest::newRow("as built") << false;
    QTest::newRow("remembered larger") << true;
  }
  void everyWindowFitsAndEveryControlIsReachable() {
    QFETCH(bool, rememberedLarge);
    if (rememberedLarge) {
      Rig larger;
      larger.window().restoreDesk();
      larger.surface().ShowWindow(kRegisterDisplay);
      larger.surface().ShowWindow(kDataAcquisition);
      QCoreApplication::processEvents();
      larger.window().child(kRegisterDisplay)->setFloating(true);
      larger.window().child(kRegisterDisplay)->setGeometry(1200, 500, 900, 1000);
      larger.window().resize(1900, 1000);
      QVERIFY(larger.window().close());
      qt::remembered::kMainWindowSize.write(QSize(1900, 1000));
      qt::remembered::kMainWindowPosition.write(QPoint(800, 400));
    }
    Rig rig;
    if (rememberedLarge) rig.window().restoreDesk();
    QCoreApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList problems = OpenEveryWindowAndCheck(rig, area);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  // With Data Acquisition docked, RUN/STOP and the demand stay in view
  // beside the chart: the main controls scroll to them, not away.
  void acquisitionDocksWithRunAndTheDemandInView() {
    Rig rig;
    rig.surface().ShowWindow(kDataAcquisition);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRect shown = GlobalRect(*rig.window().centralWidget());
    for (const ControlId id : {control::kRunButton, control::kDemandList}) {
      QWidget* control = rig.surface().control(id);
      QVERIFY2(shown.contains(GlobalRect(*control)), qPrintable(control->accessibleName()));
    }
    QVERIFY(rig.window().child(kDataAcquisition)->inView());
  }

  // Write NVM, at the foot of the tallest window, is reached by scrolling,
  // and the window's STOP stays in view meanwhile.
  void writeNvmIsReachedByScrolling() {
    Rig rig;
    rig.surface().ShowWindow(kRegisterDisplay);
    QCoreApplication::processEvents();
    qt::ChildWindow* window = rig.window().child(kRegisterDisplay);
    QWidget* write = rig.surface().control(control::kWriteNvmButton);
    QVERIFY(write);
    QVERIFY2(window->controlsArea()->verticalScrollBar()->maximum() > 0, "the window was not cut: no test");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(Unreachable(*write, area), QString());
    QCOMPARE(Unreachable(*window->stopButton(), area), QString());
    // Cut in height only: up and down, never sideways.
    QScrollArea* controls = window->controlsArea();
    QCOMPARE(controls->horizontalScrollBar()->maximum(), 0);
  }
};

int main(int argc, char** argv) {
  // The offscreen platform with one screen of the laptop's size, less its
  // task bar, at the scale of the run.
  QTemporaryDir config;
  const QString path = config.filePath(QStringLiteral("screens.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                 .arg(kDeviceArea.width())
                 .arg(kDeviceArea.height())
                 .toUtf8());
  file.close();
  // Named from its own folder: a Windows path's drive colon would end the
  // platform's argument.
  QDir::setCurrent(config.path());
  qputenv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(QFileInfo(path).fileName()).toUtf8());
  qputenv("QT_SCALE_FACTOR", QByteArray::number(Scale()));
  QApplication app(argc, argv);
  SmallScreenTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_small_screen.moc"
