// The panel on the in-process simulated board, for window tests: a loopback
// port instead of a serial port, pauses recorded (and fed to the board's
// clock) instead of slept, the polling timer stopped so each test runs its
// ticks by hand. The main window is shown; no tick has run yet.
#pragma once

#include <memory>

#include "board/board_link.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::testing {

struct SimPanelRig {
  sim::SimBoard board;
  sim::SimDeviceList devices;
  sim::LoopbackPort port{board};
  sim::RecordingPauser pauser{nullptr, &board};
  BoardLink link{port, devices, pauser};
  std::unique_ptr<qt::PanelSession> panel;

  SimPanelRig() {
    port.BindDeviceList(&devices);
    panel = std::make_unique<qt::PanelSession>(link);
    panel->start();
    panel->window().pollingTimer().stop();
    panel->window().show();
  }
};

}  // namespace motavik::testing
