// The panel on the in-process simulated board, for window tests: the loopback
// board of the test kit instead of a serial port, pauses recorded (and fed to
// the board's clock) instead of slept, the polling timer stopped so each test
// runs its ticks by hand. The main window is shown; no tick has run yet.
#pragma once

#include <QtGlobal>
#include <memory>
#include <string_view>

#include "board/board_link.h"
#include "kit/sim_rig.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"

namespace motavik::testing {

struct SimPanelRig : LoopbackBoard {
  BoardLink link{port, devices, recorder};
  std::unique_ptr<qt::PanelSession> panel;

  explicit SimPanelRig(Traffic traffic = Traffic::kUnlogged) : LoopbackBoard(traffic) {
    panel = std::make_unique<qt::PanelSession>(link);
    panel->start();
    panel->window().pollingTimer().stop();
    panel->window().show();
  }

  /// One polling tick.
  void Tick() { panel->engine().PollingCycle(); }
  qt::MainWindow& window() { return panel->window(); }
  qt::QtControlSurface& surface() { return panel->surface(); }
  /// The widget of a control; the test ends when the window has none.
  template <class W>
  W* control(ControlId id) {
    W* widget = surface().controlAs<W>(id);
    if (!widget) qFatal("no control %d in window %d", id.control, id.dialog);
    return widget;
  }
  /// The code of a field in the chip.
  std::uint32_t ChipField(std::string_view name) const { return testing::ChipField(board, name); }
};

}  // namespace motavik::testing
