// The simulated board. The chip and motor model here is plausible, not a
// physics model: it only has to move the readbacks the way a real board
// would (speed follows the demand within the acceleration limit, current
// follows duty and speed, the chip warms with load, the supply sags a
// little), so that the panel's displays and sequences can be exercised.
#include "sim/sim_board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "board/frame_codec.h"
#include "model/register_model.h"

namespace motavik::sim {

namespace {

// ---- Frame layout -----------------------------------------------------------
constexpr std::uint8_t kAddressTag = 0x3;
constexpr std::uint8_t kValueTag = 0x7;
constexpr std::uint8_t kChecksumTag = 0x9;
constexpr std::size_t kValueFirst = 4;   // first value byte of a frame
constexpr std::size_t kValueLast = 11;   // last value byte of a read reply
constexpr std::size_t kBlockLast = 47;   // last word byte of a block reply

bool IsKnownCommand(std::uint8_t c) {
  switch (static_cast<FrameCommand>(c)) {
    case FrameCommand::kWrite:
    case FrameCommand::kRead:
    case FrameCommand::kBlockRead:
    case FrameCommand::kWriteLive:
    case FrameCommand::kReadLive:
      return true;
  }
  return false;
}

/// A well-formed request: known command, every tag right, checksum right.
bool IsValidFrame(const std::uint8_t* f) {
  if (!IsKnownCommand(f[1])) return false;
  if ((f[2] & 0x0F) != kAddressTag || (f[3] & 0x0F) != kAddressTag) return false;
  for (std::size_t i = kValueFirst; i <= kValueLast; ++i)
    if ((f[i] & 0x0F) != kValueTag) return false;
  std::uint8_t c = 0;
  for (std::size_t i = 1; i <= 11; ++i) c ^= f[i];
  return f[12] == static_cast<std::uint8_t>((c & 0xF0) + kChecksumTag);
}

// ---- Register fields the model reads (register, shift, mask) ----------------
struct FieldRef {
  int reg;
  unsigned shift;
  std::uint32_t mask;
};
constexpr FieldRef kSav{24, 8, 0x300};    // NVM write step
constexpr FieldRef kRun{27, 1, 0x002};    // run bit
constexpr FieldRef kBrk{27, 3, 0x008};    // brake when stopped
constexpr FieldRef kCm{25, 1, 0x006};     // motor control mode
constexpr FieldRef kSgl{21, 5, 0x3E0};    // acceleration limit
constexpr FieldRef kSg{21, 1, 0x01E};     // speed loop gain
constexpr FieldRef kDf{22, 6, 0x0C0};     // deceleration factor
constexpr FieldRef kSr{22, 1, 0x00E};     // speed resolution
constexpr FieldRef kMit{7, 8, 0x300};     // sense amplifier range
constexpr FieldRef kPa{26, 1, 0x07E};     // phase advance
constexpr FieldRef kPam{26, 9, 0x200};    // phase advance mode
constexpr FieldRef kDi{30, 1, 0x7FE};     // demand input, 10 bits

constexpr int kDemandRegister = 30;
constexpr int kNvmRegisters = 30;  // Reg0..Reg29; the demand is not stored

// ---- Motor and chip model constants ----------------------------------------
constexpr std::array<double, 8> kResolutionHz = {0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 3.2, 3.2};
constexpr std::array<double, 4> kDecelFactor = {1.0, 2.0, 5.0, 10.0};
constexpr std::array<double, 4> kSenseGain = {2.0, 5.0, 10.0, 20.0};
constexpr unsigned kCmCurrent = 2;
constexpr unsigned kCmVoltage = 3;
constexpr double kMaxMotorHz = 1500.0;      // electrical frequency the motor can reach
constexpr double kCoastHzPerS = 20.0;       // stopped, no brake
constexpr double kBrakeHzPerS = 200.0;      // stopped, brake on
constexpr double kVoltageModeSpeed = 0.9;   // speed per duty in voltage mode
constexpr double kCurrentModeSpeed = 0.8;   // speed per demand in current mode
constexpr std::uint32_t kLimitingDemand = 768;  // current mode limits from here (k >= 24)
constexpr double kAmbientC = 25.0;
constexpr double kHeatingCPerA = 12.0;
constexpr double kThermalTauS = 20.0;
constexpr double kWarningC = 125.0;
constexpr double kOverTempC = 160.0;
constexpr double kSupplyV = 12.0;
constexpr double kSupplyOhm = 0.05;
constexpr double kVoltsPerCount = 0.0528;
constexpr double kTempOffset = 367.7;       // T = 367.7 - count * 0.451
constexpr double kTempPerCount = 0.451;
constexpr double kShuntMilliohm = 10.0;     // the board's current-sense resistor
// The supply current follows the motor's load: the power the motor takes
// (friction rising with the speed, a fan-like drag with its square, and
// the inertia it accelerates), delivered through the bridge at its
// efficiency from the 12 V supply, on top of the board's own draw, up to
// the supply's limit. docs/simulator.md has the figures.
constexpr double kQuiescentA = 0.05;        // the board, the motor stopped
constexpr double kBridgeA = 0.1;            // the running bridge's own draw
constexpr double kFrictionWPerHz = 0.02;    // W per Hz of electrical frequency
constexpr double kDragWPerHz2 = 0.0003;     // W per Hz squared
constexpr double kInertiaWPerHzHzPerS = 0.0006;  // W per Hz of speed and Hz/s of acceleration
constexpr double kBridgeEfficiency = 0.85;
constexpr double kSupplyLimitA = 6.0;
constexpr double kAmpCountScale = 1.8 * 1000.0 / 1023.0;  // volts per count x mA
constexpr double kMaxStepS = 0.001;         // integration step
// The closed speed loop: a proportional term of fixed bandwidth and an
// integral term that grows with the gain SG (2*SG + 1), acting on the
// motor's acceleration within the acceleration limit (SGL) and the
// deceleration the deceleration factor allows. Higher gains rise sooner and
// overshoot more: a small step overshoots 27 % at SG = 5 (damping about
// 0.55) and 42 % at SG = 15 (about 0.33); docs/simulator.md has the model.
constexpr double kSpeedLoopKp = 4.0;        // 1/s
constexpr double kSpeedLoopKiPerGain = 1.2; // 1/s^2 per unit of 2*SG + 1
constexpr int kModelPolePairs = 4;          // for MotorSpeedRpm only
constexpr std::uint32_t kSpeedCountMax = 0x7FF;  // 11 bits
constexpr std::uint32_t kSpeedBit10 = 0x400;
constexpr std::uint32_t kFaultBits = 0x33FE;     // bits 1..9, 12, 13

// Readback noise: the largest jitter, in LSB of each quantity's count, that
// one reply carries; each reply draws uniformly within +-amplitude.
struct NoiseAmplitude {
  int speed = 2;        // speed count, while the motor turns
  int current = 3;      // average supply current
  int voltage = 2;      // supply voltage
  int temperature = 1;  // chip temperature
};
constexpr NoiseAmplitude kReadbackNoise{};

// Indices of reported_ by address.
constexpr std::array<unsigned, 4> kReportedAddress = {32, 40, 41, 43};

int ReportedIndex(unsigned address) {
  for (std::size_t i = 0; i < kReportedAddress.size(); ++i)
    if (kReportedAddress[i] == address) return static_cast<int>(i);
  return -1;
}

/// A 10-bit readback quantity placed in bits 1..10, `jitter` LSB off.
std::uint32_t ReadbackWord(double count, int jitter = 0) {
  const double c = std::clamp(std::round(count) + jitter, 0.0, 1023.0);
  return static_cast<std::uint32_t>(c) << 1;
}

double ClampRate(double r) { return std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0); }

}  // namespace

SimBoard::SimBoard(SimBoardOptions options) : options_(options), noise_(options.seed) {
  for (int n = 0; n < kRegisterCount; ++n)
    nvm_[n] = static_cast<std::uint32_t>(RegisterDefaults[n] & DataMask(n));
  nvm_[kDemandRegister] = 0;
  PowerOn();
}

void SimBoard::PowerOn() {
  std::lock_guard lock(mutex_);
  for (int n = 0; n < kNvmRegisters; ++n) regs_[n] = nvm_[n];
  regs_[kDemandRegister] = 0;
  std::fill(std::begin(reported_), std::end(reported_), 0u);
  reported_[ReportedIndex(40)] = status_bit::kPor;
  reported_[ReportedIndex(43)] = status_bit::kPor;
  pending_.clear();
  nvmArmed_ = false;
  speedHz_ = 0.0;
  loopIntegralHzPerS_ = 0.0;
  accelerating_ = false;
  accelHzPerS_ = 0.0;
  temperatureC_ = kAmbientC;
}

void SimBoard::ReportReset() {
  std::lock_guard lock(mutex_);
  reported_[ReportedIndex(40)] |= status_bit::kPor;
  reported_[ReportedIndex(43)] |= status_bit::kPor;
}

void SimBoard::SetFaults(const FaultSettings& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
  faults_.dropRate = ClampRate(faults.dropRate);
  faults_.shortRate = ClampRate(faults.shortRate);
  faults_.corruptRate = ClampRate(faults.corruptRate);
  faults_.lateRate = ClampRate(faults.lateRate);
  faults_.staleRate = ClampRate(faults.staleRate);
  faults_.idRunRate = ClampRate(faults.idRunRate);
  faults_.lateMs = std::max(faults.lateMs, 0);
  faults_.dropWriteRate = ClampRate(faults.dropWriteRate);
  rng_.seed(faults.seed);
  framesAtFaults_ = frames_;
  onceStruck_ = 0;
  idRunLeft_ = 0;
}

std::vector<LateReply> SimBoard::TakeLateReplies() {
  std::lock_guard lock(mutex_);
  return std::exchange(late_, {});
}

FaultTally SimBoard::faultTally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

FaultSettings SimBoard::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void SimBoard::SetOptions(const SimBoardOptions& options) {
  std::lock_guard lock(mutex_);
  options_ = options;
  noise_.seed(options.seed);
}

SimBoardOptions SimBoard::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

SimBoard::Jitter SimBoard::DrawJitter() {
  if (options_.deterministic) return {};
  const auto draw = [this](int amplitude) {
    return std::uniform_int_distribution<int>(-amplitude, amplitude)(noise_);
  };
  Jitter j;
  j.speed = draw(kReadbackNoise.speed);
  j.current = draw(kReadbackNoise.current);
  j.voltage = draw(kReadbackNoise.voltage);
  j.temperature = draw(kReadbackNoise.temperature);
  return j;
}

// ---- Protocol ----------------------------------------------------------------

void SimBoard::Receive(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out) {
  std::lock_guard lock(mutex_);
  pending_.insert(pending_.end(), data, data + n);
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    if (pending_[pos] != kFrameSync) {
      ++pos;  // cannot start a frame
      continue;
    }
    if (pending_.size() - pos < kFrameSize) break;  // wait for the rest
    if (!IsValidFrame(&pending_[pos])) {
      ++pos;  // resynchronise on the next sync byte
      continue;
    }
    HandleFrame(&pending_[pos], out);
    pos += kFrameSize;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(pos));
}

void SimBoard::HandleFrame(const std::uint8_t* f, std::vector<std::uint8_t>& out) {
  // A late reply reaches the PC while it sends its next request.
  for (const LateReply& r : std::exchange(late_, {})) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  ++frames_;
  if (recordingFrames_) recordedFrames_.emplace_back(f, f + kFrameSize);
  const auto command = static_cast<FrameCommand>(f[1]);
  const unsigned address = static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0));
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 8; ++k)
    value |= static_cast<std::uint32_t>(f[kValueFirst + k] >> 4) << (4 * k);

  switch (command) {
    case FrameCommand::kWrite:
    case FrameCommand::kWriteLive:
      if (address < static_cast<unsigned>(kRegisterCount)) {
        if (Draw(faults_.dropWriteRate)) return;  // lost on the way to the chip
        const int reg = static_cast<int>(address);
        regs_[reg] = value & static_cast<std::uint32_t>(DataMask(reg));
      } else if (address == motavik::address::kCommandRegister) {
        Execute(value);
      }
      return;  // writes are not answered
    case FrameCommand::kRead:
    case FrameCommand::kReadLive: {
      BoardFrame reply{};
      EncodeFrame(f[1], address, WordAt(address, DrawJitter()), reply);
      SendReply(address, reply.data(), reply.size(), out);
      return;
    }
    case FrameCommand::kBlockRead: {
      std::array<std::uint8_t, kBlockReplySize> reply{};
      reply[0] = kFrameSync;
      reply[1] = f[1];
      reply[2] = f[2];
      reply[3] = f[3];
      constexpr std::array<unsigned, kBlockWordCount> kBlockAddresses = {32, 33, 34, 35, 36, 37,
                                                                          38, 39, 40, 41, 43};
      const Jitter jitter = DrawJitter();
      for (std::size_t k = 0; k < kBlockWordCount; ++k) {
        const std::uint32_t w = WordAt(kBlockAddresses[k], jitter);
        for (unsigned j = 0; j < 4; ++j)
          reply[kValueFirst + 4 * k + j] =
              static_cast<std::uint8_t>((((w >> (4 * j)) & 0x0F) << 4) + kValueTag);
      }
      std::uint8_t c = 0;
      for (std::size_t i = 1; i <= kBlockLast; ++i) c ^= reply[i];
      const auto checksum = static_cast<std::uint8_t>((c & 0xF0) + kChecksumTag);
      std::uint8_t& last = reply[kBlockReplySize - 1];
      switch (faults_.blockLastByte) {
        case BlockLastByte::kChecksum: last = checksum; break;
        case BlockLastByte::kConstant: last = faults_.blockLastValue; break;
        case BlockLastByte::kRandom: last = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng_)); break;
      }
      if (last != checksum) ++tally_.blockLastAltered;
      SendReply(address, reply.data(), reply.size(), out);
      return;
    }
  }
}

// Commands 1, 2, 3 and 6 ask the controller to refresh what it reports; this
// controller always answers with the chip's current words, so they need no
// action. 15 (test) does nothing either.
void SimBoard::Execute(std::uint32_t code) {
  const auto c = static_cast<CommandCode>(code);
  if (c != CommandCode::kNvmProgram) nvmArmed_ = false;
  // Reads of Reg0..Reg29 return the memory's contents from command 8 until
  // the next command; the live registers stay as they are.
  readingNvm_ = c == CommandCode::kNvmReadBack;
  switch (c) {
    case CommandCode::kClearStatus:
      std::fill(std::begin(reported_), std::end(reported_), 0u);
      break;
    case CommandCode::kNvmProgram:
      ProgramNvm();
      break;
    case CommandCode::kNvmReadBack:
      ReadBackNvm();
      break;
    default:
      break;
  }
}

// The chip programs its non-volatile memory in two steps, each a command 7
// after the registers were written: first with SAV = 1 (unlock), then with
// SAV = 2 (store). Any other SAV value, or any other command in between,
// cancels the unlock. The stored copy of Reg24 carries SAV = 1, the chip's
// mark that its configuration is stored, so the read-back (command 8) shows
// SAV = 1 once stored and SAV = 0 (the default) before.
void SimBoard::ProgramNvm() {
  const std::uint32_t sav = Field(kSav.reg, kSav.shift, kSav.mask);
  if (sav == 1) {
    nvmArmed_ = true;
    return;
  }
  if (sav == 2 && nvmArmed_) {
    for (int n = 0; n < kNvmRegisters; ++n) nvm_[n] = regs_[n];
    nvm_[kSav.reg] = (nvm_[kSav.reg] & ~kSav.mask) | (1u << kSav.shift);
    // A worn cell: the memory keeps one register with a bit flipped.
    const int bad = faults_.nvmBadRegister;
    if (bad >= 0 && bad < kNvmRegisters) nvm_[bad] ^= 0x2;
    nvmStored_ = true;
  }
  nvmArmed_ = false;
}

void SimBoard::ReadBackNvm() { readingNvm_ = true; }

// ---- Words at addresses ----------------------------------------------------

std::uint32_t SimBoard::Field(int reg, unsigned shift, std::uint32_t mask) const {
  return (regs_[reg] & mask) >> shift;
}

bool SimBoard::Running() const { return Field(kRun.reg, kRun.shift, kRun.mask) != 0; }

// A motor at rest reads 0 whatever the jitter: there is no commutation to time.
std::uint32_t SimBoard::SpeedCount(int jitter) const {
  const double r = kResolutionHz[Field(kSr.reg, kSr.shift, kSr.mask)];
  const double exact = std::round(speedHz_ / r);
  const double c = std::clamp(exact > 0.0 ? exact + jitter : 0.0, 0.0, static_cast<double>(kSpeedCountMax));
  return static_cast<std::uint32_t>(c);
}

bool SimBoard::CurrentLimiting() const {
  return Running() && Field(kCm.reg, kCm.shift, kCm.mask) == kCmCurrent &&
         Field(kDi.reg, kDi.shift, kDi.mask) >= kLimitingDemand;
}

std::uint32_t SimBoard::LiveStatus() const {
  return CurrentLimiting() ? status_bit::kCurrentLimiting : 0u;
}

double SimBoard::DutyFraction() const {
  if (!Running()) return 0.0;
  if (Field(kCm.reg, kCm.shift, kCm.mask) == kCmVoltage)
    return Field(kDi.reg, kDi.shift, kDi.mask) / 1023.0;
  const double d = 0.08 + 0.9 * speedHz_ / kMaxMotorHz + (accelerating_ ? 0.1 : 0.0);
  return std::clamp(d, 0.0, 1.0);
}

double SimBoard::CurrentAmps() const {
  if (!Running()) return kQuiescentA;
  const double f = speedHz_;
  const double watts = kFrictionWPerHz * f + kDragWPerHz2 * f * f + kInertiaWPerHzHzPerS * f * accelHzPerS_;
  return std::min(kSupplyLimitA, kQuiescentA + kBridgeA + watts / (kBridgeEfficiency * kSupplyV));
}

std::uint32_t SimBoard::WordAt(unsigned address, const Jitter& jitter) const {
  const auto withFault = [](std::uint32_t w) {
    return (w & kFaultBits) ? (w | status_bit::kFf) : w;
  };
  switch (address) {
    case 32:
      return reported_[0] | (SpeedCount(jitter.speed) & kSpeedBit10);
    case 33:
      return (SpeedCount(jitter.speed) & 0x3FF) << 1;
    case 34: {
      const double gain = kSenseGain[Field(kMit.reg, kMit.shift, kMit.mask)];
      return ReadbackWord(CurrentAmps() * gain * kShuntMilliohm / kAmpCountScale, jitter.current);
    }
    case 35:
      return ReadbackWord((kSupplyV - kSupplyOhm * CurrentAmps()) / kVoltsPerCount, jitter.voltage);
    case 36:
      return ReadbackWord((kTempOffset - temperatureC_) / kTempPerCount, jitter.temperature);
    case 37:
      return regs_[kDemandRegister];  // echoes Reg30's word
    case 38:
      return ReadbackWord(DutyFraction() * 1023.0);
    case 39: {
      if (!Running()) return 0;
      const double pa = Field(kPa.reg, kPa.shift, kPa.mask);
      const bool automatic = Field(kPam.reg, kPam.shift, kPam.mask) != 0;
      return ReadbackWord(automatic ? pa * std::min(1.0, speedHz_ / kMaxMotorHz) : pa);
    }
    case 40:
      return withFault(reported_[1] | LiveStatus());
    case 41:
      return reported_[2];
    case 43:
      return withFault(reported_[3]);
    case motavik::address::kBoardId:
      return BoardId;
    default:
      if (readingNvm_ && address < static_cast<unsigned>(kNvmRegisters)) return nvm_[address];
      if (address < static_cast<unsigned>(kRegisterCount)) return regs_[address];
      return 0;
  }
}

// ---- Time ------------------------------------------------------------------

double SimBoard::TargetHz() const {
  if (!Running()) return 0.0;
  const std::uint32_t di = Field(kDi.reg, kDi.shift, kDi.mask);
  switch (Field(kCm.reg, kCm.shift, kCm.mask)) {
    case kCmVoltage:
      return DutyFraction() * kMaxMotorHz * kVoltageModeSpeed;
    case kCmCurrent:
      return di / 1023.0 * kMaxMotorHz * kCurrentModeSpeed;
    default: {  // closed-loop speed: the demand is a speed count
      const double r = kResolutionHz[Field(kSr.reg, kSr.shift, kSr.mask)];
      return std::min(di * r, kMaxMotorHz);
    }
  }
}

double SimBoard::AccelHzPerS() const {
  return 6.4 * Field(kSgl.reg, kSgl.shift, kSgl.mask) + 6.3;
}

void SimBoard::Step(double dt) {
  const double target = TargetHz();
  const bool speedLoop = Running() && Field(kCm.reg, kCm.shift, kCm.mask) != kCmVoltage &&
                         Field(kCm.reg, kCm.shift, kCm.mask) != kCmCurrent;
  const double before = speedHz_;
  if (speedLoop) {
    StepSpeedLoop(target, dt);
  } else {
    loopIntegralHzPerS_ = 0.0;
    double rate = 0.0;
    if (target > speedHz_) {
      rate = AccelHzPerS();
    } else if (Running()) {
      rate = AccelHzPerS() * kDecelFactor[Field(kDf.reg, kDf.shift, kDf.mask)];
    } else {
      rate = Field(kBrk.reg, kBrk.shift, kBrk.mask) ? kBrakeHzPerS : kCoastHzPerS;
    }
    const double step = rate * dt;
    speedHz_ = target > speedHz_ ? std::min(target, speedHz_ + step) : std::max(target, speedHz_ - step);
  }
  accelerating_ = speedHz_ > before + 1e-9;
  accelHzPerS_ = dt > 0.0 ? std::max(0.0, speedHz_ - before) / dt : 0.0;

  const double settle = kAmbientC + kHeatingCPerA * CurrentAmps();
  temperatureC_ += (settle - temperatureC_) * (1.0 - std::exp(-dt / kThermalTauS));
  std::uint32_t thermal = 0;
  if (temperatureC_ > kWarningC) thermal |= status_bit::kTw;
  if (temperatureC_ > kOverTempC) thermal |= status_bit::kOt;
  reported_[1] |= thermal;
  reported_[3] |= thermal;
}

void SimBoard::StepSpeedLoop(double target, double dt) {
  const double error = target - speedHz_;
  const double gain = 2.0 * Field(kSg.reg, kSg.shift, kSg.mask) + 1.0;
  const double most = AccelHzPerS();
  const double least = -AccelHzPerS() * kDecelFactor[Field(kDf.reg, kDf.shift, kDf.mask)];
  const double wanted = kSpeedLoopKp * error + loopIntegralHzPerS_;
  const double accel = std::clamp(wanted, least, most);
  // The integral winds only while the acceleration is within its limits.
  if (accel == wanted) loopIntegralHzPerS_ += kSpeedLoopKiPerGain * gain * error * dt;
  speedHz_ = std::clamp(speedHz_ + accel * dt, 0.0, kMaxMotorHz);
}

void SimBoard::Advance(double seconds) {
  if (!(seconds > 0.0)) return;
  std::lock_guard lock(mutex_);
  while (seconds > 0.0) {
    const double dt = std::min(seconds, kMaxStepS);
    Step(dt);
    seconds -= dt;
  }
}

// ---- Faults ----------------------------------------------------------------

bool SimBoard::Draw(double rate) {
  if (rate <= 0.0) return false;
  if (rate >= 1.0) return true;
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < rate;
}

ReplyFault SimBoard::OnceFault(unsigned address, std::size_t frame) {
  if (faults_.onceFault == ReplyFault::kNone) return ReplyFault::kNone;
  if (faults_.onceAddress < 0)
    return frame >= faults_.onceAtFrame && frame < faults_.onceAtFrame + faults_.onceCount ? faults_.onceFault
                                                                                           : ReplyFault::kNone;
  if (onceStruck_ >= faults_.onceCount || address != static_cast<unsigned>(faults_.onceAddress))
    return ReplyFault::kNone;
  ++onceStruck_;
  return faults_.onceFault;
}

// A run of identification replies damaged alike: one byte outside the value
// nibbles (the command, the address, the checksum) or a value byte's tag.
void SimBoard::DamageIdentification(std::uint8_t* reply) {
  if (idRunLeft_ == 0) {
    if (!Draw(faults_.idRunRate)) return;
    idRunLeft_ = 2;
    idRunByte_ = std::uniform_int_distribution<std::size_t>(1, kFrameSize - 1)(rng_);
    const int bits = std::uniform_int_distribution<int>(1, 15)(rng_);
    const bool valueByte = idRunByte_ >= kValueFirst && idRunByte_ <= kValueLast;
    idRunFlip_ = static_cast<std::uint8_t>(valueByte ? bits : bits << (std::uniform_int_distribution<int>(0, 1)(rng_) * 4));
  }
  --idRunLeft_;
  reply[idRunByte_] ^= idRunFlip_;
  ++tally_.idDamaged;
}

void SimBoard::SendReply(unsigned address, const std::uint8_t* reply, std::size_t size,
                         std::vector<std::uint8_t>& out) {
  if (faults_.silent) return;
  const std::size_t frame = frames_ - framesAtFaults_;
  if (faults_.silentAfterFrames >= 0 && frame > static_cast<std::size_t>(faults_.silentAfterFrames)) return;
  std::vector<std::uint8_t> bytes(reply, reply + size);
  if (faults_.uncheckedReplies && size == kFrameSize) {
    std::uint8_t c = 0;
    for (std::size_t i = 0; i <= kValueLast; ++i) c ^= bytes[i];
    bytes[kFrameSize - 1] = static_cast<std::uint8_t>((c & 0xF0) + kChecksumTag);
  }
  // The reply as the board means it; a stale buffer sends the one before.
  const bool register13 = size == kFrameSize;
  std::array<std::uint8_t, kFrameSize> previous = lastReply_;
  const bool hadPrevious = haveLastReply_;
  if (register13) {
    std::copy_n(bytes.begin(), kFrameSize, lastReply_.begin());
    haveLastReply_ = true;
  }
  // Only a reply that answers another request (another command or address)
  // is stale: the buffer's own reply again would be this one.
  const auto stale = [&] {
    if (!register13 || !hadPrevious || std::equal(previous.begin() + 1, previous.begin() + 4, bytes.begin() + 1))
      return false;
    bytes.assign(previous.begin(), previous.end());
    ++tally_.stale;
    return true;
  };
  const auto send = [&](bool late) {
    if (late) {
      ++tally_.late;
      late_.push_back({std::move(bytes), std::chrono::milliseconds(faults_.lateMs)});
      return;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  };

  switch (OnceFault(address, frame)) {
    case ReplyFault::kNone: break;
    case ReplyFault::kDrop: ++tally_.dropped; return;
    case ReplyFault::kShort:
      ++tally_.shortened;
      bytes.resize(size / 2);
      return send(false);
    case ReplyFault::kCorrupt:
      ++tally_.corrupted;
      bytes[kValueFirst] ^= 0x10;
      return send(false);
    case ReplyFault::kLate: return send(true);
    case ReplyFault::kStale: stale(); return send(false);
  }
  if (Draw(faults_.dropRate)) {
    ++tally_.dropped;
    return;
  }
  if (Draw(faults_.shortRate)) {
    const std::size_t keep = std::uniform_int_distribution<std::size_t>(1, size - 1)(rng_);
    bytes.resize(keep);
    ++tally_.shortened;
    return send(false);
  }
  if (register13 && Draw(faults_.staleRate)) stale();
  if (address == motavik::address::kBoardId && register13) DamageIdentification(bytes.data());
  if (Draw(faults_.corruptRate)) {
    const std::size_t last = size == kBlockReplySize ? kBlockLast : kValueLast;
    const std::size_t i = std::uniform_int_distribution<std::size_t>(kValueFirst, last)(rng_);
    const auto flip = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 15)(rng_) << 4);
    bytes[i] ^= flip;
    ++tally_.corrupted;
  }
  send(Draw(faults_.lateRate));
}

// ---- Inspection --------------------------------------------------------------

std::uint32_t SimBoard::Register(int n) const {
  std::lock_guard lock(mutex_);
  return (n >= 0 && n < kRegisterCount) ? regs_[n] : 0;
}

void SimBoard::SetRegister(int n, std::uint32_t word) {
  std::lock_guard lock(mutex_);
  if (n >= 0 && n < kRegisterCount) regs_[n] = word & static_cast<std::uint32_t>(DataMask(n));
}

std::uint32_t SimBoard::NvmRegister(int n) const {
  std::lock_guard lock(mutex_);
  return (n >= 0 && n < kRegisterCount) ? nvm_[n] : 0;
}

bool SimBoard::NvmStored() const {
  std::lock_guard lock(mutex_);
  return nvmStored_;
}

std::uint32_t SimBoard::ReadAddress(unsigned address) const {
  std::lock_guard lock(mutex_);
  return WordAt(address & 0xFF, Jitter{});
}

void SimBoard::SetStatusBits(unsigned address, std::uint32_t bits) {
  std::lock_guard lock(mutex_);
  const int i = ReportedIndex(address);
  if (i >= 0) reported_[i] |= bits & 0xFFFF;
}

double SimBoard::MotorSpeedRpm() const {
  std::lock_guard lock(mutex_);
  return speedHz_ * 60.0 / kModelPolePairs;
}

double SimBoard::TemperatureC() const {
  std::lock_guard lock(mutex_);
  return temperatureC_;
}

std::size_t SimBoard::FramesReceived() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

void SimBoard::RecordFrames(bool on) {
  std::lock_guard lock(mutex_);
  recordingFrames_ = on;
  if (on) recordedFrames_.clear();
}

std::vector<std::vector<std::uint8_t>> SimBoard::RecordedFrames() const {
  std::lock_guard lock(mutex_);
  return recordedFrames_;
}

}  // namespace motavik::sim
