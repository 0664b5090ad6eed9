// Linux's part of the serial port: the rate through termios2 (BOTHER), the
// serial driver's low-latency flag, the device's bus in sysfs, and the
// kernel's table of locks. Includes no <termios.h>: the kernel's termbits
// define the same names their own way.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "board/serial_line.h"

namespace motavik::serial_line {
namespace {

struct DataBitsCode {
  int bits;
  tcflag_t code;
};

constexpr std::array<DataBitsCode, 4> kDataBits{{{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}}};

// The frame bits of c_cflag for `frame`; false when no code has its data bits.
bool FrameBits(const LineFrame& frame, tcflag_t& bits) {
  for (const DataBitsCode& d : kDataBits) {
    if (d.bits != frame.dataBits) continue;
    bits = d.code | (frame.stopBits == 2 ? CSTOPB : 0);
    return true;
  }
  return false;
}

constexpr tcflag_t kFrameMask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

}  // namespace

bool SetFrame(int fd, const LineFrame& frame) {
  tcflag_t bits = 0;
  if (!FrameBits(frame, bits)) return false;
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  // The output rate given as a number (BOTHER); no input rate of its own
  // (CIBAUD clear), so the input runs at the output's rate.
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | kFrameMask);
  tio.c_cflag |= BOTHER | bits;
  tio.c_ospeed = frame.baud;
  tio.c_ispeed = frame.baud;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return false;
  termios2 kept{};
  if (::ioctl(fd, TCGETS2, &kept) != 0) return false;
  return kept.c_ospeed == frame.baud && kept.c_ispeed == frame.baud && (kept.c_cflag & kFrameMask) == bits;
}

bool RequestLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return true;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

bool IsOnUsb(const std::string& path, const std::filesystem::path& sysClassTty) {
  std::error_code ec;
  const std::filesystem::path node = std::filesystem::canonical(path, ec);
  if (ec) return false;
  const std::filesystem::path bus =
      std::filesystem::read_symlink(sysClassTty / node.filename() / "device" / "subsystem", ec);
  if (ec) return false;
  const std::string name = bus.filename().string();
  return name == "usb-serial" || name == "usb";
}

std::string LockHolder(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 4242 00:19:6 0 EOF"; waiters carry "->".
    std::istringstream fields(line);
    std::string id, type, mode, access, file;
    long pid = 0;
    if (!(fields >> id >> type) || type == "->") continue;
    if (!(fields >> mode >> access >> pid >> file) || pid <= 0) continue;
    unsigned fileMajor = 0, fileMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &inode) != 3) continue;
    if (fileMajor != major(dev) || fileMinor != minor(dev) || inode != ino) continue;
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
    // A second open of the same board by the one process is no other program.
    const std::string own = pid == ::getpid() ? ": already open in this process" : "";
    if (name.empty()) return "process " + std::to_string(pid) + own;
    return name + " (process " + std::to_string(pid) + own + ")";
  }
  return "another program";
}

}  // namespace motavik::serial_line
