// The board services' promises under every fault, as q7215ctl and the
// Python module run them: nothing reaches the chip that the chip did not
// hold or the job was not given, no success the chip does not confirm, and
// no motor started unasked. The jobs run on a BoardSession over the
// in-process simulated board, through a port that checks every register
// write against the chip before the board takes it and damages a reply's
// byte now and then; the board's own faults (dropped, short, damaged, late
// and stale replies, identification replies damaged alike, block replies
// whose last byte is no checksum, writes it never takes, silent spells) are
// drawn at random between jobs, with the cable pulled and put back and
// reset reports. The jobs: one-pass sets of page fields, loads of whole and
// partial files, tuning plans, status reads, non-volatile writes, a few
// monitor samples and short step captures.
//
// The checks, after every job:
//  - every word written equals the chip's word but for the bits the job was
//    given (the fields set, the file's registers, the tuned fields, DSR and
//    SAV, the run bit only where the job may touch it);
//  - a job that reports success is one the chip confirms: the chip holds
//    every given field as given; a non-volatile write succeeded only when
//    the memory holds the chip's configuration with SAV = 1 and the DSR
//    asked for;
//  - a motor never starts unless the job asked for it, and a capture that
//    started it leaves it stopped.
//
// The sessions keep time on a modelled clock (the sequences' pauses and
// each byte's time on the line), and the board's motor with it: nothing
// sleeps. MOTAVIK_CHAOS_SEEDS and MOTAVIK_CHAOS_STEPS make the run longer
// (the soak runs it so); a failing seed names the step and the job that
// broke the promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/services/told_notices.h"
#include "board/board_link.h"
#include "board/board_sequences.h"
#include "board/frame_codec.h"
#include "kit/forwarding_port.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/board_jobs.h"
#include "sim/bridge_model.h"
#include "services/board_session.h"
#include "services/chip_steps.h"
#include "services/step_capture.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"
#include "tuning/tuning.h"

using namespace motavik;
using namespace motavik::services;

namespace {

std::uint32_t Mask(int n) { return static_cast<std::uint32_t>(DataMask(n)); }

std::string Hex(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", word);
  return text;
}

std::uint32_t FieldOf(const Field& f, std::uint32_t word) { return f.Read(static_cast<std::int32_t>(word)); }

using Told = motavik::services_test::ToldNotices;

/// The jobs, by what they are called in the figures.
enum Job { kSet, kLoadWhole, kLoadPartial, kTune, kStatus, kNvm, kSample, kCapture, kJobCount };
constexpr const char* kJobNames[kJobCount] = {"set", "load whole", "load partial", "tune",
                                              "status", "nvm", "samples", "capture"};

/// Figures of one run.
struct ChaosFigures {
  long steps = 0;
  long settings = 0;         // fault settings drawn
  long damagedOnTheWay = 0;  // replies the port damaged in one byte
  long silentSpells = 0;
  long plugs = 0;   // the cable pulled or put back
  long resets = 0;  // reset reports
  sim::FaultTally board;
  long writesChecked = 0;  // register write frames compared with the chip
  long writesLost = 0;     // of those, the ones the board never took
  std::array<long, kJobCount> jobs{};       // jobs run, by kind
  std::array<long, kJobCount> succeeded{};  // of those, the ones that reported success

  void Add(const ChaosFigures& o) {
    steps += o.steps;
    settings += o.settings;
    damagedOnTheWay += o.damagedOnTheWay;
    silentSpells += o.silentSpells;
    plugs += o.plugs;
    resets += o.resets;
    board += o.board;
    writesChecked += o.writesChecked;
    writesLost += o.writesLost;
    for (int j = 0; j < kJobCount; ++j) {
      jobs[static_cast<std::size_t>(j)] += o.jobs[static_cast<std::size_t>(j)];
      succeeded[static_cast<std::size_t>(j)] += o.succeeded[static_cast<std::size_t>(j)];
    }
  }
};

/// The run's clock: time moves by the sequences' pauses and by each byte's
/// time on the line, and the board's chip and motor move with it.
class LineClock final : public Pauser {
 public:
  explicit LineClock(sim::SimBoard& board) : board_(board) {}
  Moment Now() const override { return now_; }
  void PauseFrom(Moment from, int ms) override {
    MoveTo(std::max(from, now_) + std::chrono::milliseconds(std::max(ms, 0)));
  }
  /// `bytes` crossed the line (or were waited for).
  void Spend(std::size_t bytes) {
    MoveTo(now_ + std::chrono::duration_cast<Moment>(std::chrono::duration<double>(sim::WireSeconds(bytes))));
  }

 private:
  void MoveTo(Moment t) {
    if (t <= now_) return;
    board_.Advance(std::chrono::duration<double>(t - now_).count());
    now_ = t;
  }
  sim::SimBoard& board_;
  Moment now_{};
};

/// The bits of each register the job under way was given.
using GivenBits = std::array<std::uint32_t, kRegisterCount>;

/// Sits between the session's link and the simulated board's port: checks
/// every register write against the chip before the board takes it, and
/// damages any one byte of a reply now and then.
class CheckingPort final : public ForwardingPort {
 public:
  CheckingPort(sim::LoopbackPort& inner, sim::SimBoard& board, LineClock& clock, const GivenBits& given,
               std::mt19937& rng, double damageRate, ChaosFigures& figures, std::string& failure)
      : ForwardingPort(inner),
        board_(board),
        clock_(clock),
        given_(given),
        rng_(rng),
        damageRate_(damageRate),
        figures_(figures),
        failure_(failure) {}

  bool Write(const std::uint8_t* data, std::size_t n) override {
    const int reg = n == kFrameSize && inner().IsUsable() ? Check(data) : -1;
    const bool written = ForwardingPort::Write(data, n);
    clock_.Spend(n);
    if (reg >= 0) {
      const std::uint32_t value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(data, kFrameSize));
      if (((board_.Register(reg) ^ value) & Mask(reg)) != 0) ++figures_.writesLost;
    }
    return written;
  }

 private:
  long Received(std::uint8_t* buf, std::size_t asked, long got) override {
    clock_.Spend(asked);  // what came, or the wait for it
    if (got > 0 && damageRate_ > 0.0 && std::uniform_real_distribution<double>(0, 1)(rng_) < damageRate_) {
      const auto at = std::uniform_int_distribution<long>(0, got - 1)(rng_);
      buf[at] ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
      ++figures_.damagedOnTheWay;
    }
    return got;
  }
  /// The register a write frame writes (-1: none), checked.
  int Check(const std::uint8_t* f) {
    const auto command = static_cast<FrameCommand>(f[1]);
    if (command != FrameCommand::kWrite && command != FrameCommand::kWriteLive) return -1;
    const unsigned address = static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0));
    if (address >= static_cast<unsigned>(kRegisterCount)) return -1;
    const int n = static_cast<int>(address);
    const std::uint32_t value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(f, kFrameSize));
    const std::uint32_t chip = board_.Register(n);
    ++figures_.writesChecked;
    const std::uint32_t foreign = (value ^ chip) & Mask(n) & ~given_[static_cast<std::size_t>(n)];
    if (foreign != 0 && failure_.empty())
      failure_ = "Reg" + std::to_string(n) + " written " + Hex(value & Mask(n)) + " while the chip held " + Hex(chip) +
                 ": bits " + Hex(foreign) + " the job was not given (given " +
                 Hex(given_[static_cast<std::size_t>(n)]) + ")";
    return n;
  }

  sim::SimBoard& board_;
  LineClock& clock_;
  const GivenBits& given_;
  std::mt19937& rng_;
  double damageRate_;
  ChaosFigures& figures_;
  std::string& failure_;
};

/// The board services on the simulated board behind the checking port.
class ServicesChaosRun {
 public:
  explicit ServicesChaosRun(std::uint32_t seed)
      : rng_(seed), board_(sim::SimBoardOptions{true, seed}), loopback_(board_) {
    loopback_.BindDeviceList(&devices_);
    for (const Field& f : FieldCatalogue())
      if ((f.writers & kWrittenByPage) != 0) page_.push_back(&f);
  }

  /// Runs `steps` steps; false (with the step named) at the first broken promise.
  bool Run(long steps, std::string& why) {
    for (long i = 0; i < steps; ++i) {
      ++figures_.steps;
      std::string what = Faults();
      what += " / " + Act();
      if (!failure_.empty()) {
        why = "step " + std::to_string(i) + " (" + what + "): " + failure_;
        return false;
      }
    }
    return true;
  }

  ChaosFigures figures() const {
    ChaosFigures f = figures_;
    f.board = board_.faultTally();
    return f;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  void Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }

  // ---- Faults ----
  std::string Faults() {
    std::string what;
    if (Chance(0.2)) {
      // Often no fault of a kind, now and then a harsh one; a third of the
      // settings clear every fault, so that jobs also run to their end.
      static constexpr double kRates[] = {0.0, 0.0, 0.0, 0.0, 0.02, 0.1, 0.3};
      const bool clean = Chance(0.3);
      const auto Rate = [&] { return clean ? 0.0 : kRates[Pick(7)]; };
      sim::FaultSettings f;
      f.dropRate = Rate();
      f.shortRate = Rate();
      f.dropWriteRate = Rate();
      // One damaged byte per reply at most, from the board's value nibbles
      // or from any byte on the way: the frame's check catches any one, and
      // no 4-bit check can catch every pair.
      if (Chance(0.5)) {
        f.corruptRate = Rate();
        damageRate_ = 0.0;
      } else {
        damageRate_ = Rate();
      }
      f.lateRate = Rate();
      f.staleRate = Rate();
      f.idRunRate = !clean && Chance(0.3) ? 0.5 : 0.0;
      static constexpr sim::BlockLastByte kLastBytes[] = {sim::BlockLastByte::kChecksum, sim::BlockLastByte::kChecksum,
                                                          sim::BlockLastByte::kConstant, sim::BlockLastByte::kRandom};
      f.blockLastByte = kLastBytes[Pick(4)];
      f.silent = !clean && Chance(0.08);
      f.seed = static_cast<std::uint32_t>(rng_());
      board_.SetFaults(f);
      ++figures_.settings;
      if (f.silent) ++figures_.silentSpells;
      what += f.silent ? "silent" : "faults";
      session_.reset();  // a new session takes the new damage rate
    }
    if (Chance(0.03)) {
      session_.reset();
      if (loopback_.plugged()) {
        loopback_.Unplug();
        what += " unplug";
      } else {
        loopback_.Replug();
        what += " replug";
      }
      ++figures_.plugs;
    }
    if (Chance(0.04)) {
      board_.ReportReset();
      ++figures_.resets;
      what += " reset";
    }
    return what.empty() ? "no fault" : what;
  }

  /// The session the next job runs on, opened as the faces open it; null
  /// when the board could not be opened (the job is then not run).
  BoardSession* Session() {
    if (session_) return session_.get();
    session_ = std::make_unique<BoardSession>(told_, nullptr, &clock_);
    auto port = std::make_unique<CheckingPort>(loopback_, board_, clock_, given_, rng_, damageRate_, figures_, failure_);
    auto devices = std::make_unique<sim::SimDeviceList>(
        std::vector<sim::SimDeviceList::Entry>{{std::string(kBridgeDescription), sim::kLoopbackPath}});
    if (!session_->Open(std::move(port), std::move(devices))) session_.reset();
    return session_.get();
  }

  // ---- Jobs ----
  void Give(const Field& f) { given_[static_cast<std::size_t>(f.reg)] |= f.mask & Mask(f.reg); }

  /// A field's code as the chip holds it.
  std::uint32_t Chip(const Field& f) const { return FieldOf(f, board_.Register(f.reg)); }

  /// The chip holds every field of `fields` at its code: else the broken claim.
  void Confirm(const char* job, const std::vector<std::pair<const Field*, std::uint32_t>>& fields) {
    for (const auto& [f, code] : fields)
      if (Chip(*f) != code)
        Fail(std::string(job) + " reported success while the chip holds " + std::string(f->name) + " = " +
             std::to_string(Chip(*f)) + ", not the " + std::to_string(code) + " given");
  }

  std::string SetJob(BoardSession& s) {
    std::vector<FieldEdit> edits;
    std::vector<std::pair<const Field*, std::uint32_t>> fields;
    const int count = 1 + Pick(3);
    std::string what = "set";
    for (int i = 0; i < count; ++i) {
      const Field* f = page_[static_cast<std::size_t>(Pick(static_cast<int>(page_.size())))];
      bool named = false;
      for (const FieldEdit& e : edits) named = named || e.field == f;
      if (named) continue;
      const auto code = static_cast<std::uint32_t>(Pick(static_cast<int>(f->CodeCount())));
      edits.push_back({f, code});
      fields.emplace_back(f, code);
      Give(*f);
      what += " " + std::string(f->name) + "=" + std::to_string(code);
    }
    const WriteOutcome o = SetFields(s, edits);
    if (o.end == WriteEnd::kDone) {
      ++figures_.succeeded[kSet];
      Confirm("SetFields", fields);
    }
    return what;
  }

  std::string LoadJob(BoardSession& s, bool whole) {
    Config file{};
    for (int n = 0; n < kRegisterCount; ++n) file[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(rng_() & Mask(n));
    // A partial file stops after its first registers, as a file cut short does.
    const int registers = whole ? kRegisterCount : 1 + Pick(kRegisterCount - 1);
    const std::uint32_t given = whole ? kEveryRegister : (1u << registers) - 1u;
    const Field& run = FieldByName("RUN");
    for (int n = 0; n < registers; ++n) given_[static_cast<std::size_t>(n)] = Mask(n) & (n == run.reg ? ~run.mask : ~0u);
    const bool readFirst = Chance(0.5);
    WriteOutcome o;
    if (readFirst) {
      BoardState state;
      if (!ReadChip(s, state)) return "load (the chip read failed)";
      o = WriteLoad(s, state, file, given, "chaos.rst");
    } else {
      o = LoadImage(s, file, given, "chaos.rst");
    }
    const std::string what = std::string(readFirst ? "WriteLoad" : "LoadImage") + " of " +
                             std::to_string(registers) + " registers";
    if (o.end == WriteEnd::kDone) {
      ++figures_.succeeded[whole ? kLoadWhole : kLoadPartial];
      for (int n = 0; n < registers; ++n) {
        const std::uint32_t bits = given_[static_cast<std::size_t>(n)];
        const std::uint32_t chip = board_.Register(n);
        if (((chip ^ static_cast<std::uint32_t>(file[static_cast<std::size_t>(n)])) & bits) != 0)
          Fail(what + " reported success while the chip holds Reg" + std::to_string(n) + " = " + Hex(chip) +
               ", not the file's " + Hex(static_cast<std::uint32_t>(file[static_cast<std::size_t>(n)])));
      }
    }
    return what;
  }

  std::string TuneJob(BoardSession& s) {
    TuningInput in;
    in.maxSpeed = 500 + Pick(5000);
    in.polePairIndex = Pick(8);
    in.accelIndex = Pick(100);
    in.pwCode = Pick(4);
    const std::optional<TuningPlan> plan = PlanTuning(in);
    if (!plan) return "tune (no plan)";
    std::vector<std::pair<const Field*, std::uint32_t>> fields;
    for (const TunedField& t : FinalStores(*plan)) {
      const Field& f = FieldByName(t.name);
      Give(f);
      fields.emplace_back(&f, static_cast<std::uint32_t>(t.code));
    }
    const WriteOutcome o = ApplyTuningPlan(s, *plan);
    if (o.end == WriteEnd::kDone) {
      ++figures_.succeeded[kTune];
      Confirm("ApplyTuningPlan", fields);
    }
    return "tune " + std::to_string(in.maxSpeed) + " rpm";
  }

  std::string StatusJob(BoardSession& s) {
    BoardState state;
    if (ReadStatus(s, state)) ++figures_.succeeded[kStatus];
    return "status";
  }

  std::string NvmJob(BoardSession& s) {
    const Field& sav = FieldByName("SAV");
    const Field& dsr = FieldByName("DSR");
    Give(sav);
    Give(dsr);
    const int asked = Pick(2);
    const NvmOutcome o = ProgramNvm(s, asked);
    if (o.end == NvmOutcome::End::kDone && o.succeeded) {
      ++figures_.succeeded[kNvm];
      if (FieldOf(sav, board_.NvmRegister(sav.reg)) != 1)
        Fail("ProgramNvm succeeded while the memory holds no stored configuration (SAV != 1)");
      if (FieldOf(dsr, board_.NvmRegister(dsr.reg)) != static_cast<std::uint32_t>(asked))
        Fail("ProgramNvm succeeded while the memory holds DSR = " +
             std::to_string(FieldOf(dsr, board_.NvmRegister(dsr.reg))) + ", not the " + std::to_string(asked) + " asked");
      for (int n = 0; n < 30; ++n) {
        std::uint32_t compared = Mask(n);
        if (n == sav.reg) compared &= ~sav.mask;
        if (((board_.NvmRegister(n) ^ board_.Register(n)) & compared) != 0)
          Fail("ProgramNvm succeeded while the memory's Reg" + std::to_string(n) + " = " +
               Hex(board_.NvmRegister(n)) + " differs from the chip's " + Hex(board_.Register(n)));
      }
    }
    return "nvm dsr=" + std::to_string(asked);
  }

  std::string SampleJob(BoardSession& s) {
    ReadbackSampler sampler(s, kDefaultPolePairs, kDefaultRShunt, std::chrono::milliseconds(0),
                            Chance(0.5) ? ReadbackSampler::OnLoss::kGoOn : ReadbackSampler::OnLoss::kStop);
    const int wanted = 1 + Pick(5);
    int taken = 0;
    if (sampler.Begin()) {
      ReadbackRecord record;
      for (int i = 0; i < wanted; ++i) {
        const ReadbackSampler::Next next = sampler.Take(record);
        if (next == ReadbackSampler::Next::kSample) ++taken;
        if (next == ReadbackSampler::Next::kFailed || next == ReadbackSampler::Next::kStopped) break;
      }
    }
    if (taken == wanted) ++figures_.succeeded[kSample];
    return std::to_string(wanted) + " sample(s)";
  }

  std::string CaptureJob(BoardSession& s) {
    const Field& demand = FieldByName("DI");
    const Field& run = FieldByName("RUN");
    StepRequest r;
    r.startCode = static_cast<std::uint32_t>(Pick(static_cast<int>(demand.CodeCount())));
    r.endCode = static_cast<std::uint32_t>(Pick(static_cast<int>(demand.CodeCount())));
    r.before = std::chrono::milliseconds(5);
    r.after = std::chrono::milliseconds(10);
    r.spinUpLongest = std::chrono::milliseconds(10);
    r.run = Chance(0.6);
    Give(demand);
    if (r.run) Give(run);
    const bool wasRunning = Chip(run) == 1;
    told_.notices.clear();
    const StepCapture c = CaptureStep(s, r);
    const std::string what = std::string("capture DI ") + std::to_string(r.startCode) + " -> " +
                             std::to_string(r.endCode) + (r.run ? " run" : "");
    // A board that drops the stop's every try can leave the motor turning;
    // then the capture must have said so, and never claim it done.
    leftRunningToldOf_ = c.motorLeftRunning && c.end != StepCapture::End::kDone && told_.Says("may still be running");
    if (!wasRunning && Chip(run) == 1 && !leftRunningToldOf_)
      Fail(what + ": the motor was left running by a capture that found it stopped, and not said so");
    if (c.motorStarted && wasRunning) Fail(what + ": the capture says it started a motor that was running");
    if (c.end == StepCapture::End::kDone) {
      ++figures_.succeeded[kCapture];
      Confirm("CaptureStep", {{&demand, r.endCode}});
    }
    return what;
  }

  std::string Act() {
    static constexpr Job kDeck[] = {kSet, kSet, kSet, kLoadWhole, kLoadPartial, kLoadPartial, kTune,
                                    kStatus, kNvm, kSample, kCapture};
    const Job job = kDeck[Pick(static_cast<int>(std::size(kDeck)))];
    BoardSession* s = Session();
    if (!s) return std::string(kJobNames[job]) + " (no board to open)";
    ++figures_.jobs[job];
    given_.fill(0);
    leftRunningToldOf_ = false;
    const Field& run = FieldByName("RUN");
    const bool wasRunning = Chip(run) == 1;
    std::string what;
    switch (job) {
      case kSet: what = SetJob(*s); break;
      case kLoadWhole: what = LoadJob(*s, true); break;
      case kLoadPartial: what = LoadJob(*s, false); break;
      case kTune: what = TuneJob(*s); break;
      case kStatus: what = StatusJob(*s); break;
      case kNvm: what = NvmJob(*s); break;
      case kSample: what = SampleJob(*s); break;
      default: what = CaptureJob(*s); break;
    }
    // The motor starts only where the job was given the run bit (a capture
    // that starts it stops it again: checked above).
    const bool runGiven = (given_[static_cast<std::size_t>(run.reg)] & run.mask) != 0;
    if (!wasRunning && Chip(run) == 1 && (!runGiven || (job == kCapture && !leftRunningToldOf_)))
      Fail(what + ": the motor started though the job was not asked to start it");
    given_.fill(0);
    return what;
  }

  std::mt19937 rng_;
  sim::SimBoard board_;
  sim::SimDeviceList devices_;
  sim::LoopbackPort loopback_;
  LineClock clock_{board_};
  Told told_;
  bool leftRunningToldOf_ = false;  // the last capture's stop never taken, and said so
  GivenBits given_{};
  double damageRate_ = 0.0;
  ChaosFigures figures_;
  std::string failure_;  // the first broken promise
  std::vector<const Field*> page_;
  std::unique_ptr<BoardSession> session_;
};

long FromEnvironment(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  const long n = std::strtol(v, nullptr, 10);
  return n > 0 ? n : fallback;
}

TEST(ServicesChaos, JobsWriteOnlyWhatTheyWereGivenAndClaimOnlyWhatTheChipHolds) {
  const long seeds = FromEnvironment("MOTAVIK_CHAOS_SEEDS", 3);
  const long steps = FromEnvironment("MOTAVIK_CHAOS_STEPS", 100);
  const long first = FromEnvironment("MOTAVIK_CHAOS_FIRST_SEED", 1);  // to run one seed again
  ChaosFigures total;
  long violations = 0;
  for (long seed = first; seed < first + seeds; ++seed) {
    ServicesChaosRun run(static_cast<std::uint32_t>(seed));
    std::string why;
    const bool kept = run.Run(steps, why);
    total.Add(run.figures());
    if (!kept) {
      ++violations;
      ADD_FAILURE() << "seed " << seed << ", " << why;
      break;
    }
  }
  const sim::FaultTally& b = total.board;
  std::string jobs;
  for (int j = 0; j < kJobCount; ++j)
    jobs += std::string(j ? ", " : "") + kJobNames[j] + " " + std::to_string(total.jobs[static_cast<std::size_t>(j)]) +
            " (" + std::to_string(total.succeeded[static_cast<std::size_t>(j)]) + " succeeded)";
  std::printf(
      "services chaos: %ld steps; jobs: %s; replies dropped %zu, short %zu, damaged %zu (and %ld on the way), late "
      "%zu, stale %zu, identification damaged alike %zu, block last byte not the checksum %zu; %ld fault settings, "
      "%ld silent spells, %ld cable pulls or returns, %ld reset reports; %ld writes checked, %ld of them lost by the "
      "board; %ld violations\n",
      total.steps, jobs.c_str(), b.dropped, b.shortened, b.corrupted, total.damagedOnTheWay, b.late, b.stale,
      b.idDamaged, b.blockLastAltered, total.settings, total.silentSpells, total.plugs, total.resets,
      total.writesChecked, total.writesLost, violations);
  RecordProperty("steps", static_cast<int>(total.steps));
  RecordProperty("writesChecked", static_cast<int>(total.writesChecked));
  RecordProperty("writesLost", static_cast<int>(total.writesLost));
  EXPECT_GT(total.writesChecked, 0);
}

}  // namespace
