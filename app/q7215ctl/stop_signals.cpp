#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

#include "commands.h"
#include "messages.h"

namespace motavik::cli {
namespace {

struct StopSignal {
  int signo;
  const char* name;
};
constexpr StopSignal kStopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
constexpr int kExitBySignal = kExitSignalBase;

volatile std::sig_atomic_t stopSignal = 0;  // the first stop signal, 0: none
volatile std::sig_atomic_t writing = 0;

template <std::size_t N>
void Write(const char (&text)[N]) {
  (void)!::write(STDERR_FILENO, text, N - 1);
}

#define Q7215CTL_AT_ONCE "interrupted again: stopping at once"
#define Q7215CTL_MID_WRITE ", in the middle of a write to the chip; it may hold part of it"

/// The JSON error of a second signal, made without the heap: the exit
/// status's digits between two fixed texts.
void WriteJsonStop(int status) {
  Write("{\"error\":{\"kind\":\"stopped\",\"message\":\"" Q7215CTL_AT_ONCE);
  if (writing) Write(Q7215CTL_MID_WRITE);
  Write("\",\"hint\":null,\"command\":null,\"registers\":[],\"sequence\":null,\"transfers\":null,\"exit_status\":");
  const char digits[] = {static_cast<char>('0' + status / 100), static_cast<char>('0' + status / 10 % 10),
                         static_cast<char>('0' + status % 10), '}', '}', '\n'};
  (void)!::write(STDERR_FILENO, digits, sizeof digits);
}

extern "C" void OnStopSignal(int signo) {
  if (stopSignal == 0) {
    stopSignal = signo;
    return;
  }
  const int status = kExitBySignal + signo;
  if (SayingAsJson())
    WriteJsonStop(status);
  else if (writing)
    Write("q7215ctl: " Q7215CTL_AT_ONCE Q7215CTL_MID_WRITE "\n");
  else
    Write("q7215ctl: " Q7215CTL_AT_ONCE "\n");
  ::_exit(status);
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
  Say({Said::kStopped, command, std::string("stopped by ") + SignalName(stopSignal) + "; " + state, {}, 0});
  return true;
}

int EndAfterWriting(const char* command, int status, const std::string& state) {
  if (!StopRequested()) return status;
  Say({Said::kStopped, command,
       std::string("stopped by ") + SignalName(stopSignal) + " once the write had begun; " + state, {}, 0});
  return status == kExitOk ? StoppedExitStatus() : status;
}

}  // namespace motavik::cli
