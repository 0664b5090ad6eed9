// Counting wrappers for measuring the board link: a BytePort that forwards to
// another and tallies every transfer, and a Pauser that forwards and adds up
// the pauses. The benchmarks use them to compute what a sequence costs on the
// wire; the soak test uses them to bound how long a tick may take.
//
// Units: bytes and milliseconds. Single-threaded, like the link itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/byte_port.h"
#include "kit/forwarding_port.h"
#include "board/pauser.h"

namespace motavik::measure {

/// What went over a port: counts since construction (or the last Reset).
struct PortTally {
  long writes = 0;
  long bytesWritten = 0;      // bytes of successful writes
  long reads = 0;             // Read calls that reached the port
  long bytesAsked = 0;        // sum of n over those reads
  long bytesReceived = 0;
  long shortReads = 0;        // completed with 0 < count < n
  long emptyReads = 0;        // completed with nothing received
  long failedReads = 0;       // -1: the device went away
  long readTimeoutBudgetMs = 0;  // sum over reads of the total read time-out

  /// Bytes that crossed the wire in either direction.
  long WireBytes() const { return bytesWritten + bytesReceived; }

  PortTally operator-(const PortTally& o) const {
    return {writes - o.writes,           bytesWritten - o.bytesWritten, reads - o.reads,
            bytesAsked - o.bytesAsked,   bytesReceived - o.bytesReceived,
            shortReads - o.shortReads,   emptyReads - o.emptyReads,
            failedReads - o.failedReads, readTimeoutBudgetMs - o.readTimeoutBudgetMs};
  }
};

class TallyPort final : public ForwardingPort {
 public:
  explicit TallyPort(BytePort& inner) : ForwardingPort(inner) {}

  bool Configure(const PortSettings& settings) override {
    settings_ = settings;
    return ForwardingPort::Configure(settings);
  }
  bool Write(const std::uint8_t* data, std::size_t n) override {
    const bool ok = ForwardingPort::Write(data, n);
    ++tally_.writes;
    if (ok) tally_.bytesWritten += static_cast<long>(n);
    return ok;
  }

  const PortTally& tally() const { return tally_; }
  void Reset() { tally_ = {}; }

 private:
  // Each read's budget is the whole time-out, for ReadWithin too: once the
  // reply began, the read may take that long.
  long Received(std::uint8_t*, std::size_t n, long got) override {
    ++tally_.reads;
    tally_.bytesAsked += static_cast<long>(n);
    tally_.readTimeoutBudgetMs += settings_.ReadTimeoutMs(n);
    if (got < 0) {
      ++tally_.failedReads;
    } else {
      tally_.bytesReceived += got;
      if (got == 0) ++tally_.emptyReads;
      else if (static_cast<std::size_t>(got) < n) ++tally_.shortReads;
    }
    return got;
  }

  PortSettings settings_{};
  PortTally tally_;
};

/// Forwards every pause and adds it to a running total.
class TallyPauser final : public Pauser {
 public:
  explicit TallyPauser(Pauser& inner) : inner_(inner) {}
  Moment Now() const override { return inner_.Now(); }
  void PauseFrom(Moment from, int ms) override {
    inner_.PauseFrom(from, ms);
    totalMs_ += ms;
  }
  long totalMs() const { return totalMs_; }
  void Reset() { totalMs_ = 0; }

 private:
  Pauser& inner_;
  long totalMs_ = 0;
};

/// A pauser that does not pause (CPU-only measurements).
class NoPauser final : public Pauser {
 public:
  Moment Now() const override { return {}; }
  void PauseFrom(Moment, int) override {}
};

}  // namespace motavik::measure
