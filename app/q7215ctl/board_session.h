// What the board commands of q7215ctl share: the serial port and device list
// chosen by the global options, the link opened and checked as the panel does
// (OpenLink, then CheckLink), and messages that say what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "commands.h"
#include "board/board_link.h"
#include "board/device_list.h"

namespace motavik::cli {

/// The path --port names: a path as given; a bare name is a file of the
/// current folder when there is one, else the device of that name in /dev.
std::string PortPathOf(const std::string& given);

/// The device list the board is searched in: the one --port names, else the
/// kernel's USB serial devices. nullptr (with a message on stderr) when this
/// build has no serial-port support.
std::unique_ptr<DeviceList> MakeDeviceList(const GlobalOptions& global);

class BoardSession {
 public:
  BoardSession();
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  /// Opens the link and checks the board's identification. On failure prints
  /// on stderr what failed (naming the port and the system's reason, with a
  /// hint) and returns false; the command then exits with kExitBoard.
  bool Open(const GlobalOptions& global);

  BoardLink& link();
  /// Path of the port in use.
  const std::string& portPath() const;
  /// Transfers since the session was made that failed or got a short or
  /// missing answer. A sequence ran cleanly when this did not grow.
  std::size_t TransferFailures() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

/// A board address, decimal or 0x hexadecimal, 0..255. False on anything else.
bool ParseAddress(const std::string& text, unsigned& address);
/// A 32-bit value, decimal or 0x hexadecimal. False on anything else.
bool ParseValue(const std::string& text, std::uint32_t& value);

}  // namespace motavik::cli
