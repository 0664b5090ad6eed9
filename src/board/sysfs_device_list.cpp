/*
 * Finds the ttys under a sysfs root that belong to USB interfaces and reads their device
 * attributes on request. CreateList walks class/tty, keeps the ttys for which UsbDeviceOf finds a
 * USB device, and sorts them with NaturalLess. The calls that take an index use the entries of
 * that scan, so CreateList must run first and an index holds only until the next scan.
 * ReadLatencyTimerMs needs no list and works from a port path alone.
 */
#include "board/sysfs_device_list.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <system_error>

namespace motavik {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDevPrefix = "/dev/";
constexpr const char* kInterfaceMarker = "bInterfaceNumber";
constexpr const char* kUsbDeviceMarker = "idVendor";
constexpr const char* kProductFile = "product";

// The cast is needed because std::isdigit is undefined for negative char values other than EOF.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// An error during the check counts as absent instead of throwing.
bool Holds(const fs::path& dir, const char* name) {
  std::error_code ec;
  return fs::exists(dir / name, ec);
}

// The USB device above the tty's device directory, when the tty sits in a USB
// interface; nothing for ttys of other buses.
std::optional<fs::path> UsbDeviceOf(const fs::path& ttyClassDir, const fs::path& root) {
  std::error_code ec;
  const fs::path device = fs::canonical(ttyClassDir / "device", ec);
  if (ec) return std::nullopt;
  // The root is resolved like the device, since the walk below can match dir to top only when
  // neither path contains symbolic links.
  const fs::path top = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  bool inInterface = false;
  for (fs::path dir = device; dir.has_relative_path() && dir != top; dir = dir.parent_path()) {
    if (Holds(dir, kInterfaceMarker)) inInterface = true;
    // The nearest idVendor ends the walk either way; with no interface directory met by then, the
    // tty is rejected.
    if (Holds(dir, kUsbDeviceMarker)) {
      if (inInterface) return dir;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Compare digit runs by value: skip leading zeros, then length, then digits.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // The last digit is kept, so "000" reduces to "0" and not to an empty run.
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // "ttyUSB2" against "ttyUSB10" compares lengths 1 and 2, which settles the order before any
      // digit is compared.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int cmp = a.compare(si, ei - si, b, sj, ej - sj);
      if (cmp != 0) return cmp < 0;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // At least one string is used up here, so the shorter remainder sorts first; for "tty01" and
  // "tty1" both are, and neither is less.
  return a.size() - i < b.size() - j;
}

bool SysfsDeviceList::CreateList(unsigned& count) {
  entries_.clear();
  std::error_code ec;
  fs::directory_iterator it(root_ / "class" / "tty", ec);
  if (ec) return false;
  for (const fs::directory_entry& e : it) {
    if (auto usb = UsbDeviceOf(e.path(), root_)) entries_.push_back({e.path().filename().string(), *usb});
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& x, const Entry& y) { return NaturalLess(x.ttyName, y.ttyName); });
  count = static_cast<unsigned>(entries_.size());
  return true;
}

bool SysfsDeviceList::Description(unsigned index, std::string& description) {
  if (index >= entries_.size()) return false;
  const fs::path& dir = entries_[index].usbDeviceDir;
  if (!Holds(dir, kUsbDeviceMarker)) return false;  // unplugged since the list was built
  // Cleared first, so a device without a product file yields true with empty text.
  description.clear();
  std::ifstream product(dir / kProductFile);
  if (product) std::getline(product, description);
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
    description.pop_back();
  return true;
}

bool SysfsDeviceList::PortPath(unsigned index, std::string& path) {
  if (index >= entries_.size()) return false;
  path = kDevPrefix + entries_[index].ttyName;
  return true;
}

bool SysfsDeviceList::SerialNumber(unsigned index, std::string& serial) const {
  if (index >= entries_.size()) return false;
  serial.clear();
  std::ifstream in(entries_[index].usbDeviceDir / "serial");
  if (in) std::getline(in, serial);
  while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r')) serial.pop_back();
  return true;
}

std::optional<int> ReadLatencyTimerMs(const std::string& portPath, const std::filesystem::path& root) {
  std::error_code ec;
  // A symbolic link resolves to the tty's real node, whose file name is the one looked up under
  // class/tty.
  std::filesystem::path device = std::filesystem::canonical(portPath, ec);
  if (ec) device = portPath;  // a path of a fake tree, or a port gone meanwhile
  const std::string name = device.filename().string();
  if (name.empty()) return std::nullopt;
  std::ifstream in(root / "class" / "tty" / name / "device" / "latency_timer");
  int ms = 0;
  if (!(in >> ms) || ms < 0) return std::nullopt;
  return ms;
}

std::optional<int> SysfsDeviceList::LatencyTimerMs(const std::string& path) const {
  return ReadLatencyTimerMs(path, root_);
}

}  // namespace motavik
