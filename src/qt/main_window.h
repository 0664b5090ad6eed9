// The main window of the panel (dialog 102): its own controls in the middle,
// its nine child windows docked beside or below them (or floating), and the
// control surface that joins them to the panel engine. The engine runs
// behind a PanelHost: the window posts the user's intents to it and draws
// what it shows; with the engine on the window's own thread (the window
// tests), the 333 ms timer here drives its polling cycle.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
class QScrollArea;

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

class MainWindow : public QMainWindow {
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

  /// A menu of the menu bar, placed before the Help menu.
  QMenu* addPanelMenu(const QString& title);
  /// The menu action of a command of the command table.
  QAction* commandAction(const PanelCommand& command) const;

  /// A note the title carries after the caption whatever board it names
  /// ("(simulated board)").
  void setTitleNote(const QString& note);

  /// Closes the panel without asking, the motor left as it is (as "Close
  /// and leave it running" leaves it): for a signal that ends the program.
  /// The desk is remembered as by any close.
  void closeLeavingMotor();

  /// Brings back the desk as it was left (the child windows open at exit,
  /// docked, tabbed or floating as they were, the main window's place and
  /// size, all fitted to the screens there are now; the settings files'
  /// folder and the recent files) and remembers it from now on.
  void restoreDesk();
  /// Windows > Reset layout: every open child window docked again by the
  /// rule, none floating, as on a first run.
  void resetLayout();
  /// Where the main window's controls are (global coordinates): what no
  /// child window may cover.
  QRect controlsRect() const;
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
  /// The panel closed (the close was not refused).
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  /// The close box, Escape and Enter: while the motor may be running, asks
  /// whether to stop it first, and stays open on Cancel or when the stop
  /// could not be sent. Closing hides every child window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void onTick();
  static void DrawStaleness(QLabel& label, bool stale);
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
  void showAbout();
  /// A window of the desk that is no child window (the link log, a
  /// recording, the comparison, the help pages): placed beside the main
  /// window the first time it opens, hidden when the panel closes.
  void addAuxiliaryWindow(QWidget& window);
  void showAuxiliaryWindow(QWidget& window);
  /// Docks a child window opened for the first time (or after a reset):
  /// beside the main controls where the screen has room for it whole, else
  /// below them; tabbed with those already there where the room is short.
  void dockByRule(ChildWindow& window);
  /// The open windows docked in `area`, by tab group (`except` left out).
  std::vector<std::vector<ChildWindow*>> dockGroups(Qt::DockWidgetArea area, const ChildWindow* except = nullptr) const;
  /// The main window grown to hold its docks, within the screen.
  void growToHoldDocks();
  void resizeOnce(const QSize& size);
  void keepDocksOnScreen(ChildWindow& window);
  /// After a window was docked by the rule: the docks kept on the screen,
  /// the main window grown to hold them.
  void dockedByRule(ChildWindow& window);
  /// Floating child windows and the main window moved and cut onto the
  /// screen they are on (a desk left on a larger screen).
  void fitDeskToScreen();
  /// Where the open child windows are, to be remembered; and each put back
  /// there.
  QList<DockPlace> dockPlaces() const;
  void restoreDocks(const QList<DockPlace>& places);
  /// What STOP does, from the menu, its shortcut or a child window.
  void stopMotor();
  void addDemandEntry();
  void rememberWindows();

  /// After each batch the engine's thread sent was drawn: colours, the
  /// buttons a sequence holds back, its progress, a close that waited.
  void onDrawn();
  /// A button of any window was clicked.
  void click(ControlId button);
  /// The folder the next Save or Load dialog opens in, as the engine has it.
  std::string engineFileFolder() const;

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
  QWidget* controls_ = nullptr;  // the main window's own controls
  class MainControlsArea* centre_ = nullptr;  // ... in their scroll area
  int grownForControls_ = 0;  // the controls' height the window last grew to hold
  bool sequenceButtonsEnabled_ = true;  // as last set on the buttons that start a sequence
  std::size_t sequenceButtonsSeen_ = 0;  // the controls there were then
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
  bool demandWarning_ = false;  // the warning shown is of a demand not set
  LinkLogWindow* linkLogWindow_ = nullptr;
  DemandEntry* demandEntry_ = nullptr;
  RecordingWindow* recordingWindow_ = nullptr;
  StepResponseWindow* stepResponseWindow_ = nullptr;
  std::map<QString, QDialog*> helpPages_;
  QDialog* about_ = nullptr;
  std::vector<QWidget*> auxiliaryWindows_;
  DeskState desk_;
  bool rememberDesk_ = false;
  QString lastTooltip_;
  QString titleNote_;
  QString viewTitle_;  // the title as the engine last presented it
  bool askingToClose_ = false;
  bool leavingMotor_ = false;
  bool fittingDocks_ = false;  // the docks being fitted to the screen
  bool shownOnce_ = false;
  QSize pendingSize_;  // asked for in this turn of the event loop; none: invalid  // closeLeavingMotor(): no question
};

}  // namespace motavik::qt
