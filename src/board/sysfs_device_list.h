// The USB serial devices the Linux kernel lists under /sys/class/tty, with the
// product string of their USB device as description.
//
// A tty counts when its `device` link resolves to a directory inside a USB
// interface (a directory with bInterfaceNumber); the USB device is the nearest
// directory above it holding idVendor, and its `product` file is the
// description (trailing newline removed; empty when the device has none). The
// port path is "/dev/" + the tty's name. Entries are in the natural order of
// the names (ttyACM0, ttyUSB2, ttyUSB10). Linux only, plain C++.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board/device_list.h"

namespace motavik {

class SysfsDeviceList final : public DeviceList {
 public:
  explicit SysfsDeviceList(std::filesystem::path root = "/sys") : root_(std::move(root)) {}

  /// Scans <root>/class/tty. False when that folder cannot be read.
  bool CreateList(unsigned& count) override;
  /// Reads the product string now. False for an index outside the list or
  /// when the USB device has gone since the list was built.
  bool Description(unsigned index, std::string& description) override;
  /// "/dev/<tty name>". False for an index outside the list.
  bool PortPath(unsigned index, std::string& path) override;
  /// <root>/class/tty/<name>/device/latency_timer of the tty `path` names.
  std::optional<int> LatencyTimerMs(const std::string& path) const override;
  /// The USB device's serial number (its `serial` file); empty when it has
  /// none. False for an index outside the list.
  bool SerialNumber(unsigned index, std::string& serial) const override;

  struct Entry {
    std::string ttyName;                  // "ttyUSB0"
    std::filesystem::path usbDeviceDir;   // the directory holding idVendor
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::filesystem::path root_;
  std::vector<Entry> entries_;
};

/// The latency timer, in milliseconds, that a USB serial bridge's driver
/// publishes for the tty at `portPath` (a /dev path, symbolic links followed):
/// <root>/class/tty/<name>/device/latency_timer. Nothing when there is none.
std::optional<int> ReadLatencyTimerMs(const std::string& portPath, const std::filesystem::path& root = "/sys");

/// Natural order of names: runs of digits compare by value ("ttyUSB2" before
/// "ttyUSB10"), everything else character by character.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace motavik
