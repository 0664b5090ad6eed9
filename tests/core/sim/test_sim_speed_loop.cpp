// The simulated motor's closed speed loop answers its gain as a real loop
// would: a small step (within the acceleration limit) follows the closed
// form of a proportional-integral loop on an integrating motor,
// y(t) = 1 - e^(-s t) (cos(w t) - s/w sin(w t)), s = Kp/2, w = sqrt(Ki - s^2),
// Ki growing with SG; a higher gain rises sooner and overshoots more, and a
// large step is held to the acceleration limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/field_catalogue.h"
#include "sim/sim_board.h"
#include "tuning/step_metrics.h"

using namespace motavik;

namespace {

// The loop's constants as the simulated board documents them.
constexpr double kKp = 4.0;
constexpr double kKiPerGain = 1.2;
constexpr double kHzPerRpm = 4.0 / 60.0;  // the model's 4 pole pairs

void SetField(sim::SimBoard& board, const char* name, std::uint32_t code) {
  const Field& f = FieldByName(name);
  board.SetRegister(f.reg, static_cast<std::uint32_t>(f.Update(static_cast<std::int32_t>(board.Register(f.reg)), code)));
}

/// The motor's electrical speed in Hz, every millisecond for `seconds`,
/// after the demand moved from `from` to `to` counts (0.1 Hz each) on a
/// motor settled at `from`; SG `sg` and the fastest acceleration limit
/// unless `sgl` says otherwise.
std::vector<TimedValue> StepOnTheBoard(std::uint32_t sg, std::uint32_t from, std::uint32_t to, double seconds,
                                       std::uint32_t sgl = 31) {
  sim::SimBoard board{sim::SimBoardOptions{.deterministic = true}};
  SetField(board, "SG", sg);
  SetField(board, "SGL", sgl);
  SetField(board, "DI", from);
  SetField(board, "RUN", 1);
  board.Advance(30.0);
  std::vector<TimedValue> trace{{-0.001, board.MotorSpeedRpm() * kHzPerRpm}};
  SetField(board, "DI", to);
  for (int i = 0; i <= static_cast<int>(seconds * 1000); ++i) {
    trace.push_back({i * 0.001, board.MotorSpeedRpm() * kHzPerRpm});
    board.Advance(0.001);
  }
  return trace;
}

/// The closed form's metrics, from the function itself on a fine grid.
StepMetrics ClosedForm(std::uint32_t sg, double seconds) {
  const double s = kKp / 2;
  const double w = std::sqrt(kKiPerGain * (2.0 * sg + 1.0) - s * s);
  std::vector<TimedValue> trace{{-0.0001, 0.0}};
  for (int i = 0; i <= static_cast<int>(seconds * 10000); ++i) {
    const double t = i * 0.0001;
    trace.push_back({t, 1.0 - std::exp(-s * t) * (std::cos(w * t) - s / w * std::sin(w * t))});
  }
  return MeasureStep({trace, {}, 0.0, 0});
}

struct LoopCase {
  const char* name;
  std::uint32_t sg;
};

class SpeedLoopSmallStep : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SpeedLoopSmallStep, FollowsTheClosedFormWithinFivePercent) {
  const std::uint32_t sg = GetParam().sg;
  const double seconds = 6.0;
  const std::vector<TimedValue> trace = StepOnTheBoard(sg, 300, 350, seconds);
  const StepMetrics m = MeasureStep({trace, {}, 0.0, 0});
  const StepMetrics k = ClosedForm(sg, seconds);
  ASSERT_TRUE(m.riseTime && m.overshootPercent && m.settlingTime && m.after);
  EXPECT_NEAR(*m.after, 35.0, 0.01);
  EXPECT_NEAR(*m.riseTime, *k.riseTime, 0.05 * *k.riseTime);
  EXPECT_NEAR(*m.overshootPercent, *k.overshootPercent, 0.05 * *k.overshootPercent);
  EXPECT_NEAR(*m.settlingTime, *k.settlingTime, 0.05 * *k.settlingTime);
}

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Gains, SpeedLoopSmallStep,
                         ::testing::Values(LoopCase{"Sg2", 2}, LoopCase{"Sg5Default", 5}, LoopCase{"Sg15", 15}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST(SpeedLoop, AHigherGainRisesSoonerAndOvershootsMore) {
  const StepMetrics low = MeasureStep({StepOnTheBoard(3, 300, 350, 6.0), {}, 0.0, 0});
  const StepMetrics high = MeasureStep({StepOnTheBoard(12, 300, 350, 6.0), {}, 0.0, 0});
  ASSERT_TRUE(low.riseTime && high.riseTime && low.overshootPercent && high.overshootPercent);
  EXPECT_LT(*high.riseTime, *low.riseTime);
  EXPECT_GT(*high.overshootPercent, *low.overshootPercent);
}

TEST(SpeedLoop, ALargeStepIsHeldToTheAccelerationLimit) {
  // SGL 5: 38.3 Hz/s; 30 Hz to 80 Hz takes at least 1.3 s.
  const std::vector<TimedValue> trace = StepOnTheBoard(5, 300, 800, 1.0, 5);
  EXPECT_LE(trace.back().value - trace.front().value, 38.3 * 1.0 + 0.1);
  EXPECT_GT(trace.back().value - trace.front().value, 38.3 * 0.9);
}

}  // namespace
