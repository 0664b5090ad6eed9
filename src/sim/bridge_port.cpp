#include "sim/bridge_port.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace motavik::sim {

BridgePort::BridgePort(SimBoard& board, ModelClock& clock, BridgeOptions bridge, std::string path)
    : board_(board), clock_(clock), line_(bridge), path_(std::move(path)) {}

bool BridgePort::Open(const std::string& path, PortError* error) {
  Close();
  if (path != path_) {
    if (error) *error = {PortError::Kind::kNotFound, "No such file or directory"};
    return false;
  }
  open_ = true;
  if (error) *error = {};
  return true;
}

bool BridgePort::Configure(const PortSettings& settings) {
  settings_ = settings;
  return open_;
}

bool BridgePort::Write(const std::uint8_t* data, std::size_t n) {
  if (!open_) return false;
  const ModelTime handed = clock_.Now();
  const BridgeTimeline::Crossing in = line_.Request(handed, n);
  if (log_) log_->push_back({TimedEvent::Kind::kRequest, {data, data + n}, handed, in.start, in.first, in.last, 0});
  // The board acts on the request once it is in: its own time moves there.
  if (in.last > boardTime_) {
    board_.Advance(std::chrono::duration<double>(in.last - boardTime_).count());
    boardTime_ = in.last;
  }
  scratch_.clear();
  board_.Receive(data, n, scratch_);
  deliveries_.clear();
  line_.Reply(in.last, scratch_.size(), deliveries_);
  std::size_t next = 0;
  for (const BridgeTimeline::Delivery& d : deliveries_)
    for (std::size_t k = 0; k < d.bytes; ++k) Schedule(d.at, scratch_[next++]);
  // A late reply reaches the PC its lateness after the board had the request.
  for (const LateReply& late : board_.TakeLateReplies())
    for (std::uint8_t b : late.bytes) Schedule(in.last + late.late, b);
  return true;
}

// Bytes reach the PC in the order of their moments; bytes of one moment in
// the order they were sent.
void BridgePort::Schedule(ModelTime at, std::uint8_t byte) {
  const auto where = std::upper_bound(inFlight_.begin(), inFlight_.end(), at,
                                      [](ModelTime t, const std::pair<ModelTime, std::uint8_t>& e) { return t < e.first; });
  inFlight_.insert(where, {at, byte});
}

void BridgePort::TakeArrived() {
  while (!inFlight_.empty() && inFlight_.front().first <= clock_.Now()) {
    delivered_.push_back(inFlight_.front().second);
    inFlight_.pop_front();
  }
}

// As the serial port reads: until n bytes came, or the total time-out passed,
// or, once a byte came, the interval time-out passed without another.
long BridgePort::Read(std::uint8_t* buf, std::size_t n) {
  return ReadWithin(buf, n, std::chrono::milliseconds(settings_.ReadTimeoutMs(n)));
}

// The same, giving up at `firstByte` while no byte has come.
long BridgePort::ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) {
  if (!open_) return -1;
  const ModelTime total = clock_.Now() + std::chrono::milliseconds(settings_.ReadTimeoutMs(n));
  const ModelTime beginBy = std::min<ModelTime>(total, clock_.Now() + firstByte);
  const ModelTime interval = std::chrono::milliseconds(settings_.readIntervalMs);
  std::size_t got = 0;
  for (;;) {
    TakeArrived();
    while (got < n && !delivered_.empty()) {
      buf[got++] = delivered_.front();
      delivered_.pop_front();
    }
    if (got >= n) break;
    const ModelTime limit = got > 0 ? std::min(total, clock_.Now() + interval) : beginBy;
    if (inFlight_.empty() || inFlight_.front().first > limit) {
      clock_.AdvanceTo(limit);
      break;
    }
    clock_.AdvanceTo(inFlight_.front().first);
  }
  return static_cast<long>(got);
}

// A byte's time rounded up to the nanosecond, so that n of them are never
// less than the model's time of n bytes.
LineTiming BridgePort::Timing() const {
  const auto perByte =
      std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(std::ceil(WireSeconds(1) * 1e9)));
  return {perByte, std::chrono::microseconds(line_.options().usbFrameUs)};
}

void BridgePort::Close() {
  open_ = false;
  delivered_.clear();
}

void ClockPauser::PauseFrom(Moment from, int ms) {
  const ModelTime start = std::max(from, clock_.Now());
  clock_.AdvanceTo(start + std::chrono::milliseconds(std::max(ms, 0)));
  if (log_) log_->push_back({TimedEvent::Kind::kPause, {}, start, start, start, clock_.Now(), ms});
}

ModelTime DrainModel::Returns(ModelTime called, ModelTime bytesIn) const {
  switch (kind) {
    case Kind::kInstant:
      return called;
    case Kind::kHonest:
      return std::max(called, bytesIn);
    case Kind::kPolling:
      break;
  }
  const ModelTime poll = std::chrono::milliseconds(std::max(pollMs, 1));
  const ModelTime wait = std::max(bytesIn - called, poll);
  return called + ((wait + poll - ModelTime(1)) / poll) * poll;
}

void DrainFirstPauser::PauseFrom(Moment, int ms) {
  clock_.AdvanceTo(drain_.Returns(clock_.Now(), port_.BytesIn()));
  pauser_.PauseFrom(clock_.Now(), ms);
}

}  // namespace motavik::sim
