// Automatic tuning through its window: the worked example stored, shown and
// sent by the next tick, inputs checked before the question with every
// missing one named at once, a refusal that changes nothing, and the pole
// pairs taken from the panel's count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"
#include "files/settings_file.h"
#include "tuning/tuning.h"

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
  EXPECT_EQ(values().npp, 4);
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

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TuningRefusal : public TuningTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TuningRefusal, ChangesNothing) {
  const RefusalCase& c = GetParam();
  Settle();
  EnterInputs(c.speed, c.polePairIndex, c.accelIndex, 0);
  const Config before = config();
  surface.QueueAnswer(c.answerYes);
  engine.OnClick(control::kStartTuningButton);

  EXPECT_EQ(config(), before);
  EXPECT_EQ(values().npp, 4);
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
  engine.OnClick(control::kStartTuningButton);  // no acceleration chosen, no speed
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

// ---- Every missing input at once ------------------------------------------------------------------

/// The tuning window's labels of its four inputs, as the refusal names them.
constexpr const char* kSpeedLabel = "Maximum Motor Speed (RPM)";
constexpr const char* kPolePairsLabel = "Number of Pole Pairs";
constexpr const char* kAccelerationLabel = "Desired Acceleration (RPM/s)";
constexpr const char* kPeriodLabel = "PWM Switching Period (us)";

/// A list index that leaves the list as the panel filled it.
constexpr int kAsShown = -2;

struct MissingInputsCase {
  const char* name;
  const char* setSpeed;    // taken with SET first; "" for none
  const char* typedSpeed;  // left in the edit, SET not pressed; "" for none
  int polePairIndex;       // -1: nothing selected; kAsShown: the panel's count
  int accelIndex;
  int periodIndex;         // kAsShown: PW of the image
  std::vector<const char*> named;  // the labels the one message names
  const char* alsoSaid = "";       // a further part of the message
};

std::ostream& operator<<(std::ostream& os, const MissingInputsCase& c) { return os << c.name; }

class MissingTuningInputs : public TuningTest, public ::testing::WithParamInterface<MissingInputsCase> {};

// One click names every input tuning lacks, in one message in the tuning
// window, before any question, and changes nothing.
TEST_P(MissingTuningInputs, AreNamedInOneMessage) {
  const MissingInputsCase& c = GetParam();
  Settle();
  if (*c.setSpeed) {
    surface.SetText(control::kMaxSpeedEdit, c.setSpeed);
    engine.OnClick(control::kSetMaxSpeedButton);
  }
  surface.SetText(control::kMaxSpeedEdit, c.typedSpeed);
  if (c.polePairIndex != kAsShown) surface.SelectIndex(control::kTuningPolePairsList, c.polePairIndex);
  surface.SelectIndex(control::kTuningAccelerationList, c.accelIndex);
  if (c.periodIndex != kAsShown) surface.SelectIndex(control::kTuningPwmPeriodList, c.periodIndex);
  const Config before = config();
  const std::int32_t speedBefore = engine.maxSpeed();
  std::vector<PanelNotice> notices;
  engine.setNoticeListener([&notices](const PanelNotice& n) { notices.push_back(n); });
  Forget();

  engine.OnClick(control::kStartTuningButton);
  EXPECT_TRUE(surface.Questions().empty());
  ASSERT_EQ(surface.Messages().size(), 1u);
  const MemorySurface::Shown& m = surface.Messages()[0];
  EXPECT_EQ(m.ownerDialog, kAutomaticTuning);
  EXPECT_EQ(m.caption, "Automatic Tuning");
  for (const char* label : {kSpeedLabel, kPolePairsLabel, kAccelerationLabel, kPeriodLabel}) {
    const bool named = std::find_if(c.named.begin(), c.named.end(), [label](const char* n) {
                         return std::string_view(n) == label;
                       }) != c.named.end();
    EXPECT_EQ(m.text.find(label) != std::string::npos, named) << label << " in:\n" << m.text;
  }
  EXPECT_NE(m.text.find(c.alsoSaid), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("Nothing was changed."), std::string::npos) << m.text;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, NoticeKind::kTuningRefused);
  EXPECT_EQ(notices[0].reason, m.text);

  EXPECT_EQ(config(), before);
  EXPECT_EQ(values().npp, 4);
  EXPECT_EQ(engine.maxSpeed(), speedBefore) << "a typed speed is taken only when tuning can run";
  EXPECT_FALSE(engine.tuningRequested());
  EXPECT_TRUE(FramesOf(events).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MissingTuningInputs,
    ::testing::Values(
        MissingInputsCase{"Everything", "", "", -1, -1, -1,
                          {kSpeedLabel, kPolePairsLabel, kAccelerationLabel, kPeriodLabel}, "needs 4 more inputs"},
        MissingInputsCase{"AFreshWindow", "", "", kAsShown, -1, kAsShown, {kSpeedLabel, kAccelerationLabel},
                          "needs 2 more inputs"},
        MissingInputsCase{"SpeedOnly", "", "", kAsShown, 9, kAsShown, {kSpeedLabel}, "needs one more input"},
        MissingInputsCase{"TypedZero", "", "0", kAsShown, 9, kAsShown, {kSpeedLabel}, "above 0"},
        MissingInputsCase{"TypedTextAndAcceleration", "3000", "fast", kAsShown, -1, kAsShown,
                          {kSpeedLabel, kAccelerationLabel}, "\"fast\" is not an integer between 0 and 1000000"},
        MissingInputsCase{"TypedBeyondTheRange", "", "2000000", kAsShown, 9, kAsShown, {kSpeedLabel},
                          "\"2000000\""},
        MissingInputsCase{"TypedSpeedWithTheRestMissing", "", "3000", -1, -1, -1,
                          {kPolePairsLabel, kAccelerationLabel, kPeriodLabel}, "needs 3 more inputs"},
        MissingInputsCase{"PolePairsAndPeriod", "3000", "", -1, 9, -1, {kPolePairsLabel, kPeriodLabel}},
        MissingInputsCase{"AccelerationOnly", "3000", "", kAsShown, -1, kAsShown, {kAccelerationLabel}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The pole pairs the panel holds ------------------------------------------------------------

// The pole pairs chosen in Data Acquisition are the tuning window's: tuning
// runs without choosing them again, and computes with them.
TEST_F(TuningTest, TakesThePolePairsEnteredInDataAcquisition) {
  Settle();
  surface.SelectIndex(control::kPolePairsList, 6);  // 7 pole pairs
  engine.OnSelectionChange(control::kPolePairsList);
  ASSERT_EQ(values().npp, 7);
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPolePairsList), 6);

  surface.SetText(control::kMaxSpeedEdit, "3000");
  engine.OnClick(control::kSetMaxSpeedButton);
  surface.SelectIndex(control::kTuningAccelerationList, 9);
  const int period = surface.SelectedIndex(control::kTuningPwmPeriodList);
  ASSERT_GE(period, 0) << "the period list shows PW";
  surface.QueueAnswer(true);
  engine.OnClick(control::kStartTuningButton);

  ASSERT_EQ(surface.Questions().size(), 1u) << "asked once, nothing missing";
  const std::optional<TuningPlan> plan = PlanTuning({3000, 6, 9, period});
  ASSERT_TRUE(plan.has_value());
  for (const TunedField& f : FinalStores(*plan)) EXPECT_EQ(F(f.name).Get(config()), f.code) << f.name;
  EXPECT_EQ(values().npp, 7);
  EXPECT_EQ(surface.SelectedIndex(control::kPolePairsList), 6);
}

// The tuning window's list follows the panel's count whenever that changes
// (Data Acquisition, a file, Load Default); a different choice made there
// holds until then. A count no list entry names leaves it empty, and tuning
// asks for the pole pairs.
TEST_F(TuningTest, ThePolePairsListFollowsThePanelsCount) {
  Settle();
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPolePairsList), 3) << "4 pole pairs at start-up";

  surface.SelectIndex(control::kTuningPolePairsList, 9);  // the user's choice there
  engine.PollingCycle();
  engine.DataExchange();
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPolePairsList), 9);
  EXPECT_EQ(values().npp, 4) << "the choice waits for tuning";

  surface.SelectIndex(control::kPolePairsList, 1);
  engine.OnSelectionChange(control::kPolePairsList);
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPolePairsList), 1);

  engine.OnClick(control::kLoadDefaultButton);
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPolePairsList), 3);

  SettingsValues values;
  LoadDefaults(values.config, values.npp);
  values.npp = 0;
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tuning_npp0";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "npp0.rst").string();
  std::ofstream(path, std::ios::binary) << FormatSettingsFile(values);
  engine.LoadSettingsFrom(path);
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPolePairsList), -1);

  surface.SetText(control::kMaxSpeedEdit, "3000");
  engine.OnClick(control::kSetMaxSpeedButton);
  surface.SelectIndex(control::kTuningAccelerationList, 9);
  engine.OnClick(control::kStartTuningButton);
  EXPECT_TRUE(surface.Questions().empty());
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_NE(surface.Messages()[0].text.find(kPolePairsLabel), std::string::npos) << surface.Messages()[0].text;
  EXPECT_EQ(EngineRig::values().npp, 0);
}

}  // namespace
}  // namespace motavik::testing
