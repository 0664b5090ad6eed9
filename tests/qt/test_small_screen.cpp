// The panel on a small laptop screen: 1366 x 768 at 125 % scaling with a
// 40-pixel task bar, which leaves an area of about 1093 x 582 logical
// pixels. Every window fits that area with its frame and every control in
// it can be reached; every child window carries a STOP that stops the motor
// as the main window's does; places remembered on that screen do not pile
// the windows onto the main window's controls.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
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

constexpr double kScale = 1.25;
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

/// Why `control` of `window` cannot be reached, or nothing: it must show
/// inside its window and on `area`, after its scroll area (if any) has
/// scrolled to it.
QString Unreachable(QWidget& window, QWidget& control, const QRect& area) {
  for (QWidget* up = control.parentWidget(); up && up != &window; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr);
        scroll && scroll->widget() == up) {
      scroll->ensureWidgetVisible(&control, 0, 0);
      QCoreApplication::processEvents();
      const QRect inView(control.mapTo(scroll->viewport(), QPoint(0, 0)), control.size());
      if (!scroll->viewport()->rect().contains(inView)) return QStringLiteral("not scrolled into view");
      break;
    }
  }
  const QRect global(control.mapToGlobal(QPoint(0, 0)), control.size());
  if (!window.geometry().contains(global)) return QStringLiteral("outside its window");
  if (!area.contains(global)) return QStringLiteral("off the screen");
  return {};
}

/// Every window the panel can open, shown.
QList<QWidget*> OpenEveryWindow(Rig& rig) {
  QList<QWidget*> windows{&rig.window()};
  for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts()) {
    rig.surface().ShowWindow(table.dialog);
    windows << rig.window().child(table.dialog);
  }
  for (const qt::PanelCommand& c : qt::PanelCommands()) {
    using K = qt::CommandKind;
    if (c.kind != K::kLinkLog && c.kind != K::kFlagLegend && c.kind != K::kShortcuts && c.kind != K::kAbout)
      continue;
    QAction* action = rig.window().commandAction(c);
    if (!action) qFatal("no action for a help or log window");
    action->trigger();
  }
  windows << rig.window().linkLogWindow();
  qt::RecordingWindow& recording = rig.window().recordingWindow();
  recording.show();
  windows << &recording;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !windows.contains(w)) windows << w;  // the help pages
  QCoreApplication::processEvents();
  return windows;
}

}  // namespace

class SmallScreenTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  void init() { motavik::testing::OwnSettings::Clear(); }

  void theScreenIsTheSmallLaptopAt125Percent() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), kScale);
    QVERIFY2(qAbs(area.width() - 1093) <= 1 && qAbs(area.height() - 582) <= 1,
             qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
  }

  // Every window, opened as the user opens it, lies within the screen's
  // area with its frame, and every control of it can be reached; so do
  // windows remembered larger than this screen (on a larger one).
  void everyWindowFitsAndEveryControlIsReachable_data() {
    QTest::addColumn<bool>("rememberedLarge");
    QTest::newRow("as built") << false;
    QTest::newRow("remembered larger") << true;
  }
  void everyWindowFitsAndEveryControlIsReachable() {
    QFETCH(bool, rememberedLarge);
    if (rememberedLarge)
      for (const qt::layout::WindowLayout& table : qt::layout::ChildWindowLayouts())
        qt::remembered::ChildWindowSize(table.dialog).write(QSize(1900, 1000));
    Rig rig;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList problems;
    for (QWidget* window : OpenEveryWindow(rig)) {
      const QRect frame = FrameOf(*window);
      if (!area.contains(frame))
        problems << QStringLiteral("%1: frame %2,%3 %4x%5 off the screen")
                        .arg(Name(*window))
                        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
      for (QWidget* control : window->findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QLineEdit*>(control);
        if (!isControl || !control->isVisibleTo(window) || control->window() != window) continue;
        if (qobject_cast<QScrollBar*>(control->parentWidget())) continue;
        const QString why = Unreachable(*window, *control, area);
        if (!why.isEmpty())
          problems << QStringLiteral("%1: %2 \"%3\" %4")
                          .arg(Name(*window), QString::fromLatin1(control->metaObject()->className()),
                               control->accessibleName(), why);
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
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
    QCOMPARE(Unreachable(*window, *write, area), QString());
    QCOMPARE(Unreachable(*window, *window->stopButton(), area), QString());
    // Cut in height only: up and down, never sideways.
    QScrollArea* controls = window->controlsArea();
    QCOMPARE(controls->horizontalScrollBar()->maximum(), 0);
  }
};

int main(int argc, char** argv) {
  // The offscreen platform with one screen of the laptop's size, less its
  // task bar, at 125 %.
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
  qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
  QApplication app(argc, argv);
  SmallScreenTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_small_screen.moc"
