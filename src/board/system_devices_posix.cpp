/*
 * Supplies the Linux list with its default root /sys, matching the source text.
 */
#include "board/system_devices.h"

#include "board/sysfs_device_list.h"

namespace motavik {

std::unique_ptr<DeviceList> MakeSystemDeviceList() { return std::make_unique<SysfsDeviceList>(); }

std::string_view SystemDeviceListSource() { return "/sys/class/tty"; }

}  // namespace motavik
