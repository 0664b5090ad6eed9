// The clocks the panel reads: a steady one for ages (how long ago a readback
// was read) and the wall clock for what the user reads as a time (the link
// log's stamps, the date in a proposed file name). Tests set fakes.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace motavik {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

struct PanelClock {
  std::function<SteadyTime()> steady = [] { return std::chrono::steady_clock::now(); };
  std::function<WallTime()> wall = [] { return std::chrono::system_clock::now(); };
};

/// The calendar time of `at` in the user's time zone, on every system.
std::tm LocalTime(WallTime at);

}  // namespace motavik
