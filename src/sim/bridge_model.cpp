#include "sim/bridge_model.h"

#include <algorithm>
#include <cmath>

namespace motavik::sim {

namespace {

using Time = BridgeTimeline::Time;

/// The first point of a grid of period `period` at or after `t` (t itself
/// when there is no grid).
Time NextGridPoint(Time t, Time period) {
  if (period.count() <= 0) return t;
  const auto p = period.count();
  return Time(((t.count() + p - 1) / p) * p);
}

/// The first point of a grid of period `period` strictly after `t` (t itself
/// when there is no grid).
Time GridPointAfter(Time t, Time period) {
  if (period.count() <= 0) return t;
  const auto p = period.count();
  return Time((t.count() / p + 1) * p);
}

void Deliver(std::vector<BridgeTimeline::Delivery>& out, Time at, std::size_t bytes) {
  if (bytes == 0) return;
  if (!out.empty() && out.back().at == at) {
    out.back().bytes += bytes;
    return;
  }
  out.push_back({at, bytes});
}

}  // namespace

double WireSeconds(std::size_t bytes) { return static_cast<double>(bytes) * kLineBitsPerByte / kLineBaud; }

Time BridgeTimeline::ByteTime(std::size_t bytes) {
  return Time(static_cast<Time::rep>(std::llround(WireSeconds(bytes) * 1e9)));
}

BridgeTimeline::Crossing BridgeTimeline::Request(Time handed, std::size_t n) {
  // A transfer handed over during a frame goes in the next one.
  const Time frame = GridPointAfter(handed, std::chrono::microseconds(options_.usbFrameUs));
  const Time begin = std::max(frame, requestFree_);
  Crossing c;
  c.start = begin;
  c.first = begin + ByteTime(std::min<std::size_t>(n, 1));
  c.last = begin + ByteTime(n);
  requestFree_ = c.last;
  return c;
}

void BridgeTimeline::Reply(Time in, std::size_t n, std::vector<Delivery>& out) {
  if (n == 0) return;
  const Time begin = std::max(in + std::chrono::microseconds(options_.turnaroundUs), replyFree_);
  replyFree_ = begin + ByteTime(n);
  const Time timer = std::chrono::milliseconds(options_.EffectiveLatencyTimerMs());
  if (timer.count() <= 0) {
    Deliver(out, replyFree_, n);
    return;
  }
  // Each byte waits in the bridge for the next tick of its timer, unless a
  // full packet gathers first, which goes at once.
  std::size_t waiting = 0;
  Time tick{};
  for (std::size_t i = 1; i <= n; ++i) {
    const Time arrived = begin + ByteTime(i);
    if (waiting > 0 && arrived > tick) {
      Deliver(out, tick, waiting);
      waiting = 0;
    }
    if (waiting == 0) tick = NextGridPoint(arrived, timer);
    if (++waiting == kBridgePacketBytes) {
      Deliver(out, arrived, waiting);
      waiting = 0;
    }
  }
  Deliver(out, tick, waiting);
}

}  // namespace motavik::sim
