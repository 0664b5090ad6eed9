// The buttons that read the chip or send it a command: the hidden Read ID and
// TEST, and what each says when no board is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/engine_rig.h"
#include "panel/panel_notice.h"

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

// With no board each read or command button sends nothing, says which action
// did not happen and why, and never claims success.
struct NoBoardCase {
  const char* name;
  ControlId button;
  const char* what;
};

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
