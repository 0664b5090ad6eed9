#include "qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>
#include <cstdio>

#include "panel/controls.h"
#include "panel/panel_close.h"
#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "panel/panel_texts.h"
#include "panel/panel_view.h"
#include "qt/child_windows.h"
#include "qt/compare_window.h"
#include "qt/demand_entry.h"
#include "qt/field_marks.h"
#include "qt/find_bar.h"
#include "qt/link_log_window.h"
#include "qt/panel_help.h"
#include "qt/panel_style.h"
#include "qt/panel_widgets.h"
#include "qt/readable_colours.h"
#include "qt/readback_panel.h"
#include "qt/readback_recorder.h"
#include "qt/step_response_window.h"
#include "qt/recording_window.h"
#include "qt/window_layouts.h"
#include "qt/window_placement.h"

// The resources live in the static library, so they are registered by hand.
static void InitialisePanelResources() { Q_INIT_RESOURCE(motavik2); }

namespace motavik::qt {

namespace {

/// The caption, the note, then the board named ("... V3.2 (simulated board)
/// — board 64C1 on /dev/pts/3").
QString TitleWithNote(const QString& title, const QString& note) {
  if (note.isEmpty()) return title;
  const QString caption = QString::fromUtf8(kPanelCaption.data(), static_cast<qsizetype>(kPanelCaption.size()));
  if (!title.startsWith(caption)) return title + QLatin1Char(' ') + note;
  return caption + QLatin1Char(' ') + note + title.mid(caption.size());
}

/// How long after asking for a size the window manager has answered.
constexpr int kSizeSettleMs = 400;

/// How long a notice stays in the status bar; failures stay until the next.
constexpr int kNoticeMs = 15000;

/// The share of the screen's height a window docked below the main controls
/// takes at least, when the screen is too short for both whole: the main
/// controls then scroll, RUN, STOP and the demand kept in view.
constexpr double kLeastDockShare = 0.45;

}  // namespace

/// The main window's own controls, whole wherever the screen holds them
/// beside the docks; on a screen too short for both they scroll up and down
/// (never sideways), so a docked window keeps a usable size.
class MainControlsArea : public QScrollArea {
 public:
  explicit MainControlsArea(QWidget* controls) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(controls);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override { return widget()->sizeHint() + QSize(barWidth(), 0); }
  QSize minimumSizeHint() const override {
    const QSize whole = widget()->sizeHint();
    return {whole.width() + barWidth(), std::min(whole.height(), 8 * fontMetrics().height())};
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::Resize) {
      updateGeometry();
      if (resized) resized();
    }
    return QScrollArea::eventFilter(watched, event);
  }
  /// Called when the controls took another size (a text that grew).
  std::function<void()> resized;

 private:
  // Room for the scroll bar whether it shows or not, so the controls' width
  // never changes as the docks do.
  int barWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }
};

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  InitialisePanelResources();
  setFont(PanelFont());
  setWindowIcon(PanelIcon());
  setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
  // The tabs of docks sharing a place stand above them, where the titles are.
  setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
  // Each corner goes to the docks on the right: the ones below stand under
  // the main controls only.
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  const BuildContext context{surface_, [this](ControlId id) { return colourOf(id); },
                             [this](ControlId id) { return emphasisOf(id); }};
  controls_ = new QWidget;
  BuildWindowContents(*controls_, layout::MainWindowLayout(), context);
  // The main controls keep their size: the docks take what room is left.
  controls_->layout()->setSizeConstraint(QLayout::SetFixedSize);
  centre_ = new MainControlsArea(controls_);
  setCentralWidget(centre_);
  // Controls that grew after the window took their size: the window grows
  // with them, once shown, so that none of them scrolls out of view.
  centre_->resized = [this] {
    // Once for each height they reach: where the screen holds no more, they
    // stay scrolled.
    const int height = controls_->height();
    if (!shownOnce_ || fittingDocks_ || height <= grownForControls_ || height <= centre_->viewport()->height() ||
        isMaximized() || isFullScreen())
      return;
    grownForControls_ = height;
    QTimer::singleShot(0, this, [this] { growToHoldDocks(); });
  };
  setWindowTitle(controls_->windowTitle());
  // The status bar: what the last action did, with the warning icon when it failed.
  statusBar_ = new QStatusBar;
  statusBar_->setSizeGripEnabled(true);
  statusIcon_ = new QLabel;
  statusIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  statusIcon_->setAccessibleName(tr("Warning"));
  statusIcon_->hide();
  statusText_ = new QLabel;
  statusText_->setAccessibleName(tr("Status"));
  // How far a long board sequence is, while it runs.
  progressBar_ = new QProgressBar;
  progressBar_->setAccessibleName(tr("Progress"));
  progressBar_->setMaximumWidth(160);
  progressBar_->setTextVisible(false);
  progressBar_->hide();
  statusBar_->addWidget(statusIcon_);
  statusBar_->addWidget(statusText_, 1);
  statusBar_->addPermanentWidget(progressBar_);
  setStatusBar(statusBar_);
  surface_.registerWindow(kMainWindow, this);
  for (const layout::WindowLayout& table : layout::ChildWindowLayouts()) {
    QWidget* side = nullptr;
    if (table.chartBeside) side = readbackPanel_ = new ReadbackPanel(surface_);
    auto* window = new ChildWindow(table, context, this, side);
    window->setWindowIcon(windowIcon());
    if (table.chartBeside) window->setCloseGuard([this] { return readbackPanel_->recorder()->mayClose(); });
    // A tab brought to the front may be wider than the one it hides.
    connect(window, &ChildWindow::inViewChanged, this, [this, window](bool inView) {
      if (inView && window->placed() && !window->isFloating() && !fittingDocks_) dockedByRule(*window);
    });
    // Each child window's STOP stops the motor as the main window's does.
    connect(window->stopButton(), &QPushButton::clicked, this, [this] { stopMotor(); });
    // A window shown the first time is docked by the rule before it shows.
    window->setPlacer([this](ChildWindow& shown) { dockByRule(shown); },
                      [this, window] { dockedByRule(*window); });
    children_[table.dialog] = window;
    surface_.registerWindow(table.dialog, window);
    // In the main window's layout from the start, closed: a remembered
    // arrangement finds every window there.
    addDockWidget(Qt::BottomDockWidgetArea, window);
    window->hide();
  }
  ExplainControls(surface_);
  addDemandEntry();
  linkLogWindow_ = new LinkLogWindow(this);
  addAuxiliaryWindow(*linkLogWindow_);
  buildMenus();
  timer_.setInterval(kPollingPeriodMs);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  connect(&timer_, &QTimer::timeout, this, &MainWindow::onTick);
}

MainWindow::~MainWindow() {
  timer_.stop();
  // The docks are destroyed with the window after this: what they say as
  // they go (hidden, out of view) must not reach a window that is no more.
  for (const auto& [dialog, window] : children_) disconnect(window, nullptr, this, nullptr);
}

// The demand typed beside the demand list (declared with it in the layout):
// a value it refuses is said in the status bar.
void MainWindow::addDemandEntry() {
  demandEntry_ = controls_->findChild<DemandEntry*>();
  if (!demandEntry_) return;
  demandEntry_->setProblemSink([this](const QString& problem) {
    showStatus(tr("Demand not set: %1").arg(problem), true);
    demandWarning_ = true;
  });
}

ChildWindow* MainWindow::child(int dialog) const {
  const auto it = children_.find(dialog);
  return it == children_.end() ? nullptr : it->second;
}

void MainWindow::attachEngine(PanelHost& host) {
  host_ = &host;
  surface_.setPresentListener([this](const PanelView& view) { present(view); });
  if (readbackPanel_) readbackPanel_->attach(host);
  host.setNoticeListener([this](const PanelNotice& notice) { onNotice(notice); });
  host.setDrawnListener([this] { onDrawn(); });
  host.setStopListener([this](bool sent) {
    if (sent)
      showStatus(tr("Motor stopped (the run bit cleared and sent)"), false);
    else
      showStatus(tr("The stop could not be sent: no board, or the send failed; it goes out once the "
                    "board answers"),
                 true);
  });
  if (readbackPanel_) readbackPanel_->setNoticeListener([this](const PanelNotice& notice) { onNotice(notice); });
  for (const auto& [id, widget] : surface_.controls()) {
    const ControlId control = id;
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      connect(box, &QCheckBox::clicked, this, [this, control, box] { host_->Ticked(control, box->isChecked()); });
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      connect(button, &QPushButton::clicked, this, [this, control] { click(control); });
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      // Only the user's choice: selections the engine makes raise nothing.
      connect(list, &QComboBox::activated, this, [this, control](int index) {
        // A demand chosen (typed or picked) ends a warning about a demand
        // that was not.
        if (control == control::kDemandList && demandWarning_) showStatus({}, false);
        host_->Chose(control, index);
      });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      connect(edit, &QLineEdit::textEdited, this,
              [this, control](const QString& text) { host_->UserTyped(control, text.toStdString()); });
    }
  }
  // A child window the user sees (shown, its tab chosen) is one the engine
  // sees open; one closed or behind another's tab, one it sees closed.
  for (const auto& [dialog, window] : children_) {
    connect(window, &ChildWindow::inViewChanged, this,
            [this, dialog = dialog](bool inView) { host_->UserShowedWindow(dialog, inView); });
  }
}

void MainWindow::start() {
  if (!host_) return;
  if (host_->threading() == Threading::kInline) {
    // The timer runs from before the link is opened; its first tick is
    // handled once initialisation has returned, since nothing processes
    // events before.
    timer_.start();
    host_->Start({});
    return;
  }
  host_->Start(ReadShownControls(surface_, [this](ControlId id) {
    const auto* list = surface_.controlAs<QComboBox>(id);
    return list ? list->count() : 0;
  }));
}

void MainWindow::click(ControlId button) {
  // RUN while the motor runs is its STOP: it cuts into whatever runs.
  if (button == control::kRunButton && host_->threading() == Threading::kBoardThread && host_->facts().runBitSet) {
    stopMotor();
    return;
  }
  // A window of the panel's own: no board job.
  if (button == control::kStepResponseButton) {
    StepResponseWindow& window = stepResponseWindow();
    window.show();
    window.raise();
    window.activateWindow();
    return;
  }
  host_->Clicked(button);
}

// The buttons that start a board sequence wait while one runs; the status
// bar says which runs and how far it is.
void MainWindow::onDrawn() {
  const EngineFacts& facts = host_->facts();
  for (const auto& [id, widget] : surface_.controls()) {
    if (id.dialog != kMainWindow) continue;
    const auto colour = facts.colours.find(id);
    const std::optional<Rgb> now = colour == facts.colours.end() ? std::nullopt : std::optional<Rgb>(colour->second);
    const bool reported = facts.reported.contains(id);
    auto& drawn = drawnColours_[id];
    if (drawn != now || drawnReported_.contains(id) != reported) {
      drawn = now;
      if (reported)
        drawnReported_.insert(id);
      else
        drawnReported_.erase(id);
      widget->update();
    }
  }
  const SequenceProgress& progress = host_->progress();
  // The buttons that start a sequence, set only when a sequence starts or
  // ends (or controls were added): not at every draw of every tick.
  const bool enable = !progress.running();
  if (enable != sequenceButtonsEnabled_ || surface_.controls().size() != sequenceButtonsSeen_) {
    sequenceButtonsEnabled_ = enable;
    sequenceButtonsSeen_ = surface_.controls().size();
    for (const auto& [id, widget] : surface_.controls()) {
      const Control* c = FindControl(id);
      if (c && StartsBoardSequence(c->action)) widget->setEnabled(enable);
    }
  }
  if (progress.running()) {
    const QString name = QString::fromStdString(progress.sequence);
    const int steps = std::max(progress.steps, progress.step);
    showingProgress_ = true;
    statusIcon_->hide();
    statusText_->setText(progress.steps > 0 ? tr("%1: step %2 of %3").arg(name).arg(progress.step).arg(steps)
                                            : tr("%1: step %2").arg(name).arg(progress.step));
    progressBar_->setRange(0, progress.steps > 0 ? steps : 0);
    progressBar_->setValue(progress.step);
    progressBar_->show();
  } else if (showingProgress_) {
    showingProgress_ = false;
    progressBar_->hide();
    if (!statusWarning_) statusText_->clear();
  }
  if (!facts.fileFolder.empty() && desk_.fileFolder != QString::fromStdString(facts.fileFolder)) {
    desk_.fileFolder = QString::fromStdString(facts.fileFolder);
    if (rememberDesk_) {
      QSettings settings;
      WriteFiles(settings, desk_);
    }
  }
  // Once the sequence's end is drawn and nothing more is queued.
  if (closeWhenIdle_ && !progress.running() && !host_->Busy()) close();
}

std::string MainWindow::engineFileFolder() const {
  if (!host_) return {};
  return host_->threading() == Threading::kInline ? host_->engine().fileFolder() : host_->facts().fileFolder;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Once polished, first shown: as large as its controls (and any docks).
  if (!event->spontaneous() && !shownOnce_) {
    shownOnce_ = true;
    growToHoldDocks();
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button; with none focused it closes the window
  // after one more data exchange. Escape closes it at once. Either close asks
  // first while the motor runs (closeEvent).
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (PressFocusedButton(*this, *event)) return;
      if (host_) host_->Post("", [](PanelEngine& engine) { engine.OnAccept(); });
      close();
      return;
    case Qt::Key_Escape:
      close();
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The question runs its own event loop, in which the polling ticks go on; a
  // second close meanwhile (the window manager's, say) is ignored: the answer
  // to the first decides.
  if (askingToClose_) {
    event->ignore();
    return;
  }
  if (host_ && !leavingMotor_) {
    askingToClose_ = true;
    bool stopped = false;
    const bool mayClose = MayClosePanel(surface_, host_->threading() == Threading::kInline
                                                      ? MotorMayBeRunning(host_->engine())
                                                      : host_->facts().motorMayBeRunning(),
                                        [this, &stopped] { return stopped = host_->StopAndWait(); });
    askingToClose_ = false;
    if (!mayClose) {
      closeWhenIdle_ = false;
      event->ignore();
      return;
    }
    // A sequence in progress ends before the panel closes, unless the user
    // stopped the motor: its rest then sends nothing that runs the motor.
    if (host_->threading() == Threading::kBoardThread && host_->Busy() && !stopped) {
      const SequenceProgress& progress = host_->progress();
      closeWhenIdle_ = true;
      leavingMotor_ = true;  // answered: the close once idle asks nothing more
      showStatus(progress.running() ? tr("Closing once %1 has ended").arg(QString::fromStdString(progress.sequence))
                                    : tr("Closing once the board sequence in progress has ended"),
                 false);
      event->ignore();
      return;
    }
  }
  timer_.stop();
  rememberWindows();
  for (QWidget* window : auxiliaryWindows_) window->hide();
  QMainWindow::closeEvent(event);
  emit closed();
}

void MainWindow::closeLeavingMotor() {
  leavingMotor_ = true;
  close();
}

void MainWindow::onTick() {
  if (!host_) return;
  host_->Tick();
  emit polled();
}

std::optional<QColor> MainWindow::colourOf(ControlId id) const {
  if (!host_) return std::nullopt;
  std::optional<Rgb> rgb;
  if (host_->threading() == Threading::kInline) {
    rgb = host_->engine().ControlColour(id);
  } else if (const auto it = host_->facts().colours.find(id); it != host_->facts().colours.end()) {
    rgb = it->second;
  }
  if (!rgb) return std::nullopt;
  return QColor(rgb->r, rgb->g, rgb->b);
}

bool MainWindow::emphasisOf(ControlId id) const {
  if (!host_) return false;
  if (host_->threading() == Threading::kInline) return host_->engine().Reported(id);
  return host_->facts().reported.contains(id);
}

// ==== Menus =====================================================================================

QMenu* MainWindow::addPanelMenu(const QString& title) {
  auto* menu = new QMenu(title, menuBar());
  menuBar()->insertMenu(helpMenu_ ? helpMenu_->menuAction() : nullptr, menu);
  return menu;
}

QAction* MainWindow::commandAction(const PanelCommand& command) const {
  const auto it = commandActions_.find(&command);
  return it == commandActions_.end() ? nullptr : it->second;
}

void MainWindow::buildMenus() {
  std::map<std::string_view, QMenu*> menus;
  for (const PanelCommand& command : PanelCommands()) {
    QMenu*& menu = menus[command.menu];
    if (!menu) {
      menu = menuBar()->addMenu(QString::fromUtf8(command.menu.data(), static_cast<qsizetype>(command.menu.size())));
      if (command.kind == CommandKind::kFlagLegend) helpMenu_ = menu;
    }
    if (command.kind == CommandKind::kSeparator) {
      menu->addSeparator();
      continue;
    }
    const QString text = QString::fromUtf8(command.text.data(), static_cast<qsizetype>(command.text.size()));
    if (command.kind == CommandKind::kRecentFiles) {
      recentMenu_ = menu->addMenu(text);
      continue;
    }
    if (command.kind == CommandKind::kPresets) {
      presetsMenu_ = menu->addMenu(text);
      connect(presetsMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildPresetsMenu);
      continue;
    }
    QAction* action = menu->addAction(text);
    if (!command.keys.empty()) {
      action->setShortcut(QKeySequence(QString::fromLatin1(command.keys.data(), static_cast<qsizetype>(command.keys.size()))));
      // From any window of the panel, not only the main window.
      action->setShortcutContext(Qt::ApplicationShortcut);
      addAction(action);
    }
    connect(action, &QAction::triggered, this, [this, &command] { runCommand(command); });
    commandActions_[&command] = action;
  }
  rebuildRecentMenu();
  rebuildPresetsMenu();
  addFindBar();
}

void MainWindow::runCommand(const PanelCommand& command) {
  if (!host_) return;
  switch (command.kind) {
    case CommandKind::kClick: click(command.control); break;
    case CommandKind::kUndo: host_->Post("", [](PanelEngine& engine) { engine.Undo(); }); break;
    case CommandKind::kRedo: host_->Post("", [](PanelEngine& engine) { engine.Redo(); }); break;
    case CommandKind::kFind:
      activateWindow();
      findBar_->setFocus(Qt::ShortcutFocusReason);
      findBar_->selectAll();
      break;
    case CommandKind::kCompareWithFile:
      host_->Post("", [](PanelEngine& engine) { engine.CompareWithFile(); });
      break;
    case CommandKind::kCompareWithDefaults:
      host_->Post("", [](PanelEngine& engine) { engine.CompareWithDefaults(); });
      break;
    case CommandKind::kExportForFirmware:
      host_->Post("", [](PanelEngine& engine) { engine.ExportForFirmware(); });
      break;
    case CommandKind::kStopMotor: stopMotor(); break;
    case CommandKind::kLinkLog:
      if (linkLogWindow_->isVisible()) {
        linkLogWindow_->hide();
      } else {
        showAuxiliaryWindow(*linkLogWindow_);
      }
      break;
    case CommandKind::kResetLayout: resetLayout(); break;
    case CommandKind::kOpenRecording: recordingWindow().askAndOpen(); break;
    case CommandKind::kFlagLegend: showHelpPage(tr("Q7215 - Flag Legend"), FlagLegendHtml()); break;
    case CommandKind::kShortcuts: showHelpPage(tr("Q7215 - Keyboard Shortcuts"), ShortcutsHtml()); break;
    case CommandKind::kAbout: showAbout(); break;
    case CommandKind::kQuit:
      close();  // asks first while the motor may run, as the close button does
      return;
    case CommandKind::kRecentFiles:
    case CommandKind::kPresets:
    case CommandKind::kSeparator: break;
  }
}

void MainWindow::stopMotor() {
  if (host_) host_->RequestStop();  // the host tells how it went (attachEngine)
}

QRect MainWindow::controlsRect() const {
  // What shows of them: on a short screen their scroll area cuts them.
  const QRect shown(centre_->viewport()->mapToGlobal(QPoint(0, 0)), centre_->viewport()->size());
  return QRect(controls_->mapToGlobal(QPoint(0, 0)), controls_->size()).intersected(shown);
}

RecordingWindow& MainWindow::recordingWindow() {
  if (!recordingWindow_) {
    recordingWindow_ = new RecordingWindow(surface_, this);
    recordingWindow_->setWindowIcon(windowIcon());
    recordingWindow_->panel()->setNoticeListener([this](const PanelNotice& notice) { onNotice(notice); });
    addAuxiliaryWindow(*recordingWindow_);
  }
  return *recordingWindow_;
}

StepResponseWindow& MainWindow::stepResponseWindow() {
  if (!stepResponseWindow_) {
    stepResponseWindow_ = new StepResponseWindow(surface_, *host_, this);
    addAuxiliaryWindow(*stepResponseWindow_);
  }
  return *stepResponseWindow_;
}

// Help pages are plain windows beside the panel, not modal boxes: the panel
// goes on polling and can be used while one is open.
void MainWindow::showHelpPage(const QString& title, const QString& html) {
  QDialog*& page = helpPages_[title];
  if (!page) {
    page = new QDialog(this, kChildWindowFlags);
    page->setWindowTitle(title);
    auto* browser = new QTextBrowser;
    browser->setHtml(html);
    browser->setAccessibleName(title);
    auto* box = new QVBoxLayout(page);
    box->addWidget(browser);
    page->resize(620, 480);
    addAuxiliaryWindow(*page);
  }
  showAuxiliaryWindow(*page);
}

// About: a small box of its own size with an OK, not a help page.
void MainWindow::showAbout() {
  if (!about_) {
    about_ = new QDialog(this, kChildWindowFlags);
    about_->setWindowTitle(tr("About motavik2"));
    auto* text = new QLabel(AboutHtml());
    text->setTextFormat(Qt::RichText);
    text->setAccessibleName(tr("About motavik2"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, about_, &QDialog::accept);
    auto* box = new QVBoxLayout(about_);
    box->addWidget(text);
    box->addWidget(buttons);
    box->setSizeConstraint(QLayout::SetFixedSize);
    addAuxiliaryWindow(*about_);
  }
  showAuxiliaryWindow(*about_);
}

// Placed at once, before it first opens (some open themselves): beside the
// main window's controls, not over them (a dialog would open centred over
// them, STOP included), and no larger than the screen.
void MainWindow::addAuxiliaryWindow(QWidget& window) {
  window.setWindowIcon(windowIcon());
  auxiliaryWindows_.push_back(&window);
  if (QScreen* area = screen() ? screen() : QGuiApplication::primaryScreen()) {
    const QRect available = area->availableGeometry();
    window.resize(window.size().expandedTo(window.sizeHint()).boundedTo(RoomOn(available)));
    const QSize frame = FrameSizeOf(window.size(), window.frameGeometry().size());
    window.move(PlaceBeside(controlsRect(), frame, available, 0, controlsRect()));
  }
}

void MainWindow::showAuxiliaryWindow(QWidget& window) {
  window.show();
  window.raise();
}

void MainWindow::rebuildRecentMenu() {
  if (!recentMenu_) return;
  recentMenu_->clear();
  const QStringList texts = RecentMenuTexts(desk_.recentFiles);
  for (qsizetype i = 0; i < desk_.recentFiles.size(); ++i) {
    const QString path = desk_.recentFiles[i];
    QAction* action = recentMenu_->addAction(QString(texts[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setToolTip(path);
    action->setStatusTip(path);
    connect(action, &QAction::triggered, this, [this, path] {
      if (host_)
        host_->Post(SequenceOf(control::kLoadButton),
                    [file = path.toStdString()](PanelEngine& engine) { engine.LoadSettingsFrom(file); });
    });
  }
  recentMenu_->setEnabled(!desk_.recentFiles.isEmpty());
}

// ==== Status bar and notices =====================================================================

void MainWindow::onNotice(const PanelNotice& notice) {
  // A file saved, or loaded whole, is a recent file; one that loaded only
  // partly is kept out of the list (and leaves it if it was there).
  const bool fileUsed = notice.kind == NoticeKind::kSaved || notice.kind == NoticeKind::kLoaded;
  if (fileUsed) {
    const QString path = QString::fromStdString(notice.path);
    desk_.recentFiles = notice.failure() ? WithoutRecentFile(desk_.recentFiles, path)
                                         : WithRecentFile(desk_.recentFiles, path);
    desk_.fileFolder = QString::fromStdString(engineFileFolder());
    rebuildRecentMenu();
    if (rememberDesk_) {
      QSettings settings;
      WriteFiles(settings, desk_);
    }
  }
  statusText_->setToolTip(QString::fromStdString(NoticeDetail(notice)));
  showStatus(QString::fromStdString(NoticeText(notice)), notice.failure());
}

void MainWindow::showStatus(const QString& text, bool warning) {
  statusWarning_ = warning;
  demandWarning_ = false;
  statusIcon_->setVisible(warning);
  statusText_->setText(text);
  // A success fades after a while; a failure stays until something else is said.
  if (!warning) {
    const QString shown = text;
    QTimer::singleShot(kNoticeMs, statusText_, [this, shown] {
      if (statusText_->text() == shown && !statusWarning_) statusText_->clear();
    });
  }
}

QString MainWindow::statusText() const { return statusText_->text(); }
bool MainWindow::statusIsWarning() const { return statusWarning_; }

// ==== What the engine presents ====================================================================

void MainWindow::setTitleNote(const QString& note) {
  titleNote_ = note;
  setWindowTitle(TitleWithNote(viewTitle_.isEmpty() ? windowTitle() : viewTitle_, titleNote_));
}

// Stale texts are grey, made readable on the background in force (a dark
// theme's too), and italic so they differ without colour; fresh, as any text.
void MainWindow::DrawStaleness(QLabel& label, bool stale) {
  if (label.font().italic() == stale) return;
  QFont font = label.font();
  font.setItalic(stale);
  label.setFont(font);
  QPalette palette = label.palette();
  const Rgb grey = colour::kGrey;
  palette.setColor(QPalette::WindowText,
                   stale ? ReadableOn(QColor(grey.r, grey.g, grey.b), palette.color(label.backgroundRole()))
                         : QGuiApplication::palette().color(QPalette::WindowText));
  label.setPalette(palette);
  label.setAccessibleDescription(stale ? tr("stale") : QString());
}

// Draws the engine's view: each readback word with its tool tip, grey and
// italic while stale; the link fields' tool tip; the title; the Undo
// command; the link log's new lines. Nothing here decides what is shown.
void MainWindow::present(const PanelView& view) {
  for (const ReadbackView& readback : view.readbacks) {
    auto* word = surface_.controlAs<QLabel>(readback.control);
    if (!word) continue;
    const QString wordTip = QString::fromStdString(readback.tooltip);
    QLabel* value = surface_.readbackValue(readback.control);
    for (QLabel* label : {word, value}) {
      if (!label) continue;
      if (label->toolTip() != wordTip) label->setToolTip(wordTip);
      DrawStaleness(*label, readback.stale);
    }
    // Beside the word, its value in its unit, as the engine made it.
    if (value) {
      const QString text = QString::fromStdString(readback.value);
      if (value->text() != text) value->setText(text);
    }
  }

  const QString tip = QString::fromStdString(view.linkTooltip);
  if (tip != lastTooltip_) {
    lastTooltip_ = tip;
    // Once per change, so a panel started from a terminal says why it has no
    // board (and when it has one again).
    std::fprintf(stderr, "motavik2: %s\n", view.linkTooltip.c_str());
    for (const ControlId id : {control::kLinkState, control::kComIndicator}) {
      if (QWidget* field = surface_.control(id)) field->setToolTip(tip);
    }
  }

  const QString title = QString::fromStdString(view.title);
  if (title != viewTitle_) {
    viewTitle_ = title;
    setWindowTitle(TitleWithNote(title, titleNote_));
    // The title of an exported chart names the board too.
    if (readbackPanel_) readbackPanel_->setBoardName(QString::fromStdString(view.boardName));
  }

  for (const PanelCommand& command : PanelCommands()) {
    if (command.kind != CommandKind::kUndo && command.kind != CommandKind::kRedo) continue;
    const bool undo = command.kind == CommandKind::kUndo;
    if (QAction* action = commandAction(command)) {
      action->setEnabled(undo ? view.undoEnabled : view.redoEnabled);
      action->setText(QString::fromStdString(undo ? view.undoLabel : view.redoLabel));
    }
  }
  linkLogWindow_->append(view.linkLogAdded);
  DrawFieldMarks(surface_, view);
  ShowFocusedField(surface_, view);
  drawComparison(view);
}

// ==== The docks and the desk =======================================================================

std::vector<std::vector<ChildWindow*>> MainWindow::dockGroups(Qt::DockWidgetArea area, const ChildWindow* except) const {
  std::vector<std::vector<ChildWindow*>> groups;
  std::set<const QDockWidget*> grouped;
  for (const auto& [dialog, window] : children_) {
    if (window == except || window->isHidden() || window->isFloating() || dockWidgetArea(window) != area) continue;
    if (grouped.contains(window)) continue;
    std::vector<ChildWindow*> group{window};
    grouped.insert(window);
    for (QDockWidget* other : tabifiedDockWidgets(window)) {
      auto* tab = qobject_cast<ChildWindow*>(other);
      if (!tab || tab == except || tab->isHidden() || grouped.contains(tab)) continue;
      group.push_back(tab);
      grouped.insert(tab);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

namespace {

/// How much of an area's length (its width below the controls, its height
/// beside them) a group of tabbed windows takes: as much as its widest (or
/// tallest) member.
int GroupLength(const std::vector<ChildWindow*>& group, bool across, bool whole) {
  int length = 0;
  for (const ChildWindow* window : group) {
    const QSize size = whole ? window->wholeSize() : window->minimumSizeHint();
    length = std::max(length, across ? size.width() : size.height());
  }
  return length;
}

}  // namespace

void MainWindow::dockByRule(ChildWindow& window) {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  const QSize room = RoomOn(shown ? shown->availableGeometry() : QRect());
  const QSize whole = window.wholeSize();
  // Beside the controls where the screen holds the whole window there,
  // else below them.
  const bool beside = room.width() - centre_->sizeHint().width() >= whole.width();
  const Qt::DockWidgetArea area = beside ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea;
  const bool across = area == Qt::BottomDockWidgetArea;  // the groups stand side by side
  // A place of its own while the area holds every group and it at their
  // least sizes; else a tab in the group it widens least (the last of them
  // when it widens none).
  const std::vector<std::vector<ChildWindow*>> groups = dockGroups(area, &window);
  const int length = across ? room.width() : room.height() - menuBar()->sizeHint().height() -
                                                 statusBar()->sizeHint().height();
  const QSize least = window.minimumSizeHint();
  int taken = 0;
  for (const auto& group : groups) taken += GroupLength(group, across, false);
  ChildWindow* tabbedWith = nullptr;
  if (!groups.empty() && taken + (across ? least.width() : whole.height()) > length) {
    int widens = std::numeric_limits<int>::max();
    for (const auto& group : groups) {
      const int grown = std::max(0, (across ? least.width() : least.height()) - GroupLength(group, across, false));
      if (grown <= widens) {
        widens = grown;
        tabbedWith = group.front();
      }
    }
  }
  window.setFloating(false);
  if (tabbedWith) {
    tabifyDockWidget(tabbedWith, &window);
  } else {
    // Moved out of any tab group it was in before, to a place of its own.
    removeDockWidget(&window);
    addDockWidget(area, &window, across ? Qt::Horizontal : Qt::Vertical);
  }
}

// Docked where the rule put it, a window whose least size (known only now
// that it shows) makes the main window wider than the screen joins the tabs
// of the others in its area: all in one group, as wide as the widest only.
void MainWindow::keepDocksOnScreen(ChildWindow& window) {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown || window.isFloating()) return;
  const QSize room = RoomOn(shown->availableGeometry());
  const auto fits = [&] {
    layout()->activate();
    return minimumSizeHint().width() <= room.width();
  };
  if (fits()) return;
  // Beside the controls and too wide there: below them.
  if (dockWidgetArea(&window) == Qt::RightDockWidgetArea) {
    removeDockWidget(&window);
    addDockWidget(Qt::BottomDockWidgetArea, &window, Qt::Horizontal);
    window.show();
    if (fits()) return;
  }
  for (const auto& group : dockGroups(Qt::BottomDockWidgetArea, &window))
    for (ChildWindow* member : group)
      if (!tabifiedDockWidgets(&window).contains(member)) tabifyDockWidget(&window, member);
  window.raise();
}

void MainWindow::dockedByRule(ChildWindow& window) {
  if (fittingDocks_) return;
  const QScopedValueRollback<bool> fitting(fittingDocks_, true);
  keepDocksOnScreen(window);
  growToHoldDocks();
  // Laid out at their sizes, the docks may ask for more than they did.
  keepDocksOnScreen(window);
  growToHoldDocks();
}

void MainWindow::growToHoldDocks() {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  const QSize room = RoomOn(shown->availableGeometry());
  layout()->activate();  // the least size as the docks now stand
  // How much room the docks below need, and the right's.
  const int menusAndStatus = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
  int besideWidth = 0, besideHeight = 0, belowWidth = 0;
  for (const auto& group : dockGroups(Qt::RightDockWidgetArea)) {
    besideWidth = std::max(besideWidth, GroupLength(group, true, true));
    besideHeight += GroupLength(group, false, true);
  }
  for (const auto& group : dockGroups(Qt::BottomDockWidgetArea)) belowWidth += GroupLength(group, true, true);
  // The controls as large as they ask, or as they stand if larger (a
  // text that grew since their hint was taken).
  const QSize controls = centre_->sizeHint().expandedTo(controls_->size() + (centre_->sizeHint() - controls_->sizeHint()));
  const bool anyBelow = belowWidth > 0;
  // One resize, to a size worked out here: on a window system that resizes
  // a shown window later, size() still says the old one meanwhile.
  QSize target = size();
  if (!isMaximized() && !isFullScreen()) {
    // Docks below: as tall as the screen lets the window be; beside: as
    // wide as the controls and the widest of them.
    // What stands above and below the controls, as laid out now (the menus
    // with the search field, the status bar): their size hints alone can
    // fall short of it, which would leave the controls scrolled.
    const int chrome = std::max(menusAndStatus, height() - centre_->height());
    const QSize wanted(std::max({controls.width() + besideWidth, belowWidth}),
                       anyBelow ? room.height() : std::max(controls.height(), besideHeight) + chrome);
    target = wanted.expandedTo(pendingSize_.isValid() ? pendingSize_ : size()).boundedTo(room);
    if (target != size()) resizeOnce(target);
  }
  // The docks below the controls: as tall as they ask, but where the screen
  // is too short for them and the controls whole, at least a usable share of
  // it, the controls scrolled so that RUN, STOP and the demand stay in view.
  QList<QDockWidget*> below;
  int wantedBelow = 0;
  for (const auto& group : dockGroups(Qt::BottomDockWidgetArea)) {
    below << group.front();
    wantedBelow = std::max(wantedBelow, GroupLength(group, false, true));
  }
  if (!below.isEmpty()) {
    const int docksAndControls = room.height() - menusAndStatus;
    const int spare = docksAndControls - controls_->sizeHint().height();
    const int least = static_cast<int>(kLeastDockShare * room.height());
    const int height = std::min(wantedBelow, std::max(spare, least));
    resizeDocks(below, QList<int>(below.size(), height), Qt::Vertical);
  }
  // Laid out now, so that what follows (and whoever asks) sees the sizes.
  layout()->activate();
  // RUN and the motor's state below it in view: the demand and the status
  // flags stand above them.
  if (QWidget* state = surface_.control(control::kMotorState)) centre_->ensureWidgetVisible(state, 0, 0);
  // Grown to the right or down past the screen's edge: back onto it.
  const QRect area = shown->availableGeometry();
  const QRect frame = frameGeometry();
  const QSize whole = FrameSizeOf(target, frame.size() - size() + target);
  if (frame.left() + whole.width() > area.right() + 1 || frame.top() + whole.height() > area.bottom() + 1) {
    move(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - whole.width())),
         std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - whole.height())));
  }
}

// The window system may take a while to confirm a size, and a second
// request before it has may be lost: the sizes asked for in one turn of the
// event loop go out as one, the last.
void MainWindow::resizeOnce(const QSize& size) {
  const bool scheduled = pendingSize_.isValid();
  pendingSize_ = size;
  if (scheduled) return;
  QTimer::singleShot(0, this, [this] {
    const QSize last = pendingSize_;
    pendingSize_ = QSize();
    resize(last);
    // A window manager still answering the size the window was mapped at
    // may undo it: asked once more when its answers are in.
    QTimer::singleShot(kSizeSettleMs, this, [this, last] {
      if (!pendingSize_.isValid() && this->size() != last && !isMaximized() && !isFullScreen()) resize(last);
    });
  });
}

void MainWindow::resetLayout() {
  std::vector<ChildWindow*> open;
  for (const auto& [dialog, window] : children_) {
    if (!window->isHidden()) open.push_back(window);
    window->hide();
    window->setFloating(false);
    window->setPlaced(false);
  }
  // Back to the size of the controls, then grown by each window docked.
  resize(minimumSizeHint());
  for (ChildWindow* window : open) surface_.ShowWindow(window->dialog());
  showStatus(tr("Layout reset: the open windows docked beside the main controls"), false);
}

void MainWindow::fitDeskToScreen() {
  for (const auto& [dialog, window] : children_) {
    if (!window->isFloating() || window->isHidden()) continue;
    const QScreen* on = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!on) continue;
    const QRect area = on->availableGeometry();
    window->resize(window->size().boundedTo(RoomOn(area)));
    const QSize frame = FrameSizeOf(window->size(), window->frameGeometry().size());
    if (!StillOnScreen(window->frameGeometry().topLeft(), frame, area) || !area.contains(QRect(window->frameGeometry().topLeft(), frame))) {
      const QPoint at(std::clamp(window->frameGeometry().left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                      std::clamp(window->frameGeometry().top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
      window->move(at);
    }
    // Over the main controls (a desk left on another screen): docked again.
    if (window->frameGeometry().intersects(controlsRect())) {
      dockByRule(*window);
      window->show();  // taken out of the layout to be docked anew, it was hidden
      dockedByRule(*window);
    }
  }
  growToHoldDocks();
}

QList<DockPlace> MainWindow::dockPlaces() const {
  QList<DockPlace> places;
  std::map<const QDockWidget*, int> groupOf;
  int groups = 0;
  for (const auto& [dialog, window] : children_) {
    if (window->isHidden()) continue;
    DockPlace place{.dialog = dialog};
    if (window->isFloating()) {
      place.floating = true;
      place.geometry = QRect(window->frameGeometry().topLeft(), window->size());
    } else {
      place.beside = dockWidgetArea(window) == Qt::RightDockWidgetArea;
      if (!groupOf.contains(window)) {
        groupOf[window] = groups;
        for (const QDockWidget* tab : tabifiedDockWidgets(window)) groupOf[tab] = groups;
        ++groups;
      }
      place.group = groupOf[window];
      place.front = window->inView();
      place.geometry = QRect(QPoint(), window->size());
    }
    places << place;
  }
  return places;
}

void MainWindow::restoreDocks(const QList<DockPlace>& places) {
  // The docked ones first, group by group, then those that float.
  QList<DockPlace> order = places;
  std::stable_sort(order.begin(), order.end(), [](const DockPlace& a, const DockPlace& b) {
    return std::tuple(a.floating, a.beside, a.group) < std::tuple(b.floating, b.beside, b.group);
  });
  std::map<std::pair<bool, int>, ChildWindow*> firstOf;
  QList<QDockWidget*> sized;
  QList<int> widths, heights;
  std::vector<ChildWindow*> docked, front;
  for (const DockPlace& place : order) {
    ChildWindow* window = child(place.dialog);
    if (!window || !window->isHidden()) continue;  // a window named twice takes its first place
    window->setPlaced(true);
    if (place.floating) {
      window->setFloating(true);
      window->resize(place.geometry.size());
      window->move(place.geometry.topLeft());
      window->show();
      continue;
    }
    const Qt::DockWidgetArea area = place.beside ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea;
    ChildWindow*& first = firstOf[{place.beside, place.group}];
    if (first) {
      tabifyDockWidget(first, window);
    } else {
      removeDockWidget(window);
      addDockWidget(area, window, place.beside ? Qt::Vertical : Qt::Horizontal);
      first = window;
      sized << window;
      widths << place.geometry.width();
      heights << place.geometry.height();
    }
    window->show();
    docked.push_back(window);
    if (place.front) front.push_back(window);
  }
  for (ChildWindow* window : front) window->raise();
  if (!sized.isEmpty()) {
    resizeDocks(sized, widths, Qt::Horizontal);
    resizeDocks(sized, heights, Qt::Vertical);
  }
  // Sizes left on a larger screen: cut to this one.
  for (ChildWindow* window : docked) keepDocksOnScreen(*window);
}

void MainWindow::restoreDesk() {
  rememberDesk_ = true;
  desk_ = ReadDesk(QSettings());
  // The settings files' folder as it was left; on a first run the documents
  // folder, not the folder the panel was started from.
  const QString folder =
      !desk_.fileFolder.isEmpty() && QFileInfo(desk_.fileFolder).isDir() ? desk_.fileFolder : FirstFileFolder();
  if (host_) host_->Post("", [folder = folder.toStdString()](PanelEngine& engine) { engine.setFileFolder(folder); });
  rebuildRecentMenu();
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (desk_.mainWindowSize && primary) resize(desk_.mainWindowSize->boundedTo(RoomOn(primary->availableGeometry())));
  if (desk_.mainWindowPosition) {
    const QSize size = FrameSizeOf(this->size(), frameGeometry().size());
    for (const QScreen* screen : QGuiApplication::screens()) {
      if (const auto at = StillOnScreen(*desk_.mainWindowPosition, size, screen->availableGeometry())) {
        move(*at);
        break;
      }
    }
  }
  restoreDocks(desk_.docks);
  // Any other window open at exit is docked by the rule.
  for (const int dialog : desk_.openWindows) {
    if (ChildWindow* window = child(dialog); window && window->isHidden()) surface_.ShowWindow(window->dialog());
  }
  fitDeskToScreen();
}

void MainWindow::rememberWindows() {
  if (!rememberDesk_) return;
  desk_.openWindows.clear();
  for (const auto& [dialog, window] : children_)
    if (!window->isHidden()) desk_.openWindows << dialog;
  desk_.mainWindowPosition = pos();
  desk_.mainWindowSize = size();
  desk_.docks = dockPlaces();
  QSettings settings;
  WriteWindows(settings, desk_);
  desk_.fileFolder = QString::fromStdString(engineFileFolder());
  WriteFiles(settings, desk_);
}

}  // namespace motavik::qt
