/*
 * Supplies the Windows list, a ComPortDeviceList that is handed ReadSetupApiComPorts as a function
 * pointer.
 */
#include "board/system_devices.h"

#include "board/com_port_list.h"
#include "board/setupapi_ports.h"

namespace motavik {

std::unique_ptr<DeviceList> MakeSystemDeviceList() {
  return std::make_unique<ComPortDeviceList>(&ReadSetupApiComPorts);
}

std::string_view SystemDeviceListSource() { return "the device manager"; }

}  // namespace motavik
