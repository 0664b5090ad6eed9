// The panel's desk without windows: how old each readback is on a fake
// clock, and the link log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kit/engine_rig.h"
#include "panel/controls.h"
#include "panel/link_log.h"
#include "panel/readback_ages.h"

using namespace motavik;
using namespace motavik::testing;
using namespace std::chrono_literals;

namespace {

/// A steady and a wall clock that move only when told.
struct FakeClock {
  SteadyTime steady{std::chrono::hours(1)};
  WallTime wall{std::chrono::seconds(1'800'000'000)};
  PanelClock Clock() {
    return PanelClock{[this] { return steady; }, [this] { return wall; }};
  }
};

class DeskTest : public PanelEngineTest {
 protected:
  void SetUp() override { engine.setClock(clock.Clock()); }

  FakeClock clock;
};

// ---- Readback ages ---------------------------------------------------------------------------

// Without the Data Acquisition window a tick polls only the status: the
// readbacks read by the start-up's full read turn stale after three ticks.
// With the window open every tick reads them, and they stay fresh.
TEST_F(DeskTest, ReadbacksTurnStaleAfterThreeTicksUnlessReadEachTick) {
  Settle();
  const ReadbackAges& ages = engine.readbackAges();
  engine.OnClick(control::kSingleCaptureButton);
  for (int tick = 1; tick <= 4; ++tick) {
    clock.steady += 333ms;
    engine.PollingCycle();
    EXPECT_EQ(ages.Stale(Readback::kSpeed, clock.steady), tick == 4) << "tick " << tick;
    EXPECT_EQ(*ages.Age(Readback::kVoltage, clock.steady), tick * 333ms);
  }
  surface.ShowWindow(kDataAcquisition);
  for (int tick = 0; tick < 5; ++tick) {
    clock.steady += 333ms;
    engine.PollingCycle();
    for (const ReadbackQuantity& q : ReadbackQuantities()) EXPECT_FALSE(ages.Stale(q.id, clock.steady));
  }
  // The cable out: the block reads fail, the ages grow.
  port.Unplug();
  for (int tick = 0; tick < 4; ++tick) {
    clock.steady += 333ms;
    engine.PollingCycle();
  }
  EXPECT_TRUE(ages.Stale(Readback::kCurrent, clock.steady));
}

TEST(ReadbackAgesTest, NeverReadIsStale) {
  const ReadbackAges ages;
  EXPECT_TRUE(ages.Stale(Readback::kSpeed, SteadyTime{}));
  EXPECT_FALSE(ages.Age(Readback::kSpeed, SteadyTime{}).has_value());
}

// ---- Link log ---------------------------------------------------------------------------------

TEST_F(DeskTest, LinkLogNotesOpenedLostReconnectedAndTheEditsSent) {
  Settle();
  port.Unplug();
  clock.wall += 10s;
  engine.PollingCycle();
  surface.SelectIndex(control::OfField("SG"), 3);  // an edit while the board is away
  engine.OnSelectionChange(control::OfField("SG"));
  port.Replug();
  clock.wall += 10s;
  engine.PollingCycle();
  engine.PollingCycle();

  std::vector<LinkEvent> events;
  for (const LinkLogEntry& e : engine.linkLog().entries()) events.push_back(e.event);
  EXPECT_EQ(events, (std::vector<LinkEvent>{LinkEvent::kOpened, LinkEvent::kLost, LinkEvent::kReconnected,
                                            LinkEvent::kEditsSent}));
  const auto& entries = engine.linkLog().entries();
  EXPECT_FALSE(entries[1].reason.empty()) << "a loss says why";
  EXPECT_EQ(entries[2].at, clock.wall);
  EXPECT_NE(entries[3].reason.find("Reg21"), std::string::npos) << entries[3].reason;
}

TEST(LinkLogTest, KeepsTheLatestEntriesOnly) {
  LinkLog log;
  LoopbackBoard b;
  BoardLink link(b.port, b.devices, b.recorder);
  for (std::size_t i = 0; i < LinkLog::kKept + 20; ++i) log.NoteEditsSent(1u << (i % 31), link, WallTime{});
  EXPECT_EQ(log.entries().size(), LinkLog::kKept);
  EXPECT_EQ(log.noted(), LinkLog::kKept + 20);
}

}  // namespace
