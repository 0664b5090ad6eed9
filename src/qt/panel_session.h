// The panel on one board link: the windows and the engine behind them, made
// and joined in the right order (windows first, so they outlive the engine
// that draws into them). The engine runs behind a PanelHost: on a board
// thread of its own for the panel program, on the window's thread for the
// window tests, which drive it tick by tick.
#pragma once

#include <QMetaObject>
#include <QObject>

#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "qt/main_window.h"

namespace motavik::qt {

class PanelSession {
 public:
  /// `hold` is the port the link writes to (the run bit held after a STOP
  /// that cut in); `outerGate` the link's gate.
  explicit PanelSession(BoardLink& link, Threading threading = Threading::kInline, RunHoldPort* hold = nullptr,
                        TransferGate* outerGate = nullptr)
      : host_(window_.surface(), link, hold, threading,
              [this](std::function<void()> work) {
                QMetaObject::invokeMethod(&posted_, std::move(work), Qt::QueuedConnection);
              },
              outerGate) {
    window_.attachEngine(host_);
  }
  /// The board thread ends (after the sequence in progress) before the
  /// windows go, and nothing it posted runs after.
  ~PanelSession() { host_.Shutdown(); }

  MainWindow& window() { return window_; }
  QtControlSurface& surface() { return window_.surface(); }
  /// The engine: with a board thread, only the host's jobs may touch it.
  PanelEngine& engine() { return host_.engine(); }
  PanelHost& host() { return host_; }

  /// Window initialisation: the engine's start-up, then the polling.
  void start() { window_.start(); }

 private:
  MainWindow window_;
  QObject posted_;  // the context of what the board thread posts: gone with the session
  PanelHost host_;
};

}  // namespace motavik::qt
