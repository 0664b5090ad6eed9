#include "panel/step_response.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "panel/controls.h"
#include "panel/field_changes.h"
#include "readbacks/readback_record.h"

namespace motavik {
namespace {

constexpr std::string_view kArrow = " \u2192 ";

std::string CodesText(std::string_view name, std::uint32_t from, std::uint32_t to) {
  return std::string(name) + " " + std::to_string(from) + std::string(kArrow) + std::to_string(to);
}

bool SameStep(const StepSettings& a, const StepSettings& b) {
  return a.field == b.field && a.startCode == b.startCode && a.endCode == b.endCode;
}

/// Whether the capture itself moves `field` (so a difference there says
/// nothing of the user's tuning).
bool MovedByTheCapture(const Field& field, const StepRun& run) {
  return field.name == run.settings.field || field.name == "RUN";
}

}  // namespace

std::vector<const Field*> StepFields() {
  std::vector<const Field*> fields{&FieldByName("DI")};
  for (const Control& c : AllControls()) {
    if (c.role != Role::kList || c.field.empty() || c.view) continue;
    const Field* f = FindField(c.field);
    if (!f || std::find(fields.begin(), fields.end(), f) != fields.end()) continue;
    fields.push_back(f);
  }
  return fields;
}

std::string StepText(const StepSettings& settings) {
  return CodesText(settings.field, settings.startCode, settings.endCode);
}

std::string StepRunLabel(const StepRun* previous, const StepRun& run) {
  if (!previous) return StepText(run.settings);
  std::string label;
  for (const FieldChange& change : ChangedFields(previous->config, run.config)) {
    if (MovedByTheCapture(*change.field, run) || MovedByTheCapture(*change.field, *previous)) continue;
    if (!label.empty()) label += ", ";
    label += CodesText(change.field->name, change.before, change.after);
  }
  if (!SameStep(previous->settings, run.settings)) {
    if (!label.empty()) label += ", ";
    label += "step " + StepText(run.settings);
  }
  if (label.empty()) label = StepText(run.settings) + " (same)";
  return label;
}

std::string StepOutcomeText(const StepRun& run) {
  const std::string step = "Step response " + StepText(run.settings);
  const auto firstFailure = [&run]() -> std::string {
    for (const services::Notice& n : run.notices)
      if (services::IsFailure(n.problem)) return n.text;
    return {};
  };
  switch (run.outcome) {
    case StepOutcome::kMeasured: {
      char rate[96];
      const StepMetrics& m = run.capture.metrics;
      std::snprintf(rate, sizeof rate, ": %zu samples at %.1f per second, %zu lost", m.samples, m.sampleRate,
                    m.lost);
      return step + rate + (run.capture.motorStarted ? "; the motor was stopped again" : "");
    }
    case StepOutcome::kDeclined: return step + " not run: the motor is stopped and was not to be started";
    case StepOutcome::kNoBoard: return step + " not run: no board connected";
    case StepOutcome::kRefused: return step + " not run: " + firstFailure();
    case StepOutcome::kStopped: return step + " stopped by STOP: the motor is stopped, nothing was measured";
    case StepOutcome::kFailed: {
      const std::string why = firstFailure();
      return step + " failed" + (why.empty() ? std::string() : ": " + why);
    }
  }
  return step;
}

std::vector<StepMetricRow> StepMetricRows(const StepMetrics& m) {
  const auto text = [](const std::optional<double>& v, const char* format, double scale = 1.0) {
    if (!v) return std::string("–");
    char buf[48];
    std::snprintf(buf, sizeof buf, format, *v * scale);
    return std::string(buf);
  };
  char rate[48];
  std::snprintf(rate, sizeof rate, "%.1f/s", m.sampleRate);
  return {
      {"Speed before", text(m.before, "%.0f rpm")},
      {"Speed after", text(m.after, "%.0f rpm")},
      {"Rise 10–90 %", text(m.riseTime, "%.0f ms", 1000.0)},
      {"Overshoot", text(m.overshootPercent, "%.1f %%")},
      {"Settling ±2 %", m.settlingTime ? text(m.settlingTime, "%.0f ms", 1000.0) : std::string("not settled")},
      {"Current peak", text(m.currentPeak, "%.2f A")},
      {"Current settled", text(m.currentSettled, "%.2f A")},
      {"Rate reached", rate},
      {"Lost samples", std::to_string(m.lost)},
  };
}

bool StepRuns::Add(StepRun run) {
  if (!run.measured()) return false;
  run.label = StepRunLabel(runs_.empty() ? nullptr : &runs_.back(), run);
  run.number = ++numbered_;
  runs_.push_back(std::move(run));
  while (runs_.size() > kKept) runs_.pop_front();
  return true;
}

std::string StepRunsCsv(const std::deque<StepRun>& runs) {
  std::string text = "run,label,t_s,step_s," + ReadbackCsvHeader() + "\n";
  for (const StepRun& run : runs) {
    const int number = run.number;
    for (const services::StepSample& s : run.capture.samples) {
      char times[64];
      std::snprintf(times, sizeof times, ",%.4f,%.4f,", s.time, run.capture.stepTime);
      // A label holds no comma or quote of its own but the ", " between fields.
      std::string label = run.label;
      std::replace(label.begin(), label.end(), ',', ';');
      text += std::to_string(number) + "," + label + times + ReadbackCsvRow(s.record) + "\n";
    }
  }
  return text;
}

}  // namespace motavik
