// The Ports class of Windows' device manager, read through SetupAPI: one
// record per present device, for ComPortDeviceList. Windows only.
#pragma once

#include <optional>
#include <vector>

#include "board/com_port_list.h"

namespace motavik {

/// The present devices of the Ports class; nothing when the class cannot be
/// read.
std::optional<std::vector<ComPortRecord>> ReadSetupApiComPorts();

}  // namespace motavik
