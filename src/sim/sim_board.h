// The simulated demonstration board: the board controller's side of the
// protocol in front of a believable Q7215 and motor.
//
// SimBoard is a plain byte-in / byte-out object: feed it what the PC sends,
// it appends what the board would answer. It has no clock of its own; time
// moves only through Advance(), so tests are deterministic. PtyServer (in
// pty_server.h) serves one on a pseudo-terminal in real time.
//
// What it answers (addresses of the board's address map):
//   0..30   the chip's registers. A write stores only the data bits (1..9,
//           1..10 for Reg30); a read returns the stored word, so bit 0 and
//           the bits above the data bits always read 0. Reg30 reads back its
//           stored word although the panel never relies on it. From command
//           8 until the next command, reads of 0..29 return the non-volatile
//           memory's words instead; the live registers do not change.
//   32      diagnostic flags (bits 1..10, see kDiag*) OR bit 10 of the speed count
//   33..39  readbacks, the 10-bit quantity in bits 1..10
//   40      live status (flags and bit 11 "current limiting") OR reported status
//   41      reported diagnostic flags (latched until command 5)
//   43      reported status (latched until command 5); bit 14 = reset (POR)
//   255     0x64C1
//   others  0
// Every value is a 16-bit word; bits 16..31 of a reply are 0.
//
// Readback noise: as the chip's converters do, each reply carries a few LSB of
// jitter on the speed count (while the motor turns), the current, the supply
// voltage and the temperature (kReadbackNoise in sim_board.cpp), unless the
// board is deterministic. The jitter is drawn once per reply, so the words of
// one block reply are one sample.
//
// All public members lock one mutex: a server thread may feed the board while
// another thread inspects or reconfigures it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

namespace motavik::sim {

/// What one fault does to a reply.
enum class ReplyFault { kNone, kDrop, kShort, kCorrupt, kLate, kStale };

/// What the last byte of a block reply carries.
enum class BlockLastByte {
  kChecksum,  // the 13-byte frames' checksum over bytes 1..47
  kConstant,  // always FaultSettings::blockLastValue
  kRandom,    // any byte, drawn afresh for every reply
};

/// Faults injected into replies, as fractions 0..1 of the replies. Each
/// reply draws, in this order: dropped? else shortened? else (a 13-byte
/// reply) stale? then corrupted? then late? An identification reply may in
/// addition begin a damaged run. Rates outside 0..1 are clamped; NaN counts
/// as 0. Frames are counted from 1 since the faults were set.
struct FaultSettings {
  double dropRate = 0.0;     // reply not sent at all
  double shortRate = 0.0;    // only part of the reply is sent (1..size-1 bytes)
  double corruptRate = 0.0;  // one value nibble of the reply is altered
  /// A fraction of the register write frames (addresses 0..30) the board
  /// never takes: the chip keeps its word, and nothing tells the PC so.
  double dropWriteRate = 0.0;
  bool silent = false;       // nothing is answered
  long silentAfterFrames = -1;  // >= 0: frames after the first N get no reply
  /// One fault at a known moment: the reply to frame `onceAtFrame` (or, when
  /// onceAddress >= 0, the first reply to a read of that address) is
  /// dropped, cut to half its bytes, has the high nibble of its first value
  /// byte flipped (the tags stay right), goes out late, or is the previous
  /// 13-byte reply again, whatever the rates draw.
  std::size_t onceAtFrame = 0;
  ReplyFault onceFault = ReplyFault::kNone;
  int onceAddress = -1;
  /// The once fault strikes this many replies in a row, from the first (a
  /// reader that reads a damaged reply again meets it again).
  std::size_t onceCount = 1;
  int nvmBadRegister = -1;   // 0..29: the memory stores this register with bit 1 flipped
  /// 13-byte replies carry a checksum of another kind (the XOR of bytes 0..11,
  /// sync byte included): as from a board whose replies the link's check does
  /// not know. Their values decode as ever.
  bool uncheckedReplies = false;
  /// Late replies go out lateMs after their moment: past the wait of a
  /// reader that waits as long as a reply takes, so they meet the reader's
  /// next request. The board holds each one and lets it out just before the
  /// reply of the next frame it takes (the in-process ports), unless a
  /// server takes it to send it on its own clock (TakeLateReplies).
  double lateRate = 0.0;
  int lateMs = 80;
  /// A fraction of the 13-byte replies comes from a stale buffer: the
  /// previous 13-byte reply again when it answered another request (another
  /// command or address); a reply is sent as it is when the previous one
  /// answered the same request.
  double staleRate = 0.0;
  /// A fraction of the identification replies (address 255) begins a run of
  /// two damaged the same way: one nibble outside the value altered, so
  /// both still decode to the identification.
  double idRunRate = 0.0;
  BlockLastByte blockLastByte = BlockLastByte::kChecksum;
  std::uint8_t blockLastValue = 0x29;  // kConstant: 0x29 is an all-zero block's checksum
  std::uint32_t seed = 1;    // seeds the fault generator when the faults are set
  bool operator==(const FaultSettings&) const = default;
};

/// A reply the faults made late, as a server takes it: its bytes and how
/// long after its moment it goes out.
struct LateReply {
  std::vector<std::uint8_t> bytes;
  std::chrono::milliseconds late{};
};

/// How many replies each fault touched since the board was made.
struct FaultTally {
  std::size_t dropped = 0, shortened = 0, corrupted = 0, late = 0, stale = 0, idDamaged = 0, blockLastAltered = 0;

  /// The tallies of two runs together.
  FaultTally& operator+=(const FaultTally& o) {
    dropped += o.dropped;
    shortened += o.shortened;
    corrupted += o.corrupted;
    late += o.late;
    stale += o.stale;
    idDamaged += o.idDamaged;
    blockLastAltered += o.blockLastAltered;
    return *this;
  }
};

/// How the simulated board behaves apart from its faults.
struct SimBoardOptions {
  /// Readbacks without noise: the same motor state reads the same words
  /// (tests that compare words exactly).
  bool deterministic = false;
  std::uint32_t seed = 1;  // seeds the readback noise
  bool operator==(const SimBoardOptions&) const = default;
};

/// Status bits of the words of addresses 40 and 43.
namespace status_bit {
inline constexpr std::uint32_t kVo = 1u << 1;
inline constexpr std::uint32_t kBu = 1u << 2;
inline constexpr std::uint32_t kVlu = 1u << 3;
inline constexpr std::uint32_t kVru = 1u << 4;
inline constexpr std::uint32_t kVsu = 1u << 5;
inline constexpr std::uint32_t kTw = 1u << 6;   // temperature warning
inline constexpr std::uint32_t kOt = 1u << 7;   // over-temperature
inline constexpr std::uint32_t kLos = 1u << 8;
inline constexpr std::uint32_t kWd = 1u << 9;
inline constexpr std::uint32_t kCurrentLimiting = 1u << 11;
inline constexpr std::uint32_t kVpu = 1u << 12;
inline constexpr std::uint32_t kSe = 1u << 13;
inline constexpr std::uint32_t kPor = 1u << 14;  // chip reset reported
inline constexpr std::uint32_t kFf = 1u << 15;   // any fault reported
}  // namespace status_bit

class SimBoard {
 public:
  /// Powers on with the non-volatile memory holding the default registers.
  explicit SimBoard(SimBoardOptions options = {});

  /// Takes new options; the noise starts again from the seed.
  void SetOptions(const SimBoardOptions& options);
  SimBoardOptions options() const;

  /// Feeds bytes from the PC. Frames may arrive split or joined; bytes that
  /// cannot start a frame are skipped until the next sync byte 0x55, and a
  /// frame whose tags or checksum are wrong is dropped by skipping its sync
  /// byte. The replies of every complete frame are appended to `out`.
  void Receive(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out);

  /// Advances the chip and the motor model by `seconds` (ignored unless > 0).
  void Advance(double seconds);

  /// Power-on: registers reloaded from the non-volatile memory (Reg30 = 0),
  /// motor at rest, chip cold, reported status cleared, POR reported.
  void PowerOn();

  /// The chip reports a reset (POR, bit 14 of 43 and 40) without losing its
  /// registers, as after a brief supply dip; cleared by command 5.
  void ReportReset();

  void SetFaults(const FaultSettings& faults);
  FaultSettings faults() const;
  /// The late replies held since the last call (in order); a server that
  /// takes them sends each on its own clock, and the board no longer lets
  /// them out with the next reply.
  std::vector<LateReply> TakeLateReplies();
  FaultTally faultTally() const;

  // Inspection and set-up for tests and the simulator controls.
  std::uint32_t Register(int n) const;          // chip register 0..30 (0 outside)
  void SetRegister(int n, std::uint32_t word);   // stores the data bits, as a write does
  std::uint32_t NvmRegister(int n) const;        // non-volatile copy 0..30 (0 outside)
  bool NvmStored() const;                        // the NVM was programmed since construction
  std::uint32_t ReadAddress(unsigned address) const;  // what a Read would return, without noise
  void SetStatusBits(unsigned address, std::uint32_t bits);  // OR bits into 32/40/41/43
  double MotorSpeedRpm() const;                  // mechanical rpm, assuming 4 pole pairs
  double TemperatureC() const;
  std::size_t FramesReceived() const;
  /// Starts keeping every frame received whole, in order (the record
  /// cleared), or stops keeping them.
  void RecordFrames(bool on);
  /// The frames kept while recording, each as it came (13 bytes).
  std::vector<std::vector<std::uint8_t>> RecordedFrames() const;

 private:
  // Everything below runs with mutex_ held.
  void HandleFrame(const std::uint8_t* frame, std::vector<std::uint8_t>& out);
  void Execute(std::uint32_t code);
  void ProgramNvm();
  void ReadBackNvm();
  /// Offsets in LSB drawn for one reply, by readback (speed, current,
  /// voltage, temperature).
  struct Jitter {
    int speed = 0, current = 0, voltage = 0, temperature = 0;
  };
  Jitter DrawJitter();
  std::uint32_t WordAt(unsigned address, const Jitter& jitter) const;
  std::uint32_t LiveStatus() const;
  std::uint32_t SpeedCount(int jitter = 0) const;
  double TargetHz() const;
  double AccelHzPerS() const;
  double DutyFraction() const;
  double CurrentAmps() const;
  bool CurrentLimiting() const;
  void Step(double dt);
  /// One step of the closed speed loop towards `target`.
  void StepSpeedLoop(double target, double dt);
  void SendReply(unsigned address, const std::uint8_t* reply, std::size_t size, std::vector<std::uint8_t>& out);
  ReplyFault OnceFault(unsigned address, std::size_t frame);
  void DamageIdentification(std::uint8_t* reply);
  bool Draw(double rate);
  std::uint32_t Field(int reg, unsigned shift, std::uint32_t mask) const;
  bool Running() const;

  mutable std::mutex mutex_;
  std::vector<std::uint8_t> pending_;  // bytes of an incomplete frame
  std::uint32_t regs_[31] = {};
  std::uint32_t nvm_[31] = {};
  std::uint32_t reported_[4] = {};  // latched bits of addresses 32, 40, 41, 43
  FaultSettings faults_{};
  std::mt19937 rng_{1};
  SimBoardOptions options_{};
  std::mt19937 noise_{1};
  std::size_t frames_ = 0;
  bool recordingFrames_ = false;
  std::vector<std::vector<std::uint8_t>> recordedFrames_;
  std::size_t framesAtFaults_ = 0;  // frames_ when the faults were set
  std::size_t onceStruck_ = 0;      // replies the once fault at onceAddress struck
  std::vector<LateReply> late_;     // late replies, let out before the next reply
  std::array<std::uint8_t, 13> lastReply_{};  // the previous 13-byte reply
  bool haveLastReply_ = false;
  int idRunLeft_ = 0;               // identification replies still to damage alike
  std::size_t idRunByte_ = 0;       // the byte the run damages
  std::uint8_t idRunFlip_ = 0;      // and how
  FaultTally tally_;
  bool nvmArmed_ = false;   // a program step with SAV = 1 came last
  bool readingNvm_ = false;  // command 8 came last: reads of 0..29 return the memory
  bool nvmStored_ = false;
  double speedHz_ = 0.0;        // electrical frequency of the motor
  bool accelerating_ = false;   // the last step raised the speed
  double accelHzPerS_ = 0.0;    // how fast it rose (Hz/s; 0 when it did not)
  double loopIntegralHzPerS_ = 0.0;  // the closed speed loop's integral term
  double temperatureC_ = 25.0;  // chip temperature
};

}  // namespace motavik::sim
