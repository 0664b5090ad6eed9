// The pauser on Windows (pauser.cpp is the POSIX one).
#include <algorithm>
#include <chrono>

#include "board/pauser.h"
#include "winport/precise_sleep.h"

namespace motavik {

Pauser::Moment SleepingPauser::Now() const {
  return std::chrono::duration_cast<Moment>(std::chrono::steady_clock::now().time_since_epoch());
}

// Sleep(1) alone takes up to a tick of the system timer, 15.6 ms by default.
// The precise sleep counts whole milliseconds: what is left of the pause is
// rounded up, so a pause never ends early.
void SleepingPauser::PauseFrom(Moment from, int ms) {
  if (ms < 0) ms = 0;
  const Moment end = std::max(from, Now()) + std::chrono::milliseconds(ms);
  const Moment left = end - Now();
  if (left <= Moment::zero()) return;
  const auto wholeMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  win32::SleepPrecisely(static_cast<int>(wholeMs));
}

}  // namespace motavik
