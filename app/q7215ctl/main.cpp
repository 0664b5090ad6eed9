// q7215ctl: the command line of the Q7215 demonstration board.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "messages.h"
#include "output.h"
#include "program.h"

using namespace motavik::cli;

namespace {

/// The command the parser was in when it stopped: the last one chosen.
const CLI::App* ChosenCommand(const CLI::App& app) {
  const CLI::App* chosen = nullptr;
  for (const CLI::App* sub : app.get_subcommands()) chosen = sub;
  return chosen;
}

/// "--name=" gives the option an empty value; the parser would take the next
/// argument as its value instead, so it is handed on as "--name" "".
std::vector<std::string> SplitEmptyInlineValues(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--") && arg.size() > 3 && arg.ends_with('=') && arg.find('=') == arg.size() - 1) {
      args.emplace_back(arg.substr(0, arg.size() - 1));
      args.emplace_back();
    } else {
      args.emplace_back(arg);
    }
  }
  return args;
}

/// "q7215ctl[ COMMAND]: problem (see 'q7215ctl[ COMMAND] --help')"; returns
/// kExitUsage.
int UsageProblem(const CLI::App* command, const std::string& problem) {
  Say({Said::kUsage, command ? command->get_name() : "", problem, {}, 0});
  return FinishMessages(kExitUsage);
}

/// Whether the line asks for JSON: then every message, a usage error of the
/// line itself among them, is said as JSON.
bool AsksForJson(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--json") return true;
  }
  return false;
}

/// A parse error: help and --version end well (exit 0), anything else is a
/// usage error (exit 2) named after the command it was found in.
int ReportParseError(CLI::App& app, const CLI::ParseError& e) {
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    app.exit(e);
    return FinishStandardOutput(nullptr, kExitOk);
  }
  const CLI::App* command = ChosenCommand(app);
  std::string problem = e.what();
  if (!command && dynamic_cast<const CLI::RequiredError*>(&e)) {
    const std::vector<std::string> rest = app.remaining(true);
    // Options without a command ("q7215ctl --json") still lack the command.
    problem = rest.empty() || rest.front().starts_with('-') ? "expects a COMMAND"
                                                             : "unknown command '" + rest.front() + "'";
  }
  return UsageProblem(command, problem);
}

}  // namespace

int main(int argc, char** argv) {
  ReserveClosedStandardStreams();
  GlobalOptions global;
  std::vector<CommandEntry> commands;
  auto app = MakeProgram(global, commands);

  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> args = SplitEmptyInlineValues(argc, argv);
  SayAsJson(AsksForJson(args));
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::ParseError& e) {
    return ReportParseError(*app, e);
  }
  if (const std::vector<std::string> rest = app->remaining(true); !rest.empty())
    return UsageProblem(ChosenCommand(*app), "unexpected argument '" + rest.front() + "'");
  if (const std::optional<std::string> problem = PortNameProblem(global))
    return UsageProblem(ChosenCommand(*app), *problem);
  for (const CommandEntry& c : commands) {
    if (c.app->parsed()) return FinishMessages(FinishStandardOutput(c.app->get_name().c_str(), c.run()));
  }
  return kExitUsage;  // require_subcommand(1) leaves no other way
}
