// A device list for the simulated board: a few entries, each a description
// and a serial port path. The loopback port and the pty server keep the
// entry of their board up to date when it is unplugged or replugged.
//
// As with the real discovery, Description() and PortPath() answer from the
// list as it was when CreateList() last ran. Thread-safe.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/device_list.h"

namespace motavik::sim {

class SimDeviceList final : public DeviceList {
 public:
  struct Entry {
    std::string description;
    std::string path;
  };

  SimDeviceList() = default;
  explicit SimDeviceList(std::vector<Entry> entries);

  // DeviceList
  bool CreateList(unsigned& count) override;
  bool Description(unsigned index, std::string& description) override;
  bool PortPath(unsigned index, std::string& path) override;
  /// The frame set for `path` by SetBridgeFrame.
  std::optional<std::chrono::microseconds> BridgeFrame(const std::string& path) const override;

  /// The port at `path` sits behind a simulated USB bridge with frames of
  /// `frame` (zero: none).
  void SetBridgeFrame(const std::string& path, std::chrono::microseconds frame);

  /// Appends an entry (a newly plugged device comes last).
  void Add(Entry entry);
  /// Removes every entry with this path; false when there was none.
  bool Remove(std::string_view path);
  /// Sets the path of the entry with this description, appending it when absent.
  void SetPath(std::string_view description, std::string path);
  std::vector<Entry> entries() const;

  /// Makes CreateList fail (the discovery library is missing or broken).
  void SetCreateFails(bool fails);
  /// Makes PortPath fail for every entry (the device cannot be opened).
  void SetPathFails(bool fails);
  /// How often CreateList ran.
  unsigned createCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<Entry> built_;  // the list as CreateList last built it
  bool createFails_ = false;
  bool pathFails_ = false;
  std::map<std::string, std::chrono::microseconds> frames_;  // by path
  unsigned creates_ = 0;
};

}  // namespace motavik::sim
