#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "tuning/tuning.h"

using namespace motavik;

namespace {

// One tuning run in the units of the tuning window: pole pairs and percent
// (0 = nothing selected in that list), PWM code (-1 = nothing selected).
struct TuningCase {
  const char* name;
  std::int64_t maxSpeed;
  int polePairs;
  int accelPercent;
  int pwCode;
  // Final codes the case pins down, "NAME=code ..."; a case naming every
  // stored field also pins their order. Empty for a refusal.
  const char* expected;
  int initialSgl = -1;           // ComputeInitialSgl, when the case pins it
  const char* problem = nullptr;  // the refusal message, when tuning must not run

  TuningInput Input() const { return {maxSpeed, polePairs - 1, accelPercent - 1, pwCode}; }
};

std::ostream& operator<<(std::ostream& os, const TuningCase& c) { return os << c.name; }

constexpr const char* kWorkedExample =
    "PW=0 SGL=2 SG=5 SR=1 CPT=7 CIT=5 CP=7 CI=5 SF2=4 STS=1 SFS=3 SF1=0 SD1=2 SD2=3 SL=0 SH=7 "
    "BS=3 BW=3 DV=0 STM=0 HT=10 HD=1 HR=0 DI=500 BF=1 DIL=0 VIL=15 Npp=4";

const TuningCase kCases[] = {
    {"WorkedExample", 3000, 4, 10, 0, kWorkedExample, 2},
    // Twelve raises of the acceleration limit bring the gain down to 16, cut to 15;
    // A = 40 exactly selects BEMF sampling 3, the entry of code 2.
    {"FastPwmRaisesSgl", 1000, 6, 40, 63,
     "SG=15 SGL=13 CP=10 CI=8 CPT=10 CIT=8 BS=2 BW=3 SR=0 SF2=4 DI=500 STS=1 SFS=4 Npp=6", 1},
    {"SlowAccelerationLongRamp", 6000, 1, 1, 0,
     "SGL=1 SG=0 CP=1 CI=1 CPT=2 CIT=1 BS=3 STS=3 SFS=0 Npp=1", 1},
    {"InitialSglZeroWithoutRemainder", 3780, 1, 1, 0, "SGL=0 SG=1", 0},
    {"InitialSglRemainderJustAboveHalfStep", 9540, 1, 1, 0, "SGL=2", 2},
    // Speed resolution: fe up to r x 1023 keeps the step r.
    {"SrAt102_3Hz", 6138, 1, 1, 0, "SR=0 DI=511"},
    {"SrAbove102_3Hz", 6139, 1, 1, 0, "SR=1 DI=255"},
    {"SrAt204_6Hz", 12276, 1, 1, 0, "SR=1"},
    {"SrAbove204_6Hz", 12277, 1, 1, 0, "SR=2"},
    {"SrAt409_2Hz", 24552, 1, 1, 0, "SR=2"},
    {"SrAbove409_2Hz", 24553, 1, 1, 0, "SR=3"},
    {"SrAt818_4Hz", 49104, 1, 1, 0, "SR=3"},
    {"SrAbove818_4Hz", 49105, 1, 1, 0, "SR=4"},
    {"SrAt1636_8Hz", 98208, 1, 1, 0, "SR=4"},
    {"SrAbove1636_8Hz", 98209, 1, 1, 0, "SR=5"},
    {"SrAt3273_6Hz", 196416, 1, 1, 0, "SR=5"},
    {"SrAbove3273_6Hz", 196417, 1, 1, 0, "SR=6"},
    {"FiftyPolePairsSr6", 4000, 50, 1, 0, "SR=6 DI=260 Npp=50"},
    // fe = 16666.7 Hz needs SR 8: limited to 7 (not wrapped to 0); DI keeps r = 25.6.
    {"SrLimitedToLargestCode", 1000000, 1, 1, 0, "SR=7 DI=325"},
    // k = 60 steps would wrap to 12 in the field: limited to 15.
    {"StsLimitedToLargestCode", 250, 1, 1, 0, "STS=15 SFS=0"},
    // fe = 250 exactly keeps the narrow BEMF window; A = 2.5 gives one step.
    {"Fe250NarrowWindow", 15000, 1, 1, 0, "BW=3 STS=1 CP=4"},
    {"FeAbove250WideWindow", 15001, 1, 1, 0, "BW=6"},
    {"AccelExactly1_5FirstGainRow", 9000, 1, 1, 0, "CP=1 CI=1 CPT=2 CIT=1"},
    {"AccelAbove1_5SecondGainRow", 9001, 1, 1, 0, "CP=4 CI=2 CPT=4 CIT=2"},
    {"AccelAbove115LastGainRowLargestStep", 600000, 1, 40, 0,
     "CP=13 CI=11 CPT=13 CIT=11 BS=2 SFS=15 SF2=15"},
    {"Sf2Truncates", 36000, 1, 1, 0, "SF2=8"},
    {"Sf2JustBelow950Hz", 56999, 1, 1, 0, "SF2=14"},
    {"Sf2At950Hz", 57000, 1, 1, 0, "SF2=15"},
    // Refusals: nothing is planned and the message says what is missing.
    {"NoSpeed", 0, 4, 10, 0, "", -1, "Set a maximum motor speed above 0 first."},
    {"NegativeSpeed", -3000, 4, 10, 0, "", -1, "Set a maximum motor speed above 0 first."},
    {"NoPolePairs", 3000, 0, 10, 0, "", 0, "Select the number of pole pairs."},
    {"PolePairsBeyondList", 3000, 51, 10, 0, "", -1, "Select the number of pole pairs."},
    {"NoAcceleration", 3000, 4, 0, 0, "", -1, "Select the desired acceleration."},
    {"AccelerationBeyondList", 3000, 4, 41, 0, "", -1, "Select the desired acceleration."},
    {"NoPeriod", 3000, 4, 10, -1, "", -1, "Select the PWM switching period."},
    {"PeriodBeyondList", 3000, 4, 10, 64, "", -1, "Select the PWM switching period."},
};

std::vector<std::pair<std::string, std::int64_t>> ParsePairs(const std::string& text) {
  std::vector<std::pair<std::string, std::int64_t>> pairs;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    const auto eq = item.find('=');
    pairs.emplace_back(item.substr(0, eq), std::stoll(item.substr(eq + 1)));
  }
  return pairs;
}

std::string Describe(const TuningPlan& plan) {
  std::string out;
  for (const TunedField& f : FinalStores(plan))
    out += std::string(f.name) + "=" + std::to_string(f.code) + " ";
  return out + "Npp=" + std::to_string(plan.polePairs);
}

class TuningTable : public ::testing::TestWithParam<TuningCase> {};

TEST_P(TuningTable, PlansTheExpectedCodes) {
  const TuningCase& c = GetParam();
  const TuningInput in = c.Input();
  if (c.initialSgl >= 0) {
    EXPECT_EQ(ComputeInitialSgl(static_cast<double>(in.maxSpeed), in.polePairIndex), c.initialSgl);
  }

  const std::optional<TuningPlan> plan = PlanTuning(in);
  if (c.problem) {
    EXPECT_EQ(TuningInputProblem(in), std::optional<std::string>(c.problem));
    EXPECT_FALSE(plan.has_value());
    EXPECT_FALSE(ComputeSgAndSgl(static_cast<double>(in.maxSpeed), in.polePairIndex, in.pwCode,
                                 in.accelIndex, 0));
    return;
  }
  ASSERT_EQ(TuningInputProblem(in), std::nullopt);
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->stores.size(), 29u);
  EXPECT_EQ(plan->stores[1].name, "SGL");
  EXPECT_EQ(plan->stores[2].name, "SGL");
  EXPECT_EQ(plan->stores[4].code, plan->stores[9].code) << "SR is stored twice with one value";

  std::map<std::string, std::int64_t> actual;
  for (const TunedField& f : FinalStores(*plan)) actual[std::string(f.name)] = f.code;
  actual["Npp"] = plan->polePairs;
  const auto expected = ParsePairs(c.expected);
  for (const auto& [name, code] : expected) {
    ASSERT_TRUE(actual.count(name)) << name;
    EXPECT_EQ(actual[name], code) << name;
  }
  if (expected.size() == actual.size()) {
    EXPECT_EQ(Describe(*plan), c.expected) << "every field, in store order";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TuningTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyTuning, WorkedExampleSetsTunedFieldsAndKeepsTheRest) {
  Config config{};
  for (int r = 0; r < kRegisterCount; ++r) config[r] = RegisterDefaults[r];
  config[21] |= 0x400;  // an uninterpreted bit of a tuned register
  config[30] = 0xF801;  // bits 11..15 and bit 0 of the write-only register
  std::int32_t npp = 0x1203;
  const Config before = config;

  const std::optional<TuningPlan> plan = PlanTuning({3000, 3, 9, 0});
  ASSERT_TRUE(plan.has_value());
  ApplyTuning(*plan, config, npp);

  std::map<std::string, std::int64_t> tuned;
  for (const auto& [name, code] : ParsePairs(kWorkedExample)) tuned[name] = code;
  for (const Field& f : FieldCatalogue()) {
    const auto it = tuned.find(std::string(f.name));
    if (it != tuned.end()) {
      EXPECT_TRUE(f.writers & kWrittenByTuning) << f.name;
      EXPECT_EQ(f.Get(config), it->second) << f.name;
    } else {
      EXPECT_EQ(f.Get(config), f.Get(before)) << f.name;
    }
  }
  EXPECT_EQ(config[21] & 0x400, 0x400);
  EXPECT_EQ(config[30], 0xFBE8) << "DI 500 clears bit 0 and keeps bits 11..15";
  for (int r : {1, 2, 3, 4, 5, 7, 8, 9, 10, 17, 24, 27, 28, 29}) EXPECT_EQ(config[r], before[r]) << r;
  EXPECT_EQ(npp, 0x1204) << "the low byte takes the pole pairs, the high byte stays";
}

// Every missing fact is named, in the window's order, whatever else is
// missing with it; the first is the one the single-sentence problem names.
struct MissingCase {
  const char* name;
  TuningInput input;
  std::vector<TuningFact> missing;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingFacts : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingFacts, NamesEveryFactMissing) {
  const MissingCase& c = GetParam();
  EXPECT_EQ(MissingTuningFacts(c.input), c.missing);
  EXPECT_EQ(TuningInputProblem(c.input).has_value(), !c.missing.empty());
  EXPECT_EQ(PlanTuning(c.input).has_value(), c.missing.empty());
}

using TF = TuningFact;
INSTANTIATE_TEST_SUITE_P(
    Inputs, MissingFacts,
    ::testing::Values(
        MissingCase{"Complete", {3000, 3, 9, 0}, {}},
        MissingCase{"LastOfEveryList", {1000000, 49, 39, 63}, {}},
        MissingCase{"Nothing", {0, -1, -1, -1}, {TF::kMaxSpeed, TF::kPolePairs, TF::kAcceleration, TF::kPwmPeriod}},
        MissingCase{"SpeedOnly", {0, 3, 9, 0}, {TF::kMaxSpeed}},
        MissingCase{"NegativeSpeed", {-1, 3, 9, 0}, {TF::kMaxSpeed}},
        MissingCase{"PolePairsOnly", {3000, -1, 9, 0}, {TF::kPolePairs}},
        MissingCase{"AccelerationOnly", {3000, 3, -1, 0}, {TF::kAcceleration}},
        MissingCase{"PeriodOnly", {3000, 3, 9, -1}, {TF::kPwmPeriod}},
        MissingCase{"SpeedAndAcceleration", {0, 3, -1, 0}, {TF::kMaxSpeed, TF::kAcceleration}},
        MissingCase{"PolePairsAndPeriod", {3000, -1, 9, -1}, {TF::kPolePairs, TF::kPwmPeriod}},
        MissingCase{"BeyondEveryList", {3000, 50, 40, 64}, {TF::kPolePairs, TF::kAcceleration, TF::kPwmPeriod}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
