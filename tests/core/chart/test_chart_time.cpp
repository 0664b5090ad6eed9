// The time a chart shows: following the newest sample, zoom and pan within
// the window, and the pixel columns the span is cut into.
#include <gtest/gtest.h>

#include "chart/chart_time.h"

using namespace motavik;

namespace {

constexpr double kNewest = 1000.0;

TEST(TimeView, FollowsTheNewestSampleOverTheWindow) {
  TimeView view(60);
  EXPECT_TRUE(view.following());
  EXPECT_EQ(view.Visible(kNewest), (TimeSpan{940, 1000}));
  EXPECT_EQ(view.Visible(kNewest + 5), (TimeSpan{945, 1005}));
  view.Pan(-10, kNewest);  // the whole window has nowhere to go
  EXPECT_TRUE(view.following());
}

// Zooms and pans as rows: each starts from a view zoomed to [970, 990].
struct ViewCase {
  const char* name;
  enum { kZoom, kPan } what;
  double amount;  // factor or seconds
  double about;   // for a zoom
  TimeSpan expected;
  bool following;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class TimeViewCases : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TimeViewCases, StaysWithinTheWindow) {
  const ViewCase& c = GetParam();
  TimeView view(60);
  view.Zoom(20.0 / 60.0, 980, kNewest);  // 20 s about 980
  ASSERT_FALSE(view.following());
  view.Pan(970 - view.Visible(kNewest).from, kNewest);
  ASSERT_NEAR(view.Visible(kNewest).from, 970, 1e-9);
  if (c.what == ViewCase::kZoom) {
    view.Zoom(c.amount, c.about, kNewest);
  } else {
    view.Pan(c.amount, kNewest);
  }
  EXPECT_EQ(view.following(), c.following);
  const TimeSpan span = view.Visible(kNewest);
  EXPECT_NEAR(span.from, c.expected.from, 1e-9);
  EXPECT_NEAR(span.to, c.expected.to, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimeViewCases,
    ::testing::Values(
        ViewCase{"InAboutTheLeftEdge", ViewCase::kZoom, 0.5, 970, {970, 980}, false},
        ViewCase{"InAboutTheMiddle", ViewCase::kZoom, 0.5, 980, {975, 985}, false},
        ViewCase{"NoNarrowerThanTheLeastSpan", ViewCase::kZoom, 0.001, 980, {979, 981}, false},
        ViewCase{"OutStopsAtTheNewestSample", ViewCase::kZoom, 2.5, 980, {950, 1000}, false},
        ViewCase{"OutToTheWholeWindowFollowsAgain", ViewCase::kZoom, 100, 980, {940, 1000}, true},
        ViewCase{"PanEarlier", ViewCase::kPan, -5, 0, {965, 985}, false},
        ViewCase{"PanNotBeforeTheWindow", ViewCase::kPan, -1000, 0, {940, 960}, false},
        ViewCase{"PanToTheNewestFollowsNot", ViewCase::kPan, 1000, 0, {980, 1000}, false}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(TimeView, AWindowNarrowerThanTheLeastSpanZoomsNoFurther) {
  TimeView view(1.5);
  view.Zoom(0.1, kNewest, kNewest);
  EXPECT_TRUE(view.following());
  EXPECT_EQ(view.Visible(kNewest), (TimeSpan{998.5, 1000}));
}

TEST(TimeView, ANewWindowFollowsAgain) {
  TimeView view(60);
  view.Zoom(0.5, 980, kNewest);
  view.SetWindow(10);
  EXPECT_TRUE(view.following());
  EXPECT_EQ(view.Visible(kNewest), (TimeSpan{990, 1000}));
}

// The columns are counted from time 0: a span that slides moves them by
// whole columns, the newest time is in the last column, and the columns
// cover the span but for less than one column at its left.
TEST(ColumnsFor, ColumnsKeepTheirPlaceAsTheSpanSlides) {
  const TimeSpan spanA{940.05, 1000.05};
  const ColumnSpan a = ColumnsFor(spanA, 600);
  EXPECT_DOUBLE_EQ(a.width, 0.1);
  EXPECT_EQ(a.count, 600);
  EXPECT_EQ(a.ColumnOf(spanA.to), 599);
  EXPECT_EQ(a.ColumnOf(999.95), 598);
  EXPECT_GE(a.from(), spanA.from);
  EXPECT_LT(a.from(), spanA.from + a.width);
  EXPECT_GT(a.to(), spanA.to);
  const ColumnSpan b = ColumnsFor({spanA.from + 0.27, spanA.to + 0.27}, 600);
  EXPECT_EQ(b.first - a.first, 3);  // 1000.05 is in column 10000, 1000.32 in 10003
  EXPECT_EQ(b.ColumnOf(999.95), a.ColumnOf(999.95) - 3);
  EXPECT_NEAR(b.XOf(b.TimeAt(123.5)), 123.5, 1e-6);
}

TEST(ColumnsFor, DegenerateSpansStillHaveAColumn) {
  const ColumnSpan c = ColumnsFor({5, 5}, 0);
  EXPECT_EQ(c.count, 1);
  EXPECT_GT(c.width, 0);
  EXPECT_EQ(c.ColumnOf(5), 0);
}

}  // namespace
