// What each POSIX system does its own way for the serial port of the board
// link (PosixBytePort): a line rate outside the standard list, the driver's
// low latency, whether a device sits on USB, and who holds a locked device.
// serial_line_linux.cpp is Linux's (termios2, the serial driver's flags,
// sysfs, /proc/locks); another POSIX system gives a file of its own.
//
// Kept apart from the port itself because Linux's termios2 comes from the
// kernel's headers, whose definitions clash with <termios.h>.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace motavik::serial_line {

/// The frame and rate of a line: start bit, `dataBits`, no parity,
/// `stopBits`, at `baud` bits per second.
struct LineFrame {
  std::uint32_t baud = 0;
  int dataBits = 8;
  int stopBits = 1;
};

/// Sets the frame and rate on the terminal `fd`, any rate the driver can
/// make (111111 included, which is none of the standard ones), the same
/// both ways; every other setting of the line stays as it is. Then reads the
/// line back: true only when the driver took the request and keeps exactly
/// that frame and rate.
bool SetFrame(int fd, const LineFrame& frame);

/// Asks the driver to pass received bytes on at once (a USB bridge's driver
/// then drops its latency timer to 1 ms); an ordinary user may ask this of a
/// port they have open. True when the setting is in force afterwards; false
/// when the driver has no such setting (a pseudo-terminal) or refused it.
bool RequestLowLatency(int fd);

/// Whether the terminal device at `path` sits on USB (a USB serial bridge):
/// links are followed to the device node, whose device in the kernel's tree
/// (`sysClassTty`/NAME/device) belongs to the usb-serial bus (a bridge with
/// a vendor driver) or is a USB interface itself (a modem-class bridge).
/// False for every other device, and when the tree does not tell.
bool IsOnUsb(const std::string& path, const std::filesystem::path& sysClassTty = "/sys/class/tty");

/// The program holding a lock on the file (device `dev`, inode `ino`), as
/// "NAME (process PID)", "process PID" when its name cannot be read, and
/// "another program" when the system does not tell (another namespace).
std::string LockHolder(dev_t dev, ino_t ino);

}  // namespace motavik::serial_line
