// Argument parsing and messages shared by the board commands of q7215ctl:
// options with integer, text or no values, the positional arguments, and the
// two kinds of error (usage, exit 2; board or link, exit 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board_session.h"

namespace motavik::cli {

/// An option with an unsigned integer value, decimal or 0x hexadecimal, in
/// min..max.
struct IntegerOption {
  std::string_view flag;
  std::uint32_t min;
  std::uint32_t max;
  std::uint32_t* value;
};

/// An option with a text value.
struct TextOption {
  std::string_view flag;
  std::string* value;
};

/// An option without a value.
struct SwitchOption {
  std::string_view flag;
  bool* on;
};

struct ArgumentRules {
  std::span<const IntegerOption> integers;
  std::span<const TextOption> texts;
  std::span<const SwitchOption> switches;
  std::size_t minPositional = 0;
  std::size_t maxPositional = 0;
  /// Named in the message when the count of positional arguments is wrong.
  const char* positionalUsage = "no arguments";
};

/// Parses `args` after the command name. A value follows its option as the
/// next argument or after '=' ("--count 3", "--count=3"). An argument that
/// starts with '-' names an option, but "-" alone is positional (standard
/// input or output); "--" ends the options. On a problem
/// prints it (see UsageError) and returns false; the command then exits with
/// kExitUsage.
bool ParseArguments(const char* command, const std::vector<std::string>& args,
                    const ArgumentRules& rules, std::vector<std::string>& positional);

/// "q7215ctl COMMAND: problem (see 'q7215ctl COMMAND --help')" on stderr;
/// returns kExitUsage.
int UsageError(const char* command, const std::string& problem);

/// "q7215ctl COMMAND: problem" on stderr; returns kExitBoard.
int BoardError(const char* command, const std::string& problem);

/// Reports a board sequence that had failed, short, damaged or skipped
/// transfers since `failuresBefore` (BoardSession::TransferFailures): true
/// when it ran cleanly, else prints "WHAT on PORT failed: " and how many
/// transfers ended each way, and returns false.
bool SequenceRanCleanly(const char* command, const BoardSession& session,
                        std::size_t failuresBefore, const char* what);

/// The two facts the conversions need that the chip does not report, in the
/// ranges of tools/motor_facts.h.
struct MotorFacts {
  std::uint32_t polePairs;
  std::uint32_t rShunt;  // milliohm (0: current unavailable)
};
MotorFacts DefaultMotorFacts();

/// The options --pole-pairs N and --rshunt MOHM writing into `facts`.
std::vector<IntegerOption> MotorFactOptions(MotorFacts& facts);

}  // namespace motavik::cli
