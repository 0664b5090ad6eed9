// The user's changes sent to the chip, and RUN: Update GUI >> IC (the whole
// image written), one step back from a bulk change (Undo), RUN and STOP, and
// the sense resistor taken with the Data Acquisition window's SET.
#pragma once

#include "panel/action_context.h"

namespace motavik {

class EditActions {
 public:
  explicit EditActions(ActionContext& context) : c_(context) {}

  AfterAction UpdateGuiToIc();
  /// One step back from the last bulk change, sent like an edit.
  AfterAction Undo();
  /// Toggles the run bit only; the next pass repaints and sends Reg27.
  AfterAction Run();
  /// Clears the run bit and sends Reg27 at once; true when the frame reached
  /// the board's port.
  bool StopMotor();
  /// Takes the sense resistor typed in the Data Acquisition window.
  AfterAction SetShunt();

 private:
  ActionContext& c_;
};

}  // namespace motavik
