#include "winport/precise_sleep.h"

#include <windows.h>
#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace motavik::win32 {
namespace {

constexpr LONGLONG kTicksPerMs = 10'000;  // due times count 100 ns

// One timer per thread, made at its first sleep and closed with the thread;
// nullptr where the system has no high-resolution timer.
class ThreadTimer {
 public:
  ThreadTimer()
      : handle_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS)) {}
  ~ThreadTimer() {
    if (handle_) ::CloseHandle(handle_);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE TimerOfThisThread() {
  thread_local ThreadTimer timer;
  return timer.handle();
}

bool SleepOnTimer(HANDLE timer, int ms) {
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * kTicksPerMs;  // negative: relative to now
  if (!::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) return false;
  return ::WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace

bool HasHighResolutionTimer() { return TimerOfThisThread() != nullptr; }

void SleepPrecisely(int ms) {
  if (ms <= 0) return;
  if (HANDLE timer = TimerOfThisThread(); timer && SleepOnTimer(timer, ms)) return;
  ::timeBeginPeriod(1);
  ::Sleep(static_cast<DWORD>(ms));
  ::timeEndPeriod(1);
}

}  // namespace motavik::win32
