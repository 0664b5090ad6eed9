// q7215ctl step: a step response. Holds a field (the demand input by
// default) at one value, steps it to another, samples the readbacks back to
// back as fast as the link allows, and prints the step's metrics; --csv
// writes the samples.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_args.h"
#include "cli_session.h"
#include "commands.h"
#include "output.h"
#include "services/field_values.h"
#include "services/json_vocabulary.h"
#include "services/step_capture.h"
#include "stop_signals.h"
#include "readbacks/readback_record.h"
#include "files/whole_file.h"
#include "readbacks/number_text.h"

namespace motavik::cli {
namespace {

using namespace services;

constexpr const char* kName = "step";

struct StepOptions {
  std::string field = "DI";
  std::string from;
  std::string to;
  double before = 0.5;
  double after = 3.0;
  std::string csv;
  bool json = false;
  bool run = false;
  bool asText = false;
  MotorFacts facts = DefaultMotorFacts();
};

/// One metric, as JSON: its value or null.
Json OrNull(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Json MetricsJson(const StepOptions& o, const Field& field, const StepRequest& r, const StepCapture& c) {
  const StepMetrics& m = c.metrics;
  return {{"field", field.name},
          {"from", FieldValueJson(field, r.startCode)},
          {"to", FieldValueJson(field, r.endCode)},
          {"before_s", o.before},
          {"after_s", o.after},
          {"step_time_s", c.stepTime},
          {"speed_before_rpm", OrNull(m.before)},
          {"speed_after_rpm", OrNull(m.after)},
          {"rise_time_s", OrNull(m.riseTime)},
          {"overshoot_pct", OrNull(m.overshootPercent)},
          {"settling_time_s", OrNull(m.settlingTime)},
          {"current_peak_A", OrNull(m.currentPeak)},
          {"current_settled_A", OrNull(m.currentSettled)},
          {"sample_rate_hz", m.sampleRate},
          {"samples", m.samples},
          {"lost", m.lost},
          {"motor_started", c.motorStarted}};
}

std::string Number(const std::optional<double>& v, const char* format, const char* unit) {
  if (!v) return "---";
  char text[64];
  std::snprintf(text, sizeof text, format, *v);
  return std::string(text) + unit;
}

void PrintMetrics(const Field& field, const StepRequest& r, const StepCapture& c) {
  const StepMetrics& m = c.metrics;
  std::printf("step            %s -> %s at %.3f s\n", Describe(field, r.startCode).c_str(),
              Describe(field, r.endCode).c_str(), c.stepTime);
  std::printf("speed before    %s\n", Number(m.before, "%.1f", " rpm").c_str());
  std::printf("speed after     %s\n", Number(m.after, "%.1f", " rpm").c_str());
  std::printf("rise time       %s\n", Number(m.riseTime ? std::optional<double>(*m.riseTime * 1000) : std::nullopt,
                                             "%.1f", " ms (10-90 %)").c_str());
  std::printf("overshoot       %s\n", Number(m.overshootPercent, "%.1f", " %").c_str());
  std::printf("settling time   %s\n",
              Number(m.settlingTime ? std::optional<double>(*m.settlingTime * 1000) : std::nullopt, "%.1f",
                     " ms (2 % band)")
                  .c_str());
  std::printf("current peak    %s\n", Number(m.currentPeak, "%.3f", " A").c_str());
  std::printf("current after   %s\n", Number(m.currentSettled, "%.3f", " A").c_str());
  std::printf("samples         %zu at %.1f per second, %zu lost\n", m.samples, m.sampleRate, m.lost);
}

std::string SamplesCsv(const StepCapture& c) {
  std::string text = "t_s," + ReadbackCsvHeader() + "\n";
  char t[32];
  for (const StepSample& s : c.samples) {
    std::snprintf(t, sizeof t, "%.4f,", s.time);
    text += t + ReadbackCsvRow(s.record) + "\n";
  }
  return text;
}

/// The seconds of --before or --after as milliseconds; nothing when out of range.
std::optional<std::chrono::milliseconds> Seconds(double s, double most) {
  if (!std::isfinite(s) || s < 0 || s > most) return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(std::llround(s * 1000)));
}

int RunStep(const GlobalOptions& global, const StepOptions& o) {
  CommandNotices notices(kName);
  const Field* field = FindFieldOrExplain(notices, o.field);
  if (!field) return kExitUsage;
  const std::optional<std::uint32_t> from = ParseFieldValue(notices, *field, o.from, o.asText);
  const std::optional<std::uint32_t> to = ParseFieldValue(notices, *field, o.to, o.asText);
  if (!from || !to) return kExitUsage;
  const auto before = Seconds(o.before, 60);
  const auto after = Seconds(o.after, 600);
  if (!before) return UsageError(kName, "--before takes 0 to 60 seconds");
  if (!after || *after == std::chrono::milliseconds(0)) return UsageError(kName, "--after takes more than 0 and up to 600 seconds");

  StepRequest r;
  r.field = field;
  r.startCode = *from;
  r.endCode = *to;
  r.before = *before;
  r.after = *after;
  r.run = o.run;
  r.npp = static_cast<std::int32_t>(o.facts.polePairs);
  r.rShunt = static_cast<std::int32_t>(o.facts.rShunt);

  const StopRequests stops;
  CommandBoard board(kName);
  if (!board.Open(global)) return EndedBeforeWriting(kName);
  const StepCapture c = CaptureStep(board.session, r);
  if (c.end == StepCapture::End::kNotRun) return StopRequested() ? EndedBeforeWriting(kName) : kExitUsage;

  int status = c.end == StepCapture::End::kFailed ? kExitBoard : kExitOk;
  if (!o.csv.empty()) {
    const FileResult saved = SaveTextFile(o.csv, SamplesCsv(c));
    if (!saved.ok) {
      Say({Said::kFile, kName, saved.error, {}, 0});
      status = kExitBoard;
    }
  }
  if (c.lost > 0) Say({Said::kNote, kName, CountOf(c.lost, "sample", "samples") + " lost", {}, 0});
  if (o.json)
    PrintJson(MetricsJson(o, *field, r, c));
  else
    PrintMetrics(*field, r, c);
  if (!FlushStandardOutput(kName)) status = kExitBoard;
  const std::string state = c.motorStarted ? "the motor it started was stopped" : "the motor was left as it was";
  return EndAfterWriting(kName, status, state);
}

}  // namespace

CommandEntry AddStep(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "step", "capture a step response: hold a field, step it, print rise, overshoot and settling",
      "Holds FIELD (the demand input DI unless --field names another) at the\n"
      "--from value, samples every readback in one block read after another as\n"
      "fast as the link allows for --before seconds, sends the --to value\n"
      "between two samples, and samples for --after seconds more. Prints the\n"
      "speed before and after, the rise time (10 % to 90 % of the change), the\n"
      "overshoot, the settling time (into a band of 2 % of the change, for\n"
      "good), the current's peak and settled value, the samples taken, the\n"
      "rate reached and the samples lost. Values are codes, or entry texts with\n"
      "--text, as set takes them. Every value written is read back.\n"
      "\n"
      "A stopped motor is refused with nothing sent, unless --run: the capture\n"
      "then starts the motor for the step and stops it after, also when the\n"
      "capture fails or is stopped. Ctrl-C, SIGTERM or SIGHUP end the sampling;\n"
      "what was sampled is printed.\n"
      "--csv FILE writes the samples: t_s (seconds since the first sample) and\n"
      "the columns of monitor's CSV.\n"
      "--json prints {field, from and to ({code, text}), before_s, after_s,\n"
      "step_time_s, speed_before_rpm, speed_after_rpm, rise_time_s, overshoot_pct,\n"
      "settling_time_s, current_peak_A, current_settled_A, sample_rate_hz,\n"
      "samples, lost, motor_started}; a metric the samples cannot tell is null.\n"
      "\n"
      "Exit status: 0 done, 1 no board, a transfer failed, the board fell\n"
      "silent or reported a reset during the capture, or the CSV could not be\n"
      "written, 2 invalid input or a stopped motor without --run.\n"
      "\n"
      "Examples:\n"
      "  q7215ctl step --from 300 --to 800\n"
      "  q7215ctl step --from 300 --to 800 --run --after 2 --csv step.csv\n"
      "  q7215ctl step --field SG --text --from 11 --to 15 --json");
  auto o = std::make_shared<StepOptions>();
  app->add_option("--field", o->field, "the field stepped (default DI)")->type_name("FIELD");
  app->add_option("--from", o->from, "the value held before the step")->required();
  app->add_option("--to", o->to, "the value stepped to")->required();
  app->add_option("--before", o->before, "seconds sampled before the step (default 0.5)");
  app->add_option("--after", o->after, "seconds sampled after the step (default 3)");
  app->add_option("--csv", o->csv, "write the samples to FILE");
  app->add_flag("--run", o->run, "start the motor for the step and stop it after");
  app->add_flag("--text", o->asText, "match numbers against the entry texts too");
  AddMotorFactOptions(*app, o->facts, "the speed and current");
  AddJsonFlag(*app, o->json, "the metrics");
  return {app, [&global, o] { return RunStep(global, *o); }};
}

}  // namespace motavik::cli
