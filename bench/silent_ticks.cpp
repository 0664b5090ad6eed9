// How long a polling tick holds the panel's window, with a healthy board and
// with one that falls silent, over the real serial port against the simulated
// board on a pseudo-terminal, on the wall clock. The ticks come every 333 ms
// as the panel's timer sends them (a tick that ran longer delays the next).
//
// For each line in front of the board (the line alone, the typical USB bridge
// with its 16 ms latency timer, the bridge with low latency): the median and
// greatest tick with the board healthy; the tick in which it fell silent; the
// median and greatest of the silent ticks after it; how long after the board
// fell silent "Board Error!" was shown. All in milliseconds, wall clock: on a
// busy machine the healthy ticks spread upwards, the silent ones hardly move
// (they are the link's reply waits).
//
//   motavik_silent_ticks [HEALTHY_TICKS [SILENT_TICKS]]   (20 and 8 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/pty_rig.h"
#include "panel/controls.h"

namespace {

using namespace motavik;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr auto kTimerPeriod = std::chrono::milliseconds(333);

struct Profile {
  const char* name;
  sim::PtyServerOptions options;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Greatest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct Figures {
  std::vector<double> healthy;
  double fellSilent = 0;
  std::vector<double> silent;
  double boardErrorAfter = -1;  // -1: never shown
};

Figures Run(const Profile& profile, int healthyTicks, int silentTicks) {
  testing::PtyRig rig(profile.options);
  Figures f;
  std::string error;
  if (!rig.server.Start(&error)) {
    std::fprintf(stderr, "cannot serve the board: %s\n", error.c_str());
    std::exit(1);
  }
  rig.Settle();
  Clock::time_point next = Clock::now() + kTimerPeriod;
  // One tick when the timer comes: how long it held the window.
  const auto tick = [&] {
    std::this_thread::sleep_until(next);
    const Clock::time_point start = Clock::now();
    rig.engine.PollingCycle();
    const Clock::time_point end = Clock::now();
    next = std::max(start + kTimerPeriod, end);
    return Ms(end - start).count();
  };
  for (int i = 0; i < healthyTicks; ++i) f.healthy.push_back(tick());

  // Silent right after a tick: the longest the panel may take to tell.
  const Clock::time_point silentFrom = Clock::now();
  rig.server.SetFaults({.silent = true});
  for (int i = 0; i < silentTicks; ++i) {
    const double held = tick();
    if (i == 0)
      f.fellSilent = held;
    else
      f.silent.push_back(held);
    if (f.boardErrorAfter < 0 && rig.surface.Text(control::kLinkState) == "Board Error!")
      f.boardErrorAfter = Ms(Clock::now() - silentFrom).count();
  }
  rig.server.Stop();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int healthyTicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int silentTicks = argc > 2 ? std::max(2, std::atoi(argv[2])) : 8;
  sim::PtyServerOptions wire;
  wire.wireSpeed = true;
  sim::PtyServerOptions bridge16 = wire;
  bridge16.bridge = sim::kTypicalBridge;
  sim::PtyServerOptions bridge1 = bridge16;
  bridge1.bridge.lowLatency = true;
  const Profile profiles[] = {{"line alone", wire}, {"bridge, 16 ms timer", bridge16}, {"bridge, low latency", bridge1}};

  std::printf("%-21s %17s %12s %17s %12s\n", "line", "healthy med/max", "fell silent", "silent med/max",
              "Board Error!");
  for (const Profile& p : profiles) {
    const Figures f = Run(p, healthyTicks, silentTicks);
    std::printf("%-21s %8.1f/%-8.1f %12.1f %8.1f/%-8.1f %12.0f\n", p.name, Median(f.healthy), Greatest(f.healthy),
                f.fellSilent, Median(f.silent), Greatest(f.silent), f.boardErrorAfter);
    std::fflush(stdout);
  }
  return 0;
}
