// The simulated board the panel can serve itself with --simulate, on a
// pseudo-terminal: POSIX systems only (panel_board_posix.cpp); Windows has
// no pseudo-terminals (panel_board_win32.cpp says so).
#pragma once

#include <memory>
#include <string>

#include "board/device_list.h"

namespace motavik::qt {
class MainWindow;
}

namespace motavik::app {

/// A simulated board served on a pseudo-terminal, listed by its own device
/// list as a bridge described as the board's.
class SimulatedBoard {
 public:
  /// Starts serving it; nullptr and the reason when it cannot be (on
  /// Windows: never).
  static std::unique_ptr<SimulatedBoard> Start(std::string* error);
  virtual ~SimulatedBoard() = default;

  /// The list that finds it; it lives as long as this object.
  virtual DeviceList& devices() = 0;
  /// Names it in the window's title and adds the "Simulator" menu.
  virtual void AddTo(qt::MainWindow& window) = 0;
};

}  // namespace motavik::app
