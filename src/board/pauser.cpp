#include "board/pauser.h"

#include <algorithm>
#include <chrono>
#include <thread>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace motavik {

Pauser::Moment SleepingPauser::Now() const {
  return std::chrono::duration_cast<Moment>(std::chrono::steady_clock::now().time_since_epoch());
}

// A sleep may end up to the thread's timer slack (50 us by default) after its
// time, besides the wake-up itself; a 1 ms pause then often takes 1.1 ms. The
// pause sleeps with the least slack and puts the thread's own back after, so
// nothing else on the thread changes. One sleep covers both the wait for the
// start and the pause itself.
void SleepingPauser::PauseFrom(Moment from, int ms) {
  if (ms < 0) ms = 0;
  const Moment end = std::max(from, Now()) + std::chrono::milliseconds(ms);
  if (end <= Now()) return;
#ifdef __linux__
  const int slack = ::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(end)));
#ifdef __linux__
  if (slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0UL, 0UL, 0UL);
#endif
}

}  // namespace motavik
