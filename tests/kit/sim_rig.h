// The panel engine on a board, as the tests, the benchmarks and the soak set
// it up:
//
//  - LoopbackBoard: the simulated board in process behind a loopback port,
//    listed in a device list while plugged. Its pauser records pauses (and
//    advances the board's clock by them) instead of sleeping; with the
//    traffic logged, every frame written and every pause taken is kept in
//    order in `events`.
//  - EngineRig: the panel engine on the in-memory surface, linked over any
//    port, device list and pauser (the loopback board, or a pseudo-terminal
//    and the real serial port: kit/pty_rig.h). A HookPauser in front of the
//    pauser lets a test act in the middle of a sequence.
//  - SimRig: the engine rig on the loopback board, traffic logged.
//
// Plus the frames the board received, decoded from a log, and the chip's
// registers and fields as the simulated board holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board_link.h"
#include "board/frame_codec.h"
#include "kit/engine_internals.h"
#include "kit/memory_surface.h"
#include "model/field_catalogue.h"
#include "panel/panel_engine.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::testing {

// ---- Frames the board received ----------------------------------------------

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

/// The request frames in `log`, in order (pauses and other writes left out).
std::vector<SentFrame> FramesOf(const sim::PortEventLog& log);

/// The codes written to the command register, in order.
std::vector<std::uint32_t> CommandsOf(const sim::PortEventLog& log);

// ---- The chip as the simulated board holds it --------------------------------

/// The code of `field` in the board's register.
std::uint32_t ChipField(const sim::SimBoard& board, const Field& field);
std::uint32_t ChipField(const sim::SimBoard& board, std::string_view fieldName);

/// Reg0..Reg30, to compare the chip before and after.
std::vector<std::uint32_t> ChipRegisters(const sim::SimBoard& board);

// ---- Rigs --------------------------------------------------------------------

/// Forwards to another pauser and runs a hook once after the next pause, so a
/// test can act in the middle of a sequence (pull the cable, for example).
class HookPauser final : public Pauser {
 public:
  explicit HookPauser(Pauser& inner) : inner_(inner) {}
  Moment Now() const override { return inner_.Now(); }
  void PauseFrom(Moment from, int ms) override {
    inner_.PauseFrom(from, ms);
    if (hook_) std::exchange(hook_, nullptr)();
  }
  void RunAfterNextPause(std::function<void()> hook) { hook_ = std::move(hook); }

 private:
  Pauser& inner_;
  std::function<void()> hook_;
};

/// Whether a loopback board keeps the traffic in its event log.
enum class Traffic { kLogged, kUnlogged };

/// The simulated board in process, reached through a loopback port that the
/// device list lists while it is plugged.
struct LoopbackBoard {
  explicit LoopbackBoard(Traffic traffic = Traffic::kLogged);
  LoopbackBoard(const LoopbackBoard&) = delete;
  LoopbackBoard& operator=(const LoopbackBoard&) = delete;

  sim::SimBoard board;
  sim::PortEventLog events;    // logged traffic: frames written and pauses, in order
  sim::SimDeviceList devices;  // outlives the port bound to it
  sim::LoopbackPort port{board};
  sim::RecordingPauser recorder;  // never sleeps
};

/// The panel engine on the in-memory surface, linked over `port`, `devices`
/// and `pauses`, which must outlive it.
struct EngineRig {
  EngineRig(BytePort& port, DeviceList& devices, Pauser& pauses);
  EngineRig(const EngineRig&) = delete;
  EngineRig& operator=(const EngineRig&) = delete;

  /// Window initialisation and the framework's first exchange.
  void Start();
  /// Start, one tick (which takes the reset the board reports at power-on),
  /// Clear.
  void Settle();

  /// The engine's board state and its own values (pole pairs, sense
  /// resistor, maximum speed).
  BoardState& state() { return EngineInternals::State(engine); }
  const PanelValues& values() const { return EngineInternals::Values(engine); }
  Config& config() { return state().config; }
  BoardWords& words() { return state().boardWords; }

  HookPauser pauser;
  MemorySurface surface;
  BoardLink link;
  PanelEngine engine;
};

/// The engine on the loopback board with its traffic logged.
struct SimRig : LoopbackBoard, EngineRig {
  SimRig() : EngineRig(port, devices, recorder) {}

  /// As EngineRig::Settle; then forgets what was recorded.
  void Settle();
  /// Forgets the traffic, the pauses, the texts set and the messages shown.
  void Forget();
};

}  // namespace motavik::testing
