// When one read of the board link is over, by the link's time-outs
// (PortSettings): a port that waits for bytes itself (PosixBytePort, on
// poll) asks it how long it may still wait. Plain arithmetic on the steady
// clock's time points; no clock is read here.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>

#include "board/byte_port.h"

namespace motavik {

/// The deadlines of one read of n bytes: the whole read ends at its total
/// time-out (readPerByteMs x n + readConstantMs from its start); before the
/// first byte also at `firstByte` from its start, when that is sooner (a
/// reply that has not begun by then is not coming); once bytes came, also
/// when readIntervalMs pass after the last of them without another.
class ReadDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  ReadDeadlines(const PortSettings& settings, std::size_t n, std::chrono::milliseconds firstByte,
                Clock::time_point start)
      : total_(start + std::chrono::milliseconds(settings.ReadTimeoutMs(n))),
        beginBy_(std::min(total_, start + firstByte)),
        interval_(settings.readIntervalMs) {}

  /// Bytes came at `at`.
  void BytesCame(Clock::time_point at) { lastBytes_ = at; }

  /// How long from `now` the read may still wait for a byte; zero when it
  /// is over.
  std::chrono::nanoseconds WaitLeft(Clock::time_point now) const {
    const Clock::time_point end = lastBytes_ ? std::min(total_, *lastBytes_ + interval_) : beginBy_;
    return std::max<std::chrono::nanoseconds>(end - now, std::chrono::nanoseconds::zero());
  }

 private:
  Clock::time_point total_;
  Clock::time_point beginBy_;
  std::chrono::milliseconds interval_;
  std::optional<Clock::time_point> lastBytes_;
};

}  // namespace motavik
