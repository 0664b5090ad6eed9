#include "cli_args.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "tools/motor_facts.h"

namespace motavik::cli {

CLI::App* AddCommandApp(CLI::App& parent, const char* name, const char* summary, const char* details) {
  CLI::App* app = parent.add_subcommand(name, summary);
  app->group("Commands");
  app->footer(details);
  return app;
}

CLI::Validator IntegerIn(std::uint32_t min, std::uint32_t max) {
  const std::string range = std::to_string(min) + ".." + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) {
        std::uint32_t value = 0;
        if (!ParseValue(text, value) || value < min || value > max)
          return "'" + text + "' is not an integer " + range;
        text = std::to_string(value);
        return std::string();
      },
      "");
}

CLI::Option* AddJsonFlag(CLI::App& app, bool& json, const char* what) {
  return app.add_flag("--json", json, std::string("print ") + what + " as JSON");
}

int UsageError(const char* command, const std::string& problem) {
  std::fprintf(stderr, "q7215ctl %s: %s (see 'q7215ctl %s --help')\n", command, problem.c_str(), command);
  return kExitUsage;
}

int BoardError(const char* command, const std::string& problem) {
  std::fprintf(stderr, "q7215ctl %s: %s\n", command, problem.c_str());
  return kExitBoard;
}

namespace {

/// How a failed transfer is told, counted with the others that ended alike.
struct FailureKind {
  std::vector<TransferResult> results;
  const char* one;
  const char* many;
};

const FailureKind kFailureKinds[] = {
    {{TransferResult::kShortReply}, "reply missing or cut short", "replies missing or cut short"},
    {{TransferResult::kBadReply}, "reply damaged (it failed the reply check)", "replies damaged (they failed the reply check)"},
    {{TransferResult::kNoPort, TransferResult::kWriteFailed, TransferResult::kReadFailed},
     "transfer failed on the port", "transfers failed on the port"},
    {{TransferResult::kHeldBack}, "transfer skipped after a read got no answer",
     "transfers skipped after a read got no answer"},
};

std::string RangeWithDefault(const motor::FactRange& range) {
  return std::to_string(range.min) + ".." + std::to_string(range.max) + " (default " +
         std::to_string(range.byDefault) + ")";
}

CLI::Validator FactRangeValidator(const motor::FactRange& range) {
  return IntegerIn(static_cast<std::uint32_t>(range.min), static_cast<std::uint32_t>(range.max));
}

}  // namespace

bool SequenceRanCleanly(const char* command, const BoardSession& session, std::size_t failuresBefore,
                        const char* what) {
  const std::span<const TransferResult> failed = session.FailuresSince(failuresBefore);
  if (failed.empty()) return true;
  std::string counts;
  for (const FailureKind& kind : kFailureKinds) {
    const auto n = static_cast<std::size_t>(std::count_if(failed.begin(), failed.end(), [&](TransferResult r) {
      return std::find(kind.results.begin(), kind.results.end(), r) != kind.results.end();
    }));
    if (n == 0) continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? kind.one : kind.many);
  }
  BoardError(command, std::string(what) + " on " + session.portPath() + " failed: " + counts);
  return false;
}

MotorFacts DefaultMotorFacts() {
  return {static_cast<std::uint32_t>(motor::kPolePairs.byDefault),
          static_cast<std::uint32_t>(motor::kSenseResistorMilliohm.byDefault)};
}

void AddMotorFactOptions(CLI::App& app, MotorFacts& facts, const char* polePairsUse) {
  app.add_option("--pole-pairs", facts.polePairs,
                 std::string(polePairsUse) + ", " + RangeWithDefault(motor::kPolePairs))
      ->type_name("N")
      ->transform(FactRangeValidator(motor::kPolePairs));
  app.add_option("--rshunt", facts.rShunt,
                 "current-sense resistor in milliohm, " + RangeWithDefault(motor::kSenseResistorMilliohm))
      ->type_name("MOHM")
      ->transform(FactRangeValidator(motor::kSenseResistorMilliohm));
}

}  // namespace motavik::cli
