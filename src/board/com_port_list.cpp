/*
 * Narrows the system's port records to USB COM ports and converts between port names, numbers,
 * serial numbers and paths Windows can open. CreateList takes a fresh snapshot and the index-based
 * calls answer from it, so an index holds only until the next CreateList. ComPortNumber is the
 * common parser: the filter, the latency lookup and both path functions share its idea of a COM
 * name.
 */
#include "board/com_port_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "board/sysfs_device_list.h"  // NaturalLess

namespace motavik {
namespace {

// The buses a USB serial port is found by: the USB hub driver (CDC ACM and
// most bridges), or a bridge vendor's own bus driver layered on it.
constexpr std::array<std::string_view, 2> kUsbEnumerators = {"USB", "FTDIBUS"};

bool SameLetters(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has;
  // std::toupper needs the unsigned char cast, being undefined for negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

constexpr std::string_view kDevicePrefix = "\\\\.\\";

}  // namespace

bool IsUsbComPort(const ComPortRecord& record) {
  if (!ComPortNumber(record.portName)) return false;
  return std::any_of(kUsbEnumerators.begin(), kUsbEnumerators.end(),
                     [&](std::string_view bus) { return SameLetters(bus, record.enumerator); });
}

bool ComPortDeviceList::CreateList(unsigned& count) {
  // Emptied before the read, so after a failed one the list holds no stale ports and count is left
  // untouched.
  records_.clear();
  std::optional<std::vector<ComPortRecord>> read = source_();
  if (!read) return false;
  for (ComPortRecord& r : *read)
    if (IsUsbComPort(r)) records_.push_back(std::move(r));
  std::stable_sort(records_.begin(), records_.end(),
                   [](const ComPortRecord& a, const ComPortRecord& b) { return NaturalLess(a.portName, b.portName); });
  count = static_cast<unsigned>(records_.size());
  return true;
}

bool ComPortDeviceList::Description(unsigned index, std::string& description) {
  if (index >= records_.size()) return false;
  description = records_[index].busDescription;
  return true;
}

bool ComPortDeviceList::PortPath(unsigned index, std::string& path) {
  if (index >= records_.size()) return false;
  path = records_[index].portName;
  return true;
}

std::optional<int> ComPortDeviceList::LatencyTimerMs(const std::string& path) const {
  const std::optional<unsigned> number = ComPortNumber(path);
  if (!number) return std::nullopt;
  // Compares numbers, not text, so "com5" and "\\.\COM5" both find the record named "COM5".
  for (const ComPortRecord& r : records_)
    if (ComPortNumber(r.portName) == number) return r.latencyTimerMs;
  return std::nullopt;
}

bool ComPortDeviceList::SerialNumber(unsigned index, std::string& serial) const {
  if (index >= records_.size()) return false;
  serial = records_[index].serialNumber;
  return true;
}

std::optional<unsigned> ComPortNumber(std::string_view name) {
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  if (name.size() < 4 || !SameLetters(name.substr(0, 3), "COM")) return std::nullopt;
  unsigned number = 0;
  for (char c : name.substr(3)) {
    // The limit is tested before a digit is added, so the number never passes 99,999 * 10 + 9 =
    // 999,999 and cannot overflow.
    if (c < '0' || c > '9' || number > 99'999) return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number == 0 || name[3] == '0') return std::nullopt;  // COM1 is the first; no leading zero
  return number;
}

std::string SerialOfUsbInstanceId(std::string_view instanceId) {
  const std::size_t first = instanceId.find('\\');
  const std::size_t last = instanceId.rfind('\\');
  if (first == std::string_view::npos || last == first || !SameLetters(instanceId.substr(0, first), "USB"))
    return {};
  const std::string_view device = instanceId.substr(first + 1, last - first - 1);  // VID_0403&PID_6001
  const std::string_view serial = instanceId.substr(last + 1);
  // MI_ marks one interface of a composite device, whose last part is not the device's own serial
  // number.
  if (device.find("MI_") != std::string_view::npos || serial.find('&') != std::string_view::npos) return {};
  return std::string(serial);
}

std::string WindowsDevicePath(std::string_view name) {
  // Rebuilt from the number, so "com12" and "\\.\COM12" both give "\\.\COM12".
  if (const std::optional<unsigned> number = ComPortNumber(name)) return std::string(kDevicePrefix) + "COM" + std::to_string(*number);
  const bool hasFolder = name.find_first_of("\\/:") != std::string_view::npos;
  if (name.empty() || hasFolder) return std::string(name);
  return std::string(kDevicePrefix) + std::string(name);
}

std::string WindowsPortPathOf(const std::string& given) {
  const bool path = given.find_first_of("\\/:") != std::string::npos;
  if (given.empty() || path || ComPortNumber(given)) return given;
  std::error_code ec;
  // The ".\" prefix gives the name a folder, so WindowsDevicePath later leaves it a path; with ec,
  // a failed lookup counts as no file instead of throwing.
  if (std::filesystem::exists(std::filesystem::path(given), ec)) return ".\\" + given;
  return given;
}

}  // namespace motavik
