// The panel's desk without windows: one step back from a bulk change (sent
// as an edit, never a word from nowhere, never the run bit), how old each
// readback is on a fake clock, the link log, the proposed save name, and
// automatic tuning checking its inputs before it asks.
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
#include "panel/readback_ages.h"
#include "tools/settings_file.h"

using namespace motavik;
using namespace motavik::testing;
using namespace std::chrono_literals;

namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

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
  ASSERT_TRUE(engine.undoPending().has_value());

  Forget();
  notices.clear();
  engine.Undo();
  EXPECT_EQ(config(), imageBefore);
  EXPECT_EQ(Chip(), before);
  EXPECT_EQ(engine.npp(), 4);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SG")), 9);
  // Only the registers that differ go out, each once, as live writes.
  std::uint32_t differing = 0;
  for (const unsigned reg : LiveWrites()) differing |= 1u << reg;
  EXPECT_EQ(LiveWrites().size(), static_cast<std::size_t>(__builtin_popcount(differing)));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, NoticeKind::kUndone);
  EXPECT_EQ(notices[0].registers, differing);
  EXPECT_FALSE(notices[0].changes.empty());
  EXPECT_FALSE(engine.undoPending().has_value()) << "one step only";

  engine.Undo();
  EXPECT_EQ(notices.back().kind, NoticeKind::kNothingToUndo);
}

INSTANTIATE_TEST_SUITE_P(Bulk, UndoOfBulkChange,
                         ::testing::Values(UndoCase{"LoadDefault", Bulk::kLoadDefault},
                                           UndoCase{"LoadFile", Bulk::kLoadFile},
                                           UndoCase{"Tuning", Bulk::kTuning}),
                         [](const auto& info) { return std::string(info.param.name); });

// Update GUI >> IC overwrites the chip: undo gives the chip back the words it
// held before, as the panel last read or sent them.
TEST_F(DeskTest, UndoOfAFullWriteGivesTheChipItsPreviousWords) {
  Settle();
  const std::vector<std::uint32_t> before = Chip();
  // The image holds a user's word the chip has not taken yet.
  const Config edited = config();
  F("DT").Set(config(), 5);
  engine.board().MarkUserChange(edited);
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

// ---- The save dialog's name ---------------------------------------------------------------------

TEST_F(DeskTest, TheSaveDialogProposesTheDateAndTime) {
  Settle();
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 17;
  local.tm_hour = 14;
  local.tm_min = 30;
  local.tm_isdst = -1;
  clock.wall = std::chrono::system_clock::from_time_t(std::mktime(&local));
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
