// Automatic tuning: the maximum speed taken with the tuning window's SET,
// Start Tuning (the inputs checked, then the question), and the tuning
// itself, which the data exchange that follows runs.
#pragma once

#include <optional>
#include <string>

#include "panel/action_context.h"
#include "tools/tuning.h"

namespace motavik {

/// Whether automatic tuning waits for the next data exchange.
enum class TuningRequest { kNone, kRequested };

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
  /// A maximum speed typed but not taken with SET: taken as SET takes it
  /// (`preface` then says so), or the reason it cannot be.
  std::optional<std::string> TakeTypedMaxSpeed(std::string& preface);
  /// Refuses tuning with `message` (shown in the tuning window and told).
  void Refuse(const std::string& message);

  ActionContext& c_;
  TuningRequest request_ = TuningRequest::kNone;
};

}  // namespace motavik
