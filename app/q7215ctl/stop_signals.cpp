#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

namespace motavik::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
constexpr int kExitBySignal = 128;

volatile std::sig_atomic_t stopSignal = 0;  // the first stop signal, 0: none
volatile std::sig_atomic_t writing = 0;

template <std::size_t N>
void Say(const char (&text)[N]) {
  (void)!::write(STDERR_FILENO, text, N - 1);
}

extern "C" void OnStopSignal(int signo) {
  if (stopSignal == 0) {
    stopSignal = signo;
    return;
  }
  if (writing)
    Say("q7215ctl: interrupted again: stopping at once, in the middle of a write to the chip; it may hold part of it\n");
  else
    Say("q7215ctl: interrupted again: stopping at once\n");
  ::_exit(kExitBySignal + signo);
}

const char* SignalName(int signo) { return signo == SIGINT ? "SIGINT" : "SIGTERM"; }

struct sigaction previous[std::size(kStopSignals)];

}  // namespace

StopRequests::StopRequests() {
  struct sigaction request {};
  request.sa_handler = OnStopSignal;
  sigemptyset(&request.sa_mask);  // one stop signal at a time: the other waits
  for (int signo : kStopSignals) sigaddset(&request.sa_mask, signo);
  request.sa_flags = SA_RESTART;  // a transfer or a write in progress goes on
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &previous[i]);
    // A signal the program was started to ignore (nohup, a background job of
    // a script) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStopSignals[i], &request, nullptr);
  }
}

StopRequests::~StopRequests() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &previous[i], nullptr);
}

bool StopRequested() { return stopSignal != 0; }

void NoteWriting(bool on) { writing = on ? 1 : 0; }

int StoppedExitStatus() { return kExitBySignal + stopSignal; }

bool StopHere(const char* command, const std::string& state) {
  if (!StopRequested()) return false;
  std::fprintf(stderr, "q7215ctl %s: stopped by %s; %s\n", command, SignalName(stopSignal), state.c_str());
  return true;
}

}  // namespace motavik::cli
