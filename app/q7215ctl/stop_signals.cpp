/*
 * The signal handler records just the first stop signal in stopSignal; the command polls it
 * through StopRequested, StopHere or EndAfterWriting, so stdio output stays outside the handler. A
 * second signal finds stopSignal set and ends the process inside the handler, with the message
 * chosen by the flag NoteWriting keeps. The StopRequests constructor installs the handler and its
 * destructor puts the earlier actions back. Those are kept in file-wide storage, so one object may
 * live at a time: a nested one would overwrite them.
 */
#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

#include "commands.h"

namespace motavik::cli {
namespace {

struct StopSignal {
  int signo;
  const char* name;
};
constexpr StopSignal kStopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
constexpr int kExitBySignal = 128;

volatile std::sig_atomic_t stopSignal = 0;  // the first stop signal, 0: none
volatile std::sig_atomic_t writing = 0;

// Uses write rather than stdio because it runs inside a signal handler, where only
// async-signal-safe calls are allowed. N - 1 leaves out the literal's terminating zero.
template <std::size_t N>
void Say(const char (&text)[N]) {
  (void)!::write(STDERR_FILENO, text, N - 1);
}

extern "C" void OnStopSignal(int signo) {
  if (stopSignal == 0) {
    stopSignal = signo;
    return;
  }
  // The status follows the second signal, not the recorded one: SIGINT and then SIGTERM exits with
  // 128 + 15 = 143.
  if (writing)
    Say("q7215ctl: interrupted again: stopping at once, in the middle of a write to the chip; it may hold part of it\n");
  else
    Say("q7215ctl: interrupted again: stopping at once\n");
  ::_exit(kExitBySignal + signo);
}

const char* SignalName(int signo) {
  for (const StopSignal& s : kStopSignals)
    if (s.signo == signo) return s.name;
  return "a signal";
}

struct sigaction previous[std::size(kStopSignals)];
struct sigaction previousPipe;

}  // namespace

StopRequests::StopRequests() {
  struct sigaction request {};
  request.sa_handler = OnStopSignal;
  sigemptyset(&request.sa_mask);  // one stop signal at a time: the others wait
  for (const StopSignal& s : kStopSignals) sigaddset(&request.sa_mask, s.signo);
  request.sa_flags = SA_RESTART;  // a transfer or a write in progress goes on
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i].signo, nullptr, &previous[i]);
    // A signal the program was started to ignore (nohup, a background job of
    // a script) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStopSignals[i].signo, &request, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previousPipe);
}

StopRequests::~StopRequests() {
  ::sigaction(SIGPIPE, &previousPipe, nullptr);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i].signo, &previous[i], nullptr);
}

bool StopRequested() { return stopSignal != 0; }

void NoteWriting(bool on) { writing = on ? 1 : 0; }

// Meaningful once a stop was recorded: SIGINT gives 128 + 2 = 130, while no stop would give plain
// 128.
int StoppedExitStatus() { return kExitBySignal + stopSignal; }

bool StopHere(const char* command, const std::string& state) {
  if (!StopRequested()) return false;
  std::fprintf(stderr, "q7215ctl %s: stopped by %s; %s\n", command, SignalName(stopSignal), state.c_str());
  return true;
}

int EndAfterWriting(const char* command, int status, const std::string& state) {
  if (!StopRequested()) return status;
  std::fprintf(stderr, "q7215ctl %s: stopped by %s once the write had begun; %s\n", command, SignalName(stopSignal),
               state.c_str());
  return status == kExitOk ? StoppedExitStatus() : status;
}

}  // namespace motavik::cli
