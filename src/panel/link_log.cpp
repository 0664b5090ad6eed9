#include "panel/link_log.h"

#include "board/link_diagnosis.h"
#include "board/nvm_write.h"

namespace motavik {

void LinkLog::NoteCheck(const BoardLink& link, std::optional<LinkVerdict> verdict, WallTime at) {
  State now = State::kNoBoard;
  // An open port handle outranks the verdict, so a board error counts only while the handle is
  // closed.
  if (link.IsPortHandleOpen())
    now = State::kAccepted;
  else if (verdict == LinkVerdict::kBoardError)
    now = State::kBoardError;
  if (now == state_) return;
  state_ = now;
  LinkEvent event = LinkEvent::kLost;
  switch (now) {
    case State::kAccepted:
      // Chosen before the flag is set: accepted, lost, accepted gives opened, lost, reconnected.
      event = everAccepted_ ? LinkEvent::kReconnected : LinkEvent::kOpened;
      everAccepted_ = true;
      break;
    case State::kBoardError: event = LinkEvent::kBoardError; break;
    case State::kNoBoard:
      // A panel that never had a board says once that it has none yet.
      event = LinkEvent::kLost;
      break;
    case State::kUnknown: return;
  }
  Add({at, event, link.portPath(), DiagnoseLink(link).summary});
}

void LinkLog::NoteEditsSent(std::uint32_t registers, const BoardLink& link, WallTime at) {
  if (registers == 0) return;
  Add({at, LinkEvent::kEditsSent, link.portPath(), RegisterList(registers)});
}

void LinkLog::NoteWriteNotHeld(std::uint32_t notTaken, std::uint32_t unconfirmed, const BoardLink& link,
                               WallTime at) {
  if (notTaken != 0) Add({at, LinkEvent::kNotTaken, link.portPath(), RegisterList(notTaken)});
  if (unconfirmed != 0) Add({at, LinkEvent::kUnconfirmed, link.portPath(), RegisterList(unconfirmed)});
}

void LinkLog::Add(LinkLogEntry entry) {
  entries_.push_back(std::move(entry));
  // Keeps counting when old entries go: after 501 entries the deque holds 500 and this reads 501.
  ++noted_;
  while (entries_.size() > kKept) entries_.pop_front();
}

std::string_view LinkEventName(LinkEvent event) {
  switch (event) {
    case LinkEvent::kOpened: return "opened";
    case LinkEvent::kLost: return "lost";
    case LinkEvent::kBoardError: return "board error";
    case LinkEvent::kReconnected: return "reconnected";
    case LinkEvent::kEditsSent: return "pending edits sent";
    case LinkEvent::kNotTaken: return "write not taken by the chip";
    case LinkEvent::kUnconfirmed: return "write unconfirmed (no whole read-back)";
  }
  return "";
}

}  // namespace motavik
