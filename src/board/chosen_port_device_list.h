// The device list the panel searches for its board: the kernel's USB serial
// devices (the board is the bridge described "Q7215 Demo R0"), or only the
// port the user chose. The choice may change while the panel runs; the link
// then drops its port (BoardLink::ForgetPort) and searches the new list.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "board/device_list.h"
#include "board/fixed_port_device_list.h"

namespace motavik {

class ChosenPortDeviceList final : public DeviceList {
 public:
  explicit ChosenPortDeviceList(std::unique_ptr<DeviceList> automatic) : automatic_(std::move(automatic)) {}

  /// A fixed port, or nothing for the automatic search.
  void Choose(std::optional<std::string> path);
  const std::optional<std::string>& choice() const { return choice_; }

  bool CreateList(unsigned& count) override { return Current().CreateList(count); }
  bool Description(unsigned index, std::string& description) override {
    return Current().Description(index, description);
  }
  bool PortPath(unsigned index, std::string& path) override { return Current().PortPath(index, path); }
  std::optional<int> LatencyTimerMs(const std::string& path) const override {
    return automatic_->LatencyTimerMs(path);
  }
  std::optional<std::chrono::microseconds> BridgeFrame(const std::string& path) const override {
    return automatic_->BridgeFrame(path);
  }
  bool SerialNumber(unsigned index, std::string& serial) const override {
    return fixed_ ? fixed_->SerialNumber(index, serial) : automatic_->SerialNumber(index, serial);
  }

 private:
  DeviceList& Current() { return fixed_ ? static_cast<DeviceList&>(*fixed_) : *automatic_; }

  std::unique_ptr<DeviceList> automatic_;
  std::unique_ptr<FixedPortDeviceList> fixed_;
  std::optional<std::string> choice_;
};

}  // namespace motavik
