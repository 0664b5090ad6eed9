// The stop requests on Windows (stop_signals.cpp is the POSIX one): Ctrl-C,
// Ctrl-Break and closing the console window take the place of SIGINT,
// SIGTERM and SIGHUP. The first one asks the command to stop at its next
// safe point; a second Ctrl-C or Ctrl-Break ends the program at once, saying
// so. Closing the console window gives the program a few seconds before
// the system ends it: the handler holds the window's close back meanwhile,
// so the command reaches its safe point and ends by itself.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stop_signals.h"

#include "commands.h"
#include "messages.h"

namespace motavik::cli {
namespace {

constexpr int kExitBySignal = kExitSignalBase;

// The console's events, named as the user caused them, with the number of
// the signal the C run time gives them, for the exit status (128 + it).
struct ConsoleStop {
  DWORD event;
  int signal;
  const char* name;
};
constexpr std::array<ConsoleStop, 3> kConsoleStops{{
    {CTRL_C_EVENT, 2, "Ctrl-C"},       // SIGINT
    {CTRL_BREAK_EVENT, 21, "Ctrl-Break"},  // SIGBREAK
    {CTRL_CLOSE_EVENT, 1, "closing the console window"},  // as a hang-up
}};

// The longest the system waits for a handler of a closing console.
constexpr DWORD kCloseGraceMs = 5000;

std::atomic<const ConsoleStop*> stopBy{nullptr};  // the first stop; nullptr: none
std::atomic<bool> writing{false};

const ConsoleStop* StopOf(DWORD event) {
  for (const ConsoleStop& s : kConsoleStops)
    if (s.event == event) return &s;
  return nullptr;
}

void Write(std::string_view text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnConsoleStop(DWORD event) {
  const ConsoleStop* stop = StopOf(event);
  if (!stop) return FALSE;  // logoff, shutdown: the system's default
  const ConsoleStop* none = nullptr;
  if (stopBy.compare_exchange_strong(none, stop)) {
    // The process ends as this returns: wait for the command to end it first.
    if (event == CTRL_CLOSE_EVENT) ::Sleep(kCloseGraceMs);
    return TRUE;
  }
  if (event == CTRL_CLOSE_EVENT) {
    ::Sleep(kCloseGraceMs);
    return TRUE;
  }
  const std::string said = std::string("interrupted again: stopping at once") +
                           (writing ? ", in the middle of a write to the chip; it may hold part of it" : "");
  const int status = kExitBySignal + stop->signal;
  if (SayingAsJson())
    Write("{\"error\":{\"kind\":\"stopped\",\"message\":\"" + said +
          "\",\"hint\":null,\"command\":null,\"registers\":[],\"sequence\":null,\"transfers\":null,"
          "\"exit_status\":" + std::to_string(status) + "}}\n");
  else
    Write("q7215ctl: " + said + "\n");
  std::_Exit(status);
}

}  // namespace

StopRequests::StopRequests() { ::SetConsoleCtrlHandler(OnConsoleStop, TRUE); }

StopRequests::~StopRequests() { ::SetConsoleCtrlHandler(OnConsoleStop, FALSE); }

bool StopRequested() { return stopBy.load() != nullptr; }

void NoteWriting(bool on) { writing = on; }

int StoppedExitStatus() {
  const ConsoleStop* stop = stopBy.load();
  return kExitBySignal + (stop ? stop->signal : 0);
}

bool StopHere(const char* command, const std::string& state) {
  const ConsoleStop* stop = stopBy.load();
  if (!stop) return false;
  Say({Said::kStopped, command, std::string("stopped by ") + stop->name + "; " + state, {}, 0});
  return true;
}

int EndAfterWriting(const char* command, int status, const std::string& state) {
  const ConsoleStop* stop = stopBy.load();
  if (!stop) return status;
  Say({Said::kStopped, command, std::string("stopped by ") + stop->name + " once the write had begun; " + state, {}, 0});
  return status == kExitOk ? StoppedExitStatus() : status;
}

}  // namespace motavik::cli
