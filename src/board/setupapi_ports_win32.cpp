#include "board/setupapi_ports.h"

#include <windows.h>
// clang-format off: initguid.h must come before the headers whose keys it defines
#include <initguid.h>
#include <devpkey.h>
#include <devguid.h>
// clang-format on
#include <cfgmgr32.h>
#include <setupapi.h>

#include <string>

#include "winport/win32_text.h"

namespace motavik {
namespace {

// A text value of the device's own registry key ("PortName").
std::string RegistryText(HKEY key, const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD type = 0;
  DWORD size = sizeof value - sizeof(wchar_t);
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return win32::Utf8(value);
}

// A number of the device's own registry key ("LatencyTimer").
std::optional<int> RegistryNumber(HKEY key, const wchar_t* name) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return static_cast<int>(value);
}

// A text property the device manager keeps about the device (SPDRP_*).
std::string DeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t value[512] = {};
  DWORD type = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(value),
                                           sizeof value - sizeof(wchar_t), nullptr) ||
      type != REG_SZ)
    return {};
  return win32::Utf8(value);
}

// A text property of the unified device property model (DEVPKEY_*).
std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key) {
  wchar_t value[512] = {};
  DEVPROPTYPE type = 0;
  if (!::SetupDiGetDevicePropertyW(set, &device, &key, &type, reinterpret_cast<BYTE*>(value),
                                   sizeof value - sizeof(wchar_t), nullptr, 0) ||
      type != DEVPROP_TYPE_STRING)
    return {};
  return win32::Utf8(value);
}

std::string InstanceIdOf(DEVINST instance) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (::CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return win32::Utf8(id);
}

// The serial number of the USB device the port belongs to: the port's own
// instance id when the USB bus made the port, else the nearest USB device
// above it (a bridge's bus driver, an interface of a composite device).
std::string UsbSerialOf(DEVINST instance) {
  constexpr int kMaxLevels = 4;
  for (int level = 0; level < kMaxLevels; ++level) {
    if (std::string serial = SerialOfUsbInstanceId(InstanceIdOf(instance)); !serial.empty()) return serial;
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, instance, 0) != CR_SUCCESS) break;
    instance = parent;
  }
  return {};
}

ComPortRecord ReadRecord(HDEVINFO set, SP_DEVINFO_DATA& device) {
  ComPortRecord r;
  if (HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
      key != INVALID_HANDLE_VALUE) {
    r.portName = RegistryText(key, L"PortName");
    r.latencyTimerMs = RegistryNumber(key, L"LatencyTimer");
    ::RegCloseKey(key);
  }
  r.enumerator = DeviceRegistryProperty(set, device, SPDRP_ENUMERATOR_NAME);
  r.friendlyName = DeviceRegistryProperty(set, device, SPDRP_FRIENDLYNAME);
  r.busDescription = DeviceProperty(set, device, DEVPKEY_Device_BusReportedDeviceDesc);
  r.serialNumber = UsbSerialOf(device.DevInst);
  return r;
}

}  // namespace

std::optional<std::vector<ComPortRecord>> ReadSetupApiComPorts() {
  const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<ComPortRecord> records;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &device); ++index) records.push_back(ReadRecord(set, device));
  ::SetupDiDestroyDeviceInfoList(set);
  return records;
}

}  // namespace motavik
