// Automatic tuning through its window: the worked example stored, shown and
// sent by the next tick, inputs checked before the question, and a refusal
// that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"
#include "tools/tuning.h"

namespace motavik::testing {
namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

// ---- Automatic tuning ------------------------------------------------------------------

class TuningTest : public PanelEngineTest {
 protected:
  void EnterInputs(const char* speed, int polePairIndex, int accelIndex, int periodIndex) {
    surface.SetText(control::kMaxSpeedEdit, speed);
    engine.OnClick(control::kSetMaxSpeedButton);
    surface.SelectIndex(control::kTuningPolePairsList, polePairIndex);
    surface.SelectIndex(control::kTuningAccelerationList, accelIndex);
    surface.SelectIndex(control::kTuningPwmPeriodList, periodIndex);
  }
};

TEST_F(TuningTest, TheWorkedExampleIsStoredShownAndSentByTheNextTick) {
  Settle();
  EnterInputs("3000", 3, 9, 0);  // 3000 rpm, 4 pole pairs, 10 %, period entry 0
  surface.QueueAnswer(true);
  engine.OnClick(control::kStartTuningButton);

  ASSERT_EQ(surface.Questions().size(), 1u);
  EXPECT_EQ(surface.Questions()[0].caption, "Automatic Tuning");
  EXPECT_EQ(surface.Questions()[0].text,
            "Are the parameters configured correctly? note that during the tuning the parameters "
            "related to control operation may change");
  const std::pair<const char*, std::uint32_t> kStored[] = {
      {"PW", 0},  {"SGL", 2}, {"SG", 5},  {"SR", 1},  {"CPT", 7}, {"CIT", 5}, {"CP", 7},
      {"CI", 5},  {"SF2", 4}, {"STS", 1}, {"SFS", 3}, {"SF1", 0}, {"SD1", 2}, {"SD2", 3},
      {"SL", 0},  {"SH", 7},  {"BW", 3},  {"DV", 0},  {"STM", 0}, {"HT", 10}, {"HD", 1},
      {"HR", 0},  {"DI", 500}, {"BF", 1}, {"DIL", 0}, {"VIL", 15}};
  for (const auto& [name, code] : kStored) {
    EXPECT_EQ(F(name).Get(config()), code) << name;
    EXPECT_EQ(surface.SelectedIndex(control::OfField(name)), static_cast<int>(code)) << name;
  }
  EXPECT_EQ(F("BS").Get(config()), static_cast<std::uint32_t>(BsCodeForChoice(6)));
  EXPECT_EQ(engine.npp(), 4);
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPwmPeriodList), 0);
  EXPECT_FALSE(engine.tuningRequested());
  // It says what it changed, field by field.
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_EQ(surface.Messages()[0].caption, "Automatic Tuning");
  EXPECT_NE(surface.Messages()[0].text.find("Acceleration Limit (SGL): 38.3 Hz \u2192 19.1 Hz"), std::string::npos) << surface.Messages()[0].text;
  for (const SentFrame& f : FramesOf(events)) EXPECT_NE(f.command, FrameCommand::kWriteLive) << f;

  engine.PollingCycle();
  EXPECT_EQ((board.Register(30) >> 1) & 0x3FF, 500u);
  EXPECT_EQ(F("SG").Read(static_cast<std::int32_t>(board.Register(21))), 5u);
}

struct RefusalCase {
  const char* name;
  const char* speed;
  int polePairIndex;
  int accelIndex;
  bool answerYes;
  bool refusalShown;
};

class TuningRefusal : public TuningTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TuningRefusal, ChangesNothing) {
  const RefusalCase& c = GetParam();
  Settle();
  EnterInputs(c.speed, c.polePairIndex, c.accelIndex, 0);
  const Config before = config();
  surface.QueueAnswer(c.answerYes);
  engine.OnClick(control::kStartTuningButton);

  EXPECT_EQ(config(), before);
  EXPECT_EQ(engine.npp(), 4);
  EXPECT_FALSE(engine.tuningRequested());
  ASSERT_EQ(surface.Messages().size(), c.refusalShown ? 1u : 0u);
  if (c.refusalShown) {
    EXPECT_EQ(surface.Messages()[0].caption, "Automatic Tuning");
    EXPECT_FALSE(surface.Messages()[0].text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TuningRefusal,
    ::testing::Values(RefusalCase{"NoPolePairs", "3000", -1, 9, true, true},
                      RefusalCase{"NoAcceleration", "3000", 3, -1, true, true},
                      RefusalCase{"NoSpeed", "0", 3, 9, true, true},
                      RefusalCase{"AnsweredNo", "3000", 3, 9, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Automatic tuning's checks -------------------------------------------------------------------

// Inputs that cannot be tuned are refused before the question; a speed typed
// but not SET is taken (and the question says so) or refused.
TEST_F(TuningTest, TuningChecksItsInputsBeforeAsking) {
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
}  // namespace motavik::testing
