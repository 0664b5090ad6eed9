/*
 * Presents one given path as a one-entry list described as the board's bridge, so a search by
 * description settles on that path.
 */
#include "board/fixed_port_device_list.h"

#include "board/sysfs_device_list.h"

namespace motavik {

bool FixedPortDeviceList::CreateList(unsigned& count) {
  count = 1;
  return true;
}

bool FixedPortDeviceList::Description(unsigned index, std::string& description) {
  if (index != 0) return false;
  description = kBridgeDescription;
  return true;
}

bool FixedPortDeviceList::PortPath(unsigned index, std::string& path) {
  // CreateList counts an entry even for an empty path; the refusal comes here.
  if (index != 0 || path_.empty()) return false;
  path = path_;
  return true;
}

std::optional<int> FixedPortDeviceList::LatencyTimerMs(const std::string& path) const {
  return ReadLatencyTimerMs(path);
}

}  // namespace motavik
