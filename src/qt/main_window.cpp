#include "qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>

#include <cstdio>

#include "board/board_link.h"
#include "board/link_diagnosis.h"
#include "panel/controls.h"
#include "panel/panel_close.h"
#include "panel/panel_engine.h"
#include "qt/child_windows.h"
#include "qt/panel_style.h"
#include "qt/panel_widgets.h"
#include "qt/readback_panel.h"
#include "qt/readback_recorder.h"
#include "qt/window_layouts.h"

// The resources live in the static library, so they are registered by hand.
static void InitialisePanelResources() { Q_INIT_RESOURCE(motavik2); }

namespace motavik::qt {

std::string LinkTooltip(const BoardLink& link) {
  const LinkDiagnosis d = DiagnoseLink(link);
  std::string tip = d.summary;
  if (!d.hint.empty()) tip += "\n" + d.hint;
  if (!d.connected) tip += "\nThe panel keeps looking for the board.";
  return tip;
}

MainWindow::MainWindow(QWidget* parent) : QDialog(parent, kMainWindowFlags) {
  InitialisePanelResources();
  setFont(PanelFont());
  setWindowIcon(PanelIcon());
  const BuildContext context{surface_,
                             [this](ControlId id) { return colourOf(id); }};
  BuildWindowContents(*this, layout::MainWindowLayout(), context);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  surface_.registerWindow(kMainWindow, this);
  for (const layout::WindowLayout& table : layout::ChildWindowLayouts()) {
    QWidget* side = nullptr;
    if (table.dialog == kDataAcquisition) side = readbackPanel_ = new ReadbackPanel(surface_);
    auto* window = new ChildWindow(table, context, this, side);
    window->setWindowIcon(windowIcon());
    if (table.dialog == kDataAcquisition) {
      window->setCloseGuard([this] { return readbackPanel_->recorder()->mayClose(); });
    }
    children_[table.dialog] = window;
    surface_.registerWindow(table.dialog, window);
  }
  timer_.setInterval(kPollingPeriodMs);
  timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  connect(&timer_, &QTimer::timeout, this, &MainWindow::onTick);
}

MainWindow::~MainWindow() { timer_.stop(); }

ChildWindow* MainWindow::child(int dialog) const {
  const auto it = children_.find(dialog);
  return it == children_.end() ? nullptr : it->second;
}

void MainWindow::attachEngine(PanelEngine& engine) {
  engine_ = &engine;
  if (readbackPanel_) readbackPanel_->attach(engine);
  for (const auto& [id, widget] : surface_.controls()) {
    const ControlId control = id;
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      connect(box, &QCheckBox::clicked, this, [this, control] { engine_->OnCheckBoxClick(control); });
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      connect(button, &QPushButton::clicked, this, [this, control] { engine_->OnClick(control); });
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      // Only the user's choice: selections the engine makes raise nothing.
      connect(list, &QComboBox::activated, this,
              [this, control] { engine_->OnSelectionChange(control); });
    }
  }
}

void MainWindow::start() {
  if (!engine_) return;
  engine_->DataExchange();
  // The timer runs from before the link is opened; its first tick is handled
  // once initialisation has returned, since nothing processes events before.
  timer_.start();
  engine_->Initialise();
  updateLinkTooltips();
}

QMenuBar* MainWindow::menuBar() {
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    layout()->setMenuBar(menuBar_);
  }
  return menuBar_;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button; with none focused it closes the window
  // after one more data exchange. Escape closes it at once. Either close asks
  // first while the motor runs (closeEvent).
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (PressFocusedButton(*this, *event)) return;
      if (engine_) engine_->OnAccept();
      close();
      return;
    case Qt::Key_Escape:
      close();
      return;
    default:
      QDialog::keyPressEvent(event);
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
  if (engine_) {
    askingToClose_ = true;
    const bool mayClose = MayClosePanel(surface_, MotorMayBeRunning(*engine_),
                                        [this] { return engine_->StopMotor(); });
    askingToClose_ = false;
    if (!mayClose) {
      event->ignore();
      return;
    }
  }
  timer_.stop();
  for (const auto& [dialog, window] : children_) window->hide();
  QDialog::closeEvent(event);
}

void MainWindow::onTick() {
  if (!engine_) return;
  engine_->PollingCycle();
  updateLinkTooltips();
  emit polled();
}

void MainWindow::updateLinkTooltips() {
  ShowBoardInTitle();
  std::string text = LinkTooltip(engine_->link());
  if (!engine_->reconnectionNote().empty()) text += "\n" + engine_->reconnectionNote();
  const QString tip = QString::fromStdString(text);
  if (tip == lastTooltip_) return;
  lastTooltip_ = tip;
  // Once per change, so a panel started from a terminal says why it has no
  // board (and when it has one again).
  std::fprintf(stderr, "motavik2: %s\n", text.c_str());
  for (const ControlId id : {control::kLinkState, control::kComIndicator}) {
    if (QWidget* field = surface_.control(id)) field->setToolTip(tip);
  }
}

// The window's title names the port and the board once it is accepted.
void MainWindow::ShowBoardInTitle() {
  if (baseTitle_.isEmpty()) baseTitle_ = windowTitle();
  const BoardLink& link = engine_->link();
  QString title = baseTitle_;
  if (link.IsPortHandleOpen())
    title += QStringLiteral(" \u2014 board %1 on %2")
                 .arg(QString::number(link.lastIdRead(), 16).toUpper().rightJustified(4, QLatin1Char('0')),
                      QString::fromStdString(link.portPath()));
  if (title != windowTitle()) setWindowTitle(title);
}

std::optional<QColor> MainWindow::colourOf(ControlId id) const {
  if (!engine_) return std::nullopt;
  const std::optional<Rgb> rgb = engine_->ControlColour(id);
  if (!rgb) return std::nullopt;
  return QColor(rgb->r, rgb->g, rgb->b);
}

}  // namespace motavik::qt
