// The panel's desk without windows: one step back from a bulk change (sent
// as an edit, never a word from nowhere, never the run bit) and the Undo
// label; what the engine presents of each readback on a fake clock (count,
// value in its unit, tool tip, stale or not) and of the link (tool tip,
// title, the link log's lines); the acquisition records it stamps; the
// proposed save name; and automatic tuning checking its inputs before it
// asks.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"
#include "panel/bulk_undo.h"
#include "panel/controls.h"
#include "panel/link_log.h"
#include "panel/panel_texts.h"
#include "panel/panel_view.h"
#include "panel/readback_ages.h"
#include "tools/readback_record.h"
#include "tools/settings_file.h"

using namespace motavik;
using namespace motavik::testing;
using namespace std::chrono_literals;

namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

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

  /// Every chip register, as the board holds it.
  std::vector<std::uint32_t> Chip() const { return ChipRegisters(board); }
  /// What the engine last presented of a readback.
  const ReadbackView& Shown(Readback id) const { return surface.View().readbacks[static_cast<std::size_t>(id)]; }
  /// The registers written live since the last Forget, in order.
  std::vector<unsigned> LiveWrites() const {
    std::vector<unsigned> out;
    for (const SentFrame& f : FramesOf(events))
      if (f.command == FrameCommand::kWriteLive) out.push_back(f.address);
    return out;
  }

  FakeClock clock;
  std::vector<PanelNotice> notices;
};

// ---- Undo -------------------------------------------------------------------------------

enum class Bulk { kLoadDefault, kLoadFile, kTuning };

struct UndoCase {
  const char* name;
  Bulk bulk;
  const char* label;  // of the Undo command once the change is made
};

class UndoOfBulkChange : public DeskTest, public ::testing::WithParamInterface<UndoCase> {};

// The chip is edited away from its defaults, a bulk change replaces the
// image and reaches the chip; one undo brings the chip back, word for word,
// by live writes of the registers that differ, and says what it changed.
TEST_P(UndoOfBulkChange, RestoresTheImageAndSendsIt) {
  Settle();
  engine.setNoticeListener([this](const PanelNotice& n) { notices.push_back(n); });
  surface.SelectIndex(control::OfField("SG"), 9);
  surface.SelectIndex(control::OfField("PW"), 12);
  surface.SelectIndex(control::OfField("HT"), 3);
  engine.OnSelectionChange(control::OfField("SG"));
  const std::vector<std::uint32_t> before = Chip();
  const Config imageBefore = config();
  ASSERT_EQ(ChipField(board, "SG"), 9u);

  switch (GetParam().bulk) {
    case Bulk::kLoadDefault: engine.OnClick(control::kLoadDefaultButton); break;
    case Bulk::kLoadFile: {
      Config defaults{};
      std::int32_t npp = 4;
      LoadDefaults(defaults, npp);
      const auto path = std::filesystem::path(::testing::TempDir()) / "desk_undo.rst";
      ASSERT_TRUE(SaveSettingsFile(path.string(), {defaults, 10, 7}).ok);
      surface.QueueOpenFileName(path.string());
      engine.OnClick(control::kLoadButton);
      break;
    }
    case Bulk::kTuning:
      surface.SetText(control::kMaxSpeedEdit, "3000");
      engine.OnClick(control::kSetMaxSpeedButton);
      surface.SelectIndex(control::kTuningPolePairsList, 3);
      surface.SelectIndex(control::kTuningAccelerationList, 9);
      surface.QueueAnswer(true);
      engine.OnClick(control::kStartTuningButton);
      break;
  }
  engine.PollingCycle();
  ASSERT_NE(Chip(), before) << "the bulk change reached the chip";
  ASSERT_TRUE(surface.View().undoEnabled);
  EXPECT_EQ(surface.View().undoLabel, GetParam().label);

  Forget();
  notices.clear();
  engine.Undo();
  EXPECT_EQ(config(), imageBefore);
  EXPECT_EQ(Chip(), before);
  EXPECT_EQ(values().npp, 4);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SG")), 9);
  // Only the registers that differ go out, each once, as live writes.
  std::uint32_t differing = 0;
  for (const unsigned reg : LiveWrites()) differing |= 1u << reg;
  EXPECT_EQ(LiveWrites().size(), static_cast<std::size_t>(__builtin_popcount(differing)));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, NoticeKind::kUndone);
  EXPECT_EQ(notices[0].registers, differing);
  EXPECT_FALSE(notices[0].changes.empty());
  EXPECT_FALSE(surface.View().undoEnabled) << "one step only";
  EXPECT_EQ(surface.View().undoLabel, "&Undo");

  engine.Undo();
  EXPECT_EQ(notices.back().kind, NoticeKind::kNothingToUndo);
  EXPECT_EQ(NoticeText(notices.back()), "Nothing to undo");
}

INSTANTIATE_TEST_SUITE_P(Bulk, UndoOfBulkChange,
                         ::testing::Values(UndoCase{"LoadDefault", Bulk::kLoadDefault, "&Undo Load Default"},
                                           UndoCase{"LoadFile", Bulk::kLoadFile, "&Undo Load"},
                                           UndoCase{"Tuning", Bulk::kTuning, "&Undo Automatic Tuning"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Update GUI >> IC overwrites the chip: undo gives the chip back the words it
// held before, as the panel last read or sent them.
TEST_F(DeskTest, UndoOfAFullWriteGivesTheChipItsPreviousWords) {
  Settle();
  const std::vector<std::uint32_t> before = Chip();
  // The image holds a user's word the chip has not taken yet.
  const Config edited = config();
  F("DT").Set(config(), 5);
  state().MarkUserChange(edited);
  engine.OnClick(control::kUpdateGuiToIcButton);
  ASSERT_EQ(ChipField(board, "DT"), 5u);
  engine.Undo();
  EXPECT_EQ(Chip(), before);
  EXPECT_EQ(F("DT").Get(config()), F("DT").Read(static_cast<std::int32_t>(before[2])));
}

// Undo never restarts a motor that the bulk change stopped.
TEST_F(DeskTest, UndoLeavesTheRunBitAsItIs) {
  Settle();
  engine.OnClick(control::kRunButton);
  engine.PollingCycle();
  ASSERT_EQ(ChipField(board, "RUN"), 1u);
  engine.OnClick(control::kLoadDefaultButton);  // the defaults stop the motor
  ASSERT_EQ(ChipField(board, "RUN"), 0u);
  engine.Undo();
  engine.PollingCycle();
  EXPECT_EQ(ChipField(board, "RUN"), 0u);
  EXPECT_FALSE(engine.RunBitSet());
}

// A word from nowhere is kept out of the undo: the register keeps what it
// holds now, and it does not become sendable.
TEST(BulkUndo, NeverRestoresAWordFromNowhere) {
  BoardState s;
  PanelValues v;
  for (int n = 0; n < kRegisterCount; ++n) {
    s.config[n] = s.configWritten[n] = 0x010;
    s.chipKnown |= 1u << n;
  }
  s.chipKnown &= ~(1u << 5);  // Reg5: a read that failed
  s.config[5] = 0x0AA;
  BulkUndo undo;
  undo.Keep(BulkChange::kLoadDefault, s, v);
  for (int n = 0; n < kRegisterCount; ++n) s.config[n] = 0x1FE;
  const auto restored = undo.Restore(s, v);
  ASSERT_TRUE(restored);
  EXPECT_EQ(s.config[4], 0x010);
  EXPECT_EQ(s.config[5], 0x1FE) << "not the word from nowhere";
  EXPECT_EQ(s.config[6], 0x010);
  EXPECT_FALSE(undo.Restore(s, v));
}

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

// ---- The save dialog's name ---------------------------------------------------------------------

TEST_F(DeskTest, TheSaveDialogProposesTheDateAndTime) {
  Settle();
  clock.wall = LocalMoment(2026, 12, 17, 14, 30, 0);
  surface.QueueSaveFileName(std::nullopt);
  engine.OnClick(control::kSaveButton);
  ASSERT_EQ(surface.SaveRequests().size(), 1u);
  EXPECT_EQ(surface.SaveRequests()[0].initialName, "Q7215Demo_2026-12-17_1430");
  EXPECT_EQ(surface.SaveRequests()[0].defaultExtension, "rst");
}

// ---- Automatic tuning's checks -------------------------------------------------------------------

// Inputs that cannot be tuned are refused before the question; a speed typed
// but not SET is taken (and the question says so) or refused.
TEST_F(DeskTest, TuningChecksItsInputsBeforeAsking) {
  Settle();
  engine.OnClick(control::kStartTuningButton);  // nothing selected, no speed
  EXPECT_TRUE(surface.Questions().empty());
  ASSERT_EQ(surface.Messages().size(), 1u);

  surface.ClearMessages();
  surface.SelectIndex(control::kTuningPolePairsList, 3);
  surface.SelectIndex(control::kTuningAccelerationList, 9);
  surface.SetText(control::kMaxSpeedEdit, "fast");
  engine.OnClick(control::kStartTuningButton);
  EXPECT_TRUE(surface.Questions().empty());
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_NE(surface.Messages()[0].text.find("\"fast\""), std::string::npos);

  surface.ClearMessages();
  surface.SetText(control::kMaxSpeedEdit, "3000");  // typed, SET not pressed
  surface.QueueAnswer(false);
  engine.OnClick(control::kStartTuningButton);
  ASSERT_EQ(surface.Questions().size(), 1u);
  EXPECT_NE(surface.Questions()[0].text.find("3000 rpm"), std::string::npos);
  EXPECT_EQ(engine.maxSpeed(), 3000);
  EXPECT_EQ(surface.Text(control::kMaxSpeedShown), "3000");
}

}  // namespace
