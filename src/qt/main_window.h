// The main window of the panel (dialog 102) with its nine child windows and
// the control surface that joins them to the panel engine. The engine runs
// behind a PanelHost: the window posts the user's intents to it and draws
// what it shows; with the engine on the window's own thread (the window
// tests), the 333 ms timer here drives its polling cycle.
#pragma once

#include <QDialog>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "panel/panel_notice.h"
#include "qt/desk_settings.h"
#include "qt/panel_commands.h"
#include "qt/qt_control_surface.h"

class QAction;
class QLabel;
class QRegion;
class QMenu;
class QMenuBar;
class QStatusBar;

class QProgressBar;

namespace motavik {
class PanelHost;
struct PanelView;
}  // namespace motavik

namespace motavik::qt {

class ChildWindow;
class CompareWindow;
class FindBar;
class DemandEntry;
class LinkLogWindow;
class ReadbackPanel;
class RecordingWindow;
class StepResponseWindow;

class MainWindow : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPollingPeriodMs = 333;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  QtControlSurface& surface() { return surface_; }
  ChildWindow* child(int dialog) const;
  /// The chart and recording beside the Data Acquisition window's controls.
  ReadbackPanel* readbackPanel() const { return readbackPanel_; }
  QTimer& pollingTimer() { return timer_; }

  /// Joins the windows to the engine behind `host`: clicks, list choices,
  /// check boxes and typed edits go to it, coloured texts take their colour
  /// from it, its views are drawn, and its acquisitions feed the readback
  /// chart and recording.
  void attachEngine(PanelHost& host);
  PanelHost* host() const { return host_; }

  /// Window initialisation: the framework's first data exchange (which does
  /// nothing), the engine's start-up, then the polling (the timer here when
  /// the engine runs on this thread).
  void start();

  /// A menu bar above the window's contents, made on first use.
  QMenuBar* menuBar();
  /// A menu of the menu bar, placed before the Help menu.
  QMenu* addPanelMenu(const QString& title);
  /// The menu action of a command of the command table.
  QAction* commandAction(const PanelCommand& command) const;

  /// Closes the panel without asking, the motor left as it is (as "Close
  /// and leave it running" leaves it): for a signal that ends the program.
  /// The desk is remembered as by any close.
  void closeLeavingMotor();

  /// Brings back the desk as it was left (child windows open at exit, the
  /// main window's place if a screen still shows it, the settings files'
  /// folder and the recent files) and remembers it from now on.
  void restoreDesk();
  const DeskState& desk() const { return desk_; }

  /// The text the status bar shows, and whether it carries the warning icon.
  QString statusText() const;
  bool statusIsWarning() const;
  LinkLogWindow* linkLogWindow() const { return linkLogWindow_; }
  /// The demand typed as a number, beside the demand list.
  DemandEntry* demandEntry() const { return demandEntry_; }
  /// The window of a recording read back, made on first use.
  RecordingWindow& recordingWindow();
  /// The step response window, made the first time it is asked for.
  StepResponseWindow& stepResponseWindow();
  /// The search field (Ctrl+F) beside the menus.
  FindBar* findBar() const { return findBar_; }
  /// The comparison's window, made on first use.
  CompareWindow& compareWindow();
  /// The folder of the presets (remembered).
  QString presetFolder() const;

 signals:
  /// After every polling cycle.
  void polled();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  /// The close box, Escape and Enter: while the motor may be running, asks
  /// whether to stop it first, and stays open on Cancel or when the stop
  /// could not be sent. Closing hides every child window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void onTick();
  /// Draws what the engine presents after each of its entry points.
  void present(const PanelView& view);
  std::optional<QColor> colourOf(ControlId id) const;
  bool emphasisOf(ControlId id) const;
  void buildMenus();
  void runCommand(const PanelCommand& command);
  void rebuildRecentMenu();
  void rebuildPresetsMenu();
  void saveAsPreset();
  void addFindBar();
  void drawComparison(const PanelView& view);
  void onNotice(const PanelNotice& notice);
  void showStatus(const QString& text, bool warning);
  void showHelpPage(const QString& title, const QString& html);
  void placeBesideOnce(QWidget& window);
  /// What STOP does, from the menu, its shortcut or a child window.
  void stopMotor();
  void addDemandEntry();
  /// Where the main window's controls are on screen (buttons, lists, check
  /// boxes; not its texts).
  QRegion controlsOnScreen() const;
  void rememberWindows();

  /// After each batch the engine's thread sent was drawn: colours, the
  /// buttons a sequence holds back, its progress, a close that waited.
  void onDrawn();
  /// A button of any window was clicked.
  void click(ControlId button);
  /// The folder the next Save or Load dialog opens in, as the engine has it.
  std::string engineFileFolder() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

  QtControlSurface surface_;
  std::map<int, ChildWindow*> children_;
  ReadbackPanel* readbackPanel_ = nullptr;
  PanelHost* host_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  bool showingProgress_ = false;
  bool closeWhenIdle_ = false;  // a close waits for the sequence in progress
  std::map<ControlId, std::optional<Rgb>> drawnColours_;
  std::set<ControlId> drawnReported_;
  QTimer timer_;
  QMenuBar* menuBar_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* presetsMenu_ = nullptr;
  FindBar* findBar_ = nullptr;
  CompareWindow* compareWindow_ = nullptr;
  std::map<const PanelCommand*, QAction*> commandActions_;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusIcon_ = nullptr;
  QLabel* statusText_ = nullptr;
  bool statusWarning_ = false;
  LinkLogWindow* linkLogWindow_ = nullptr;
  DemandEntry* demandEntry_ = nullptr;
  RecordingWindow* recordingWindow_ = nullptr;
  StepResponseWindow* stepResponseWindow_ = nullptr;
  std::map<QString, QDialog*> helpPages_;
  DeskState desk_;
  bool rememberDesk_ = false;
  QString lastTooltip_;
  bool askingToClose_ = false;
  bool leavingMotor_ = false;  // closeLeavingMotor(): no question
};

}  // namespace motavik::qt
