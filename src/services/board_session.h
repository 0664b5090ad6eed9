// What every board job shares, whichever face runs it: the device list a
// port name chooses, the link opened and checked as the panel does (OpenLink,
// then CheckLink), notices that say what went wrong, and board sequences that
// end early: once a read of a sequence got no answer at all, or a stop was
// asked for (the face's StopSource), the rest of its transfers and pauses are
// held back, so a silent board or Ctrl-C ends a job within one transfer's
// time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "board/byte_port.h"
#include "board/device_list.h"
#include "board/pauser.h"
#include "services/notices.h"

namespace motavik::services {

/// The path a port name names: a path as given; a bare name is a file of the
/// current folder when there is one, else the device of that name in /dev
/// (on Windows, a COM port).
std::string PortPathOf(const std::string& given);

/// What both faces say of a port name that is empty: bad input, refused
/// before the board is touched. An empty name never means "search for the
/// board" (a variable set from a file that does not exist yet would then
/// drive whatever board is plugged in).
inline constexpr std::string_view kEmptyPortName = "needs the path of a serial device, not an empty one";

/// The environment variable a port is taken from when none is given.
inline constexpr std::string_view kPortVariable = "Q7215_PORT";

/// What both faces say of a $Q7215_PORT that is set but empty (refused, as
/// an empty port name is).
std::string EmptyPortVariableText();

/// The device list the board is looked for in: the one port `port` names,
/// else (no name given) the system's USB serial devices, searched for the
/// board's bridge. nullptr for an empty name, which names no port: Open then
/// refuses it (kBadValue).
std::unique_ptr<DeviceList> MakeDeviceList(const std::optional<std::string>& port);

class BoardSession {
 public:
  /// Failures go to `notices`; `stop` (may be null: never) is asked at
  /// every transfer of a sequence that may stop. The sequences pause on
  /// `pauser` and keep time by its clock (null: the session's own, which
  /// sleeps on the steady clock; tests hand in one on a modelled clock).
  /// All three outlive the session.
  explicit BoardSession(Notices& notices, const StopSource* stop = nullptr, Pauser* pauser = nullptr);
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  /// Opens the link on `port` and searches `devices`, and checks the
  /// board's identification. On failure tells what failed (kNoBoard or
  /// kBusy: the port and the system's reason, with a hint; kBadValue when
  /// `devices` is null, an empty port name) and returns false. When a stop
  /// was asked for it tells nothing: the face says so. A board whose
  /// replies cannot be checked is told as a kNote.
  bool Open(std::unique_ptr<BytePort> port, std::unique_ptr<DeviceList> devices);

  /// Whether the face asked the job to stop.
  bool StopRequested() const;
  Notices& notices() { return notices_; }
  /// The port, as the face made it.
  BytePort& port();

  /// Tells a sequence that had failed, short, damaged or skipped transfers
  /// since `failuresBefore` (TransferFailures): true when it ran cleanly,
  /// else tells kLink "WHAT on PORT failed: " with how many transfers ended
  /// each way, and returns false.
  bool SequenceRanCleanly(std::size_t failuresBefore, const char* what);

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

  /// Whether a read of the sequence begun last got no byte at all (its
  /// remaining transfers were then held back).
  bool SequenceFellSilent() const;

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
  Notices& notices_;
  const StopSource* stop_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace motavik::services
