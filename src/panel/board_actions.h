// The buttons that read the chip or send it a command, changing nothing the
// user edited: Update IC >> GUI, Clear, Single Capture, and the hidden Read
// ID and TEST. The engine runs the full read and the clearing of the status
// flags at start-up, on a reset report and on reconnection too.
#pragma once

#include "panel/action_context.h"

namespace motavik {

class BoardActions {
 public:
  explicit BoardActions(ActionContext& context) : c_(context) {}

  /// Reads the whole chip into the image and shows it; true when every read
  /// was complete.
  bool UpdateIcToGui(UserEdits edits);
  /// Clears the chip's status flags and shows and sends the outcome.
  void ClearStatus();

  // ---- The buttons ----
  AfterAction UpdateIcToGuiButton();
  AfterAction Clear();
  AfterAction SingleCapture();
  AfterAction ReadId();
  AfterAction Test();

 private:
  ActionContext& c_;
};

}  // namespace motavik
