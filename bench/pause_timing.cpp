// How long the board's 1 ms pause lasts on this system: the pauser that the
// programs use (SleepingPauser) is asked for N pauses of 1 ms, and the
// median, the 90th percentile and the longest are printed in milliseconds.
// A full read of the chip takes 31 of these pauses, so a pause that lasts
// 2 ms instead of 1 ms slows it by a third; on Windows a plain Sleep(1) may
// last a whole tick of the system timer (15.6 ms).
//
//   motavik_pause_timing [N]     N pauses (default 500)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/pauser.h"
#ifdef _WIN32
#include "winport/precise_sleep.h"
#endif

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
  if (n <= 0) {
    std::fprintf(stderr, "usage: motavik_pause_timing [N]\n");
    return 2;
  }
  motavik::SleepingPauser pauser;
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pauser.Pause(1);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&ms](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  const char* timer = "";
#ifdef _WIN32
  timer = motavik::win32::HasHighResolutionTimer() ? " (high-resolution waitable timer)"
                                                    : " (Sleep with the system timer at 1 ms)";
#endif
  std::printf("1 ms pause, %ld runs: shortest %.3f ms, median %.3f ms, 90%% %.3f ms, longest %.3f ms%s\n", n,
              ms.front(), at(0.5), at(0.9), ms.back(), timer);
  return 0;
}
