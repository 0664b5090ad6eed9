// The user's changes sent to the chip, and RUN: Update GUI >> IC (the whole
// image written), undo and redo of the history of edits, RUN and STOP, and
// the sense resistor taken with the Data Acquisition window's SET.
#pragma once

#include <optional>

#include "panel/action_context.h"

namespace motavik {

class EditActions {
 public:
  explicit EditActions(ActionContext& context) : c_(context) {}

  AfterAction UpdateGuiToIc();
  /// One step back in the history of edits, sent like an edit.
  AfterAction Undo();
  /// The step last undone again, sent like an edit.
  AfterAction Redo();
  /// Toggles the run bit only; the next pass repaints and sends Reg27.
  AfterAction Run();
  /// Clears the run bit and sends Reg27 at once; true when the frame reached
  /// the board's port.
  bool StopMotor();
  /// Takes the sense resistor typed in the Data Acquisition window.
  AfterAction SetShunt();

 private:
  /// Shows the image a step put back, sends what it changed and says so.
  void ShowAndSendStep(const std::optional<EditHistory::Applied>& applied, NoticeKind done, NoticeKind nothing);

  ActionContext& c_;
};

}  // namespace motavik
