// The panel's promise under every fault: nothing reaches the chip that the
// chip did not hold or the user did not give. The engine runs over the
// in-process simulated board through a port that checks every register
// write against the chip itself and damages replies; thousands of steps mix
// random faults (dropped, short and damaged replies, replies that come late
// and meet the next request, replies from a stale buffer that answer another
// register, identification replies damaged alike twice in a row, block
// replies whose last byte is constant or random, writes the board never
// takes, silent spells, the cable pulled and put back, reset reports) with
// random user actions (page edits, RUN/STOP, full and partial Load with and
// without a board, a recent file, Load Default, Undo, both Update buttons,
// Write NVM, tuning, the acquisition window). The engine runs on its board
// thread, as in the panel program; the test's thread is the window's. After
// every step the panel's knowledge is checked against the chip.
//
// The checks:
// A reply is damaged in one byte at most: the frames' check catches any one
// damaged byte, and no check of four bits catches every pair.
//
//  - every word written equals the word the chip held, but for bits the
//    test's own user actions gave and the chip did not hold yet;
//  - every register the panel holds as the chip's equals the chip's;
//  - a notice that a write succeeded ("Loaded ...", an undo, the defaults or
//    the full write sent) is one the chip bears out in the registers written;
//  - a "Success!" of Write NVM is one the memory and the chip confirm.
//
// MOTAVIK_CHAOS_SEEDS and MOTAVIK_CHAOS_STEPS make the run longer (the
// soak runs it so); a failing seed names the step that broke the promise.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board_link.h"
#include "board/frame_codec.h"
#include "kit/engine_internals.h"
#include "kit/forwarding_port.h"
#include "kit/hosted_rig.h"
#include "kit/memory_surface.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "panel/controls.h"
#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "panel/panel_texts.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"
#include "files/settings_file.h"
#include "tuning/tuning.h"

using namespace motavik;

namespace {

std::uint32_t Mask(int n) { return static_cast<std::uint32_t>(DataMask(n)); }

std::string Hex(std::int32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(word));
  return text;
}

/// Figures of one run.
struct ChaosFigures {
  long steps = 0;
  long settings = 0;       // fault settings drawn
  long damagedOnTheWay = 0;  // replies the port damaged in one byte
  long silentSpells = 0;
  long plugs = 0;          // the cable pulled or put back
  long resets = 0;         // reset reports
  sim::FaultTally board;   // replies each of the board's faults touched
  long writesChecked = 0;  // register write frames compared with the chip
  long writesLost = 0;     // of those, the ones the board never took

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
  }
};

/// What the test's user has given and the chip does not hold yet: per
/// register the bits, and the value the user wants there.
struct UserGiven {
  std::array<std::uint32_t, kRegisterCount> bits{};
  std::array<std::uint32_t, kRegisterCount> want{};
};

/// Sits between the link and the simulated board's port: checks every
/// register write against the chip before the board takes it, and damages
/// any one byte of a reply now and then.
class CheckingPort final : public ForwardingPort {
 public:
  CheckingPort(sim::LoopbackPort& inner, sim::SimBoard& board, const UserGiven& given, std::mt19937& rng)
      : ForwardingPort(inner), board_(board), given_(given), rng_(rng) {}

  double damageRate = 0.0;
  ChaosFigures* figures = nullptr;
  std::string failure;  // the first write that broke the promise

  bool Write(const std::uint8_t* data, std::size_t n) override {
    const int reg = n == kFrameSize && inner().IsUsable() ? Check(data) : -1;
    const bool written = ForwardingPort::Write(data, n);
    const std::uint32_t value = reg >= 0 ? DecodeValue(std::span<const std::uint8_t, kFrameSize>(data, kFrameSize)) : 0;
    if (reg >= 0 && figures && ((board_.Register(reg) ^ value) & Mask(reg)) != 0) ++figures->writesLost;
    return written;
  }

 private:
  long Received(std::uint8_t* buf, std::size_t, long got) override {
    if (got > 0 && damageRate > 0.0 && std::uniform_real_distribution<double>(0, 1)(rng_) < damageRate) {
      const auto at = std::uniform_int_distribution<long>(0, got - 1)(rng_);
      buf[at] ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
      if (figures) ++figures->damagedOnTheWay;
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
    if (figures) ++figures->writesChecked;
    const std::uint32_t foreign = (value ^ chip) & Mask(n) & ~given_.bits[static_cast<std::size_t>(n)];
    if (foreign != 0 && failure.empty()) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "Reg%d written 0x%03X while the chip held 0x%03X: bits 0x%03X nobody gave (given 0x%03X)", n,
                    value & Mask(n), chip, foreign, given_.bits[static_cast<std::size_t>(n)]);
      failure = text;
    }
    return n;
  }

  sim::SimBoard& board_;
  const UserGiven& given_;
  std::mt19937& rng_;
};

/// The engine on the simulated board behind the checking port.
class ChaosRun {
 public:
  ChaosRun(std::uint32_t seed, const std::filesystem::path& folder)
      : rng_(seed),
        board_(sim::SimBoardOptions{true, seed}),
        loopback_(board_),
        port_(loopback_, board_, given_, rng_),
        pauser_(nullptr, &board_),
        link_(port_, devices_, pauser_),
        host_(surface_, link_, nullptr, Threading::kBoardThread,
              [this](std::function<void()> work) { window_.Post(std::move(work)); }),
        folder_(folder) {
    loopback_.BindDeviceList(&devices_);
    port_.figures = &figures_;
    host_.setOwnTicks(false);
    host_.setIdleListener([this] { window_.Wake(); });
    // On the board thread, as the action gives it: the claim is checked
    // against the chip of that moment.
    host_.engine().setNoticeListener([this](const PanelNotice& n) { CheckClaim(n); });
  }
  ~ChaosRun() { host_.Shutdown(); }

  /// Runs `steps` steps; false (with the step named) at the first broken promise.
  bool Run(long steps, std::string& why) {
    host_.Start(ReadShownControls(surface_, [this](ControlId id) { return static_cast<int>(surface_.Entries(id).size()); }));
    Idle();
    surface_.SetText(control::kMaxSpeedEdit, "3000");
    host_.UserTyped(control::kMaxSpeedEdit, "3000");
    for (const auto& [list, index] : {std::pair{control::kTuningPolePairsList, 3}, {control::kTuningAccelerationList, 9}}) {
      surface_.SelectIndex(list, index);
      host_.UserSelected(list, index);
    }
    Idle();
    for (long i = 0; i < steps; ++i) {
      ++figures_.steps;
      std::string what = Faults();
      what += " / " + Act();
      Settle();
      const std::string broken = Broken();
      if (!broken.empty()) {
        why = "step " + std::to_string(i) + " (" + what + "): " + broken;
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
  /// Runs the window's side until the board thread has done all it was given.
  void Idle() {
    if (!window_.RunUntil([this] { return !host_.Busy(); }, std::chrono::seconds(60)))
      ADD_FAILURE() << "the board thread never became idle";
  }
  /// An intent, run to its end.
  void Do(PanelHost::Job job) {
    host_.Post("", std::move(job));
    Idle();
  }
  void Click(ControlId button) {
    host_.Clicked(button);
    Idle();
  }
  void Tick() {
    Do([](PanelEngine& e) { e.PollingCycle(); });
  }
  PanelEngine& engine() { return host_.engine(); }

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  // ---- Faults ----
  std::string Faults() {
    std::string what;
    if (Chance(0.15)) {
      static constexpr double kRates[] = {0.0, 0.0, 0.02, 0.1, 0.3};
      sim::FaultSettings f;
      f.dropRate = kRates[Pick(5)];
      f.shortRate = kRates[Pick(5)];
      f.dropWriteRate = kRates[Pick(5)];  // writes the board never takes
      // One damaged byte per reply at most, from the board's value nibbles
      // or from any byte on the way: the frame's check catches any one, and
      // no 4-bit check can catch every pair.
      if (Chance(0.5)) {
        f.corruptRate = kRates[Pick(5)];
        port_.damageRate = 0.0;
      } else {
        port_.damageRate = kRates[Pick(5)];
      }
      // The line's own faults: late replies, stale buffers, identification
      // runs damaged alike, block replies that end in no checksum.
      f.lateRate = kRates[Pick(5)];
      f.staleRate = kRates[Pick(5)];
      f.idRunRate = Chance(0.3) ? 0.5 : 0.0;
      static constexpr sim::BlockLastByte kLastBytes[] = {sim::BlockLastByte::kChecksum, sim::BlockLastByte::kChecksum,
                                                          sim::BlockLastByte::kConstant, sim::BlockLastByte::kRandom};
      f.blockLastByte = kLastBytes[Pick(4)];
      f.silent = Chance(0.1);
      f.seed = static_cast<std::uint32_t>(rng_());
      board_.SetFaults(f);
      ++figures_.settings;
      if (f.silent) ++figures_.silentSpells;
      what += f.silent ? "silent" : "faults";
    }
    if (Chance(0.05)) {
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

  // ---- User actions ----
  void Give(int n, std::uint32_t bits) {
    given_.bits[static_cast<std::size_t>(n)] |= bits & Mask(n);
    givenNow_[static_cast<std::size_t>(n)] |= bits & Mask(n);
  }
  void GiveAll() {
    for (int n = 0; n < kRegisterCount; ++n) Give(n, 0xFFFFFFFFu);
  }
  void TakeWants() {
    // What the user wants in the bits this action gave: the image as the
    // action (and the ticks after it) left it, unless the action said.
    const Config& image = motavik::testing::EngineInternals::State(engine()).config;
    for (int n = 0; n < kRegisterCount; ++n) {
      const std::uint32_t now = std::exchange(givenNow_[static_cast<std::size_t>(n)], 0u);
      if ((std::exchange(wantSet_, wantSet_ & ~(1u << n)) >> n) & 1u) continue;
      auto& want = given_.want[static_cast<std::size_t>(n)];
      want = (want & ~now) | (static_cast<std::uint32_t>(image[n]) & now);
    }
  }

  std::string WriteFile(int lines) {
    SettingsValues v;
    for (int n = 0; n < kRegisterCount; ++n) v.config[n] = static_cast<std::int32_t>(rng_() & Mask(n));
    v.rShunt = 10;
    v.npp = 4;
    std::string text = FormatSettingsFile(v);
    std::size_t cut = 0;
    for (int l = 0; l < lines && cut != std::string::npos; ++l) {
      cut = text.find('\n', cut);
      if (cut != std::string::npos) ++cut;
    }
    if (cut != std::string::npos) text.resize(cut);
    const std::filesystem::path path = folder_ / ("chaos" + std::to_string(Pick(3)) + ".rst");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::string Act() {
    std::string what;
    switch (Pick(14)) {
      case 0:
      case 1:
      case 2: {
        std::vector<const Field*> page;
        for (const Field& f : FieldCatalogue())
          if ((f.writers & kWrittenByPage) != 0) page.push_back(&f);
        const Field& f = *page[static_cast<std::size_t>(Pick(static_cast<int>(page.size())))];
        const int code = Pick(static_cast<int>(f.CodeCount()));
        const auto reg = static_cast<std::size_t>(f.reg);
        const std::uint32_t bitsBefore = given_.bits[reg], wantBefore = given_.want[reg], nowBefore = givenNow_[reg];
        Give(f.reg, f.mask);
        // The wish is the code picked, whenever the list is taken.
        auto& want = given_.want[reg];
        want = static_cast<std::uint32_t>(f.Update(static_cast<std::int32_t>(want), code));
        wantSet_ |= 1u << f.reg;
        surface_.SelectIndex(control::OfField(f.name), code);
        host_.Chose(control::OfField(f.name), code);
        Idle();
        // A list of the main window is taken by the next tick; anything that
        // shows the image on the pages before it (Clear, a read, the read of
        // a reset latched) puts the list back, as it should: the pick is
        // then no wish, and the wish before it stands.
        if (const Control* c = FindControl(control::OfField(f.name)); c && !c->exchanges) {
          Tick();
          const Config& image = motavik::testing::EngineInternals::State(engine()).config;
          if (f.Read(image[f.reg]) != static_cast<std::uint32_t>(code)) {
            given_.bits[reg] = bitsBefore;
            given_.want[reg] = wantBefore;
            givenNow_[reg] = nowBefore;
          }
        }
        what = "page " + std::string(f.name) + "=" + std::to_string(code);
        break;
      }
      case 3: {
        const Field& run = FieldByName("RUN");
        Give(run.reg, run.mask);
        Click(control::kRunButton);
        what = "RUN/STOP";
        break;
      }
      case 4:
      case 5: {
        const bool recent = Chance(0.5);
        const int lines = Chance(0.5) ? 34 : 1 + Pick(33);
        const std::string path = WriteFile(lines);
        const Field& run = FieldByName("RUN");
        for (int n = 0; n < kRegisterCount && n + 2 <= lines; ++n) Give(n, n == run.reg ? ~run.mask : 0xFFFFFFFFu);
        fileGave_ = lines - 1 >= kRegisterCount ? BoardState::kAllRegisters : (1u << (lines - 1)) - 1;
        if (recent) {
          Do([path](PanelEngine& e) { e.LoadSettingsFrom(path); });
        } else {
          surface_.QueueOpenFileName(path);
          Click(control::kLoadButton);
        }
        what = std::string(recent ? "recent" : "Load") + " of " + std::to_string(lines) + " lines";
        break;
      }
      case 6:
        GiveAll();
        Click(control::kLoadDefaultButton);
        what = "Load Default";
        break;
      case 7: {
        const Field& run = FieldByName("RUN");
        for (int n = 0; n < kRegisterCount; ++n) Give(n, n == run.reg ? ~run.mask : 0xFFFFFFFFu);
        const bool undo = Chance(0.5);
        Do([undo](PanelEngine& e) {
          if (undo)
            e.Undo();
          else
            e.Redo();
        });
        what = undo ? "Undo" : "Redo";
        break;
      }
      case 8:
        Click(control::kUpdateGuiToIcButton);
        what = "Update GUI >> IC";
        break;
      case 9:
        Click(control::kUpdateIcToGuiButton);
        what = "Update IC >> GUI";
        break;
      case 10: {
        const Field& sav = FieldByName("SAV");
        const Field& dsr = FieldByName("DSR");
        Give(sav.reg, sav.mask);
        Give(dsr.reg, dsr.mask);
        surface_.QueueAnswer(Chance(0.5));
        Click(control::kWriteNvmButton);
        nvmShown_ = surface_.Text(control::kNvmStatus);
        what = "Write NVM: " + nvmShown_;
        break;
      }
      case 11: {
        TuningInput in;
        in.maxSpeed = 3000;
        in.polePairIndex = surface_.SelectedIndex(control::kTuningPolePairsList);
        in.accelIndex = surface_.SelectedIndex(control::kTuningAccelerationList);
        in.pwCode = surface_.SelectedIndex(control::kTuningPwmPeriodList);
        if (const std::optional<TuningPlan> plan = PlanTuning(in))
          for (const TunedField& t : FinalStores(*plan)) {
            const Field& f = FieldByName(t.name);
            Give(f.reg, f.mask);
          }
        surface_.QueueAnswer(true);
        Click(control::kStartTuningButton);
        what = "tuning";
        break;
      }
      case 12:
        Click(control::kCaptureButton);
        what = "acquisition window";
        break;
      default:
        Click(control::kClearButton);
        what = "Clear";
        break;
    }
    // Some lists are taken by the next tick only: the user's wish is the
    // image once the ticks ran.
    const int ticks = Pick(4);
    for (int t = 0; t < ticks; ++t) Tick();
    TakeWants();
    return what + ", " + std::to_string(ticks) + " tick(s)";
  }

  /// Bits the chip now holds as the user wanted them are no longer pending.
  void Settle() {
    for (int n = 0; n < kRegisterCount; ++n) {
      auto& bits = given_.bits[static_cast<std::size_t>(n)];
      bits &= (board_.Register(n) ^ given_.want[static_cast<std::size_t>(n)]) & Mask(n);
    }
  }

  /// A notice that says a write succeeded claims that the chip holds what
  /// the image shows in the registers written.
  void CheckClaim(const PanelNotice& n) {
    if (n.failure() || !claimBroken_.empty()) return;
    std::uint32_t claimed = 0;
    if (n.kind == NoticeKind::kLoaded) claimed = fileGave_;
    if (n.kind == NoticeKind::kUndone) claimed = n.registers;
    if (n.kind == NoticeKind::kActionDone && n.what.find("sent to the chip") != std::string::npos)
      claimed = BoardState::kAllRegisters;
    const Config& image = motavik::testing::EngineInternals::State(engine()).config;
    for (int r = 0; r < kRegisterCount; ++r)
      if (((claimed >> r) & 1u) && ((static_cast<std::uint32_t>(image[r]) ^ board_.Register(r)) & Mask(r)) != 0) {
        claimBroken_ = "\"" + NoticeText(n) + "\" while the chip holds Reg" + std::to_string(r) + " = " +
                       Hex(static_cast<std::int32_t>(board_.Register(r))) + ", not the " + Hex(image[r]) + " shown";
        return;
      }
  }

  std::string Broken() {
    if (!port_.failure.empty()) return port_.failure;
    if (!claimBroken_.empty()) return claimBroken_;
    const BoardState& s = motavik::testing::EngineInternals::State(engine());
    for (int n = 0; n < kRegisterCount; ++n) {
      if (!s.ChipKnown(n)) continue;
      const std::uint32_t chip = board_.Register(n);
      if (((static_cast<std::uint32_t>(s.configWritten[n]) ^ chip) & Mask(n)) != 0)
        return "the panel holds Reg" + std::to_string(n) + " as the chip's (" + Hex(s.configWritten[n]) +
               "), and the chip holds " + Hex(static_cast<std::int32_t>(chip));
      if (s.userBits[n] == 0 && ((static_cast<std::uint32_t>(s.config[n]) ^ chip) & Mask(n)) != 0)
        return "the panel shows Reg" + std::to_string(n) + " as known, and the chip holds another word";
    }
    if (nvmShown_ == "Success!") {
      nvmShown_.clear();
      const Field& sav = FieldByName("SAV");
      if (sav.Read(static_cast<std::int32_t>(board_.NvmRegister(sav.reg))) != 1)
        return "\"Success!\" while the memory holds no stored configuration";
      for (int n = 0; n < 30; ++n) {
        std::uint32_t compared = Mask(n);
        if (n == sav.reg) compared &= ~sav.mask;
        if (((board_.NvmRegister(n) ^ board_.Register(n)) & compared) != 0)
          return "\"Success!\" while the memory's Reg" + std::to_string(n) + " differs from the chip's";
      }
    }
    nvmShown_.clear();
    return {};
  }

  std::mt19937 rng_;
  UserGiven given_;
  sim::SimBoard board_;
  sim::SimDeviceList devices_;
  sim::LoopbackPort loopback_;
  CheckingPort port_;
  sim::RecordingPauser pauser_;
  MemorySurface surface_;  // the window's
  BoardLink link_;
  motavik::testing::WindowQueue window_;
  PanelHost host_;
  std::filesystem::path folder_;
  ChaosFigures figures_;
  std::string nvmShown_;
  std::uint32_t wantSet_ = 0;  // registers whose wish an action set itself
  std::uint32_t fileGave_ = 0;  // the registers the last settings file written gave
  std::string claimBroken_;     // the first success notice the chip did not bear out
  std::array<std::uint32_t, kRegisterCount> givenNow_{};  // bits the action under way gave
};

long FromEnvironment(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  const long n = std::strtol(v, nullptr, 10);
  return n > 0 ? n : fallback;
}

TEST(InvariantChaos, NothingReachesTheChipThatItDidNotHoldOrTheUserDidNotGive) {
  const long seeds = FromEnvironment("MOTAVIK_CHAOS_SEEDS", 4);
  const long steps = FromEnvironment("MOTAVIK_CHAOS_STEPS", 1500);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("motavik-chaos-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  ChaosFigures total;
  long violations = 0;
  for (long seed = 1; seed <= seeds; ++seed) {
    ChaosRun run(static_cast<std::uint32_t>(seed), folder);
    std::string why;
    const bool kept = run.Run(steps, why);
    total.Add(run.figures());
    if (!kept) {
      ++violations;
      ADD_FAILURE() << "seed " << seed << ", " << why;
      break;
    }
  }
  std::filesystem::remove_all(folder);
  const sim::FaultTally& b = total.board;
  std::printf(
      "chaos: %ld steps; replies dropped %zu, short %zu, damaged %zu (and %ld on the way), late %zu, stale %zu, "
      "identification damaged alike %zu, block last byte not the checksum %zu; %ld fault settings, %ld silent "
      "spells, %ld cable pulls or returns, %ld reset reports; %ld writes checked, %ld of them lost by the board; "
      "%ld violations\n",
      total.steps, b.dropped, b.shortened, b.corrupted, total.damagedOnTheWay, b.late, b.stale, b.idDamaged,
      b.blockLastAltered, total.settings, total.silentSpells, total.plugs, total.resets, total.writesChecked,
      total.writesLost, violations);
  RecordProperty("steps", static_cast<int>(total.steps));
  RecordProperty("late", static_cast<int>(b.late));
  RecordProperty("stale", static_cast<int>(b.stale));
  RecordProperty("writesChecked", static_cast<int>(total.writesChecked));
  RecordProperty("writesLost", static_cast<int>(total.writesLost));
  EXPECT_GT(total.writesChecked, 0);
}

}  // namespace
