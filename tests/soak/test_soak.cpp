// Soak test: the panel engine on its board thread, as the panel program runs
// it, against the simulated board on a pseudo-terminal, through the real serial port and real pauses, for many
// polling ticks with faulty replies and many unplug/replug cycles. The
// test's thread is the window's.
//
// Counts come from the environment (defaults in brackets):
//   SOAK_TICKS  polling ticks with faulty replies        [10000]
//   SOAK_CYCLES unplug/replug cycles spread among them   [1000]
//   SOAK_SEED   seed of the reply faults                 [7215]
//
// What must hold:
//   - no tick takes longer than its read time-outs allow: the sum over the
//     tick's reads of (per-byte x bytes + constant), plus its pauses, plus a
//     fixed slack for scheduling and the pseudo-terminal;
//   - after each replug the link shows "OKAY!" at the end of the next tick;
//   - once the faults stop and the link is back, one full write
//     ("Update GUI >> IC") leaves the chip's registers equal to the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <future>
#include <memory>

#include "board/board_link.h"
#include "kit/engine_internals.h"
#include "kit/hosted_rig.h"
#include "kit/memory_surface.h"
#include "kit/pty_rig.h"
#include "kit/tally_port.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "panel/controls.h"
#include "panel/panel_host.h"
#include "panel/run_hold_port.h"
#include "sim/pty_server.h"
#include "board/system_byte_port.h"

namespace motavik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr ControlId kLinkState = control::kLinkState;
constexpr ControlId kUpdateGuiToIc = control::kUpdateGuiToIcButton;

// Reply faults while the soak runs: 5 % dropped, 5 % short, 1 % corrupted.
constexpr double kDropRate = 0.05;
constexpr double kShortRate = 0.05;
constexpr double kCorruptRate = 0.01;

// Time a tick may take beyond its read time-outs and pauses: opening a
// pseudo-terminal, the writes, the refresh, and a busy shared machine.
constexpr long kSlackMs = 500;
constexpr long kSlackPerTransferMs = 5;

// Every so many ticks the user edits a page; every so many ticks the Data
// Acquisition window opens for a while, so the block read is soaked too.
constexpr long kEditEvery = 50;
constexpr long kAcquisitionEvery = 200;
constexpr long kAcquisitionTicks = 20;

long EnvCount(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return (*end == '\0' && v >= 0) ? v : fallback;
}

struct SoakFigures {
  long ticks = 0;
  long cycles = 0;
  long cyclesRecovered = 0;      // OKAY! at the end of the tick after the replug
  long linkLosses = 0;           // ticks that ended with the link down after it was up
  long linkRecoveries = 0;       // ticks that ended with the link up after it was down
  long ticksOverBound = 0;
  long latches = 0;              // reset reports taken (a corrupted status can fake one)
  double worstTickMs = 0;
  long worstTickBoundMs = 0;
  double worstRatio = 0;         // tick time / its bound
  double worstRatioTickMs = 0;
  long worstRatioBoundMs = 0;
  measure::PortTally tally;
};

/// The engine on its board thread over the real serial port to the board on
/// a pseudo-terminal, behind an in-memory window.
struct ThreadedPtyRig {
  ThreadedPtyRig() {
    server.BindDeviceList(&devices);
    host.setOwnTicks(false);
    host.setIdleListener([this] { window.Wake(); });
  }
  ~ThreadedPtyRig() { host.Shutdown(); }

  void Start() {
    host.Start(ReadShownControls(surface, [this](ControlId id) { return static_cast<int>(surface.Entries(id).size()); }));
    Idle();
  }
  void Idle() {
    if (!window.RunUntil([this] { return !host.Busy(); }, std::chrono::seconds(120)))
      ADD_FAILURE() << "the board thread never became idle";
  }
  /// Runs `work` on the test's thread (the server's controlling thread) and
  /// waits for it: for the board thread, in the middle of a sequence.
  void OnTestThread(std::function<void()> work) {
    std::promise<void> done;
    window.Post([&] {
      work();
      done.set_value();
    });
    done.get_future().wait();
  }
  BoardState& state() { return testing::EngineInternals::State(host.engine()); }

  sim::SimBoard board;
  sim::SimDeviceList devices;
  sim::PtyServer server{board, {}};
  SystemBytePort serial;
  measure::TallyPort port{serial};
  SleepingPauser sleeper;
  measure::TallyPauser pauseTally{sleeper};
  testing::HookPauser pauser{pauseTally};
  RunHoldPort hold{port};
  BoardLink link{hold, devices, pauser};
  MemorySurface surface;
  testing::WindowQueue window;
  PanelHost host{surface, link, &hold, Threading::kBoardThread,
                 [this](std::function<void()> work) { window.Post(std::move(work)); }};
};

class Soak : public ::testing::Test, protected ThreadedPtyRig {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
  }

  /// One polling tick, timed and checked against its bound.
  void Tick() {
    const measure::PortTally before = port.tally();
    const long pausesBefore = pauseTally.totalMs();
    const bool latching = (state().boardWords[slot::kStatus43] & kResetReportBit) != 0;
    const auto start = Clock::now();
    host.Post("", [](PanelEngine& engine) { engine.PollingCycle(); });
    Idle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const measure::PortTally t = port.tally() - before;
    const long bound = t.readTimeoutBudgetMs + (pauseTally.totalMs() - pausesBefore) + kSlackMs +
                       kSlackPerTransferMs * (t.reads + t.writes);
    ++figures.ticks;
    if (latching) ++figures.latches;
    if (ms > figures.worstTickMs) {
      figures.worstTickMs = ms;
      figures.worstTickBoundMs = bound;
    }
    if (ms / static_cast<double>(bound) > figures.worstRatio) {
      figures.worstRatio = ms / static_cast<double>(bound);
      figures.worstRatioTickMs = ms;
      figures.worstRatioBoundMs = bound;
    }
    if (ms > static_cast<double>(bound)) {
      ++figures.ticksOverBound;
      ADD_FAILURE() << "tick " << figures.ticks << " took " << ms << " ms, bound " << bound << " ms ("
                    << t.reads << " reads, " << t.writes << " writes)";
    }
    const bool up = LinkUp();
    if (wasUp && !up) ++figures.linkLosses;
    if (!wasUp && up) ++figures.linkRecoveries;
    wasUp = up;
  }

  bool LinkUp() const { return link.IsPortHandleOpen() && surface.Text(kLinkState) == "OKAY!"; }
  void ShowAcquisition(bool shown) {
    if (shown)
      surface.ShowWindow(kDataAcquisition);
    else
      surface.HideWindow(kDataAcquisition);
    host.UserShowedWindow(kDataAcquisition, shown);
  }

  void FaultsOn(long round) {
    sim::FaultSettings f;
    f.dropRate = kDropRate;
    f.shortRate = kShortRate;
    f.corruptRate = kCorruptRate;
    f.seed = static_cast<std::uint32_t>(seed + round);  // a new pattern after every cycle
    server.SetFaults(f);
  }
  void FaultsOff() { server.SetFaults(sim::FaultSettings{}); }

  /// Pulls the cable between ticks (even cycles) or in the middle of a tick,
  /// right after its first pause (odd cycles); then plugs it back in. The
  /// board answers faithfully meanwhile, so the tick after the replug must
  /// end with "OKAY!".
  void ReplugCycle(long cycle) {
    FaultsOff();
    if (cycle % 2 == 0) {
      server.Unplug();
    } else {
      pauser.RunAfterNextPause([this] { OnTestThread([this] { server.Unplug(); }); });
    }
    Tick();
    pauser.RunAfterNextPause(nullptr);
    if (server.serving()) server.Unplug();  // the tick had no pause: pull it now
    EXPECT_EQ(surface.Text(kLinkState), "No Cable!") << "cycle " << cycle;
    std::string error;
    ASSERT_TRUE(server.Replug(&error)) << error;
    Tick();
    ++figures.cycles;
    if (LinkUp()) {
      ++figures.cyclesRecovered;
    } else {
      ADD_FAILURE() << "cycle " << cycle << ": link shows \"" << surface.Text(kLinkState)
                    << "\" one tick after the replug";
    }
  }

  /// A user edit on a parameter page: the next code of one of a few lists.
  void EditPage(long n) {
    static const char* const kEdited[] = {"SG", "SGL", "PW", "DF"};
    const ControlId list = control::OfField(kEdited[n % std::size(kEdited)]);
    const int entries = static_cast<int>(surface.Entries(list).size());
    if (entries == 0) return;
    const int index = (std::max(surface.SelectedIndex(list), 0) + 1) % entries;
    surface.SelectIndex(list, index);
    host.Chose(list, index);
    Idle();
  }

  void Print() const {
    const measure::PortTally& t = figures.tally;
    std::printf(
        "soak: %ld ticks, %ld unplug/replug cycles (%ld recovered in one tick), %ld reset latches\n"
        "soak: worst tick %.1f ms (its bound %ld ms); closest to bound %.1f of %ld ms (%.0f %%); "
        "%ld over bound\n"
        "soak: link lost %ld times, recovered %ld times\n"
        "soak: %ld reads (%ld short, %ld empty, %ld failed), %ld writes\n",
        figures.ticks, figures.cycles, figures.cyclesRecovered, figures.latches, figures.worstTickMs,
        figures.worstTickBoundMs, figures.worstRatioTickMs, figures.worstRatioBoundMs,
        100.0 * figures.worstRatio, figures.ticksOverBound, figures.linkLosses, figures.linkRecoveries,
        t.reads, t.shortReads, t.emptyReads, t.failedReads, t.writes);
  }

  long seed = EnvCount("SOAK_SEED", 7215);
  bool wasUp = false;
  SoakFigures figures;
};

TEST_F(Soak, FaultyRepliesAndReplugsLoseNothing) {
  const long ticks = EnvCount("SOAK_TICKS", 10000);
  const long cycles = std::min(EnvCount("SOAK_CYCLES", 1000), std::max(ticks, 1L));
  const long cycleEvery = cycles > 0 ? std::max(ticks / cycles, 1L) : ticks + 1;
  const auto start = Clock::now();

  Start();
  wasUp = LinkUp();
  ASSERT_TRUE(wasUp) << "the simulated board answers at start-up";

  long cyclesDone = 0;
  FaultsOn(0);
  for (long i = 0; i < ticks; ++i) {
    if (i % kAcquisitionEvery == 0) ShowAcquisition(true);
    if (i % kAcquisitionEvery == kAcquisitionTicks) ShowAcquisition(false);
    if (i % kEditEvery == kEditEvery - 1) EditPage(i / kEditEvery);
    Tick();
    if (cyclesDone < cycles && i % cycleEvery == cycleEvery - 1) {
      ReplugCycle(cyclesDone++);
      FaultsOn(cyclesDone);
    }
  }
  while (cyclesDone < cycles) ReplugCycle(cyclesDone++);
  ShowAcquisition(false);

  // The faults stop. Two clean ticks bring the link back and take any reset
  // report a corrupted status word may have faked.
  FaultsOff();
  Tick();
  Tick();
  ASSERT_TRUE(LinkUp()) << surface.Text(kLinkState);

  int outOfStep = 0;
  for (int n = 0; n < kRegisterCount; ++n)
    if (board.Register(n) != static_cast<std::uint32_t>(state().config[n] & DataMask(n))) ++outOfStep;

  host.Clicked(kUpdateGuiToIc);
  Idle();
  for (int n = 0; n < kRegisterCount; ++n)
    EXPECT_EQ(board.Register(n), static_cast<std::uint32_t>(state().config[n] & DataMask(n)))
        << "Reg" << n << " after the full write";

  figures.tally = port.tally();
  Print();
  std::printf("soak: %d registers out of step before the full write (writes lost while unplugged)\n",
              outOfStep);
  std::printf("soak: took %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
  EXPECT_EQ(figures.cyclesRecovered, cycles);
  EXPECT_EQ(figures.ticksOverBound, 0);
}

}  // namespace
}  // namespace motavik
