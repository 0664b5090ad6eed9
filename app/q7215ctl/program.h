// The whole command line of q7215ctl as one parser: the global options, every
// command of the command table with its options, the help and --version.
// The bash completion and the manual page are generated from it too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"

namespace motavik::cli {

/// "q7215ctl 3.2.0".
std::string VersionText();

/// The parser. `global` and `commands` must outlive it; `commands` receives
/// one entry per command, in the order of the command table.
std::unique_ptr<CLI::App> MakeProgram(GlobalOptions& global, std::vector<CommandEntry>& commands);

/// After a parse: why the port the command line names is bad input, if it
/// is. The parser refuses --port ""; it passes over a $Q7215_PORT that is
/// set but empty, which must not mean "search for the board" either.
std::optional<std::string> PortNameProblem(const GlobalOptions& global);

}  // namespace motavik::cli
