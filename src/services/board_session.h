// What the board commands of q7215ctl share: the serial port and device list
// chosen by the global options, the link opened and checked as the panel does
// (OpenLink, then CheckLink), messages that say what went wrong, and board
// sequences that end early: once a read of a sequence got no answer at all,
// or a stop was asked for (stop_signals.h), the rest of its transfers and
// pauses are held back, so a silent board or Ctrl-C ends a command within
// one transfer's time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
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
  /// hint) and returns false; the command then exits with kExitBoard. When
  /// a stop was asked for it prints nothing: the command says so. A board
  /// whose replies cannot be checked is noted on stderr.
  bool Open(const GlobalOptions& global);

  /// What a stop request does to a sequence.
  enum class OnStop {
    kHoldBack,  // its remaining transfers are held back (reads, and what has
                // to happen before anything is written)
    kRunToEnd,  // it runs to its end (a write, which must not stop half-way)
    kCheckToEnd,  // it runs to its end too: the reads that check a write
                  // already made, which a stop could only leave unchecked
  };
  /// Starts a board sequence: transfers run again after a board that fell
  /// silent in the sequence before. Returns TransferFailures(), for
  /// SequenceRanCleanly.
  std::size_t BeginSequence(OnStop onStop = OnStop::kHoldBack);

  BoardLink& link();
  /// Path of the port in use.
  const std::string& portPath() const;
  /// Transfers since the session was made that failed, got a short, missing
  /// or damaged answer, or were held back. A sequence ran cleanly when this
  /// did not grow.
  std::size_t TransferFailures() const;
  /// How the transfers that failed since TransferFailures() was
  /// `failuresBefore` ended, in order.
  std::span<const TransferResult> FailuresSince(std::size_t failuresBefore) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

/// A board address, decimal or 0x hexadecimal, 0..255. False on anything else.
bool ParseAddress(const std::string& text, unsigned& address);
/// A 32-bit value, decimal or 0x hexadecimal. False on anything else.
bool ParseValue(const std::string& text, std::uint32_t& value);

}  // namespace motavik::cli
