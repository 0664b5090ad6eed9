/*
 * Decides whether the panel may close while the motor may be turning. MayClosePanel gets the
 * motor's state as a flag and the stop as a callback, so it needs no engine of its own, and puts
 * RunningCloseQuestion to the user only when the flag is set.
 */
#include "panel/panel_close.h"

#include "panel/panel_engine.h"
#include "panel/panel_texts.h"

namespace motavik {

namespace {

constexpr const char* kStopNotSent =
    "The motor could not be stopped: the board does not answer.\n"
    "The panel stays open. Once the board answers again it shows the motor as the chip reports it: "
    "press STOP, or close the panel again.";

}  // namespace

Question RunningCloseQuestion() {
  Question q;
  q.ownerDialog = kMainWindow;
  q.caption = kPanelCaption;
  q.text = "The motor is running. Stop it before closing the panel?";
  // The order must match RunningCloseAnswer, because MayClosePanel casts the returned index
  // straight to that enum: 0 stops and closes, 1 leaves the motor running, 2 cancels.
  q.answers = {"Stop the motor and close", "Close and leave it running", "Cancel"};
  q.defaultAnswer = static_cast<std::size_t>(RunningCloseAnswer::kCancel);
  q.cancelAnswer = static_cast<std::size_t>(RunningCloseAnswer::kCancel);
  return q;
}

bool MotorMayBeRunning(const PanelEngine& engine) { return engine.RunBitSet() || engine.RunBitLastSent(); }

bool MayClosePanel(ControlSurface& surface, bool motorMayBeRunning,
                   const std::function<bool()>& stopMotor) {
  if (!motorMayBeRunning) return true;
  switch (static_cast<RunningCloseAnswer>(surface.Ask(RunningCloseQuestion()))) {
    case RunningCloseAnswer::kLeaveRunning:
      return true;
    case RunningCloseAnswer::kStopAndClose:
      if (stopMotor()) return true;
      surface.ShowMessage(kMainWindow, kStopNotSent, kPanelCaption);
      return false;
    case RunningCloseAnswer::kCancel:
      break;
  }
  return false;  // Cancel, and any answer the question does not have
}

}  // namespace motavik
