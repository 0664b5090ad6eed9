// The step response the Data Acquisition window's "Step Response…" runs:
// the capture of the board services (services/step_capture.h) over the
// panel's own link and board state, on the engine's thread like every job,
// so that STOP cuts in as everywhere. A stopped motor is started for the
// step only when the user says so, asked each time; its result is data
// (panel/step_response.h).
#pragma once

#include <cstdint>
#include <functional>

#include "panel/action_context.h"
#include "panel/step_response.h"

namespace motavik {

/// The question asked before a stopped motor is started for a step.
inline constexpr std::string_view kStepStartQuestion =
    "The motor is not running. Start it for the step response, and stop it again after?";
inline constexpr std::string_view kStepCaption = "Step Response";

class StepActions {
 public:
  /// How many STOPs have cut in so far (the engine counts them).
  using StopCount = std::function<std::uint64_t()>;
  StepActions(ActionContext& context) : c_(context) {}

  /// Runs one step response as `settings` asks. Refuses (nothing sent)
  /// settings a field cannot hold and a panel without a board; asks before
  /// starting a stopped motor; then captures, shows the image as the capture
  /// left it and tells the outcome. A STOP that cut in since the call began
  /// (`stops` grew) ends the capture; the motor stays stopped and nothing
  /// is claimed.
  StepRun Run(const StepSettings& settings, const StopCount& stops);

 private:
  ActionContext& c_;
};

}  // namespace motavik
