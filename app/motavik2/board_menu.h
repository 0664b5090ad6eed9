// The "Board" menu of the panel: the serial ports the system lists (path,
// USB product string, serial number, latency timer) and "Automatic (Q7215
// Demo R0)", the default search for the board's bridge. A fixed choice is
// remembered between runs; --port on the command line overrides it (the menu
// then only says so). Two boards with the same product string are told apart
// by their serial numbers.
#pragma once

#include <QString>

namespace motavik {
class BoardLink;
class ChosenPortDeviceList;
class DeviceList;
}  // namespace motavik

namespace motavik::qt {

class MainWindow;

/// The remembered port choice ("" for the automatic search).
QString RememberedPort();

/// Adds the menu. `fixedByCommandLine`: --port named the port.
void AddBoardMenu(MainWindow& window, BoardLink& link, ChosenPortDeviceList& devices, DeviceList& lister,
                  bool fixedByCommandLine);

}  // namespace motavik::qt
