// The simulated demonstration board: the board controller's side of the
// protocol in front of a believable Q7215 and motor.
//
// SimBoard is a plain byte-in / byte-out object: feed it what the PC sends,
// it appends what the board would answer. It has no clock of its own; time
// moves only through Advance(), so tests are deterministic. PtyServer (in
// pty_server.h) serves one on a pseudo-terminal in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

namespace motavik::sim {

/// Faults injected into replies, as fractions 0..1 of the replies.
struct FaultSettings {
  double dropRate = 0.0;     // reply not sent at all
  double shortRate = 0.0;    // only part of the reply is sent
  double corruptRate = 0.0;  // one value byte of the reply is altered
  bool silent = false;       // nothing is answered
  std::uint32_t seed = 1;
};

class SimBoard {
 public:
  SimBoard();

  /// Feeds bytes from the PC. Frames may arrive split or joined; bytes that
  /// cannot start a frame are skipped until the next sync byte 0x55. The
  /// replies of every complete frame are appended to `out`.
  void Receive(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out);

  /// Advances the chip and the motor model by `seconds`.
  void Advance(double seconds);

  /// Power-on: registers reloaded from the non-volatile memory, POR reported.
  void PowerOn();

  void SetFaults(const FaultSettings& faults);
  FaultSettings faults() const;

  // Inspection and set-up for tests and the simulator controls.
  std::uint32_t Register(int n) const;          // chip register 0..30
  void SetRegister(int n, std::uint32_t word);
  std::uint32_t NvmRegister(int n) const;        // non-volatile copy 0..30
  std::uint32_t ReadAddress(unsigned address) const;  // what a Read would return
  void SetStatusBits(unsigned address, std::uint32_t bits);  // OR bits into 32/40/41/43
  double MotorSpeedRpm() const;
  std::size_t FramesReceived() const;

 private:
  // Implementation detail of the simulation; see sim_board.cpp.
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> pending_;
  std::uint32_t regs_[31] = {};
  std::uint32_t nvm_[31] = {};
  std::uint32_t status_[4] = {};  // addresses 32, 40, 41, 43 extra bits
  FaultSettings faults_{};
  std::mt19937 rng_{1};
  std::size_t frames_ = 0;
  double speedHz_ = 0.0;       // electrical frequency
  double temperatureC_ = 25.0;
  double supplyV_ = 12.0;
};

}  // namespace motavik::sim
