// A list of USB serial devices with their descriptions, as the bridge's
// discovery sees them. OpenLink searches it from the highest index down for
// the board's bridge. Implementations: the kernel's device tree (sysfs), the
// Ports class of Windows' device manager, one fixed port given by the user,
// the simulated board.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace motavik {

/// Description the board's USB bridge reports; compared whole, case-sensitive.
inline constexpr std::string_view kBridgeDescription = "Q7215 Demo R0";

class DeviceList {
 public:
  virtual ~DeviceList() = default;

  /// Builds the list afresh. False when the list cannot be built.
  virtual bool CreateList(unsigned& count) = 0;

  /// The description of entry `index` of the list last built. False when the
  /// query fails (the search then ends).
  virtual bool Description(unsigned index, std::string& description) = 0;

  /// The serial port path of entry `index` (for example /dev/ttyUSB0). False
  /// when the device cannot be opened or has no serial port.
  virtual bool PortPath(unsigned index, std::string& path) = 0;

  /// The USB bridge's latency timer of the port at `path`, in milliseconds:
  /// how long the bridge holds a few received bytes before passing them on.
  /// Nothing when the device has no such setting or it cannot be read.
  virtual std::optional<int> LatencyTimerMs(const std::string& /*path*/) const { return std::nullopt; }

  /// The USB frame of the bridge the port at `path` sits behind, when the
  /// list knows of one its port cannot see (a simulated bridge): bytes
  /// written wait up to that long before they go. Nothing otherwise; the
  /// port tells of a real bridge itself.
  virtual std::optional<std::chrono::microseconds> BridgeFrame(const std::string& /*path*/) const {
    return std::nullopt;
  }
  /// The USB serial number of entry `index` of the list last built; empty
  /// when it has none. False for an index outside the list, or a list that
  /// knows no serial numbers.
  virtual bool SerialNumber(unsigned /*index*/, std::string& /*serial*/) const { return false; }
};

/// A serial port as the board menu lists it.
struct SerialPortInfo {
  std::string path;         // "/dev/ttyUSB0", "COM5"
  std::string description;  // the USB product string
  std::string serial;       // the USB serial number; "" when none
  std::optional<int> latencyTimerMs;
};

/// Every port `list` finds now, in its order; nothing when it cannot be built.
std::vector<SerialPortInfo> ListSerialPorts(DeviceList& list);

}  // namespace motavik
