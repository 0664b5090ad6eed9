// The panel's desk without windows: what the engine presents of each
// readback on a fake clock (count, value in its unit, tool tip, stale or
// not) and of the link (tool tip, title, the link log's lines), and the
// acquisition records it stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

#include "kit/engine_rig.h"
#include "panel/controls.h"
#include "panel/link_log.h"
#include "panel/panel_view.h"
#include "panel/readback_ages.h"
#include "readbacks/readback_record.h"

using namespace motavik;
using namespace motavik::testing;
using namespace std::chrono_literals;

namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// A moment of the local time zone.
WallTime LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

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

  /// What the engine last presented of a readback.
  const ReadbackView& Shown(Readback id) const { return surface.View().readbacks[static_cast<std::size_t>(id)]; }

  FakeClock clock;
};

// ---- What the engine presents of the readbacks ----------------------------------------------

// Without the Data Acquisition window a tick polls only the status: the
// readbacks read by Single Capture turn stale after three ticks, and their
// tool tips say how old they are. With the window open every tick reads
// them, and they stay fresh; with the cable out they age again.
TEST_F(DeskTest, ReadbacksTurnStaleAfterThreeTicksUnlessReadEachTick) {
  Settle();
  engine.OnClick(control::kSingleCaptureButton);
  EXPECT_FALSE(Shown(Readback::kSpeed).stale);
  EXPECT_TRUE(Has(Shown(Readback::kSpeed).tooltip, "\nRead 0.0 s ago.")) << Shown(Readback::kSpeed).tooltip;
  const struct {
    const char* age;
    bool stale;
  } kTicks[] = {{"Read 0.3 s ago.", false}, {"Read 0.7 s ago.", false}, {"Read 1.0 s ago.", false},
                {"Read 1.3 s ago.", true}};
  for (const auto& tick : kTicks) {
    clock.steady += 333ms;
    engine.PollingCycle();
    for (const ReadbackQuantity& q : ReadbackQuantities()) {
      const ReadbackView& shown = Shown(q.id);
      EXPECT_EQ(shown.stale, tick.stale) << q.mainLabel << ", " << tick.age;
      EXPECT_TRUE(Has(shown.tooltip, tick.age)) << shown.tooltip;
      EXPECT_EQ(Has(shown.tooltip, "Stale (grey, italic)"), tick.stale) << shown.tooltip;
    }
  }
  surface.ShowWindow(kDataAcquisition);
  for (int tick = 0; tick < 5; ++tick) {
    clock.steady += 333ms;
    engine.PollingCycle();
    for (const ReadbackQuantity& q : ReadbackQuantities()) {
      EXPECT_FALSE(Shown(q.id).stale) << q.mainLabel;
      EXPECT_TRUE(Has(Shown(q.id).tooltip, "Read 0.0 s ago.")) << Shown(q.id).tooltip;
    }
  }
  // The cable out: the block reads fail, the ages grow.
  port.Unplug();
  for (int tick = 0; tick < 4; ++tick) {
    clock.steady += 333ms;
    engine.PollingCycle();
  }
  for (const ReadbackQuantity& q : ReadbackQuantities()) EXPECT_TRUE(Shown(q.id).stale) << q.mainLabel;
}

// Before the board is read, nothing is shown as current.
TEST_F(DeskTest, ReadbacksNeverReadAreStaleAndSaySo) {
  port.Unplug();
  Start();
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    EXPECT_TRUE(Shown(q.id).stale) << q.mainLabel;
    EXPECT_TRUE(Has(Shown(q.id).tooltip, "\nNot read from the board yet.")) << Shown(q.id).tooltip;
  }
}

// Each readback's view names the control that shows its count, carries the
// count the main window shows, and the value the Data Acquisition window
// shows, in its unit; its tool tip puts them together. A value that cannot
// be computed has no unit.
TEST_F(DeskTest, EachReadbackShowsItsCountAndItsValueInItsUnit) {
  Settle();
  surface.ShowWindow(kDataAcquisition);
  clock.steady += 333ms;
  engine.PollingCycle();
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const ReadbackView& shown = Shown(q.id);
    EXPECT_EQ(shown.control, control::CountOf(q.id));
    EXPECT_EQ(shown.hex, surface.Text(control::CountOf(q.id)));
    std::string value = surface.Text(control::ValueOf(q.id));
    value.erase(0, value.find_first_not_of(' '));
    EXPECT_EQ(shown.value, value + " " + std::string(q.unit)) << q.mainLabel;
    EXPECT_EQ(shown.tooltip.substr(0, shown.tooltip.find('\n')),
              std::string(q.mainLabel) + ": " + shown.value + " (count " + shown.hex + ")");
  }
  EXPECT_TRUE(Shown(Readback::kSpeed).value.ends_with(" rpm")) << Shown(Readback::kSpeed).value;

  // No sense resistor: the current cannot be computed.
  surface.SetText(control::kShuntEdit, "0");
  engine.OnClick(control::kSetShuntButton);
  ASSERT_EQ(values().rShunt, 0);
  EXPECT_EQ(Shown(Readback::kCurrent).value, "---");
  EXPECT_TRUE(Has(Shown(Readback::kCurrent).tooltip, ": --- (count ")) << Shown(Readback::kCurrent).tooltip;
}

// Every acquisition the chart and the recording get is stamped by the
// panel's own wall clock, and converted as the window's texts are.
TEST_F(DeskTest, AcquisitionRecordsAreStampedByThePanelsClock) {
  Settle();
  std::vector<ReadbackRecord> records;
  engine.setAcquisitionListener([&](const ReadbackRecord& r) { records.push_back(r); });
  surface.ShowWindow(kDataAcquisition);
  const WallTime first = clock.wall;
  for (int tick = 0; tick < 3; ++tick) {
    engine.PollingCycle();
    clock.wall += 333ms;
  }
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].time, first + static_cast<int>(i) * 333ms);
  const ReadbackRecord& last = records.back();
  EXPECT_TRUE(std::equal(last.words.begin(), last.words.end(), words().begin()));
  EXPECT_EQ(last.npp, values().npp);
  EXPECT_EQ(last.rShunt, values().rShunt);
  const ReadbackTexts texts = FormatReadbacks(last.values);
  for (const ReadbackQuantity& q : ReadbackQuantities())
    EXPECT_EQ(texts[q.id], surface.Text(control::ValueOf(q.id))) << q.mainLabel;
}

TEST(ReadbackAgesTest, NeverReadIsStale) {
  const ReadbackAges ages;
  EXPECT_TRUE(ages.Stale(Readback::kSpeed, SteadyTime{}));
  EXPECT_FALSE(ages.Age(Readback::kSpeed, SteadyTime{}).has_value());
}

// ---- Link log ---------------------------------------------------------------------------------

// The board's port and id in the title and the link's tool tip, as the link
// goes and comes back.
TEST_F(DeskTest, TitleAndLinkTooltipFollowTheLink) {
  Settle();
  const std::string path = link.portPath();
  const std::string board = "board 64C1 on " + path;
  EXPECT_EQ(surface.View().boardName, board);
  EXPECT_EQ(surface.View().title, "Q7215 Demo Board Serial Interface V3.2 \u2014 " + board);
  EXPECT_TRUE(surface.View().linkTooltip.starts_with("Board connected on " + path + "."))
      << surface.View().linkTooltip;

  port.Unplug();
  engine.PollingCycle();
  EXPECT_EQ(surface.View().boardName, "");
  EXPECT_EQ(surface.View().title, "Q7215 Demo Board Serial Interface V3.2");
  EXPECT_TRUE(surface.View().linkTooltip.ends_with("\nThe panel keeps looking for the board."))
      << surface.View().linkTooltip;

  port.Replug();
  engine.PollingCycle();
  EXPECT_EQ(surface.View().title, "Q7215 Demo Board Serial Interface V3.2 \u2014 " + board);
}

// Each change of the link becomes one line of the log, stamped by the
// panel's wall clock in local time, handed over once.
TEST_F(DeskTest, LinkLogLinesNoteOpenedLostReconnectedAndTheEditsSent) {
  clock.wall = LocalMoment(2026, 12, 17, 14, 30, 5);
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
  engine.PollingCycle();

  const std::string path = link.portPath();
  const std::vector<std::string>& lines = surface.LinkLogLines();
  ASSERT_EQ(lines.size(), 4u) << "each line handed over once";
  EXPECT_EQ(lines[0], "2026-12-17 14:30:05  opened  " + path + ": Board connected on " + path + ".");
  EXPECT_TRUE(lines[1].starts_with("2026-12-17 14:30:15  lost  " + path + ": ")) << lines[1];
  EXPECT_GT(lines[1].size(), ("2026-12-17 14:30:15  lost  " + path + ": ").size()) << "a loss says why";
  EXPECT_TRUE(lines[2].starts_with("2026-12-17 14:30:25  reconnected  " + path + ": ")) << lines[2];
  EXPECT_EQ(lines[3], "2026-12-17 14:30:25  pending edits sent  " + path + ": Reg21");
  EXPECT_TRUE(surface.View().linkLogAdded.empty()) << "nothing new since";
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
