// This system's USB serial ports, as the board's search sees them: the
// kernel's device tree on Linux (SysfsDeviceList), the Ports class of the
// device manager on Windows (ComPortDeviceList over SetupAPI). The command
// line and the panel search this list when no port is named.
#pragma once

#include <memory>
#include <string_view>

#include "board/device_list.h"

namespace motavik {

/// A fresh device list of this system's USB serial ports.
std::unique_ptr<DeviceList> MakeSystemDeviceList();

/// Where that list comes from, for the message when it cannot be read:
/// "/sys/class/tty", "the device manager".
std::string_view SystemDeviceListSource();

}  // namespace motavik
