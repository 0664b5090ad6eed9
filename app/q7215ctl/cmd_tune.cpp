// q7215ctl tune: the automatic tuning computation without a board. Prints the
// code every tuned field would receive, in the order tuning stores them.
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "model/field_catalogue.h"
#include "tools/motor_facts.h"
#include "tools/tuning.h"

namespace motavik::cli {
namespace {

/// One integer option of the command with its accepted range.
struct IntOption {
  std::string_view flag;
  const char* meaning;
  std::int64_t min;
  std::int64_t max;
};

enum OptionIndex { kMaxSpeed, kPolePairs, kAccelPercent, kPwmCode, kOptionCount };

const IntOption kOptions[kOptionCount] = {
    // as the tuning window's edit takes it, but above 0: the tuning needs a speed
    {"--max-speed", "maximum motor speed in rpm", 1, motor::kMaxSpeedRpm.max},
    {"--pole-pairs", "number of pole pairs", motor::kPolePairs.min, motor::kPolePairs.max},
    {"--accel-percent", "acceleration in percent of the maximum speed per second", 1,
     kAccelerationPercentMax},
    {"--pwm-code", "PWM switching period code (PW)", 0,
     static_cast<std::int64_t>(FieldByName("PW").CodeCount()) - 1},
};

/// Whole text as a decimal integer. Nothing when it is not one; a number too
/// large for 64 bits is not an error here: it comes back as the nearest limit
/// so that the range check reports it.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    return text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "q7215ctl tune: %s\n", message.c_str());
  std::fprintf(stderr,
               "usage: q7215ctl tune --max-speed RPM --pole-pairs N --accel-percent A "
               "--pwm-code W\n");
  return kExitUsage;
}

/// Finds the option a flag names; `--flag=value` carries its value inline.
const IntOption* FindOption(std::string_view arg, std::optional<std::string_view>& inlineValue) {
  for (const IntOption& o : kOptions) {
    if (arg == o.flag) return &o;
    if (arg.size() > o.flag.size() && arg.substr(0, o.flag.size()) == o.flag &&
        arg[o.flag.size()] == '=') {
      inlineValue = arg.substr(o.flag.size() + 1);
      return &o;
    }
  }
  return nullptr;
}

int RunTune(const GlobalOptions& /*global*/, const std::vector<std::string>& args) {
  std::optional<std::int64_t> values[kOptionCount];
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<std::string_view> text;
    const IntOption* option = FindOption(args[i], text);
    if (!option) return Usage("unknown argument '" + args[i] + "'");
    if (!text) {
      if (i + 1 >= args.size()) return Usage(std::string(option->flag) + " needs a value");
      text = args[++i];
    }
    const std::optional<std::int64_t> value = ParseInteger(*text);
    if (!value) {
      return Usage(std::string(option->flag) + ": '" + std::string(*text) + "' is not an integer");
    }
    if (*value < option->min || *value > option->max) {
      return Usage(std::string(option->flag) + ": " + std::string(*text) + " is outside " +
                   std::to_string(option->min) + ".." + std::to_string(option->max) + " (" +
                   option->meaning + ")");
    }
    values[option - kOptions] = value;
  }
  for (int k = 0; k < kOptionCount; ++k) {
    if (!values[k]) return Usage(std::string("missing ") + std::string(kOptions[k].flag));
  }

  const TuningInput input{
      *values[kMaxSpeed],
      static_cast<int>(*values[kPolePairs]) - 1,
      static_cast<int>(*values[kAccelPercent]) - 1,
      static_cast<int>(*values[kPwmCode]),
  };
  const std::optional<TuningPlan> plan = PlanTuning(input);
  if (!plan) {
    return Usage(TuningInputProblem(input).value_or("the input cannot be tuned"));
  }
  for (const TunedField& f : FinalStores(*plan)) {
    std::printf("%.*s=%lld\n", static_cast<int>(f.name.size()), f.name.data(),
                static_cast<long long>(f.code));
  }
  std::printf("Npp=%d\n", plan->polePairs);
  return kExitOk;
}

const Command kTune{
    "tune",
    "compute the automatically tuned register fields (no board needed)",
    "usage: q7215ctl tune --max-speed RPM --pole-pairs N --accel-percent A --pwm-code W\n"
    "\n"
    "Computes the speed-loop, commutation and start-up fields from four facts\n"
    "about the motor and prints one NAME=code line per field, in the order the\n"
    "fields are stored (a field stored twice is shown once, with its final\n"
    "code), then the pole-pair count Npp. Nothing is sent to the board.\n"
    "\n"
    "  --max-speed RPM      maximum motor speed, 1..1000000 rpm\n"
    "  --pole-pairs N       number of motor pole pairs, 1..50\n"
    "  --accel-percent A    desired acceleration, 1..40 % of the maximum speed per second\n"
    "  --pwm-code W         PWM switching period code, 0..63 (20.05 us + W x 0.8 us)\n"
    "\n"
    "Invalid or missing input is reported on stderr with exit status 2.\n"
    "\n"
    "Example: 3000 rpm, 4 pole pairs, 10 %/s, the shortest period:\n"
    "  $ q7215ctl tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0\n"
    "  PW=0\n  SGL=2\n  SG=5\n  SR=1\n  CPT=7\n  CIT=5\n  CP=7\n  CI=5\n  SF2=4\n  STS=1\n"
    "  SFS=3\n  SF1=0\n  SD1=2\n  SD2=3\n  SL=0\n  SH=7\n  BS=3\n  BW=3\n  DV=0\n  STM=0\n"
    "  HT=10\n  HD=1\n  HR=0\n  DI=500\n  BF=1\n  DIL=0\n  VIL=15\n  Npp=4",
    RunTune,
};
const Registration kRegisterTune{kTune};

}  // namespace
}  // namespace motavik::cli
