// The user's changes and RUN: RUN toggles the run bit only, one step back
// from a bulk change (sent as an edit, never a word from nowhere, never the
// run bit), and the sense resistor taken with SET.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"
#include "panel/bulk_undo.h"
#include "tools/settings_file.h"

namespace motavik::testing {
namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

class EditTest : public PanelEngineTest {
 protected:
  /// Every chip register, as the board holds it.
  std::vector<std::uint32_t> Chip() const { return ChipRegisters(board); }
  /// The registers written live since the last Forget, in order.
  std::vector<unsigned> LiveWrites() const {
    std::vector<unsigned> out;
    for (const SentFrame& f : FramesOf(events))
      if (f.command == FrameCommand::kWriteLive) out.push_back(f.address);
    return out;
  }

  std::vector<PanelNotice> notices;
};

// ---- RUN -------------------------------------------------------------------------------

TEST_F(PanelEngineTest, RunTogglesTheRunBitOnlyAndTheNextPassSendsIt) {
  Settle();
  engine.OnClick(control::kRunButton);
  engine.OnClick(control::kRunButton);
  EXPECT_EQ(F("RUN").Get(config()), 0u);
  engine.OnClick(control::kRunButton);
  EXPECT_EQ(F("RUN").Get(config()), 1u);
  EXPECT_TRUE(FramesOf(events).empty());
  EXPECT_EQ(surface.Text(control::kRunButton), "RUN");

  engine.DataExchange();
  EXPECT_EQ(surface.Text(control::kRunButton), "STOP");
  EXPECT_EQ(surface.Text(control::kMotorState), "Motor Running!");
  EXPECT_EQ(board.Register(27) & 2, 2u);
}

// ---- Undo -------------------------------------------------------------------------------

enum class Bulk { kLoadDefault, kLoadFile, kTuning };

struct UndoCase {
  const char* name;
  Bulk bulk;
};

class UndoOfBulkChange : public EditTest, public ::testing::WithParamInterface<UndoCase> {};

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
TEST_F(EditTest, UndoOfAFullWriteGivesTheChipItsPreviousWords) {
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
TEST_F(EditTest, UndoLeavesTheRunBitAsItIs) {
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

// ---- The sense resistor ------------------------------------------------------------------

TEST_F(PanelEngineTest, ATakenShuntReachesTheEditAtTheNextRefresh) {
  Settle();
  surface.SetText(control::kShuntEdit, "5");
  engine.OnClick(control::kSetShuntButton);
  surface.SetText(control::kShuntEdit, "7");  // typed but not taken
  engine.PollingCycle();
  EXPECT_EQ(surface.Text(control::kShuntEdit), "005");
  EXPECT_EQ(surface.Text(control::kShuntShown), "005");
}

}  // namespace
}  // namespace motavik::testing
