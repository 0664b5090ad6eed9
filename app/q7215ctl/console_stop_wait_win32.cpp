#include "console_stop_wait.h"

#include <windows.h>

#include <algorithm>

namespace motavik::cli {
namespace {

// Set, never reset, by the first stop: the stream ends once.
HANDLE stopped = nullptr;

// The longest the system waits for a handler of a closing console.
constexpr DWORD kCloseGraceMs = 5000;

BOOL WINAPI OnConsoleStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ::SetEvent(stopped);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The process ends as this returns: let the stream end first.
      ::SetEvent(stopped);
      ::Sleep(kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

ConsoleStopWait::ConsoleStopWait() {
  if (!stopped) stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

ConsoleStopWait::~ConsoleStopWait() { ::SetConsoleCtrlHandler(OnConsoleStop, FALSE); }

bool ConsoleStopWait::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  using namespace std::chrono;
  const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
  const DWORD ms = static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INFINITE - 1));
  return ::WaitForSingleObject(stopped, ms) == WAIT_OBJECT_0;
}

}  // namespace motavik::cli
