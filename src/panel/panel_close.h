// Closing the panel while the motor may be running. The panel is the user's
// only way to stop the motor; closing it without a word would leave the motor
// turning with nothing on screen to stop it. So a close first asks whether
// to stop the motor, close and leave it running, or stay open.
#pragma once

#include <cstddef>
#include <functional>

#include "panel/control_surface.h"

namespace motavik {

class PanelEngine;

/// The answers of the question, in the order of its buttons.
enum class RunningCloseAnswer : std::size_t { kStopAndClose = 0, kLeaveRunning = 1, kCancel = 2 };

/// The question asked before the panel closes while the motor may be running.
/// Cancel is both the default and what Escape picks: a stray key keeps the
/// panel open.
Question RunningCloseQuestion();

/// Whether the motor may be running as far as the panel knows: the run bit is
/// set in the register image, or a cleared run bit has not reached the board
/// yet (a stop whose send failed is still pending).
bool MotorMayBeRunning(const PanelEngine& engine);

/// Whether the panel may close now. With the motor stopped it may, unasked.
/// Otherwise `surface` asks the user: Cancel keeps the panel open; "Close and
/// leave it running" closes; "Stop the motor and close" calls `stopMotor` and
/// closes when the stop reached the board. When it did not, the user is told
/// and the panel stays open. A board found again is read first and its run
/// bit shown as the chip has it (a run bit is never sent because a cable came
/// back), so the user stops the motor again with the board in view.
bool MayClosePanel(ControlSurface& surface, bool motorMayBeRunning,
                   const std::function<bool()>& stopMotor);

}  // namespace motavik
