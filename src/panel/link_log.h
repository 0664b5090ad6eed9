// The link's history as the user can read it afterwards: each change of the
// link (a board accepted, lost, answering wrongly, found again), the edits
// sent on its return, and every write the chip did not take or that its
// read-back could not confirm, stamped with the wall-clock time and the reason
// the link diagnosis gives. Bounded: the oldest entries go first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "board/board_link.h"
#include "panel/panel_clock.h"

namespace motavik {

enum class LinkEvent {
  kOpened,       // a board accepted for the first time
  kLost,         // no board any more (cable pulled, port gone)
  kBoardError,   // a port is open but the board does not answer as it should
  kReconnected,  // a board accepted again after it was lost
  kEditsSent,    // edits made while the board was away were sent on its return
  kNotTaken,     // registers written that read back with another word: the chip did not take them
  kUnconfirmed,  // registers written whose read-back failed: not known to be on the chip
};

struct LinkLogEntry {
  WallTime at;
  LinkEvent event;
  std::string port;    // the port in use or last tried; may be empty
  std::string reason;  // the diagnosis' summary, or the registers sent
};

class LinkLog {
 public:
  static constexpr std::size_t kKept = 500;

  /// The link as a check left it, with the last verdict the check showed:
  /// notes an entry when its state changed.
  void NoteCheck(const BoardLink& link, std::optional<LinkVerdict> verdict, WallTime at);
  /// Edits sent to a board found again (bit n for Reg n); nothing when 0.
  void NoteEditsSent(std::uint32_t registers, const BoardLink& link, WallTime at);
  /// Registers written that the chip did not take, and those whose
  /// read-back failed (bit n for Reg n); nothing for none.
  void NoteWriteNotHeld(std::uint32_t notTaken, std::uint32_t unconfirmed, const BoardLink& link, WallTime at);

  const std::deque<LinkLogEntry>& entries() const { return entries_; }
  /// Counts every entry ever noted, so a view can tell what is new.
  std::uint64_t noted() const { return noted_; }

 private:
  enum class State { kUnknown, kAccepted, kNoBoard, kBoardError };
  void Add(LinkLogEntry entry);

  State state_ = State::kUnknown;
  bool everAccepted_ = false;
  std::deque<LinkLogEntry> entries_;
  std::uint64_t noted_ = 0;
};

/// "opened", "lost", ...: the event's short name.
std::string_view LinkEventName(LinkEvent event);

}  // namespace motavik
