// The panel's step response as data: what the user asks for (a page field,
// its start and end codes, the times before and after the step), one run's
// result (the capture's samples, the step's moment, the metrics, the lost
// samples, what went wrong), and the last runs kept for the overlay, each
// labelled with what differed from the run before ("SG 11 → 15"; the first
// by its step, "DI 300 → 800"). The engine runs the capture
// (PanelEngine::RunStepResponse); the window draws these.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/notices.h"
#include "services/step_capture.h"

namespace motavik {

/// What the user asks of one step response.
struct StepSettings {
  std::string field = "DI";
  std::uint32_t startCode = 300;
  std::uint32_t endCode = 800;
  std::chrono::milliseconds before{500};
  std::chrono::milliseconds after{3000};
};

/// The fields a step can move: every catalogue field a page's list shows,
/// the demand input (DI) first, then in the control table's order.
std::vector<const Field*> StepFields();

/// How a run ended, as the window tells it.
enum class StepOutcome {
  kMeasured,     // captured to its end: the samples and metrics hold
  kDeclined,     // the motor was stopped and the user did not want it started
  kNoBoard,      // no board accepted: nothing was sent
  kRefused,      // bad settings (an unknown field, a code it cannot hold)
  kStopped,      // STOP cut in: the motor is stopped, nothing is measured
  kFailed,       // the board fell silent, reported a reset or did not take the step
};

/// One step response.
struct StepRun {
  StepSettings settings;
  StepOutcome outcome = StepOutcome::kRefused;
  /// The image as the run found it, for the labels of the overlay.
  Config config{};
  services::StepCapture capture;
  /// What the capture told, failures and notes, in order.
  std::vector<services::Notice> notices;
  /// What differed from the run before (StepRunLabel).
  std::string label;
  /// Its number among the runs kept (1 for the first), for its colour and
  /// its rows of the CSV.
  int number = 0;

  bool measured() const { return outcome == StepOutcome::kMeasured; }
};

/// "DI 300 → 800": the step's field and codes.
std::string StepText(const StepSettings& settings);

/// The label of `run` in the overlay: the fields whose codes differ from
/// `previous`'s image ("SG 11 → 15, SGL 2 → 3"; the stepped field and the
/// run bit, which the capture itself moves, left out), then the step when it
/// differs ("step DI 300 → 600"); the first run (no previous) by its step;
/// a run that differs in nothing by its step and "(same)".
std::string StepRunLabel(const StepRun* previous, const StepRun& run);

/// One sentence for the status bar and the window: what the run came to.
std::string StepOutcomeText(const StepRun& run);

/// One row of the metrics beside the chart: its name and its value with
/// its unit ("Rise 10–90 %", "212 ms"); "–" for a metric the samples
/// cannot tell.
struct StepMetricRow {
  std::string name;
  std::string value;
};

/// The metrics of a run, in the order the window lists them: the speed
/// before and after, rise, overshoot, settling, the current's peak and
/// settled value, the sample rate reached and the samples lost.
std::vector<StepMetricRow> StepMetricRows(const StepMetrics& metrics);

/// The runs the overlay shows: the last kKept measured ones, oldest first.
class StepRuns {
 public:
  static constexpr std::size_t kKept = 4;

  /// Labels a measured run against the one before and keeps it (dropping
  /// the oldest past kKept); a run that measured nothing is not kept.
  /// Returns whether it was kept.
  bool Add(StepRun run);
  void Clear() { runs_.clear(); }
  const std::deque<StepRun>& runs() const { return runs_; }
  bool empty() const { return runs_.empty(); }

 private:
  std::deque<StepRun> runs_;
  int numbered_ = 0;
};

/// The runs as CSV rows: "run,label,t_s,step_s" (the run's number, its
/// label, the sample's time and the step's, in seconds since the run's
/// first sample) then every
/// readback's column of the acquisition record, one row a sample.
std::string StepRunsCsv(const std::deque<StepRun>& runs);

}  // namespace motavik
