// The buttons that read the chip or send it a command: the hidden Read ID and
// TEST, Read ID's answer to a reply that failed, and what each says when no
// board is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/engine_rig.h"
#include "panel/panel_notice.h"
#include "panel/panel_texts.h"

namespace motavik::testing {
namespace {

TEST_F(PanelEngineTest, HiddenButtonsReadTheIdentificationAndSendTheTestCode) {
  Settle();
  engine.OnClick(control::kReadIdButton);
  EXPECT_EQ(surface.Text(control::kBoardIdText), "000064C1");
  events.clear();
  engine.OnClick(control::kTestButton);
  EXPECT_EQ(FramesOf(events), std::vector<SentFrame>{Command(15)});
}

struct ReadIdCase {
  const char* name;
  sim::ReplyFault fault;  // of the reply to the read
  bool every;             // of every reply to it (read again), not only the first
  bool unplugged;
  const char* shown;      // in the hidden text
  const char* notice;
  friend void PrintTo(const ReadIdCase& c, std::ostream* os) { *os << c.name; }
};

class ReadIdButton : public PanelEngineTest, public ::testing::WithParamInterface<ReadIdCase> {};

// Read ID shows the identification only from a reply that came back whole
// and passed its check: a damaged one is read again, and one that stays
// damaged, or a missing one, is no identification.
TEST_P(ReadIdButton, ShowsOnlyAnIdentificationThatWasRead) {
  const ReadIdCase& c = GetParam();
  Settle();
  surface.SetText(control::kBoardIdText, "stale");
  std::vector<PanelNotice> notices;
  engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n); });
  if (c.fault != sim::ReplyFault::kNone && !c.every) board.SetFaults({.onceAtFrame = 1, .onceFault = c.fault});
  if (c.fault == sim::ReplyFault::kShort && c.every) board.SetFaults({.shortRate = 1.0});
  if (c.fault == sim::ReplyFault::kCorrupt && c.every) board.SetFaults({.corruptRate = 1.0});
  if (c.unplugged) port.Unplug();
  engine.OnClick(control::kReadIdButton);
  EXPECT_EQ(surface.Text(control::kBoardIdText), c.shown);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(NoticeText(notices.back()), c.notice);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadIdButton,
    ::testing::Values(
        ReadIdCase{"Whole", sim::ReplyFault::kNone, false, false, "000064C1", "Board identification read: 000064C1"},
        ReadIdCase{"ShortOnceReadAgain", sim::ReplyFault::kShort, false, false, "000064C1",
                   "Board identification read: 000064C1"},
        ReadIdCase{"DamagedOnceReadAgain", sim::ReplyFault::kCorrupt, false, false, "000064C1",
                   "Board identification read: 000064C1"},
        ReadIdCase{"Short", sim::ReplyFault::kShort, true, false, "", "Read ID: the board did not answer"},
        ReadIdCase{"Damaged", sim::ReplyFault::kCorrupt, true, false, "", "Read ID: the board did not answer"},
        ReadIdCase{"Dropped", sim::ReplyFault::kDrop, false, false, "", "Read ID: the board did not answer"},
        ReadIdCase{"Unplugged", sim::ReplyFault::kNone, false, true, "", "Read ID: no board connected"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no board each read or command button sends nothing, says which action
// did not happen and why, and never claims success.
struct NoBoardCase {
  const char* name;
  ControlId button;
  const char* what;
};

void PrintTo(const NoBoardCase& c, std::ostream* os) { *os << c.name; }

class BoardButtonWithoutBoard : public PanelEngineTest, public ::testing::WithParamInterface<NoBoardCase> {};

TEST_P(BoardButtonWithoutBoard, SendsNothingAndSaysSo) {
  const NoBoardCase& c = GetParam();
  Settle();
  port.Unplug();
  engine.PollingCycle();
  std::vector<PanelNotice> notices;
  engine.setNoticeListener([&notices](const PanelNotice& n) { notices.push_back(n); });
  Forget();

  engine.OnClick(c.button);
  EXPECT_TRUE(FramesOf(events).empty());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, NoticeKind::kActionFailed);
  EXPECT_EQ(notices[0].what, c.what);
  EXPECT_NE(notices[0].reason.find("no board connected"), std::string::npos) << notices[0].reason;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, BoardButtonWithoutBoard,
    ::testing::Values(NoBoardCase{"UpdateIcToGui", control::kUpdateIcToGuiButton, "Update IC >> GUI"},
                      NoBoardCase{"Clear", control::kClearButton, "Clear"},
                      NoBoardCase{"SingleCapture", control::kSingleCaptureButton, "Single Capture"},
                      NoBoardCase{"ReadId", control::kReadIdButton, "Read ID"},
                      NoBoardCase{"Test", control::kTestButton, "TEST"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace motavik::testing
