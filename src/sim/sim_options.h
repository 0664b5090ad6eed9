// How a simulated board is served, as one plain set of options, and the
// command-line options that set them, for the programs that serve one
// (q7215ctl simulate, motavik2 --simulate).
//
// Every option is declared once, in SimOptions(): its command-line name,
// the keyword a script gives it (q7215.Simulator), its value's kind and
// range, its help text. q7215ctl simulate's options, the Python keywords and
// their docstring are made from that table, and the stubs are checked
// against it. Options take their value as the next argument or after '='.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sim/bridge_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"

namespace motavik::sim {

struct SimulateOptions {
  SimBoardOptions board{};  // deterministic, seed
  FaultSettings faults{};   // the board's faults
  bool wireSpeed = false;
  BridgeOptions bridge{};   // latencyTimerMs, lowLatency, usbFrameUs, turnaroundUs

  PtyServerOptions server() const { return {wireSpeed, bridge}; }
  bool operator==(const SimulateOptions&) const = default;
};

/// What an option's value is.
enum class SimValue {
  kFlag,      // no value: given or not
  kInteger,   // a decimal integer from `min` to `max`
  kFraction,  // a fraction from 0 to 1
  kChoice,    // one of `choices` (or, where the help says so, a byte)
};

/// One option of a simulated board.
struct SimOption {
  std::string_view name;       // "--latency-timer"
  std::string_view keyword;    // "latency_timer": the keyword of q7215.Simulator
  std::string_view valueName;  // "MS"; empty for a flag
  std::string_view help;       // one line, for --help and the docstring
  bool fault = false;          // sets one of the board's faults (SimulateOptions::faults)
  SimValue value = SimValue::kFlag;
  long long min = 0, max = 0;  // a kInteger's range
  std::string_view choices{};  // a kChoice's words, "drop|short|corrupt"
  /// A flag whose keyword says the opposite ("noise" for
  /// "--deterministic"): the keyword given False sets the option.
  bool keywordNegates = false;
};

/// Every option ApplySimOption knows, in the order --help lists them.
std::span<const SimOption> SimOptions();

/// What option `o`'s value must be, for a message: "an integer from 1 to
/// 255", "a fraction from 0 to 1", "one of drop, short, corrupt".
std::string SimValueRule(const SimOption& o);

/// The option a script's keyword names ("latency_timer"), or nullptr.
const SimOption* FindSimKeyword(std::string_view keyword);

/// Sets option `name` (as listed) from `value` (ignored for a flag). False
/// with a message in `error` for an unknown name or a bad value; `options`
/// is then unchanged.
bool ApplySimOption(std::string_view name, std::string_view value, SimulateOptions& options,
                    std::string* error = nullptr);

}  // namespace motavik::sim
