// The serial ports Windows lists in the device manager's Ports class, as the
// board's search sees them. Each port is one record read from the system
// (setupapi_ports.h on Windows); this list keeps the USB ones, in the natural
// order of their names (COM3 before COM12), and describes each by the
// description the USB device itself reports (its product string, the text
// the bridge vendor's library matches), never by the name Windows made up.
// Plain C++: tests feed it fake records.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/device_list.h"

namespace motavik {

/// One device of the Ports class.
struct ComPortRecord {
  std::string portName;           // "COM5" (its PortName); "LPT1" for a printer port
  std::string enumerator;         // the bus that found it: "USB", "FTDIBUS", "ACPI", "BTHENUM"
  std::string busDescription;     // the USB product string; "" when the bus reports none
  std::string friendlyName;       // "USB Serial Port (COM5)"
  std::string serialNumber;       // the USB serial number; "" when none
  std::optional<int> latencyTimerMs;  // the bridge driver's LatencyTimer setting
};

/// Whether a port of the Ports class is a USB serial port: a COM port found
/// by the USB bus or by a USB bridge's own bus driver.
bool IsUsbComPort(const ComPortRecord& record);

class ComPortDeviceList final : public DeviceList {
 public:
  /// Reads the records afresh; nothing when the system's list cannot be read.
  using Source = std::function<std::optional<std::vector<ComPortRecord>>()>;
  explicit ComPortDeviceList(Source source) : source_(std::move(source)) {}

  /// The USB COM ports of a fresh read, in natural order of their names.
  bool CreateList(unsigned& count) override;
  /// The bus-reported description. False for an index outside the list.
  bool Description(unsigned index, std::string& description) override;
  /// The port's name, "COM5". False for an index outside the list.
  bool PortPath(unsigned index, std::string& path) override;
  /// The bridge driver's latency timer of the port named `path` in the list
  /// last built.
  std::optional<int> LatencyTimerMs(const std::string& path) const override;
  bool SerialNumber(unsigned index, std::string& serial) const override;

  const std::vector<ComPortRecord>& records() const { return records_; }

 private:
  Source source_;
  std::vector<ComPortRecord> records_;
};

/// The number of a COM port name: "COM5", "com5", "\\.\COM12" give 5, 5
/// and 12; nothing for any other name.
std::optional<unsigned> ComPortNumber(std::string_view name);

/// The USB serial number in a device instance id of the USB bus,
/// "USB\VID_0403&PID_6001\A9X2K1LT" gives "A9X2K1LT"; empty when the id is
/// another bus's, or its last part is one Windows made up (it holds '&').
std::string SerialOfUsbInstanceId(std::string_view instanceId);

/// What Windows opens for a port name: a COM name as the device
/// "\\.\COMn" (a plain "COM10" would not open), any other name without a
/// folder in it as the device "\\.\NAME" (a virtual port's "CNCA0"), a path
/// as given.
std::string WindowsDevicePath(std::string_view name);

/// The port a user's name gives (--port NAME) on Windows: a COM name or a
/// path as given; any other bare name is a file of the current folder when
/// there is one (".\\NAME"), else the device of that name.
std::string WindowsPortPathOf(const std::string& given);

}  // namespace motavik
