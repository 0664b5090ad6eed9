// What the panel tells the user in passing once an action has ended: a file
// saved or loaded, the non-volatile memory programmed, a board found again,
// an undo. The windows show it in the status bar; failures are marked so
// they can carry the warning icon. Facts only: the windows word them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_sequences.h"
#include "panel/field_changes.h"
#include "panel/link_texts.h"

namespace motavik {

enum class NoticeKind {
  kSaved,         // path
  kSaveFailed,    // path, reason
  kLoaded,        // path; valuesTaken of valuesExpected (fewer: partly)
  kLoadFailed,    // path, reason
  kNvmSucceeded,
  kNvmFailed,     // registers: those that differ (0: the store was not confirmed)
  kReconnected,   // registers: sent as edited while the board was away
  kUndone,        // what: the change undone; changes; registers: those sent
  kNothingToUndo,
  kRedone,        // what: the change redone; changes; registers: those sent
  kNothingToRedo,
  kTuned,         // changes
  kTuningRefused, // reason
  kRunNotSent,    // RUN/STOP pressed with no board: nothing changed
  kActionDone,    // what: an action that succeeded and said nothing else
  kActionFailed,  // what: the action; reason: why it did not (all) happen
  kLinkChanged,   // what: the link's state text, when it changed; reason: the diagnosis
  kExported,      // path; what: the format ("PNG", "CSV") the chart was exported in
  kExportFailed,  // path, reason; what: the format
  kWriteNotHeld,  // notTaken, unconfirmed: registers written the chip is not known to hold
};

struct PanelNotice {
  NoticeKind kind = NoticeKind::kSaved;
  std::string path;
  std::string reason;
  std::string what;
  std::uint32_t registers = 0;
  int valuesTaken = 0;
  int valuesExpected = 0;
  std::vector<FieldChange> changes;  // kUndone, kRedone, kTuned: the fields changed, old -> new
  /// Of the registers an action wrote: those the read-back showed the chip
  /// did not take (the image shows the chip's word), and those whose
  /// read-back failed (unknown, read again). Bit n for Reg n; any of them
  /// makes the notice a failure.
  std::uint32_t notTaken = 0;
  std::uint32_t unconfirmed = 0;
  /// Registers the action gave that did not go out (no board, a word the
  /// panel does not hold): they are sent once they can be.
  std::uint32_t notSent = 0;

  static PanelNotice Of(NoticeKind kind) {
    PanelNotice n;
    n.kind = kind;
    return n;
  }
  PanelNotice& Path(std::string p) { path = std::move(p); return *this; }
  PanelNotice& Reason(std::string r) { reason = std::move(r); return *this; }
  PanelNotice& What(std::string w) { what = std::move(w); return *this; }
  PanelNotice& Registers(std::uint32_t r) { registers = r; return *this; }
  PanelNotice& Values(int taken, int expected) {
    valuesTaken = taken;
    valuesExpected = expected;
    return *this;
  }
  PanelNotice& Changes(std::vector<FieldChange> c) { changes = std::move(c); return *this; }
  PanelNotice& Check(const WriteCheck& c) {
    notTaken = c.notTaken;
    unconfirmed = c.unconfirmed;
    return *this;
  }
  PanelNotice& NotSent(std::uint32_t r) { notSent = r; return *this; }

  /// Whether a write of the action left a register the chip is not known
  /// to hold.
  bool writeFailed() const { return (notTaken | unconfirmed | notSent) != 0; }

  /// Whether it reports something that went wrong.
  bool failure() const {
    if (writeFailed()) return true;
    switch (kind) {
      case NoticeKind::kSaveFailed:
      case NoticeKind::kLoadFailed:
      case NoticeKind::kNvmFailed:
      case NoticeKind::kTuningRefused:
      case NoticeKind::kRunNotSent:
      case NoticeKind::kActionFailed:
      case NoticeKind::kExportFailed:
      case NoticeKind::kWriteNotHeld:
        return true;
      case NoticeKind::kLinkChanged:
        return what != link_text::kOkay;
      case NoticeKind::kLoaded:
        return valuesTaken < valuesExpected;
      default:
        return false;
    }
  }
};

}  // namespace motavik
