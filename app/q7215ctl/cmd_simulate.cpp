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

/// Everything the options set: the simulated board (its faults, pacing,
/// bridge timing and readback noise, all from the simulator's own table) and
/// how the port is told.
struct SimulateOptions {
  sim::SimulateOptions model;
  std::string portFile;
  bool printPortOnly = false;
};

/// Every option of the simulated board comes from the simulator's own table,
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
  return {app, [o] { return RunSimulate(*o); }};
}

}  // namespace motavik::cli
