// The panel on one board link: the windows and the engine behind them, made
// and joined in the right order (windows first, so they outlive the engine
// that draws into them).
#pragma once

#include "panel/panel_engine.h"
#include "qt/main_window.h"

namespace motavik::qt {

class PanelSession {
 public:
  explicit PanelSession(BoardLink& link) : engine_(window_.surface(), link) {
    window_.attachEngine(engine_);
  }

  MainWindow& window() { return window_; }
  QtControlSurface& surface() { return window_.surface(); }
  PanelEngine& engine() { return engine_; }

  /// Window initialisation: the engine's start-up, then the polling timer.
  void start() { window_.start(); }

 private:
  MainWindow window_;
  PanelEngine engine_;
};

}  // namespace motavik::qt
