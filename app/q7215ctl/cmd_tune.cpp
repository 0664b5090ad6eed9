// q7215ctl tune: the automatic tuning computation. Prints the code every
// tuned field would receive, in the order tuning stores them, as NAME=code
// lines that set takes; --apply --yes writes them to the chip in one pass,
// as the panel's tuning leaves the chip.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_args.h"
#include "cli_session.h"
#include "commands.h"
#include "output.h"
#include "services/board_jobs.h"
#include "services/chip_steps.h"
#include "services/field_values.h"
#include "services/json_vocabulary.h"
#include "stop_signals.h"
#include "model/field_catalogue.h"
#include "tuning/motor_facts.h"
#include "tuning/tuning.h"

namespace motavik::cli {
namespace {

using namespace services;

constexpr const char* kName = "tune";

struct TuneOptions {
  std::uint32_t maxSpeed = 0;
  std::uint32_t polePairs = 0;
  std::uint32_t accelPercent = 0;
  std::uint32_t pwmCode = 0;
  bool json = false;
  bool apply = false;
  bool yes = false;
};

/// The fields with their final codes, in the order tuning stores them, as
/// JSON, and the pole pairs.
Json PlanJson(const TuneOptions& o, const TuningPlan& plan) {
  Json fields = Json::object(), texts = Json::object();
  for (const TunedField& f : FinalStores(plan)) {
    const Json value = FieldValueJson(FieldByName(f.name), static_cast<std::uint32_t>(f.code));
    fields[std::string(f.name)] = value["code"];
    texts[std::string(f.name)] = value["text"];
  }
  return {{"input",
           {{"max_speed_rpm", o.maxSpeed},
            {"pole_pairs", o.polePairs},
            {"accel_percent", o.accelPercent},
            {"pwm_code", o.pwmCode}}},
          {"fields", fields},
          {"texts", texts},
          {"pole_pairs", plan.polePairs}};
}

void PrintPlan(const TuningPlan& plan) {
  for (const TunedField& f : FinalStores(plan)) {
    std::printf("%.*s=%lld\n", static_cast<int>(f.name.size()), f.name.data(), static_cast<long long>(f.code));
  }
  // The pole pairs are no chip field: the settings file and the readback
  // conversions take them.
  const std::string count = std::to_string(plan.polePairs);
  Say({Said::kNote, kName,
       "pole pairs " + count + " (Npp) is not a chip field: give --pole-pairs " + count + " to status, monitor and dump",
       {}, 0});
}

/// Writes the plan to the chip as the panel's tuning leaves it: the chip is
/// read once, every store goes into its image with the field update, the
/// registers whose words changed are sent once each and read back.
/// `written` receives the registers sent. A failure once the write has
/// begun is told with the note of a stop request that came meanwhile.
int ApplyPlan(const GlobalOptions& global, const TuningPlan& plan, std::uint32_t& written) {
  CommandBoard board(kName);
  if (!board.Open(global)) return EndedBeforeWriting(kName);
  const WriteOutcome out = ApplyTuningPlan(board.session, plan);
  written = out.written;
  if (out.end == WriteEnd::kNotWritten) return EndedBeforeWriting(kName);
  if (out.end == WriteEnd::kFailed) return EndAfterWriting(kName, kExitBoard, kWriteRanToItsEnd);
  Say({Said::kNote, kName, "wrote " + RegistersWritten(written) + " on " + board.session.portPath(), {}, 0});
  return kExitOk;
}

/// Prints the plan, as JSON or as lines; the exit status (standard output
/// checked).
int PrintPlanAs(const TuneOptions& o, const TuningPlan& plan) {
  if (o.json)
    PrintJson(PlanJson(o, plan));
  else
    PrintPlan(plan);
  return FlushStandardOutput(kName) ? kExitOk : kExitBoard;
}

int RunTune(const GlobalOptions& global, const TuneOptions& o) {
  if (o.apply && !o.yes) {
    return UsageError(kName,
                      "--apply writes the tuned fields to the chip and acts on a running motor at once (DI "
                      "among them); add --yes to do so");
  }
  const TuningInput input{
      o.maxSpeed,
      static_cast<int>(o.polePairs) - 1,
      static_cast<int>(o.accelPercent) - 1,
      static_cast<int>(o.pwmCode),
  };
  const std::optional<TuningPlan> plan = PlanTuning(input);
  if (!plan) return UsageError(kName, TuningInputProblem(input).value_or("the input cannot be tuned"));
  if (!o.apply) return PrintPlanAs(o, *plan);

  // Ctrl-C, SIGTERM or SIGHUP stops before a register is written; once the
  // write has begun it runs to its end, and a signal changes nothing but
  // the exit status and the note: the plan is printed all the same.
  const StopRequests stops;
  std::uint32_t written = 0;
  if (const int status = ApplyPlan(global, *plan, written); status != kExitOk) return status;
  return EndAfterWriting(kName, PrintPlanAs(o, *plan), WrittenAndChecked(written));
}

std::string Range(std::int64_t min, std::int64_t max) { return std::to_string(min) + ".." + std::to_string(max); }

}  // namespace

CommandEntry AddTune(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "tune", "compute the automatically tuned register fields; --apply --yes writes them",
      "Computes the speed-loop, commutation and start-up fields from four facts\n"
      "about the motor and prints one NAME=code line per field, in the order the\n"
      "fields are stored (a field stored twice is shown once, with its final\n"
      "code): lines that 'q7215ctl set' takes as they are. The pole-pair count\n"
      "(Npp) is not a chip field: it is told on standard error, for the\n"
      "--pole-pairs of status, monitor and dump. Without --apply nothing is\n"
      "sent to the board and no board is needed.\n"
      "\n"
      "--apply --yes reads the chip once, stores the fields as the panel's\n"
      "\"Start Tuning\" does and writes the registers whose words changed, once\n"
      "each, in one pass, and reads each of them back; standard error names\n"
      "them. A register that does not answer the read-back, or answers with\n"
      "another word, is named and the command fails. The tuned fields act on a\n"
      "running motor at once (DI, the demand, among them), so --apply without\n"
      "--yes is refused. Ctrl-C, SIGTERM or SIGHUP before the write stops with\n"
      "nothing written (exit status 130, 143 or 129); once the write has begun\n"
      "it runs to its end with its read-back, the fields are printed, and the\n"
      "signal only turns the exit status of a success into 130, 143 or 129,\n"
      "saying so.\n"
      "--json prints {input: {max_speed_rpm, pole_pairs, accel_percent,\n"
      "pwm_code}, fields: {NAME: code}, texts: {NAME: entry text or null},\n"
      "pole_pairs}.\n"
      "\n"
      "Exit status: 0 done, 1 (--apply) no board, a transfer failed or a\n"
      "register did not read back as written, 2\n"
      "invalid or missing input, or --apply without --yes.\n"
      "\n"
      "examples: 3000 rpm, 4 pole pairs, 10 %/s, the shortest period:\n"
      "  $ q7215ctl tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0\n"
      "  PW=0\n  SGL=2\n  SG=5\n  SR=1\n  CPT=7\n  CIT=5\n  CP=7\n  CI=5\n  SF2=4\n  STS=1\n"
      "  SFS=3\n  SF1=0\n  SD1=2\n  SD2=3\n  SL=0\n  SH=7\n  BS=3\n  BW=3\n  DV=0\n  STM=0\n"
      "  HT=10\n  HD=1\n  HR=0\n  DI=500\n  BF=1\n  DIL=0\n  VIL=15\n"
      "  q7215ctl: pole pairs 4 (Npp) is not a chip field: ...\n"
      "  $ q7215ctl tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0 --apply --yes\n");
  auto o = std::make_shared<TuneOptions>();
  const auto pwmLast = static_cast<std::uint32_t>(FieldByName("PW").CodeCount() - 1);
  // As the tuning window's edit takes it, but above 0: the tuning needs a speed.
  app->add_option("--max-speed", o->maxSpeed,
                  "maximum motor speed, " + Range(1, motor::kMaxSpeedRpm.max) + " rpm")
      ->type_name("RPM")
      ->required()
      ->transform(IntegerIn(1, static_cast<std::uint32_t>(motor::kMaxSpeedRpm.max)));
  app->add_option("--pole-pairs", o->polePairs,
                  "number of motor pole pairs, " + Range(motor::kPolePairs.min, motor::kPolePairs.max))
      ->type_name("N")
      ->required()
      ->transform(IntegerIn(static_cast<std::uint32_t>(motor::kPolePairs.min),
                            static_cast<std::uint32_t>(motor::kPolePairs.max)));
  app->add_option("--accel-percent", o->accelPercent,
                  "desired acceleration, " + Range(1, kAccelerationPercentMax) + " % of the maximum speed per second")
      ->type_name("A")
      ->required()
      ->transform(IntegerIn(1, kAccelerationPercentMax));
  app->add_option("--pwm-code", o->pwmCode,
                  "PWM switching period code (PW), " + Range(0, pwmLast) + " (20.05 us + W x 0.8 us)")
      ->type_name("W")
      ->required()
      ->transform(IntegerIn(0, pwmLast));
  app->add_flag("--apply", o->apply, "write the tuned fields to the chip (needs --yes)");
  app->add_flag("--yes", o->yes, "confirm --apply");
  AddJsonFlag(*app, o->json, "the tuned fields and the pole pairs");
  return {app, [o, &global] { return RunTune(global, *o); }};
}

}  // namespace motavik::cli
