// The panel engine on the in-memory surface, wired to the in-process
// simulated board. Pauses are recorded (and advance the board's clock),
// never slept; every frame written is logged in order with the pauses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "board/board_link.h"
#include "board/frame_codec.h"
#include "kit/memory_surface.h"
#include "panel/controls.h"
#include "panel/panel_engine.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::testing {

/// One request frame as the board received it.
struct SentFrame {
  FrameCommand command;
  unsigned address;
  std::uint32_t value;
  friend bool operator==(const SentFrame&, const SentFrame&) = default;
  friend std::ostream& operator<<(std::ostream& os, const SentFrame& f) {
    return os << "{0x" << std::hex << static_cast<int>(f.command) << std::dec << ", " << f.address
              << ", 0x" << std::hex << f.value << std::dec << "}";
  }
};

inline SentFrame Read(unsigned address) { return {FrameCommand::kRead, address, 0}; }
inline SentFrame Command(std::uint32_t code) { return {FrameCommand::kWrite, 42, code}; }

inline std::vector<SentFrame> FramesOf(const sim::PortEventLog& log) {
  std::vector<SentFrame> out;
  for (const sim::PortEvent& e : log) {
    if (e.kind != sim::PortEvent::Kind::kFrame || e.bytes.size() != kFrameSize) continue;
    const std::span<const std::uint8_t, kFrameSize> f(e.bytes.data(), kFrameSize);
    out.push_back({static_cast<FrameCommand>(f[1]), static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0)),
                   DecodeValue(f)});
  }
  return out;
}

/// The codes written to the command register, in order.
inline std::vector<std::uint32_t> CommandsOf(const sim::PortEventLog& log) {
  std::vector<std::uint32_t> out;
  for (const SentFrame& f : FramesOf(log))
    if (f.command == FrameCommand::kWrite && f.address == 42) out.push_back(f.value);
  return out;
}

/// Forwards to another pauser and runs a hook once after the next pause, so a
/// test can act in the middle of a sequence (pull the cable, for example).
class HookPauser final : public Pauser {
 public:
  explicit HookPauser(Pauser& inner) : inner_(inner) {}
  void Pause(int ms) override {
    inner_.Pause(ms);
    if (hook_) std::exchange(hook_, nullptr)();
  }
  void RunAfterNextPause(std::function<void()> hook) { hook_ = std::move(hook); }

 private:
  Pauser& inner_;
  std::function<void()> hook_;
};

class PanelEngineTest : public ::testing::Test {
 protected:
  PanelEngineTest() {
    port.SetEventLog(&events);
    port.BindDeviceList(&devices);
  }

  /// Window initialisation and the framework's first exchange.
  void Start() {
    engine.Initialise();
    engine.DataExchange();
  }

  /// Start, one tick (which takes the reset the board reports at power-on),
  /// Clear; then forget what was recorded.
  void Settle() {
    Start();
    engine.PollingCycle();
    engine.OnClick(control::kClearButton);
    Forget();
  }

  void Forget() {
    events.clear();
    recorder.Clear();
    surface.ResetTextWrites();
    surface.ClearMessages();
  }

  Config& config() { return engine.board().config; }
  BoardWords& words() { return engine.board().boardWords; }

  sim::SimBoard board;
  sim::PortEventLog events;
  sim::LoopbackPort port{board};
  sim::SimDeviceList devices;
  sim::RecordingPauser recorder{&events, &board};
  HookPauser pauser{recorder};
  MemorySurface surface;
  BoardLink link{port, devices, pauser};
  PanelEngine engine{surface, link};
};

}  // namespace motavik::testing
