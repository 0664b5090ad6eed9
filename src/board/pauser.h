// Pauses between board steps. Every fixed pause of a sequence goes through
// one Pauser so tests can record the exact sequence without sleeping.
//
// A pauser keeps time on a clock of its own (the steady clock, or a modelled
// one in tests): the board link reads it to note when it handed bytes to the
// port, and asks for a pause that begins no earlier than the moment those
// bytes are in at the board.
#pragma once

#include <chrono>

namespace motavik {

class Pauser {
 public:
  /// A moment on the pauser's clock.
  using Moment = std::chrono::nanoseconds;

  virtual ~Pauser() = default;

  /// Now, on the clock this pauser pauses by.
  virtual Moment Now() const = 0;

  /// Blocks until `ms` milliseconds after `from`, a moment on the same clock
  /// that may have passed (the pause then runs `ms` from now) or still be to
  /// come. Processes no events.
  virtual void PauseFrom(Moment from, int ms) = 0;

  /// Blocks for `ms` milliseconds from now.
  void Pause(int ms) { PauseFrom(Now(), ms); }
};

/// Sleeps for real on the calling thread, by the steady clock.
class SleepingPauser final : public Pauser {
 public:
  Moment Now() const override;
  void PauseFrom(Moment from, int ms) override;
};

}  // namespace motavik
