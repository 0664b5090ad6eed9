// The device list of a port the user named (--port PATH): one entry, described
// as the board's bridge, whose serial port is that path. OpenLink then opens
// the path without looking for the bridge.
#pragma once

#include <string>
#include <utility>

#include "board/device_list.h"

namespace motavik {

class FixedPortDeviceList final : public DeviceList {
 public:
  explicit FixedPortDeviceList(std::string path) : path_(std::move(path)) {}

  /// Always one entry.
  bool CreateList(unsigned& count) override;
  /// kBridgeDescription for entry 0; false for any other index.
  bool Description(unsigned index, std::string& description) override;
  /// The path given for entry 0; false for any other index or an empty path.
  bool PortPath(unsigned index, std::string& path) override;
  /// The kernel's latency timer of the port, when it is a USB bridge's.
  std::optional<int> LatencyTimerMs(const std::string& path) const override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace motavik
