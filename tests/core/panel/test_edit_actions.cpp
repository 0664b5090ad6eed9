// The user's changes and RUN: RUN toggles the run bit only, one step back
// from a bulk change (sent as an edit, never a word from nowhere, never the
// run bit) with the Undo command's label, and the sense resistor taken with
// SET.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"
#include "panel/edit_history.h"
#include "panel/panel_texts.h"
#include "panel/panel_view.h"
#include "files/settings_file.h"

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

// ---- Undo and redo ---------------------------------------------------------------------------

enum class Bulk { kLoadDefault, kLoadFile, kTuning };

struct UndoCase {
  const char* name;
  Bulk bulk;
  const char* label;  // of the Undo command once the change is made
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

class UndoOfBulkChange : public EditTest, public ::testing::WithParamInterface<UndoCase> {
 protected:
  void MakeBulkChange() {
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
  }
};

// The chip is edited away from its defaults, a bulk change replaces the
// image and reaches the chip; one undo brings the chip back, word for word,
// by live writes of the registers that differ, and says what it changed;
// redo makes the change again.
TEST_P(UndoOfBulkChange, RestoresTheImageAndSendsItAndRedoMakesItAgain) {
  Settle();
  engine.setNoticeListener([this](const PanelNotice& n) { notices.push_back(n); });
  surface.SelectIndex(control::OfField("SG"), 9);
  surface.SelectIndex(control::OfField("PW"), 12);
  surface.SelectIndex(control::OfField("HT"), 3);
  engine.OnSelectionChange(control::OfField("SG"));
  const std::vector<std::uint32_t> before = Chip();
  const Config imageBefore = config();
  ASSERT_EQ(ChipField(board, "SG"), 9u);
  ASSERT_EQ(surface.View().undoLabel, "&Undo 3 fields") << "the three choices of one pass are one step";

  MakeBulkChange();
  engine.PollingCycle();
  const std::vector<std::uint32_t> after = Chip();
  ASSERT_NE(after, before) << "the bulk change reached the chip";
  ASSERT_TRUE(surface.View().undoEnabled);
  EXPECT_EQ(surface.View().undoLabel, GetParam().label);
  EXPECT_FALSE(surface.View().redoEnabled);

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
  EXPECT_EQ(surface.View().undoLabel, "&Undo 3 fields") << "the step before it is next";
  EXPECT_EQ(surface.View().redoLabel, std::string(GetParam().label).replace(0, 5, "&Redo"));

  engine.Redo();
  EXPECT_EQ(Chip(), after);
  EXPECT_EQ(notices.back().kind, NoticeKind::kRedone);
  EXPECT_EQ(surface.View().undoLabel, GetParam().label);
  EXPECT_FALSE(surface.View().redoEnabled);
  engine.Redo();
  EXPECT_EQ(NoticeText(notices.back()), "Nothing to redo");
}

INSTANTIATE_TEST_SUITE_P(Bulk, UndoOfBulkChange,
                         ::testing::Values(UndoCase{"LoadDefault", Bulk::kLoadDefault, "&Undo Load Default"},
                                           UndoCase{"LoadFile", Bulk::kLoadFile, "&Undo Load"},
                                           UndoCase{"Tuning", Bulk::kTuning, "&Undo Automatic Tuning"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each kind of edit the user makes is a step named by what it changed, from
// which entry to which: undo sends the chip its word back, redo the edit.
struct EditCase {
  const char* name;
  void (*edit)(EngineRig&);
  const char* step;  // the step's name in the Edit menu
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

const EditCase kEditCases[] = {
    {"PageList",
     [](EngineRig& r) {
       r.surface.SelectIndex(control::OfField("DT"), 20);
       r.engine.OnSelectionChange(control::OfField("DT"));
     },
     "Dead Time 1600 ns \u2192 1000 ns"},
    {"DemandTakenByTheTick",
     [](EngineRig& r) {
       r.surface.SelectIndex(control::kDemandList, 512);
       r.engine.OnSelectionChange(control::kDemandList);
       r.engine.PollingCycle();
     },
     ""},  // from the chip's demand, whatever it is
    {"MaskBox",
     [](EngineRig& r) {
       r.surface.SetChecked(control::OfField("MASK_WD"), !r.surface.IsChecked(control::OfField("MASK_WD")));
       r.engine.OnCheckBoxClick(control::OfField("MASK_WD"));
     },
     ""},
    {"PolePairs",
     [](EngineRig& r) {
       r.surface.SelectIndex(control::kPolePairsList, 6);
       r.engine.OnSelectionChange(control::kPolePairsList);
     },
     "Pole Pairs 4 \u2192 7"},
    {"SenseResistor",
     [](EngineRig& r) {
       r.surface.SetText(control::kShuntEdit, "5");
       r.engine.OnClick(control::kSetShuntButton);
     },
     "Sense Resistor 10 \u2192 5 milliohm"},
};

class UndoOfAnEdit : public EditTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(UndoOfAnEdit, IsAStepNamedByWhatItChanged) {
  Settle();
  const std::vector<std::uint32_t> chipBefore = Chip();
  const PanelValues valuesBefore = values();
  ASSERT_FALSE(surface.View().undoEnabled);
  GetParam().edit(*this);
  const std::vector<std::uint32_t> chipAfter = Chip();
  const PanelValues valuesAfter = values();
  ASSERT_TRUE(surface.View().undoEnabled);
  if (*GetParam().step) {
    EXPECT_EQ(surface.View().undoLabel, std::string("&Undo ") + GetParam().step);
  }
  ASSERT_TRUE(chipAfter != chipBefore || valuesAfter.npp != valuesBefore.npp ||
              valuesAfter.rShunt != valuesBefore.rShunt);

  engine.Undo();
  EXPECT_EQ(Chip(), chipBefore);
  EXPECT_EQ(values().npp, valuesBefore.npp);
  EXPECT_EQ(values().rShunt, valuesBefore.rShunt);
  EXPECT_FALSE(surface.View().undoEnabled);
  EXPECT_TRUE(surface.View().redoEnabled);
  engine.PollingCycle();  // the pass after it takes nothing back
  EXPECT_EQ(Chip(), chipBefore);
  EXPECT_TRUE(surface.View().redoEnabled) << "a pass that changes nothing is no edit";

  engine.Redo();
  EXPECT_EQ(Chip(), chipAfter);
  EXPECT_EQ(values().npp, valuesAfter.npp);
  EXPECT_EQ(values().rShunt, valuesAfter.rShunt);
}

INSTANTIATE_TEST_SUITE_P(Edits, UndoOfAnEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A long session: every one of 150 edits is taken back in turn, the last
// first, until the chip holds what it held before the first.
TEST_F(EditTest, UndoesAHundredAndFiftyEditsInTurn) {
  Settle();
  const std::vector<std::uint32_t> start = Chip();
  std::vector<std::vector<std::uint32_t>> chips;
  for (int i = 0; i < 150; ++i) {
    chips.push_back(Chip());
    surface.SelectIndex(control::OfField(i % 2 ? "DT" : "SG"), (i * 7 + 3) % 16 + (i % 2 ? 16 : 0));
    engine.OnSelectionChange(control::OfField(i % 2 ? "DT" : "SG"));
  }
  for (int i = 149; i >= 0; --i) {
    engine.Undo();
    ASSERT_EQ(Chip(), chips[static_cast<std::size_t>(i)]) << "after undoing edit " << i;
  }
  EXPECT_EQ(Chip(), start);
  EXPECT_FALSE(surface.View().undoEnabled);
}

// A new edit after an undo forgets the steps undone.
TEST_F(EditTest, ANewEditForgetsWhatWasUndone) {
  Settle();
  surface.SelectIndex(control::OfField("DT"), 20);
  engine.OnSelectionChange(control::OfField("DT"));
  engine.Undo();
  ASSERT_TRUE(surface.View().redoEnabled);
  surface.SelectIndex(control::OfField("SG"), 3);
  engine.OnSelectionChange(control::OfField("SG"));
  EXPECT_FALSE(surface.View().redoEnabled);
}

// Update GUI >> IC overwrites the chip: undo gives the chip back the words it
// held before, as the panel last read or sent them.
TEST_F(EditTest, UndoOfAFullWriteGivesTheChipItsPreviousWords) {
  Settle();
  const std::vector<std::uint32_t> before = Chip();
  // The image holds a user's word the chip has not taken yet.
  const Config edited = config();
  F("DT").Set(config(), 5);
  state().MarkUserChange(edited);
  engine.OnClick(control::kUpdateGuiToIcButton);
  ASSERT_EQ(ChipField(board, "DT"), 5u);
  EXPECT_EQ(surface.View().undoLabel, "&Undo Update GUI >> IC");
  engine.Undo();
  EXPECT_EQ(Chip(), before);
  EXPECT_EQ(F("DT").Get(config()), F("DT").Read(static_cast<std::int32_t>(before[2])));
}

// Neither undo nor redo starts or stops the motor.
TEST_F(EditTest, UndoAndRedoLeaveTheRunBitAsItIs) {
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
  engine.OnClick(control::kRunButton);
  engine.PollingCycle();
  ASSERT_EQ(ChipField(board, "RUN"), 1u);
  engine.Redo();  // the defaults again, the motor left running
  engine.PollingCycle();
  EXPECT_EQ(ChipField(board, "RUN"), 1u);
  EXPECT_EQ(ChipField(board, "SG"), F("SG").defaultCode);
}

// A word from nowhere is kept out of the undo: the register keeps what it
// holds now, and it does not become sendable.
TEST(EditHistory, NeverPutsBackAWordFromNowhere) {
  BoardState s;
  PanelValues v;
  for (int n = 0; n < kRegisterCount; ++n) {
    s.config[n] = s.configWritten[n] = 0x010;
    s.chipKnown |= 1u << n;
  }
  s.chipKnown &= ~(1u << 5);  // Reg5: a read that failed
  s.config[5] = 0x0AA;
  EditHistory history;
  const ImageSide before = ImageSide::OfImage(s, v);
  for (int n = 0; n < kRegisterCount; ++n) s.config[n] = 0x1FE;
  s.MarkUserWords();
  history.Record("Load Default", before, ImageSide::OfImage(s, v));
  const auto undone = history.Undo(s, v);
  ASSERT_TRUE(undone);
  EXPECT_EQ(s.config[4], 0x010);
  EXPECT_EQ(s.config[5], 0x1FE) << "not the word from nowhere";
  EXPECT_EQ(s.config[6], 0x010);
  EXPECT_FALSE(history.Undo(s, v));
  ASSERT_TRUE(history.Redo(s, v));
  EXPECT_EQ(s.config[4], 0x1FE);
}

// The oldest steps are forgotten past the history's depth, never the newest.
TEST(EditHistory, KeepsItsDepthOfSteps) {
  BoardState s;
  PanelValues v;
  s.chipKnown = BoardState::kAllRegisters;
  EditHistory history;
  for (std::size_t i = 0; i < EditHistory::kDepth + 20; ++i) {
    const ImageSide before = ImageSide::OfImage(s, v);
    v.rShunt = static_cast<std::int32_t>(i % 2 ? 10 : 5);
    history.RecordEdit(before, s, v);
  }
  EXPECT_EQ(history.undoCount(), EditHistory::kDepth);
  EXPECT_GE(EditHistory::kDepth, 100u);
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
