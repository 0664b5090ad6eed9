#include "cli_args.h"

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "tools/motor_facts.h"

namespace motavik::cli {

namespace {

/// Splits "--flag=value" into flag and value; a plain argument is all flag.
struct SplitOption {
  std::string_view flag;
  bool hasValue = false;
  std::string_view value;
};

SplitOption Split(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return {arg, false, {}};
  return {arg.substr(0, eq), true, arg.substr(eq + 1)};
}

template <typename Option>
const Option* Find(std::span<const Option> options, std::string_view flag) {
  for (const Option& o : options)
    if (o.flag == flag) return &o;
  return nullptr;
}

}  // namespace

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

bool ParseArguments(const char* command, const std::vector<std::string>& args, const ArgumentRules& rules,
                    std::vector<std::string>& positional) {
  positional.clear();
  const auto fail = [command](const std::string& problem) {
    UsageError(command, problem);
    return false;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const SplitOption split = Split(arg);
    if (const SwitchOption* s = Find(rules.switches, split.flag)) {
      if (split.hasValue) return fail(std::string(split.flag) + " takes no value");
      *s->on = true;
      continue;
    }
    const IntegerOption* integer = Find(rules.integers, split.flag);
    const TextOption* text = Find(rules.texts, split.flag);
    if (!integer && !text) return fail("unknown option '" + arg + "'");
    std::string value;
    if (split.hasValue) {
      value = split.value;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return fail(std::string(split.flag) + " needs a value");
    }
    if (text) {
      if (value.empty()) return fail(std::string(split.flag) + " needs a value");
      *text->value = value;
      continue;
    }
    std::uint32_t number = 0;
    if (!ParseValue(value, number) || number < integer->min || number > integer->max) {
      return fail(std::string(split.flag) + ": '" + value + "' is not an integer " +
                  std::to_string(integer->min) + ".." + std::to_string(integer->max));
    }
    *integer->value = number;
  }
  if (positional.size() < rules.minPositional || positional.size() > rules.maxPositional) {
    return fail(std::string("expects ") + rules.positionalUsage);
  }
  return true;
}

MotorFacts DefaultMotorFacts() {
  return {static_cast<std::uint32_t>(motor::kPolePairs.byDefault),
          static_cast<std::uint32_t>(motor::kSenseResistorMilliohm.byDefault)};
}

std::vector<IntegerOption> MotorFactOptions(MotorFacts& facts) {
  const auto option = [](std::string_view flag, const motor::FactRange& range, std::uint32_t* value) {
    return IntegerOption{flag, static_cast<std::uint32_t>(range.min), static_cast<std::uint32_t>(range.max), value};
  };
  return {
      option("--pole-pairs", motor::kPolePairs, &facts.polePairs),
      option("--rshunt", motor::kSenseResistorMilliohm, &facts.rShunt),
  };
}

}  // namespace motavik::cli
