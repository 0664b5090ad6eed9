// Automatic tuning: the maximum speed taken with the tuning window's SET,
// Start Tuning (every missing input named in one message, then the
// question), and the tuning itself, which the data exchange that follows
// runs. The pole pairs come from the tuning window's list, which shows the
// panel's pole-pair count (the Data Acquisition window's) until the user
// chooses another there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panel/action_context.h"
#include "tuning/tuning.h"

namespace motavik {

/// Whether automatic tuning waits for the next data exchange.
enum class TuningRequest { kNone, kRequested };

/// The message that names every input tuning still lacks, in the tuning
/// window's words; `typedSpeed` is a maximum speed typed but not taken that
/// SET would refuse (empty when there is none).
std::string MissingTuningInputsMessage(const std::vector<TuningFact>& missing,
                                       const std::string& typedSpeed);

class TuningActions {
 public:
  explicit TuningActions(ActionContext& context) : c_(context) {}

  /// Takes the maximum speed typed in the tuning window.
  AfterAction SetMaxSpeed();
  /// Checks every input, asks, then requests tuning for the data exchange
  /// that follows.
  AfterAction StartTuning();

  bool requested() const { return request_ == TuningRequest::kRequested; }
  /// Computes and applies the tuned fields; ends the request.
  void RunAutomaticTuning();

 private:
  TuningInput CurrentInput() const;
  /// Refuses tuning with `message` (shown in the tuning window and told).
  void Refuse(const std::string& message);

  ActionContext& c_;
  TuningRequest request_ = TuningRequest::kNone;
};

}  // namespace motavik
