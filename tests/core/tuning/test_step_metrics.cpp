// The step metrics on responses whose figures are known exactly: a first-
// order lag (rise tau*ln 9, settling tau*ln 50, no overshoot) and an
// underdamped second-order loop (overshoot exp(-zeta*pi/sqrt(1-zeta^2)),
// rise and settling solved from its closed form), sampled as a capture
// samples them, rising and falling; then what the samples cannot tell.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tuning/step_metrics.h"

using namespace motavik;

namespace {

constexpr double kPi = 3.14159265358979323846;

/// A unit response, 0 at the step and 1 once settled, as a function of the
/// time since the step.
using UnitResponse = std::function<double(double)>;

UnitResponse FirstOrder(double tau) {
  return [tau](double t) { return 1.0 - std::exp(-t / tau); };
}

UnitResponse SecondOrder(double zeta, double wn) {
  return [zeta, wn](double t) {
    const double root = std::sqrt(1.0 - zeta * zeta);
    return 1.0 - std::exp(-zeta * wn * t) / root * std::sin(wn * root * t + std::acos(zeta));
  };
}

/// The first moment in [lo, hi] where a rising f reaches `level`.
double Solve(const UnitResponse& f, double level, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < level ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

/// The last moment before `end` where f is outside the 2 % band, found on a
/// fine grid and then solved on the band's edge.
double SettlingOf(const UnitResponse& f, double end) {
  const double step = 1e-5;
  double t = end;
  while (t > 0 && std::abs(f(t) - 1.0) <= kSettlingBand) t -= step;
  const double edge = f(t) > 1.0 ? 1.0 + kSettlingBand : 1.0 - kSettlingBand;
  double lo = t;
  double hi = t + step;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    ((f(mid) - edge) * (f(lo) - edge) > 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct Capture {
  std::vector<TimedValue> response;
  std::vector<TimedValue> current;
};

/// Samples `from` + (`to` - `from`) * f(t - step) every `interval` seconds,
/// `before` seconds ahead of the step and `after` seconds after it.
Capture Sample(const UnitResponse& f, double from, double to, double step, double before, double after,
               double interval) {
  Capture c;
  for (double t = step - before; t <= step + after + 1e-12; t += interval) {
    const double since = t - step;
    const double y = since < 0 ? 0.0 : f(since);
    c.response.push_back({t, from + (to - from) * y});
  }
  return c;
}

struct KnownResponse {
  const char* name;
  UnitResponse f;
  double from;
  double to;
  double after;          // seconds captured after the step: long enough to settle
  double rise;           // expected, s
  double settling;       // expected, s
  double overshoot;      // expected, %
};

std::vector<KnownResponse> KnownResponses() {
  const double tau = 0.1;
  const double zeta = 0.3;
  const double wn = 20.0;
  const UnitResponse second = SecondOrder(zeta, wn);
  const double peakTime = kPi / (wn * std::sqrt(1 - zeta * zeta));
  const double secondRise = Solve(second, kRiseTo, 0, peakTime) - Solve(second, kRiseFrom, 0, peakTime);
  const double secondSettling = SettlingOf(second, 3.0);
  const double secondOvershoot = 100.0 * std::exp(-zeta * kPi / std::sqrt(1 - zeta * zeta));
  return {
      {"FirstOrderRising", FirstOrder(tau), 300, 800, 2.0, tau * std::log(9.0), tau * std::log(50.0), 0.0},
      {"FirstOrderFalling", FirstOrder(tau), 800, 300, 2.0, tau * std::log(9.0), tau * std::log(50.0), 0.0},
      {"SecondOrderRising", second, 300, 800, 3.0, secondRise, secondSettling, secondOvershoot},
      {"SecondOrderFalling", second, 800, 300, 3.0, secondRise, secondSettling, secondOvershoot},
  };
}

void PrintTo(const KnownResponse& k, std::ostream* os) { *os << k.name; }

class KnownResponseMetrics : public ::testing::TestWithParam<KnownResponse> {};

TEST_P(KnownResponseMetrics, MatchTheClosedForm) {
  const KnownResponse& k = GetParam();
  const double interval = 0.001;
  const Capture c = Sample(k.f, k.from, k.to, 0.5, 0.5, k.after, interval);
  const StepMetrics m = MeasureStep({c.response, {}, 0.5, 0});
  ASSERT_TRUE(m.before && m.after && m.riseTime && m.settlingTime && m.overshootPercent);
  EXPECT_NEAR(*m.before, k.from, 1e-9);
  EXPECT_NEAR(*m.after, k.to, 1e-3 * std::abs(k.to - k.from));
  // Interpolated crossings: within a fraction of the sample interval.
  EXPECT_NEAR(*m.riseTime, k.rise, interval / 2) << "rise time";
  EXPECT_NEAR(*m.settlingTime, k.settling, interval / 2) << "settling time";
  EXPECT_NEAR(*m.overshootPercent, k.overshoot, 0.05) << "overshoot";
  EXPECT_NEAR(m.sampleRate, 1.0 / interval, 1e-3 / interval);
}

INSTANTIATE_TEST_SUITE_P(Responses, KnownResponseMetrics, ::testing::ValuesIn(KnownResponses()),
                         [](const ::testing::TestParamInfo<KnownResponse>& info) { return std::string(info.param.name); });

TEST(StepMetrics, ACaptureAtTheLinksRateStaysWithinOneSampleOfTheClosedForm) {
  // 40 samples a second, as the block read allows behind a bridge.
  const double tau = 0.2;
  const double interval = 0.025;
  const Capture c = Sample(FirstOrder(tau), 300, 800, 0.5, 0.5, 3.0, interval);
  const StepMetrics m = MeasureStep({c.response, {}, 0.5, 0});
  ASSERT_TRUE(m.riseTime && m.settlingTime);
  EXPECT_NEAR(*m.riseTime, tau * std::log(9.0), interval);
  EXPECT_NEAR(*m.settlingTime, tau * std::log(50.0), interval);
}

TEST(StepMetrics, CurrentPeakKeepsItsSignAndSettlesToTheLastTenth) {
  Capture c = Sample(FirstOrder(0.1), 300, 800, 0.5, 0.5, 2.0, 0.01);
  for (const TimedValue& s : c.response) {
    const double since = s.time - 0.5;
    const double i = since < 0 ? -0.2 : -0.2 - 1.5 * std::exp(-since / 0.05);  // a braking current
    c.current.push_back({s.time, i});
  }
  const StepMetrics m = MeasureStep({c.response, c.current, 0.5, 0});
  ASSERT_TRUE(m.currentPeak && m.currentSettled);
  EXPECT_NEAR(*m.currentPeak, -1.7, 1e-9);
  EXPECT_NEAR(*m.currentSettled, -0.2, 1e-6);
}

TEST(StepMetrics, LostSamplesAreCountedAndTheRateIsWhatWasReached) {
  Capture c = Sample(FirstOrder(0.1), 300, 800, 0.5, 0.5, 1.5, 0.02);  // 101 samples over 2 s
  c.response.erase(c.response.begin() + 40, c.response.begin() + 50);  // 10 lost mid-capture
  const StepMetrics m = MeasureStep({c.response, {}, 0.5, 10});
  EXPECT_EQ(m.samples, 91u);
  EXPECT_EQ(m.lost, 10u);
  EXPECT_NEAR(m.sampleRate, 90.0 / 2.0, 1e-6);
  EXPECT_TRUE(m.riseTime.has_value()) << "a gap is bridged, not a reason to give up";
}

struct Untellable {
  const char* name;
  std::vector<TimedValue> response;
  bool before, riseTime, settling;
};

void PrintTo(const Untellable& u, std::ostream* os) { *os << u.name; }

class WhatTheSamplesCannotTell : public ::testing::TestWithParam<Untellable> {};

TEST_P(WhatTheSamplesCannotTell, IsLeftEmpty) {
  const Untellable& u = GetParam();
  const StepMetrics m = MeasureStep({u.response, {}, 1.0, 0});
  EXPECT_EQ(m.before.has_value(), u.before);
  EXPECT_EQ(m.riseTime.has_value(), u.riseTime);
  EXPECT_EQ(m.settlingTime.has_value(), u.settling);
}

std::vector<TimedValue> Line(std::function<double(double)> f) {
  std::vector<TimedValue> v;
  for (int i = 0; i <= 300; ++i) v.push_back({i * 0.01, f(i * 0.01)});
  return v;
}

/// A capture that starts at the step.
std::vector<TimedValue> FromOneSecond() {
  std::vector<TimedValue> v = Line([](double) { return 800.0; });
  v.erase(v.begin(), v.begin() + 100);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhatTheSamplesCannotTell,
    ::testing::Values(
        Untellable{"NoChange", Line([](double) { return 500.0; }), true, false, false},
        Untellable{"NothingBeforeTheStep", FromOneSecond(), false, false, false},
        Untellable{"StillMovingAtTheEnd", Line([](double t) { return t < 1 ? 300.0 : 300.0 + 250.0 * (t - 1); }),
                   true, true, false},
        Untellable{"Empty", {}, false, false, false}),
    [](const ::testing::TestParamInfo<Untellable>& info) { return std::string(info.param.name); });

}  // namespace
