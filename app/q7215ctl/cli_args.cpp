#include "cli_args.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "messages.h"
#include "tuning/motor_facts.h"

namespace motavik::cli {

CLI::App* AddCommandApp(CLI::App& parent, const char* name, const char* summary, const char* details) {
  CLI::App* app = parent.add_subcommand(name, summary);
  app->group("Commands");
  app->footer(details);
  return app;
}

// The validator returns an empty string to accept and a message to refuse. With 1..255, "0x10" is
// rewritten to "16", while "256" is refused. The bounds are captured by value because the
// validator outlives this call.
CLI::Validator IntegerIn(std::uint32_t min, std::uint32_t max) {
  const std::string range = std::to_string(min) + ".." + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) {
        std::uint32_t value = 0;
        // The bounds are compared only once the text has parsed, so value is meaningful there.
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

int UsageError(const char* command, const std::string& problem, Said kind) {
  Say({kind, command, problem, {}, 0});
  return kExitUsage;
}

int BoardError(const char* command, const std::string& problem, Said kind) {
  Say({kind, command, problem, {}, 0});
  return kExitBoard;
}

namespace {

std::string RangeWithDefault(const motor::FactRange& range) {
  return std::to_string(range.min) + ".." + std::to_string(range.max) + " (default " +
         std::to_string(range.byDefault) + ")";
}

// The casts need bounds that are not negative: a negative one would wrap to a huge number.
CLI::Validator FactRangeValidator(const motor::FactRange& range) {
  return IntegerIn(static_cast<std::uint32_t>(range.min), static_cast<std::uint32_t>(range.max));
}

}  // namespace

bool ParseAddress(const std::string& text, unsigned& address) {
  std::uint32_t value = 0;
  // On a refusal, such as 256, address keeps its former value.
  if (!ParseValue(text, value) || value > 255) return false;
  address = value;
  return true;
}

MotorFacts DefaultMotorFacts() {
  return {static_cast<std::uint32_t>(motor::kPolePairs.byDefault),
          static_cast<std::uint32_t>(motor::kSenseResistorMilliohm.byDefault)};
}

// An option that is not given leaves its fact as the caller set it, so facts should start from
// DefaultMotorFacts.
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
