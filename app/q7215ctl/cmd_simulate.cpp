// q7215ctl simulate: serves the simulated board on a pseudo-terminal until
// interrupted. The first line of standard output is the slave path to give
// to --port (or to the panel); --port-file writes it to a file as well.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_args.h"
#include "commands.h"
#include "output.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_options.h"
#include "files/settings_file.h"

namespace motavik::cli {
namespace {

constexpr const char* kName = "simulate";

/// Everything the options set: the board's faults, the server's pacing, and
/// how the port is told. A new option is one field here and one line in
/// AddSimulateOptions.
struct SimulateOptions {
  sim::SimulateOptions model;  // faults, pacing, bridge timing, readback noise
  std::uint32_t silentAfter = 0;
  bool silentAfterGiven = false;
  std::string portFile;
  bool printPortOnly = false;
};

/// A fault rate of the board, a fraction 0..1.
struct RateOption {
  const char* name;
  const char* help;
  double sim::FaultSettings::*rate;
};
constexpr RateOption kRateOptions[] = {
    {"--drop-rate", "leave out a fraction F (0 to 1) of the replies", &sim::FaultSettings::dropRate},
    {"--short-rate", "cut a fraction F of the replies short", &sim::FaultSettings::shortRate},
    {"--corrupt-rate", "alter one value nibble in a fraction F of the replies", &sim::FaultSettings::corruptRate},
    {"--drop-write-rate", "never take a fraction F of the register writes (the chip keeps its word)",
     &sim::FaultSettings::dropWriteRate},
};

/// The wire, bridge and noise options come from the simulator's own list,
/// each applied as it is parsed so its checks and messages are the
/// simulator's.
void AddModelOptions(CLI::App& app, sim::SimulateOptions& model) {
  for (const sim::SimOption& option : sim::SimOptions()) {
    const std::string name(option.name);
    const std::string help(option.help);
    if (option.valueName.empty()) {
      app.add_flag_callback(
          name, [&model, name] { sim::ApplySimOption(name, "", model); }, help);
      continue;
    }
    app.add_option_function<std::string>(
           name,
           [&model, name](const std::string& value) {
             std::string error;
             if (!sim::ApplySimOption(name, value, model, &error)) throw CLI::ValidationError(error);
           },
           help)
        ->type_name(std::string(option.valueName));
  }
}

void AddSimulateOptions(CLI::App& app, SimulateOptions& o) {
  AddModelOptions(app, o.model);
  for (const RateOption& r : kRateOptions)
    app.add_option(r.name, o.model.faults.*r.rate, r.help)->type_name("F")->check(CLI::Range(0.0, 1.0).description(""));
  app.add_flag("--silent", o.model.faults.silent, "answer nothing at all");
  app.add_option("--silent-after", o.silentAfter, "answer the first N frames received, then nothing")
      ->type_name("N")
      ->transform(IntegerIn(0, UINT32_MAX));
  app.add_flag("--unchecked-replies", o.model.faults.uncheckedReplies,
               "give register replies another kind of checksum, as a board the link cannot check would (the "
               "link refuses its replies)");
  app.add_option("--seed", o.model.faults.seed, "seed of the fault generator (default 1)")
      ->type_name("N")
      ->transform(IntegerIn(0, UINT32_MAX));
  app.add_option("--port-file", o.portFile,
                 "write the port's path to FILE once serving (atomically; FILE must be absent or a regular file), "
                 "and remove it on the way out if it is still that file")
      ->type_name("FILE")
      ->check(CLI::Validator(
          [](const std::string& path) {
            return path.empty() ? std::string("needs the name of a file, not an empty one") : std::string();
          },
          ""));
  app.add_flag("--print-port", o.printPortOnly,
               "print only the port's path, and stop once the reader of standard output is gone (the end of a "
               "pipe)");
}

/// The port file: written once serving, where nothing is or a regular file
/// is, atomically (a reader never sees half a path); on the way out removed
/// only when it is still the file written, holding what was written (a
/// later simulator may have replaced it, or someone else put a file there).
class PortFile {
 public:
  PortFile(std::string path, const std::string& port) : path_(std::move(path)), text_(port + "\n") {}
  ~PortFile() {
    if (written_) RemoveFileIfUnchanged(path_, identity_, text_);
  }
  PortFile(const PortFile&) = delete;
  PortFile& operator=(const PortFile&) = delete;

  /// False, with the reason in `error`, when PATH is not a place for it: a
  /// symbolic link, a folder, a device, a pipe, a file this user may not
  /// write, or a folder that cannot take it.
  bool Write(std::string& error) {
    const FileResult saved = SaveTextFile(path_, text_, LinkAtPath::kRefuse, &identity_);
    written_ = saved.ok;
    error = saved.error;
    return saved.ok;
  }

 private:
  std::string path_;
  std::string text_;
  FileIdentity identity_;
  bool written_ = false;
};

/// Waits for SIGINT, SIGTERM or SIGHUP (blocked, delivered through
/// `signals`), or,
/// when `watchOutput`, for the reader of standard output to go away.
void WaitForTheEnd(int signals, bool watchOutput) {
  pollfd fds[2] = {{signals, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
  const nfds_t count = watchOutput ? 2 : 1;
  for (;;) {
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    // A pipe whose reader closed it reports an error on the writing end.
    if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP)) != 0) return;
  }
}

int RunSimulate(SimulateOptions o) {
  if (o.silentAfterGiven) o.model.faults.silentAfterFrames = static_cast<long>(o.silentAfter);

  // Block the stop signals before the server thread starts, so that only
  // the wait below receives them. A closed terminal (SIGHUP) stops the
  // simulator as cleanly, unless it was started to ignore it (nohup).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  struct sigaction hangUp {};
  if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) return BoardError(kName, std::string("cannot wait for signals: ") + std::strerror(errno));

  sim::SimBoard board(o.model.board);
  board.SetFaults(o.model.faults);
  sim::PtyServer server(board, o.model.server());
  std::string error;
  if (!server.Start(&error)) {
    ::close(signals);
    return BoardError(kName, "cannot create a pseudo-terminal: " + error);
  }
  const std::string port = server.slavePath();
  std::optional<PortFile> portFile;
  const auto stop = [&](int status) {
    server.Stop();
    portFile.reset();
    ::close(signals);
    return status;
  };
  // Standard output first: once the port file is there, so is the path on
  // standard output.
  std::printf("%s\n", port.c_str());
  if (!FlushStandardOutput(kName)) return stop(kExitBoard);
  if (!o.portFile.empty()) {
    portFile.emplace(o.portFile, port);
    if (!portFile->Write(error)) {
      BoardError(kName, "--port-file: " + error);
      return stop(kExitBoard);
    }
  }
  if (!o.printPortOnly) std::fprintf(stderr, "q7215ctl simulate: serving the simulated board; Ctrl-C stops.\n");

  WaitForTheEnd(signals, o.printPortOnly);
  return stop(kExitOk);
}

}  // namespace

CommandEntry AddSimulate(CLI::App& parent, const GlobalOptions&) {
  CLI::App* app = AddCommandApp(
      parent, "simulate", "serve a simulated board on a pseudo-terminal",
      "Serves a simulated Q7215 demonstration board on a new pseudo-terminal and\n"
      "prints its path on the first line of output, then answers the board\n"
      "protocol until interrupted (Ctrl-C, SIGTERM or SIGHUP). The simulated\n"
      "board holds the chip's registers and non-volatile memory, reports a\n"
      "reset at power-on and runs a simple motor model in real time. Its\n"
      "readbacks carry a few LSB of noise, as a real board's do\n"
      "(--deterministic takes it away).\n"
      "--bridge, --latency-timer, --usb-frame-us and --turnaround-us time the\n"
      "replies as a USB serial bridge delivers them; --low-latency says the\n"
      "driver took the low-latency request (the timer then runs at 1 ms).\n"
      "\n"
      "For scripts: --print-port prints the path and nothing else, and stops\n"
      "the simulator once the reader of its standard output is gone, so a\n"
      "pipe into a shell block ends both; --port-file FILE writes the path to\n"
      "FILE (atomically, once serving) for a simulator started in the\n"
      "background, and removes FILE when it stops, if FILE is still the file\n"
      "it wrote and holds what it wrote. FILE must be absent or a regular file\n"
      "this user may write: a symbolic link, a folder, a device or a pipe is\n"
      "refused (exit status 1) and left as it is.\n"
      "\n"
      "examples:\n"
      "  q7215ctl simulate --print-port | {\n"
      "    read -r port; q7215ctl --port \"$port\" status; }\n"
      "  q7215ctl simulate --drop-rate 0.05 --seed 7 --port-file sim.port &\n"
      "  q7215ctl simulate --bridge --low-latency --print-port\n"
      "  # once sim.port exists:\n"
      "  Q7215_PORT=$(cat sim.port) q7215ctl status\n");
  auto o = std::make_shared<SimulateOptions>();
  AddSimulateOptions(*app, *o);
  return {app, [o, app] {
            SimulateOptions given = *o;
            given.silentAfterGiven = app->count("--silent-after") > 0;
            return RunSimulate(given);
          }};
}

}  // namespace motavik::cli
