// The timing of the board's serial line and of the USB bridge in front of it,
// as a model on a time axis: no clock, no sleeping. The pseudo-terminal
// server runs it against the steady clock; the in-process timed port
// (bridge_port.h) against a modelled clock.
//
// The line: 11 bits per byte (start, 8 data, 2 stop) at 111111 baud, about
// 99 us a byte, one byte at a time in each direction.
//
// The bridge, when modelled, is a USB serial converter of the usual kind:
//  - bytes the PC writes leave the bridge's UART from the start of the next
//    USB frame (usbFrameUs, 1 ms at full speed): a transfer handed over
//    during a frame, or at its very start, goes in the one after;
//  - bytes the board sends are held in the bridge until 62 are waiting (a full
//    USB packet) or its latency timer expires, so they reach the PC on the
//    timer's grid (latencyTimerMs, 16 ms by default on Linux; 1 ms once the
//    driver was asked for low latency);
//  - the board's controller starts its reply turnaroundUs after the last byte
//    of the request reached it.
// Both grids run from the model's origin (time 0), as the USB frame clock
// paces both.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace motavik::sim {

/// Line rate and frame of the board's serial line.
inline constexpr double kLineBaud = 111111.0;
inline constexpr double kLineBitsPerByte = 11.0;  // start bit, 8 data bits, 2 stop bits
/// Bytes a bridge collects before it sends them on without waiting for its timer.
inline constexpr std::size_t kBridgePacketBytes = 62;

/// Seconds `bytes` bytes take on the line at 111111 baud.
double WireSeconds(std::size_t bytes);

/// How the USB bridge in front of the board behaves. All zero (the default):
/// no bridge, bytes pass on the moment they cross the line.
struct BridgeOptions {
  int latencyTimerMs = 0;  // 0: no latency timer; bytes reach the PC as they arrive
  bool lowLatency = false; // the driver was asked for low latency: the timer runs at 1 ms
  int usbFrameUs = 0;      // 0: written bytes leave at once; else at the next frame's start
  int turnaroundUs = 0;    // the board's time from a request in to its reply starting out

  /// The timer in effect: 1 ms when low latency was asked of a bridge with a
  /// timer, as the driver sets it, else latencyTimerMs.
  int EffectiveLatencyTimerMs() const { return lowLatency && latencyTimerMs > 0 ? 1 : latencyTimerMs; }
  bool operator==(const BridgeOptions&) const = default;
};

/// The bridge as it leaves the factory, on Linux: 16 ms timer, 1 ms USB
/// frames, a board that answers 50 us after a request.
inline constexpr BridgeOptions kTypicalBridge{16, false, 1000, 50};

class BridgeTimeline {
 public:
  using Time = std::chrono::nanoseconds;  // since the model's origin

  /// When the bytes of one request reached the board.
  struct Crossing {
    Time start{};  // the first bit of the first byte arrives
    Time first{};  // the first byte is in
    Time last{};   // the last byte is in: the board acts on the request
  };
  /// Bytes of a reply that reach the PC together.
  struct Delivery {
    Time at{};
    std::size_t bytes = 0;
  };

  explicit BridgeTimeline(BridgeOptions options = {}) : options_(options) {}

  /// `n` bytes the PC handed to the bridge at `handed`: when they are in.
  Crossing Request(Time handed, std::size_t n);

  /// A reply of `n` bytes to a request that was in at `in`: appends to `out`
  /// when its bytes reach the PC, in order (one delivery without a bridge
  /// timer: when its last byte has crossed).
  void Reply(Time in, std::size_t n, std::vector<Delivery>& out);

  /// When the line to the board is free again: every byte handed so far is in.
  Time RequestLineFree() const { return requestFree_; }

  const BridgeOptions& options() const { return options_; }

  /// The time of `bytes` bytes on the line, to the nanosecond.
  static Time ByteTime(std::size_t bytes);

 private:
  BridgeOptions options_;
  Time requestFree_{};
  Time replyFree_{};
};

}  // namespace motavik::sim
