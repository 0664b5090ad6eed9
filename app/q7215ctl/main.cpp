// q7215ctl: the command line of the Q7215 demonstration board.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "output.h"

using namespace motavik::cli;

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: q7215ctl [--port PATH] COMMAND [ARGS...]\n\n");
  std::fprintf(out, "--port PATH names the board's serial device (a bare name: a file of the current\n"
                    "folder, else that device in /dev); without it the board's USB bridge is found.\n\n");
  std::fprintf(out, "commands:\n");
  for (const Command* c : Commands()) std::fprintf(out, "  %-10s %s\n", c->name, c->summary);
  std::fprintf(out, "\n'q7215ctl COMMAND --help' describes one command.\n");
}

int PortUsageError(const char* problem) {
  std::fprintf(stderr, "q7215ctl: %s (see 'q7215ctl --help')\n", problem);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  GlobalOptions global;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    constexpr std::string_view kPortEquals = "--port=";
    if (args[i] == "--port" || args[i].starts_with(kPortEquals)) {
      const bool valueInline = args[i] != "--port";
      if (!valueInline && i + 1 >= args.size()) return PortUsageError("--port needs the path of a serial device");
      global.port = valueInline ? args[i].substr(kPortEquals.size()) : args[++i];
      if (global.port.empty()) return PortUsageError("--port needs the path of a serial device, not an empty one");
    } else if (args[i] == "--help" || args[i] == "-h") {
      PrintUsage(stdout);
      return FinishStandardOutput(nullptr, kExitOk);
    } else {
      break;
    }
  }
  if (i >= args.size()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const Command* cmd = FindCommand(args[i]);
  if (!cmd) {
    std::fprintf(stderr, "q7215ctl: unknown command '%s'\n", args[i].c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  for (const auto& a : rest) {
    if (a == "--help" || a == "-h") {
      std::printf("%s\n", cmd->help);
      return FinishStandardOutput(cmd->name, kExitOk);
    }
  }
  return FinishStandardOutput(cmd->name, cmd->run(global, rest));
}
