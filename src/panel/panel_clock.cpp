/*
 * Turns a wall-clock time into local calendar fields, using each platform's caller-buffer variant
 * of localtime.
 */
#include "panel/panel_clock.h"

namespace motavik {

std::tm LocalTime(WallTime at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace motavik
