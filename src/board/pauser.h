// Pauses between board steps. Every fixed pause of a sequence goes through
// one Pauser so tests can record the exact sequence without sleeping.
#pragma once

namespace motavik {

class Pauser {
 public:
  virtual ~Pauser() = default;
  /// Blocks for `ms` milliseconds; processes no events.
  virtual void Pause(int ms) = 0;
};

/// Sleeps for real on the calling thread.
class SleepingPauser final : public Pauser {
 public:
  void Pause(int ms) override;
};

}  // namespace motavik
