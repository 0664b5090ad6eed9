// Closing the panel while the motor may be running: who is asked what, when
// the motor is stopped, and when the panel stays open.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/field_catalogue.h"
#include "kit/memory_surface.h"
#include "panel/panel_close.h"
#include "kit/engine_rig.h"

namespace motavik {
namespace {

constexpr auto kStop = static_cast<std::size_t>(RunningCloseAnswer::kStopAndClose);
constexpr auto kLeave = static_cast<std::size_t>(RunningCloseAnswer::kLeaveRunning);
constexpr auto kCancel = static_cast<std::size_t>(RunningCloseAnswer::kCancel);

TEST(RunningCloseQuestion, CancelIsTheDefaultAndTheEscape) {
  const Question q = RunningCloseQuestion();
  EXPECT_EQ(q.ownerDialog, kMainWindow);
  EXPECT_EQ(q.caption, "Q7215 Demo Board Serial Interface V3.2");
  EXPECT_EQ(q.text, "The motor is running. Stop it before closing the panel?");
  ASSERT_EQ(q.answers.size(), 3u);
  EXPECT_EQ(q.answers[kStop], "Stop the motor and close");
  EXPECT_EQ(q.answers[kLeave], "Close and leave it running");
  EXPECT_EQ(q.answers[kCancel], "Cancel");
  EXPECT_EQ(q.defaultAnswer, kCancel);
  EXPECT_EQ(q.cancelAnswer, kCancel);
}

struct CloseCase {
  const char* name;
  bool running;
  std::optional<std::size_t> answer;  // nothing: the question is closed (Escape)
  bool stopReachesBoard;
  bool asked, stopCalled, closes, toldStopFailed;
};

// clang-format off
constexpr CloseCase kCloseCases[] = {
  // name                        running answer  stop ok | asked  stop   closes told
  {"stopped closes unasked",     false, {},      true,     false, false, true,  false},
  {"cancel keeps it open",       true,  kCancel, true,     true,  false, false, false},
  {"escape is cancel",           true,  {},      true,     true,  false, false, false},
  {"leave running closes",       true,  kLeave,  true,     true,  false, true,  false},
  {"stop and close",             true,  kStop,   true,     true,  true,  true,  false},
  {"stop not sent keeps it open",true,  kStop,   false,    true,  true,  false, true},
};
// clang-format on

TEST(MayClosePanel, AnswersAndStops) {
  for (const CloseCase& c : kCloseCases) {
    SCOPED_TRACE(c.name);
    MemorySurface surface;
    if (c.answer) surface.QueueChoice(*c.answer);
    int stops = 0;
    const bool closes = MayClosePanel(surface, c.running, [&] {
      ++stops;
      return c.stopReachesBoard;
    });
    EXPECT_EQ(closes, c.closes);
    EXPECT_EQ(surface.Asked().size(), c.asked ? 1u : 0u);
    EXPECT_EQ(stops, c.stopCalled ? 1 : 0);
    ASSERT_EQ(surface.Messages().size(), c.toldStopFailed ? 1u : 0u);
    if (c.toldStopFailed) {
      EXPECT_NE(surface.Messages()[0].text.find("could not be stopped"), std::string::npos);
      EXPECT_NE(surface.Messages()[0].text.find("does not answer"), std::string::npos);
    }
  }
}

// The engine on the simulated board: the motor counts as running from RUN
// until a stop has reached the board, a stop whose send failed included.
// A stop pending when the cable comes back is not sent: the chip's run bit
// is shown, and the user stops the motor again.
class MotorMayBeRunningTest : public testing::PanelEngineTest {
 protected:
  std::uint32_t BoardRunBit() const { return testing::ChipField(board, "RUN"); }
};

TEST_F(MotorMayBeRunningTest, UntilTheStopReachesTheBoard) {
  Settle();
  EXPECT_FALSE(MotorMayBeRunning(engine));
  engine.OnClick(control::kRunButton);  // RUN
  EXPECT_TRUE(MotorMayBeRunning(engine));
  engine.PollingCycle();
  ASSERT_EQ(BoardRunBit(), 1u);

  port.Unplug();
  EXPECT_FALSE(engine.StopMotor());
  EXPECT_FALSE(engine.RunBitSet());
  EXPECT_TRUE(MotorMayBeRunning(engine));  // the board still runs
  EXPECT_EQ(BoardRunBit(), 1u);

  port.Replug();
  engine.PollingCycle();  // finds the board again at its end and reads it
  engine.PollingCycle();
  EXPECT_EQ(BoardRunBit(), 1u) << "a run bit is never sent because the cable came back";
  EXPECT_TRUE(engine.RunBitSet()) << "the chip's run bit is shown";
  EXPECT_TRUE(MotorMayBeRunning(engine));
  EXPECT_TRUE(engine.StopMotor());
  EXPECT_EQ(BoardRunBit(), 0u);
  EXPECT_FALSE(MotorMayBeRunning(engine));
}

}  // namespace
}  // namespace motavik
