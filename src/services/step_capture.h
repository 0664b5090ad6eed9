// The step response capture both faces run: one field (the demand input by
// default) held at a start value, then stepped to an end value, while the
// acquisition block is read back to back as fast as the link allows; the
// step goes out between two samples at a moment the capture records. The
// metrics come from tuning/step_metrics.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/field_catalogue.h"
#include "board/board_sequences.h"
#include "services/board_session.h"
#include "readbacks/readback_record.h"
#include "tuning/step_metrics.h"

namespace motavik::services {

struct StepRequest {
  const Field* field = nullptr;  // nullptr: the demand input (DI)
  std::uint32_t startCode = 0;
  std::uint32_t endCode = 0;
  std::chrono::milliseconds before{500};  // sampled at the start value
  std::chrono::milliseconds after{3000};  // sampled after the step
  /// Start the motor for the step and stop it after. Without it a stopped
  /// motor is refused: a capture never starts the motor unasked.
  bool run = false;
  /// The longest the motor is given to reach the start value.
  std::chrono::duration<double> spinUpLongest{10.0};
  std::int32_t npp = kDefaultPolePairs;
  std::int32_t rShunt = kDefaultRShunt;
};

struct StepSample {
  double time = 0;  // s since the capture's first sample, on the link's clock
  ReadbackRecord record;
};

struct StepCapture {
  enum class End {
    kNotRun,   // nothing sampled: a failure (told), a stopped motor without run, a stop request
    kStopped,  // a stop request ended it early; what was sampled is kept
    kFailed,   // the board fell silent, reported a reset or did not take the step (told)
    kDone,
  };
  End end = End::kNotRun;
  std::vector<StepSample> samples;
  double stepTime = 0;  // s, on the samples' clock: when the step's frame was handed to the port
  std::size_t lost = 0; // block reads that failed or were refused
  bool motorStarted = false;  // the capture started the motor (and stopped it after)
  /// The capture started the motor and the chip did not take its stop, every
  /// try of it: the motor may still be running, and a notice said so.
  bool motorLeftRunning = false;
  StepMetrics metrics;
};

/// Block reads in a row without a sample after which the board counts as
/// silent and the capture ends.
inline constexpr std::size_t kStepSilentReads = 5;

/// How the motor is given time to reach the start value: until its speed
/// stayed within this fraction of its mean for this long (longer than a
/// swing of a loop that still rings), or for StepRequest::spinUpLongest at most.
inline constexpr double kSpinUpBand = 0.02;
inline constexpr std::chrono::duration<double> kSpinUpHold{1.0};

/// Runs the capture: reads the chip whole, refuses a stopped motor unless
/// `run`, sets the start value (and starts the motor when asked), waits for
/// its speed to hold still (see kSpinUpHold), samples
/// `before`, sends the end value, samples `after`, then stops the motor if it
/// started it. Every word sent follows BoardState::WordToSend; the values
/// written are read back before the first sample and after the last. A stop
/// request ends the sampling; a motor the capture started is stopped even then.
StepCapture CaptureStep(BoardSession& session, const StepRequest& request);

/// The same over a board state its owner keeps (the panel's, with the
/// session attached to the panel's link): instead of the whole chip, only
/// the registers of the field and of the run bit are read again first; `s`
/// then holds what the capture sent and read, as every sequence leaves it.
StepCapture CaptureStep(BoardSession& session, BoardState& s, const StepRequest& request);

/// The speed and current traces of a capture, for MeasureStep.
std::vector<TimedValue> TraceOf(const std::vector<StepSample>& samples, Readback id);

}  // namespace motavik::services
