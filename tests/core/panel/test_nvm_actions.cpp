// Write NVM on the Register Setting Display: the DSR question and what each
// answer does (Cancel programs nothing), the program and read-back steps with
// their pause, "Success!" or "Failed!", and why a write failed (a silent
// board, a register stored wrongly, no board).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"

namespace motavik::testing {
namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- Write NVM -------------------------------------------------------------------

TEST_F(PanelEngineTest, WriteNvmProgramsReadsBackAndReportsSuccess) {
  Settle();
  surface.QueueAnswer(true);  // DSR = 1
  engine.OnClick(control::kWriteNvmButton);

  ASSERT_EQ(surface.Questions().size(), 1u);
  EXPECT_TRUE(surface.Questions()[0].text.starts_with("Would you like to set DSR=1?\n"));
  EXPECT_NE(surface.Questions()[0].text.find("Disable Serial Reset"), std::string::npos)
      << "the question says what DSR does";
  EXPECT_EQ(surface.Questions()[0].caption, "Register 29: Disable Serial Reset (DSR)");
  EXPECT_EQ(surface.TextWrites(control::kNvmStatus), 2);  // "Programming!", then the outcome
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Success!");
  EXPECT_TRUE(board.NvmStored());
  // After the read-back (command 8) the live registers are read again (command 1).
  EXPECT_EQ(CommandsOf(events), (std::vector<std::uint32_t>{7, 7, 7, 8, 1}));
  EXPECT_NE(std::find(events.begin(), events.end(), sim::PortEvent::Pause(600)), events.end());
  // The final pass leaves the live registers as shown: the DSR programmed, and
  // the SAV read back (1), not the SAV = 2 of the last program step.
  EXPECT_EQ(config()[29] & 0x80, 0x80);
  EXPECT_EQ(board.Register(29) & 0x80, 0x80u);
  EXPECT_EQ(F("SAV").Get(config()), 1u);
  EXPECT_EQ(ChipField(board, "SAV"), 1u);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(board.Register(n), static_cast<std::uint32_t>(config()[n])) << "Reg" << n;
}

struct AnswerCase {
  const char* name;
  YesNoCancel answer;
  bool programs;
  std::uint32_t dsr;  // programmed, when it programs
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class WriteNvmAnswers : public ::testing::TestWithParam<AnswerCase>, protected SimRig {};

// Yes and No both program the memory, with DSR 1 and 0. Cancel (the question's
// default, and what Escape or closing it gives) programs nothing and sends
// nothing: no frame, no pause, the chip as it was, the status as it was.
TEST_P(WriteNvmAnswers, OnlyYesOrNoPrograms) {
  const AnswerCase& c = GetParam();
  Settle();
  board.SetRegister(29, board.Register(29) | 0x80);  // DSR = 1 in the chip: No must clear it
  engine.OnClick(control::kUpdateIcToGuiButton);
  Forget();
  const std::vector<std::uint32_t> chipBefore = ChipRegisters(board);
  const std::string statusBefore = surface.Text(control::kNvmStatus);
  std::vector<PanelNotice> notices;
  engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n); });

  surface.QueueAnswer(c.answer);
  engine.OnClick(control::kWriteNvmButton);

  ASSERT_EQ(surface.Questions().size(), 1u);
  EXPECT_EQ(board.NvmStored(), c.programs);
  ASSERT_EQ(notices.size(), 1u);
  if (c.programs) {
    EXPECT_EQ(surface.Text(control::kNvmStatus), "Success!");
    EXPECT_EQ(CommandsOf(events), (std::vector<std::uint32_t>{7, 7, 7, 8, 1}));
    EXPECT_EQ(ChipField(board, "DSR"), c.dsr);
    EXPECT_EQ(notices[0].kind, NoticeKind::kNvmSucceeded);
    return;
  }
  EXPECT_EQ(FramesOf(events), std::vector<SentFrame>{});
  EXPECT_TRUE(recorder.pauses().empty());
  EXPECT_EQ(ChipRegisters(board), chipBefore);
  EXPECT_EQ(surface.Text(control::kNvmStatus), statusBefore);
  EXPECT_EQ(notices[0].kind, NoticeKind::kActionDone);
  EXPECT_EQ(notices[0].what, "Write NVM cancelled: nothing was programmed");
  EXPECT_FALSE(notices[0].failure());
}

INSTANTIATE_TEST_SUITE_P(Answers, WriteNvmAnswers,
                         ::testing::Values(AnswerCase{"Yes", YesNoCancel::kYes, true, 1},
                                           AnswerCase{"No", YesNoCancel::kNo, true, 0},
                                           AnswerCase{"Cancel", YesNoCancel::kCancel, false, 0}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(PanelEngineTest, WriteNvmWithASilentBoardFails) {
  Settle();
  sim::FaultSettings silent;
  silent.silent = true;
  board.SetFaults(silent);
  surface.QueueAnswer(false);
  engine.OnClick(control::kWriteNvmButton);
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Failed!");
}

TEST_F(PanelEngineTest, WriteNvmFailsAndNamesTheRegisterTheMemoryStoredWrongly) {
  Settle();
  board.SetFaults({.nvmBadRegister = 12});
  surface.QueueAnswer(false);
  engine.OnClick(control::kWriteNvmButton);
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Failed!");
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_TRUE(Contains(surface.Messages()[0].text, "Reg12")) << surface.Messages()[0].text;
  EXPECT_EQ(surface.Messages()[0].text, "The memory read back differs from what was programmed in Reg12.");
}

TEST_F(PanelEngineTest, WriteNvmWithoutABoardSendsNothingAndFails) {
  Settle();
  port.Unplug();
  engine.PollingCycle();
  Forget();
  engine.OnClick(control::kWriteNvmButton);
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Failed!");
  EXPECT_TRUE(surface.Questions().empty()) << "no DSR question for a write that cannot happen";
  EXPECT_TRUE(recorder.pauses().empty()) << "and no 600 ms wait";
}

}  // namespace
}  // namespace motavik::testing
