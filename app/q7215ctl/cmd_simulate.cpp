// q7215ctl simulate: serves the simulated board on a pseudo-terminal until
// interrupted. The first line of standard output is the slave path to give
// to --port (or to the panel).
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "output.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"

namespace motavik::cli {
namespace {

struct SimulateOptions {
  sim::FaultSettings faults;
  bool wireSpeed = false;
};

/// A rate: a decimal fraction 0..1, nothing else on the argument.
bool ParseRate(const std::string& text, double& rate) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) return false;
  rate = v;
  return true;
}

/// A seed or a count: a decimal integer 0..4294967295.
bool ParseSeed(const std::string& text, std::uint32_t& seed) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  seed = static_cast<std::uint32_t>(v);
  return true;
}

struct RateOption {
  const char* name;
  double sim::FaultSettings::*rate;
};
constexpr RateOption kRateOptions[] = {
    {"--drop-rate", &sim::FaultSettings::dropRate},
    {"--short-rate", &sim::FaultSettings::shortRate},
    {"--corrupt-rate", &sim::FaultSettings::corruptRate},
};

/// Splits "--name=value" into name and value; a plain "--name" takes the next
/// argument as its value when it needs one.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::string& value) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
  }
  value = a.substr(name.size() + 1);
  return true;
}

bool Matches(const std::string& arg, const std::string& name) {
  return arg == name || arg.rfind(name + "=", 0) == 0;
}

int Usage(const char* fmt, const std::string& arg) {
  std::fprintf(stderr, "q7215ctl simulate: ");
  std::fprintf(stderr, fmt, arg.c_str());
  std::fprintf(stderr, "\n'q7215ctl simulate --help' lists the options.\n");
  return kExitUsage;
}

int ParseOptions(const std::vector<std::string>& args, SimulateOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--wire-speed") {
      o.wireSpeed = true;
      continue;
    }
    if (a == "--silent") {
      o.faults.silent = true;
      continue;
    }
    if (a == "--unchecked-replies") {
      o.faults.uncheckedReplies = true;
      continue;
    }
    if (Matches(a, "--silent-after")) {
      std::uint32_t frames = 0;
      if (!TakeValue(args, i, "--silent-after", value)) return Usage("%s needs a value", a);
      if (!ParseSeed(value, frames))
        return Usage("bad frame count '%s': expected an integer 0 to 4294967295", value);
      o.faults.silentAfterFrames = static_cast<long>(frames);
      continue;
    }
    if (Matches(a, "--seed")) {
      if (!TakeValue(args, i, "--seed", value)) return Usage("%s needs a value", a);
      if (!ParseSeed(value, o.faults.seed))
        return Usage("bad seed '%s': expected an integer 0 to 4294967295", value);
      continue;
    }
    bool known = false;
    for (const RateOption& r : kRateOptions) {
      if (!Matches(a, r.name)) continue;
      known = true;
      if (!TakeValue(args, i, r.name, value)) return Usage("%s needs a value", a);
      if (!ParseRate(value, o.faults.*r.rate))
        return Usage("bad rate '%s': expected a fraction from 0 to 1", value);
    }
    if (!known) return Usage("unknown option '%s'", a);
  }
  return kExitOk;
}

int RunSimulate(const GlobalOptions&, const std::vector<std::string>& args) {
  SimulateOptions options;
  if (const int rc = ParseOptions(args, options); rc != kExitOk) return rc;

  // Block the stop signals before the server thread starts, so that only
  // sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  sim::SimBoard board;
  board.SetFaults(options.faults);
  sim::PtyServer server(board, {.wireSpeed = options.wireSpeed});
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "q7215ctl simulate: cannot create a pseudo-terminal: %s\n", error.c_str());
    return kExitBoard;
  }
  std::printf("%s\n", server.slavePath().c_str());
  if (!FlushStandardOutput("simulate")) {
    server.Stop();
    return kExitBoard;
  }
  std::fprintf(stderr, "q7215ctl simulate: serving the simulated board; Ctrl-C stops.\n");

  int received = 0;
  while (sigwait(&stopSignals, &received) != 0) {
  }
  server.Stop();
  return kExitOk;
}

constexpr Command kSimulate = {
    "simulate",
    "serve a simulated board on a pseudo-terminal",
    "usage: q7215ctl simulate [--wire-speed] [--drop-rate F] [--short-rate F]\n"
    "                         [--corrupt-rate F] [--silent] [--silent-after N]\n"
    "                         [--unchecked-replies] [--seed N]\n"
    "\n"
    "Serves a simulated Q7215 demonstration board on a new pseudo-terminal and\n"
    "prints its path on the first line of output, then answers the board\n"
    "protocol until interrupted (Ctrl-C or SIGTERM). The simulated board holds\n"
    "the chip's registers and non-volatile memory, reports a reset at power-on\n"
    "and runs a simple motor model in real time.\n"
    "\n"
    "options:\n"
    "  --wire-speed      pace requests and replies as on the wire at 111111 baud\n"
    "  --drop-rate F     leave out a fraction F (0 to 1) of the replies\n"
    "  --short-rate F    cut a fraction F of the replies short\n"
    "  --corrupt-rate F  alter one value nibble in a fraction F of the replies\n"
    "  --silent          answer nothing at all\n"
    "  --silent-after N  answer the first N frames received, then nothing\n"
    "  --unchecked-replies  give register replies another kind of checksum, as\n"
    "                    a board the link cannot check would (the link then\n"
    "                    takes them unchecked and says so)\n"
    "  --seed N          seed of the fault generator (default 1)\n"
    "\n"
    "example:\n"
    "  q7215ctl simulate --drop-rate 0.05 --seed 7 &\n"
    "  # it prints the port, for example /dev/pts/3; then, in the same shell:\n"
    "  q7215ctl --port /dev/pts/3 COMMAND ...",
    RunSimulate,
};

const Registration kRegisterSimulate(kSimulate);

}  // namespace
}  // namespace motavik::cli
