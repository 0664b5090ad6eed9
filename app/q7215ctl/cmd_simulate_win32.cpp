// q7215ctl simulate on Windows: the simulated board is served on a
// pseudo-terminal, which Windows does not have (cmd_simulate.cpp is the
// POSIX command). The command stays in the table so that scripts and the
// help name it alike on every system, and says why it cannot run.
#include <cstdio>

#include "cli_args.h"
#include "commands.h"

namespace motavik::cli {

CommandEntry AddSimulate(CLI::App& parent, const GlobalOptions&) {
  CLI::App* app = AddCommandApp(parent, "simulate", "serve a simulated board (not on Windows)",
                                "Serves a simulated Q7215 demonstration board on a pseudo-terminal. Windows\n"
                                "has no pseudo-terminals: run the Linux build's 'q7215ctl simulate' instead.\n");
  app->allow_extras();
  return {app, [] {
            std::fprintf(stderr,
                         "q7215ctl simulate: not available on Windows: the simulated board is served on a "
                         "pseudo-terminal, which Windows does not have\n");
            return kExitBoard;
          }};
}

}  // namespace motavik::cli
