// Ctrl-C during a call: a SIGINT handler of the module's own, chained to the
// interpreter's, while the call runs on the main thread. The job stops at
// the safe points the command line stops at, and the KeyboardInterrupt is
// raised once it returned.
#pragma once

#include <chrono>
#include <string>

#include "services/notices.h"

namespace motavik::python {

/// Makes the pipe a Ctrl-C wakes a waiting monitor through; once, at import.
void PrepareInterruptWake();

/// While it lives (made with the GIL held, on any thread), Ctrl-C asks the
/// job to stop: only on the main thread, and only while SIGINT raises
/// KeyboardInterrupt there (a script's own handler is left alone).
class InterruptWatch final : public services::StopSource {
 public:
  InterruptWatch();
  ~InterruptWatch() override;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool StopRequested() const override;

  /// Waits until `deadline` (with the GIL released); true as soon as Ctrl-C
  /// came.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

  /// With the GIL held, after the job: raises the KeyboardInterrupt of a
  /// Ctrl-C that came meanwhile, with `note` added (what the job did).
  void RaiseIfInterrupted(const std::string& note = {}) const;

 private:
  bool watching_ = false;
};

}  // namespace motavik::python
