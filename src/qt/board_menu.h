// The "Board" menu of the panel: the serial ports the system lists (path,
// USB product string, serial number, latency timer) and "Automatic (Q7215
// Demo R0)", the default search for the board's bridge, and "Other port..."
// for a port typed by its path (one the system does not list as a USB serial
// port). A fixed choice is remembered between runs; --port on the command
// line overrides it (the menu then only says so). Two boards with the same
// product string are told apart by their serial numbers.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace motavik {
class BoardLink;
class ChosenPortDeviceList;
class DeviceList;
}  // namespace motavik

namespace motavik::qt {

class MainWindow;

/// The remembered port choice ("" for the automatic search).
QString RememberedPort();

/// Asks for a port's path, offering `current`; nothing when cancelled.
using PortAsker = std::function<std::optional<QString>(QWidget& parent, const QString& current)>;

/// A box with one line to type the path in.
std::optional<QString> AskPortPath(QWidget& parent, const QString& current);

/// Adds the menu. `fixedByCommandLine`: --port named the port. A port typed
/// after "Other port..." is chosen as one picked from the list is: the link
/// drops its port and the next tick opens the typed one, as --port would.
void AddBoardMenu(MainWindow& window, BoardLink& link, ChosenPortDeviceList& devices, DeviceList& lister,
                  bool fixedByCommandLine, PortAsker askPort = AskPortPath);

}  // namespace motavik::qt
