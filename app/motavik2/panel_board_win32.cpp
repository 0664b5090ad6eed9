// No simulated board on Windows: it is served on a pseudo-terminal.
#include "panel_board.h"

namespace motavik::app {

std::unique_ptr<SimulatedBoard> SimulatedBoard::Start(std::string* error) {
  if (error)
    *error = "--simulate is not available on Windows: the simulated board is served on a pseudo-terminal";
  return nullptr;
}

}  // namespace motavik::app
