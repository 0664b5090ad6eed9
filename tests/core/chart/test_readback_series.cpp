#include <gtest/gtest.h>

#include <vector>

#include "chart/readback_series.h"

using namespace motavik;

namespace {

/// A sample whose speed is `speed` and whose other values are fixed.
ReadbackSample Speed(double time, std::optional<double> speed) {
  PhysicalReadbacks r;
  r[Readback::kSpeed] = speed;
  r[Readback::kCurrent] = 1.5;
  r[Readback::kVoltage] = 12.0;
  return MakeReadbackSample(time, r);
}

std::vector<double> Times(const ReadbackSeries& s) {
  std::vector<double> t;
  for (const ReadbackSample& sample : s.samples()) t.push_back(sample.time);
  return t;
}

TEST(ReadbackSample, UnavailableValuesAreGapsNotZeros) {
  PhysicalReadbacks r;
  r[Readback::kVoltage] = 13.2;
  r[Readback::kPhaseAdvance] = 14.0;
  r[Readback::kTemperature] = 0.0;
  const ReadbackSample s = MakeReadbackSample(2.0, r);
  EXPECT_FALSE(s[Readback::kSpeed].has_value());
  EXPECT_FALSE(s[Readback::kCurrent].has_value());
  EXPECT_EQ(s[Readback::kVoltage], 13.2);
  EXPECT_EQ(s[Readback::kPhaseAdvance], 14.0);
  EXPECT_EQ(s[Readback::kTemperature], 0.0);  // a value of zero is a value, not a gap
}

TEST(ReadbackQuantities, NamesCarryTheirUnitAndPercentsShareAScale) {
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    EXPECT_NE(SeriesName(q).find(q.unit), std::string::npos) << SeriesName(q);
    EXPECT_EQ(&QuantityOf(q.id), &q);
  }
  EXPECT_EQ(QuantityOf(Readback::kDemand).scale, QuantityOf(Readback::kDuty).scale);
  EXPECT_NE(QuantityOf(Readback::kTemperature).scale, QuantityOf(Readback::kPhaseAdvance).scale);
}

TEST(ReadbackSeries, SamplesOlderThanTheWindowAreDropped) {
  ReadbackSeries s(10.0);
  for (int t = 0; t <= 20; ++t) s.Append(Speed(t, t * 100.0));
  EXPECT_EQ(Times(s).front(), 10.0);
  EXPECT_EQ(Times(s).back(), 20.0);
  EXPECT_EQ(s.samples().size(), 11u);

  s.SetWindow(3.0);  // a shorter window drops at once
  EXPECT_EQ(Times(s), (std::vector<double>{17, 18, 19, 20}));
  s.TrimTo(100.0);  // nothing new for a long time
  EXPECT_TRUE(s.empty());
}

TEST(ReadbackSeries, RangeFollowsTheWindowAndSkipsGaps) {
  ReadbackSeries s(3.0);
  EXPECT_FALSE(s.Range(Readback::kSpeed));
  s.Append(Speed(0, 900));
  s.Append(Speed(1, 100));
  s.Append(Speed(2, std::nullopt));
  s.Append(Speed(3, 400));
  EXPECT_EQ(s.Range(Readback::kSpeed)->min, 100);
  EXPECT_EQ(s.Range(Readback::kSpeed)->max, 900);
  s.Append(Speed(4, 300));  // 900 at t=0 leaves the window
  EXPECT_EQ(s.Range(Readback::kSpeed)->max, 400);
  s.Append(Speed(5, 350));  // and 100 at t=1
  EXPECT_EQ(s.Range(Readback::kSpeed)->min, 300);
  EXPECT_EQ(s.Range(Readback::kCurrent)->min, 1.5);

  ReadbackSeries gaps(10.0);
  gaps.Append(Speed(0, std::nullopt));
  gaps.Append(GapSample(1));
  EXPECT_FALSE(gaps.Range(Readback::kSpeed));
  EXPECT_EQ(gaps.Range(Readback::kVoltage)->max, 12.0);
  gaps.Append(GapSample(20));  // only the gap is left in the window
  EXPECT_FALSE(gaps.Range(Readback::kVoltage));
}

TEST(ReadbackSeries, IdenticalSamplesExtendTheRunWithoutAChange) {
  ReadbackSeries s(60.0);
  EXPECT_TRUE(s.Append(Speed(0, 500)));  // the first sample is new
  EXPECT_FALSE(s.Append(Speed(1, 500)));
  EXPECT_FALSE(s.Append(Speed(2, 500)));
  EXPECT_FALSE(s.Append(Speed(3, 500)));
  EXPECT_EQ(Times(s), (std::vector<double>{0, 3}));  // a run keeps its two ends

  EXPECT_TRUE(s.Append(Speed(4, 501)));
  EXPECT_TRUE(s.Append(Speed(5, std::nullopt)));  // a value becoming unavailable is a change
  EXPECT_FALSE(s.Append(Speed(6, std::nullopt)));
  EXPECT_TRUE(s.Append(GapSample(7)));
  EXPECT_EQ(Times(s), (std::vector<double>{0, 3, 4, 5, 6, 7}));
}

TEST(ReadbackSeries, FlatRunReachingIntoTheWindowStartsAtItsEdge) {
  ReadbackSeries s(10.0);
  s.Append(Speed(0, 200));
  s.Append(Speed(5, 500));
  for (int t = 6; t <= 30; ++t) EXPECT_FALSE(s.Append(Speed(t, 500)));
  ASSERT_EQ(Times(s), (std::vector<double>{20, 30}));
  EXPECT_EQ(s.Range(Readback::kSpeed)->min, 500);  // 200 left with its sample
}

TEST(ReadbackSeries, ClockSetBackStartsAnew) {
  ReadbackSeries s(60.0);
  s.Append(Speed(100, 1));
  s.Append(Speed(101, 2));
  EXPECT_TRUE(s.Append(Speed(50, 2)));
  EXPECT_EQ(Times(s), (std::vector<double>{50}));
}

struct AxisCase {
  ValueRange values;
  ValueRange expected;
};

TEST(AxisRange, RoundStepsFromAMultipleOfTheStep) {
  const AxisCase cases[] = {
      {{0, 100}, {0, 100}},           // step 20
      {{0, 1050}, {0, 1250}},         // step 250
      {{600, 1050}, {480, 1080}},     // 100 from 500 ends short: step 120
      {{0.09, 1.3}, {0, 1.5}},        // 0.25 from 0 ends short of 1.3: step 0.3
      {{-93.7, 52}, {-120, 80}},      // 30 from -120 ends at 30: step 40
      {{3000, 3000}, {2800, 3200}},   // a flat line gets room on both sides
      {{0, 0}, {0, 0.5}},             // ... but not below 0 when nothing is
      {{-40, -40}, {-42, -37}},
  };
  for (const AxisCase& c : cases) {
    const ValueRange r = AxisRangeFor(c.values);
    EXPECT_NEAR(r.min, c.expected.min, 1e-9) << c.values.min << ".." << c.values.max;
    EXPECT_NEAR(r.max, c.expected.max, 1e-9) << c.values.min << ".." << c.values.max;
    EXPECT_LE(r.min, c.values.min);
    if (c.values.min != 0) {
      EXPECT_LT(r.min, c.values.min);  // not along the time axis
    }
    EXPECT_GE(r.max, c.values.max);
  }
}

// A standing motor or a quiet supply does not fill the chart's height with
// the noise of one count: each axis spans at least its minimum, widened
// about the values, upwards only where values of zero or more would go below 0.
TEST(AxisRange, MinimumSpanPerQuantity) {
  struct SpanCase {
    Readback id;
    ValueRange values;
    ValueRange expected;
  };
  const SpanCase cases[] = {
      {Readback::kSpeed, {0, 0}, {0, 100}},              // not 0 to 0.5
      {Readback::kSpeed, {0, 1.5}, {0, 100}},            // one count of noise
      {Readback::kSpeed, {2998.5, 3001.5}, {2925, 3050}},
      {Readback::kVoltage, {12.0, 12.05}, {11.5, 12.75}},
      {Readback::kTemperature, {-40, -40}, {-43.2, -37.2}},
      {Readback::kSpeed, {0, 3000}, {0, 3000}},          // wide enough: as before
  };
  for (const SpanCase& c : cases) {
    const ValueRange r = AxisRangeFor(c.values, MinimumAxisSpan(c.id));
    EXPECT_NEAR(r.min, c.expected.min, 1e-9) << c.values.min << ".." << c.values.max;
    EXPECT_NEAR(r.max, c.expected.max, 1e-9) << c.values.min << ".." << c.values.max;
    EXPECT_GE(r.max - r.min, MinimumAxisSpan(c.id) - 1e-9);
  }
  for (const ReadbackQuantity& q : ReadbackQuantities()) EXPECT_GT(MinimumAxisSpan(q.id), 0) << q.name;
}

}  // namespace
