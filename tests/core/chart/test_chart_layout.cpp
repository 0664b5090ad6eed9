// The chart's layout and the texts of its axes: strips stacked over one time
// axis with every label whole and apart, for one to six strips (one to seven
// lines), at the least size and larger.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/chart_layout.h"

using namespace motavik;

namespace {

constexpr ChartTextSizes kSizes{.lineHeight = 15, .valueLabelWidth = 35, .timeLabelWidth = 62};

struct LayoutCase {
  int strips;
  int extraWidth;   // over the least size
  int extraHeight;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.strips << " strip(s), " << c.extraWidth << " px wider and " << c.extraHeight << " px taller than the least";
}

class ChartLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

// Every label has the room of its text, inside the chart, clear of every other.
TEST_P(ChartLayoutCases, EveryLabelIsWholeAndApart) {
  const LayoutCase& c = GetParam();
  const ChartSize least = LeastChartSize(c.strips, kSizes);
  const PixelRect chart{0, 0, least.width + c.extraWidth, least.height + c.extraHeight};
  const ChartGeometry g = LayOutChart(chart.width, chart.height, c.strips, kSizes);
  ASSERT_EQ(g.strips.size(), static_cast<std::size_t>(c.strips));

  std::vector<PixelRect> texts;
  for (const StripGeometry& s : g.strips) {
    EXPECT_TRUE(chart.Contains(s.plot));
    EXPECT_TRUE(chart.Contains(s.title));
    EXPECT_EQ(s.plot.x, g.plotLeft);
    EXPECT_EQ(s.plot.width, g.plotWidth);
    EXPECT_GE(s.intervals, 1);  // the top and the bottom label at least
    texts.push_back(s.title);
    for (const PixelRect& label : ValueLabelRects(s.plot, s.intervals, kSizes.lineHeight, g.valueLabelsRight,
                                                  kSizes.valueLabelWidth)) {
      EXPECT_TRUE(chart.Contains(label));
      EXPECT_EQ(label.height, kSizes.lineHeight);
      EXPECT_LE(label.right(), s.plot.x);  // beside the plot, not over it
      texts.push_back(label);
    }
    // Each on its tick: its middle on its grid line, the top and bottom too.
    const std::vector<PixelRect> labels =
        ValueLabelRects(s.plot, s.intervals, kSizes.lineHeight, g.valueLabelsRight, kSizes.valueLabelWidth);
    for (int line = 0; line <= s.intervals; ++line) {
      const PixelRect& label = labels[static_cast<std::size_t>(line)];
      EXPECT_EQ(label.y + kSizes.lineHeight / 2, GridRow(s.plot, s.intervals, line)) << "line " << line;
    }
  }
  EXPECT_TRUE(chart.Contains(g.timeLabels));
  EXPECT_TRUE(chart.Contains(g.timeTitle));
  EXPECT_GE(g.timeLabels.y, g.strips.back().plot.bottom());
  texts.push_back(g.timeLabels);
  texts.push_back(g.timeTitle);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      EXPECT_FALSE(texts[i].Intersects(texts[j])) << "texts " << i << " and " << j << " overlap";
    }
  }
  for (std::size_t i = 1; i < g.strips.size(); ++i) {
    EXPECT_GT(g.strips[i].title.y, g.strips[i - 1].plot.bottom());
  }
  // The time labels of a tick at either end of the plot are whole.
  EXPECT_GE(g.plotLeft - kSizes.timeLabelWidth / 2, 0);
  EXPECT_LE(g.plotLeft + g.plotWidth + kSizes.timeLabelWidth / 2, chart.width);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChartLayoutCases,
                         ::testing::Values(LayoutCase{1, 0, 0}, LayoutCase{2, 0, 0}, LayoutCase{3, 0, 0},
                                           LayoutCase{4, 0, 0}, LayoutCase{5, 0, 0}, LayoutCase{6, 0, 0},
                                           LayoutCase{1, 300, 400}, LayoutCase{6, 300, 400},
                                           LayoutCase{6, 1, 5}, LayoutCase{3, 77, 33}),
                         [](const auto& info) {
                           return "Strips" + std::to_string(info.param.strips) + "Wider" +
                                  std::to_string(info.param.extraWidth) + "Taller" +
                                  std::to_string(info.param.extraHeight);
                         });

TEST(ChartLayout, MoreStripsNeedMoreHeightAndTallerStripsMoreLabels) {
  for (int strips = 1; strips < 6; ++strips) {
    EXPECT_LT(LeastChartSize(strips, kSizes).height, LeastChartSize(strips + 1, kSizes).height);
    EXPECT_EQ(LeastChartSize(strips, kSizes).width, LeastChartSize(strips + 1, kSizes).width);
  }
  EXPECT_EQ(IntervalsFitting(2 * 15 + 2, 15), 1);
  EXPECT_EQ(IntervalsFitting(300, 15), 5);
  int last = 1;
  for (int height = 32; height < 300; ++height) {
    const int n = IntervalsFitting(height, 15);
    EXPECT_GE(n, last) << height;
    last = n;
  }
}

TEST(ChartLayout, GridLinesSpanThePlotFromBottomToTop) {
  const PixelRect plot{10, 20, 100, 51};
  EXPECT_EQ(GridRow(plot, 5, 0), 70);
  EXPECT_EQ(GridRow(plot, 5, 5), 20);
  EXPECT_EQ(GridRow(plot, 2, 1), 45);
}

struct LabelCase {
  double value;
  double step;
  const char* text;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.value << " at a step of " << c.step << " reads " << c.text; }

class ValueLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ValueLabels, AsManyDecimalsAsTheStep) {
  EXPECT_EQ(ValueLabelText(GetParam().value, GetParam().step), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rows, ValueLabels,
                         ::testing::Values(LabelCase{3000, 500, "3000"}, LabelCase{2.5, 0.5, "2.5"},
                                           LabelCase{0.3, 0.1, "0.3"}, LabelCase{0.12, 0.04, "0.12"},
                                           LabelCase{1.2 * 3, 1.2, "3.6"}, LabelCase{-1e-17, 0.1, "0.0"},
                                           LabelCase{12.25, 0.25, "12.25"}, LabelCase{-20, 10, "-20"},
                                           LabelCase{0.0015, 0.0005, "0.0015"}),
                         [](const auto& info) {
                           // "Reads3p6", "ReadsMinus20"
                           std::string name = "Reads";
                           for (const char* t = info.param.text; *t; ++t)
                             name += *t == '.' ? std::string("p") : *t == '-' ? std::string("Minus") : std::string(1, *t);
                           return name;
                         });

TEST(TimeTicks, TheShortestRoundStepWhoseLabelsStandApart) {
  // 600 px: 0.1 s a column over a minute, a second over ten minutes.
  const ColumnSpan minute = ColumnsFor({1000, 1060}, 600);
  const TimeTicks a = TimeTicksFor(minute, 62, 0);
  EXPECT_EQ(a.step, 10);  // 100 px apart; 5 s would be 50 px, under 62 + room
  const TimeTicks b = TimeTicksFor(ColumnsFor({1000, 1600}, 600), 62, 0);
  EXPECT_EQ(b.step, 120);
  const TimeTicks c = TimeTicksFor(ColumnsFor({1000, 1002}, 600), 62, 0);
  EXPECT_EQ(c.step, 0.5);
  for (const TimeTicks& t : {a, b, c}) {
    ASSERT_GE(t.times.size(), 3u);
    for (std::size_t i = 1; i < t.times.size(); ++i) EXPECT_NEAR(t.times[i] - t.times[i - 1], t.step, 1e-6);
  }
  for (const double t : a.times) {
    EXPECT_GE(t, minute.from());
    EXPECT_LE(t, minute.to());
    EXPECT_NEAR(std::remainder(t, 10), 0, 1e-6);
  }
}

TEST(TimeTicks, WholeMinutesOfLocalTime) {
  // Half an hour of local time 5:30 east of UTC: ticks on local minutes.
  const int offset = 5 * 3600 + 30 * 60;
  const TimeTicks t = TimeTicksFor(ColumnsFor({1797426307, 1797428107}, 600), 62, offset);
  EXPECT_EQ(t.step, 300);
  for (const double time : t.times) {
    EXPECT_EQ(TimeOfDayText(time, offset, false).substr(6), "00");
    EXPECT_EQ(std::lround(time + offset) % 300, 0);
  }
}

TEST(TimeTexts, LocalTimeDateAndOffset) {
  const double t = 1797426307.44;  // 2026-12-16T13:05:07.44Z
  EXPECT_EQ(TimeOfDayText(t, 0, false), "13:05:07");
  EXPECT_EQ(TimeOfDayText(t, 0, true), "13:05:07.4");
  EXPECT_EQ(TimeOfDayText(t, 3600, false), "14:05:07");
  EXPECT_EQ(TimeOfDayText(t, -14 * 3600, false), "23:05:07");
  EXPECT_EQ(DateText(t, 0), "2026-12-16");
  EXPECT_EQ(DateText(t, -14 * 3600), "2026-12-15");
  EXPECT_EQ(DateText(t, 11 * 3600), "2026-12-17");
  EXPECT_EQ(DateText(-1, 0), "1969-12-31");
  EXPECT_EQ(TimeOfDayText(-1, 0, false), "23:59:59");
  EXPECT_EQ(UtcOffsetText(3600), "UTC+01:00");
  EXPECT_EQ(UtcOffsetText(-(5 * 3600 + 1800)), "UTC-05:30");
  EXPECT_EQ(UtcOffsetText(0), "UTC+00:00");
}

TEST(TimeTexts, TheAxisNamesBothDatesWhenItSpansMidnight) {
  const double midnight = 1797465600;  // 2026-12-17T00:00:00Z
  EXPECT_EQ(TimeAxisTitle({midnight - 600, midnight - 1}, 0), "Local time (UTC+00:00), 2026-12-16; CSV: UTC");
  EXPECT_EQ(TimeAxisTitle({midnight - 300, midnight + 300}, 0),
            "Local time (UTC+00:00), 2026-12-16 to 2026-12-17; CSV: UTC");
  // The same span is within one local day an hour west of UTC.
  EXPECT_EQ(TimeAxisTitle({midnight - 300, midnight + 300}, -3600),
            "Local time (UTC-01:00), 2026-12-16; CSV: UTC");
}

}  // namespace
