// The "Simulator" menu of the panel when it runs on the simulated board:
// pull and replug the board's cable, make the chip report a reset, and
// silence the board.
#pragma once

namespace motavik::sim {
class PtyServer;
}

namespace motavik::qt {

class MainWindow;

void AddSimulatorMenu(MainWindow& window, sim::PtyServer& server);

}  // namespace motavik::qt
