// The panel's board on Windows: the Win32 COM port q7215ctl.exe uses too;
// no simulated board, which is served on a pseudo-terminal.
#include "panel_board.h"

#include "board/win32_byte_port.h"

namespace motavik::app {

std::unique_ptr<BytePort> MakePanelPort() { return std::make_unique<Win32BytePort>(); }

std::unique_ptr<SimulatedBoard> SimulatedBoard::Start(std::string* error) {
  if (error)
    *error = "--simulate is not available on Windows: the simulated board is served on a pseudo-terminal";
  return nullptr;
}

}  // namespace motavik::app
