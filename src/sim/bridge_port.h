// The simulated board in process behind a timed line and bridge, on a
// modelled clock: what a real board on its USB bridge would see and when,
// without sleeping.
//
//  - ModelClock: time that moves only when told.
//  - BridgePort: a BytePort wired to a SimBoard through the line and bridge
//    model (bridge_model.h). A write is handed to the bridge at the clock's
//    time; the board takes it when its last byte is in and the reply comes
//    back on the bridge's timing. A read waits until its bytes are delivered
//    or its time-outs pass, as the serial port's read does.
//  - ClockPauser: pauses on the clock.
//  - DrainModel and DrainFirstPauser: how a driver's drain would end, and
//    the rule of pausing from the drain's return, to weigh against the
//    link's own reckoning.
//  - TimedTraffic: every request with the moments it was handed over and
//    reached the board, and every pause with its start and end, in order.
//
// Single-threaded: use from the test's thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "board/byte_port.h"
#include "board/pauser.h"
#include "sim/bridge_model.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"

namespace motavik::sim {

using ModelTime = BridgeTimeline::Time;

class ModelClock {
 public:
  ModelTime Now() const { return now_; }
  /// Moves the clock to `t`; never backwards.
  void AdvanceTo(ModelTime t) { now_ = std::max(now_, t); }

 private:
  ModelTime now_{};
};

/// One entry of a TimedTraffic record.
struct TimedEvent {
  enum class Kind { kRequest, kPause };
  Kind kind = Kind::kRequest;
  std::vector<std::uint8_t> bytes;  // kRequest: the bytes written
  ModelTime handed{};  // kRequest: handed to the bridge; kPause: the pause began
  ModelTime start{};   // kRequest: the first bit reached the board
  ModelTime first{};   // kRequest: the first byte reached the board
  ModelTime last{};    // kRequest: the last byte reached the board; kPause: the pause ended
  int ms = 0;          // kPause: its length
};

using TimedTraffic = std::vector<TimedEvent>;

class BridgePort final : public BytePort {
 public:
  BridgePort(SimBoard& board, ModelClock& clock, BridgeOptions bridge = {}, std::string path = kLoopbackPath);

  // BytePort. Open fails with kNotFound for another path.
  bool Open(const std::string& path, PortError* error) override;
  bool Configure(const PortSettings& settings) override;
  void ClearErrors() override {}
  bool Write(const std::uint8_t* data, std::size_t n) override;
  long Read(std::uint8_t* buf, std::size_t n) override;
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override;
  /// Drops what was delivered; bytes still on their way arrive later.
  void Purge() override { delivered_.clear(); }
  /// Drops what has reached the PC by now; bytes still on their way arrive later.
  std::size_t DiscardInput() override {
    TakeArrived();
    const std::size_t n = delivered_.size();
    delivered_.clear();
    return n;
  }
  /// The modelled line: 11 bits a byte at 111111 baud, the bridge's USB frame.
  LineTiming Timing() const override;
  /// The bridge takes every write whole at once.
  std::size_t QueuedOutput() override { return 0; }
  bool IsUsable() override { return open_; }
  void Close() override;
  bool IsOpen() const override { return open_; }

  /// Records every request into `log` (nullptr: no record).
  void SetTraffic(TimedTraffic* log) { log_ = log; }
  const std::string& path() const { return path_; }
  const BridgeOptions& bridge() const { return line_.options(); }
  /// When every byte written so far is in at the board.
  ModelTime BytesIn() const { return line_.RequestLineFree(); }

 private:
  /// Moves what has reached the PC by now into delivered_.
  void TakeArrived();
  void Schedule(ModelTime at, std::uint8_t byte);

  SimBoard& board_;
  ModelClock& clock_;
  BridgeTimeline line_;
  std::string path_;
  PortSettings settings_{};
  TimedTraffic* log_ = nullptr;
  bool open_ = false;
  ModelTime boardTime_{};  // how far the board's own time has been moved
  std::deque<std::pair<ModelTime, std::uint8_t>> inFlight_;  // reply bytes and when they reach the PC
  std::deque<std::uint8_t> delivered_;
  std::vector<std::uint8_t> scratch_;
  std::vector<BridgeTimeline::Delivery> deliveries_;
};

/// Pauses on a modelled clock, recording each pause in `log` (if given).
class ClockPauser final : public Pauser {
 public:
  explicit ClockPauser(ModelClock& clock, TimedTraffic* log = nullptr) : clock_(clock), log_(log) {}
  Moment Now() const override { return clock_.Now(); }
  void PauseFrom(Moment from, int ms) override;

 private:
  ModelClock& clock_;
  TimedTraffic* log_;
};

/// How a serial driver's drain (tcdrain) ends, were a link to wait on it:
///  - kInstant: at once, whatever is still on its way, as a pseudo-terminal's;
///  - kHonest: the moment the last byte written is in at the board;
///  - kPolling: at the first of its checks, one every pollMs after the call,
///    that finds every byte in, as a USB bridge's driver that asks the bridge
///    whether its transmitter is empty once per kernel tick (4 ms at 250 Hz):
///    every drain costs at least one tick.
struct DrainModel {
  enum class Kind { kInstant, kHonest, kPolling };
  Kind kind = Kind::kHonest;
  int pollMs = 4;

  /// When a drain called at `called` returns, every byte being in at `bytesIn`.
  ModelTime Returns(ModelTime called, ModelTime bytesIn) const;
};

/// Pauses as a link that drains the port before each pause and counts the
/// pause from the drain's return, ignoring when the bytes are in by its own
/// reckoning: the rule to weigh the link's against. Records each pause, from
/// the drain's return, in `log` (if given).
class DrainFirstPauser final : public Pauser {
 public:
  DrainFirstPauser(ModelClock& clock, const BridgePort& port, DrainModel drain, TimedTraffic* log = nullptr)
      : clock_(clock), port_(port), drain_(drain), pauser_(clock, log) {}
  Moment Now() const override { return clock_.Now(); }
  void PauseFrom(Moment from, int ms) override;

 private:
  ModelClock& clock_;
  const BridgePort& port_;
  DrainModel drain_;
  ClockPauser pauser_;
};

}  // namespace motavik::sim
