/*
 * Takes a fresh snapshot of a device list, leaving out entries that lack a port path or a
 * description.
 */
#include "board/device_list.h"

namespace motavik {

std::vector<SerialPortInfo> ListSerialPorts(DeviceList& list) {
  std::vector<SerialPortInfo> ports;
  unsigned count = 0;
  if (!list.CreateList(count)) return ports;
  for (unsigned i = 0; i < count; ++i) {
    SerialPortInfo port;
    if (!list.PortPath(i, port.path) || !list.Description(i, port.description)) continue;
    // A missing serial number does not drop the port.
    if (!list.SerialNumber(i, port.serial)) port.serial.clear();
    port.latencyTimerMs = list.LatencyTimerMs(port.path);
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace motavik
