// What the commands of q7215ctl share when they add themselves to the parser
// and report: integer options in a range, the motor facts, the --json switch,
// and the two kinds of error (usage, exit 2; board or link, exit 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "cli_session.h"
#include "messages.h"
#include "services/field_values.h"

namespace motavik::cli {

/// A new command under `parent`: `summary` is its line in the list of
/// commands, `details` (what it does, its exit status and examples) follows
/// its options in its help.
CLI::App* AddCommandApp(CLI::App& parent, const char* name, const char* summary, const char* details);

/// Checks an integer option's text, decimal or 0x hexadecimal, against
/// min..max and hands it on in decimal: "08" is eight, as a person means it.
CLI::Validator IntegerIn(std::uint32_t min, std::uint32_t max);

/// --json: the command's result as JSON on standard output.
CLI::Option* AddJsonFlag(CLI::App& app, bool& json, const char* what);

/// Says "q7215ctl COMMAND: problem (see 'q7215ctl COMMAND --help')" (a
/// message of `kind`); returns kExitUsage.
int UsageError(const char* command, const std::string& problem, Said kind = Said::kUsage);

/// Says "q7215ctl COMMAND: problem" (a message of `kind`); returns kExitBoard.
int BoardError(const char* command, const std::string& problem, Said kind = Said::kLink);

/// A board address, decimal or 0x hexadecimal, 0..255. False on anything else.
bool ParseAddress(const std::string& text, unsigned& address);
/// A 32-bit value, decimal or 0x hexadecimal. False on anything else.
using services::ParseValue;

/// The two facts the conversions need that the chip does not report, in the
/// ranges of tuning/motor_facts.h.
struct MotorFacts {
  std::uint32_t polePairs;
  std::uint32_t rShunt;  // milliohm (0: current unavailable)
};
MotorFacts DefaultMotorFacts();

/// The options --pole-pairs N and --rshunt MOHM writing into `facts`, their
/// help naming the ranges and defaults.
void AddMotorFactOptions(CLI::App& app, MotorFacts& facts, const char* polePairsUse);

}  // namespace motavik::cli
