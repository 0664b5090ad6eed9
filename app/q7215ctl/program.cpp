#include "program.h"

#include <algorithm>
#include <cstdlib>

#include "cli_args.h"
#include "services/board_session.h"

namespace motavik::cli {
namespace {

constexpr const char* kDescription =
    "q7215ctl: the command line of the Q7215 demonstration board. It finds the\n"
    "board as the panel does (the USB bridge described \"Q7215 Demo R0\") unless\n"
    "--port or $Q7215_PORT names its serial device. Global options may stand\n"
    "before or after the command.";

#ifdef _WIN32
constexpr const char* kFooter =
    "'q7215ctl COMMAND --help' describes one command, with examples. --port\n"
    "names a COM port (COM5; COM12 and \\\\.\\COM12 alike), or a file.\n"
    "\n"
    "Exit status: 0 done; 1 board, link or file failure (no board, a transfer\n"
    "that failed, a file that cannot be written, standard output that cannot\n"
    "be written); 2 usage or bad input (nothing was sent to the board); 3 the\n"
    "port is busy: another program holds it;\n"
    "130/149/129 stopped by Ctrl-C/Ctrl-Break/closing the console window.\n"
    "With --json, what the command says on standard error is one JSON object\n"
    "at its end: {\"error\": {kind, message, hint, command, registers,\n"
    "exit_status}, \"notes\": [...]} (kind: usage, busy, no_board, link, ...).\n"
    "\n"
    "examples:\n"
    "  q7215ctl --port COM5 status\n"
    "  set Q7215_PORT=COM5\n"
    "  q7215ctl get sg --json\n";
#else
constexpr const char* kFooter =
    "'q7215ctl COMMAND --help' describes one command, with examples. A bare\n"
    "--port name is a file of the current folder, else that device in /dev.\n"
    "\n"
    "Exit status: 0 done; 1 board, link or file failure (no board, a transfer\n"
    "that failed, a file that cannot be written, standard output that cannot\n"
    "be written); 2 usage or bad input (nothing was sent to the board); 3 the\n"
    "port is busy: another program holds it;\n"
    "130/143/129 stopped by Ctrl-C/SIGTERM/SIGHUP (a closed terminal).\n"
    "With --json, what the command says on standard error is one JSON object\n"
    "at its end: {\"error\": {kind, message, hint, command, registers,\n"
    "exit_status}, \"notes\": [...]} (kind: usage, busy, no_board, link, ...).\n"
    "\n"
    "examples:\n"
    "  q7215ctl --port /dev/ttyUSB0 status\n"
    "  Q7215_PORT=/dev/ttyUSB0 q7215ctl get sg --json\n"
    "  q7215ctl set SG=5 CM=current --port /dev/ttyUSB0\n";
#endif

}  // namespace

std::string VersionText() { return std::string("q7215ctl ") + MOTAVIK_VERSION; }

std::unique_ptr<CLI::App> MakeProgram(GlobalOptions& global, std::vector<CommandEntry>& commands) {
  auto app = std::make_unique<CLI::App>(kDescription, "q7215ctl");
  app->footer(kFooter);
  // One help style for the program and every command; the commands inherit
  // the formatter.
  const auto formatter = app->get_formatter();
  formatter->label("SUBCOMMAND", "COMMAND");
  formatter->label("Positionals", "Arguments");
  formatter->column_width(26);
  // Options the command does not know go up to the program: --port after
  // the command. Set before the commands are added, which inherit it.
  app->fallthrough();
  app->require_subcommand(1);
  app->set_version_flag("--version", VersionText(), "print the program's version and exit");
  app->set_help_flag("-h,--help", "print this help and exit");
  app->add_option("--port", global.port,
                  "the board's serial device; without it the USB bridge is found")
      ->type_name("PATH")
      ->envname(kPortEnvironment)
      ->check(CLI::Validator(
          [](const std::string& path) {
            return path.empty() ? std::string(services::kEmptyPortName) : std::string();
          },
          ""));
  for (const AddCommand add : CommandTable()) {
    commands.push_back(add(*app, global));
  }
  // What no command takes ends up here, to be named in the usage error
  // (remaining()), instead of a message that a command is missing.
  app->allow_extras();
  return app;
}

std::optional<std::string> PortNameProblem(const GlobalOptions& global) {
  if (global.port) return std::nullopt;  // --port, or a $Q7215_PORT that named one
  const char* environment = std::getenv(kPortEnvironment);
  if (!environment || *environment != '\0') return std::nullopt;
  return std::string("$") + kPortEnvironment + " is empty: it " + std::string(services::kEmptyPortName) +
         " (unset it to find the board by its USB bridge)";
}

}  // namespace motavik::cli
