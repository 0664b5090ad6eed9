// The wait between two samples of `monitor` on Windows: Ctrl-C, Ctrl-Break
// and closing the console window end the stream between samples instead of
// in the middle of a transfer, as SIGINT and SIGTERM do on POSIX systems.
#pragma once

#include <chrono>

namespace motavik::cli {

class ConsoleStopWait {
 public:
  ConsoleStopWait();
  ~ConsoleStopWait();
  ConsoleStopWait(const ConsoleStopWait&) = delete;
  ConsoleStopWait& operator=(const ConsoleStopWait&) = delete;

  /// Waits until `deadline`; true as soon as a stop arrives (one that came
  /// earlier counts at once).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
};

}  // namespace motavik::cli
