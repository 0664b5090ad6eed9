// What a step response says of a loop: the values before and after the
// step, its rise time (10 % to 90 % of the change), its overshoot, its
// settling time (into a band of 2 % of the change, for good), the current's
// peak and settled value, and how densely the capture sampled it.
//
// Pure functions on samples already taken. Times are in seconds on one
// clock (the capture's); values in any unit, the same for every sample of a
// trace. A sample that was lost is simply absent from its trace: the
// capture counts it apart (StepInput::lost).
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace motavik {

/// One sample of a trace: its time in seconds and its value.
struct TimedValue {
  double time = 0;
  double value = 0;
};

/// What MeasureStep looks at.
struct StepInput {
  /// The quantity the step moves (the motor's speed), in time order.
  std::span<const TimedValue> response;
  /// The motor's current over the same capture, in time order; may be empty.
  std::span<const TimedValue> current;
  /// When the step was sent.
  double stepTime = 0;
  /// Samples the capture asked for and did not get.
  std::size_t lost = 0;
};

/// The metrics of one step response. A metric the samples cannot tell is
/// empty: no sample before or after the step, a change too small to
/// measure (kLeastChange of the values' scale), a level the response never
/// reached, a response still outside the band at its last sample.
struct StepMetrics {
  std::optional<double> before;           // the response's mean before the step
  std::optional<double> after;            // its settled value: the mean of the capture's last tenth
  std::optional<double> riseTime;         // s from 10 % to 90 % of the change
  std::optional<double> overshootPercent; // % of the change beyond the settled value (0: none)
  std::optional<double> settlingTime;     // s from the step until the response stays in the band
  std::optional<double> currentPeak;      // the current's largest magnitude after the step, signed
  std::optional<double> currentSettled;   // the current's mean over the capture's last tenth
  double sampleRate = 0;                  // response samples per second over the capture
  std::size_t samples = 0;                // response samples taken
  std::size_t lost = 0;                   // samples asked for and not got
};

/// The settling band: a fraction of the change on either side of the settled value.
inline constexpr double kSettlingBand = 0.02;
/// The rise is measured between these fractions of the change.
inline constexpr double kRiseFrom = 0.10;
inline constexpr double kRiseTo = 0.90;
/// A change below this fraction of the values' magnitude is no step.
inline constexpr double kLeastChange = 1e-6;

/// Measures a step response. Levels and band edges are crossed between two
/// samples by linear interpolation, so a metric is exact to a fraction of
/// the sample interval.
StepMetrics MeasureStep(const StepInput& input);

}  // namespace motavik
