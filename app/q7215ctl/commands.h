// The command table of q7215ctl. Each app/q7215ctl/cmd_*.cpp defines a group
// of commands; each command adds itself to the parser (CLI11) with its
// options and says what runs when it was chosen.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace CLI {
class App;
}

namespace motavik::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBoard = 1;  // board, link or file failure
inline constexpr int kExitUsage = 2;  // usage or bad input
inline constexpr int kExitDiffers = 1;  // diff --exit-code: something differs
inline constexpr int kExitBusy = 3;  // the port is held by another program
/// A command stopped by a signal exits with this plus the signal's number.
inline constexpr int kExitSignalBase = 128;

/// The environment variable that gives --port its default.
inline constexpr const char* kPortEnvironment = "Q7215_PORT";

struct GlobalOptions {
  /// --port PATH (or $Q7215_PORT), never empty; none: find the bridge by its
  /// description.
  std::optional<std::string> port;
};

/// A command added to the parser: its subcommand, and what runs when the
/// command line chose it (after the whole line was parsed, so global options
/// given after the command count too). The runner returns the exit status.
struct CommandEntry {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

/// Adds one command to `parent`. `global` lives as long as the parser.
using AddCommand = CommandEntry (*)(CLI::App& parent, const GlobalOptions& global);

/// The commands, in the order --help lists them.
std::span<const AddCommand> CommandTable();

// The commands, one function each (defined in the cmd_*.cpp files).
CommandEntry AddList(CLI::App&, const GlobalOptions&);
CommandEntry AddId(CLI::App&, const GlobalOptions&);
CommandEntry AddStatus(CLI::App&, const GlobalOptions&);
CommandEntry AddMonitor(CLI::App&, const GlobalOptions&);
CommandEntry AddGet(CLI::App&, const GlobalOptions&);
CommandEntry AddSet(CLI::App&, const GlobalOptions&);
CommandEntry AddDump(CLI::App&, const GlobalOptions&);
CommandEntry AddLoad(CLI::App&, const GlobalOptions&);
CommandEntry AddDiff(CLI::App&, const GlobalOptions&);
CommandEntry AddExport(CLI::App&, const GlobalOptions&);
CommandEntry AddTune(CLI::App&, const GlobalOptions&);
CommandEntry AddStep(CLI::App&, const GlobalOptions&);
CommandEntry AddNvmWrite(CLI::App&, const GlobalOptions&);
CommandEntry AddRead(CLI::App&, const GlobalOptions&);
CommandEntry AddWrite(CLI::App&, const GlobalOptions&);
CommandEntry AddSimulate(CLI::App&, const GlobalOptions&);
CommandEntry AddCompletion(CLI::App&, const GlobalOptions&);

}  // namespace motavik::cli
