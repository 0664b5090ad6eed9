#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chart/minmax_columns.h"

using namespace motavik;

namespace {

using Piece = std::vector<PlotPoint>;

std::vector<double> Values(const Piece& piece) {
  std::vector<double> v;
  for (const PlotPoint& p : piece) v.push_back(p.value);
  return v;
}

bool InTimeOrder(const Piece& piece) {
  for (std::size_t i = 1; i < piece.size(); ++i) {
    if (piece[i].time < piece[i - 1].time) return false;
  }
  return true;
}

TEST(MinMaxColumns, EmptyAndOnePoint) {
  MinMaxColumns c(1.0);
  EXPECT_TRUE(c.Pieces().empty());
  EXPECT_FALSE(c.Range(-1e9, 1e9));
  EXPECT_FALSE(c.newestTime());
  c.Break();  // a break with nothing before it starts nothing
  c.Append(5.5, 42.0);
  ASSERT_EQ(c.Pieces().size(), 1u);
  EXPECT_EQ(c.Pieces()[0], (Piece{{5.5, 42.0}}));
  EXPECT_EQ(c.Range(5, 6)->min, 42.0);
  EXPECT_EQ(c.Range(5, 6)->max, 42.0);
  EXPECT_EQ(*c.newestTime(), 5.5);
  c.DropBefore(6.0);  // the column [5, 6) ends there
  EXPECT_TRUE(c.empty());
}

// A single-sample spike, up or down, survives among a thousand samples of
// its column, and the line still starts at its first sample and ends at its
// last, which are neither extreme.
TEST(MinMaxColumns, SpikesAndBothEndsAreKept) {
  for (const double spike : {1000.0, -1000.0}) {
    MinMaxColumns c(1.0);
    for (int i = 0; i < 3000; ++i) {
      const double t = i * 0.001;
      const double v = i == 1234 ? spike : 10.0 + (i % 7) * 0.1;
      c.Append(t, v);
    }
    const std::vector<Piece> pieces = c.Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    const Piece& line = pieces[0];
    EXPECT_TRUE(InTimeOrder(line));
    EXPECT_EQ(line.front(), (PlotPoint{0.0, 10.0}));
    EXPECT_EQ(line.back(), (PlotPoint{2.999, 10.0 + (2999 % 7) * 0.1}));
    bool spikeDrawn = false;
    for (const PlotPoint& p : line) spikeDrawn |= p.value == spike && p.time == 1.234;
    EXPECT_TRUE(spikeDrawn) << spike;
    EXPECT_LE(line.size(), 2 * c.columnCount() + 2);
    EXPECT_EQ(c.columnCount(), 3u);
    EXPECT_EQ(spike > 0 ? c.Range(0, 3)->max : c.Range(0, 3)->min, spike);
  }
}

// Noisy data of a full window: what is drawn is bounded by the columns,
// not by the samples.
TEST(MinMaxColumns, PointsAreBoundedByColumnsNotSamples) {
  MinMaxColumns c(600.0 / 500);  // ten minutes over 500 pixels
  std::mt19937 noise(7);
  std::uniform_real_distribution<double> lsb(-1.0, 1.0);
  for (int i = 0; i < 100000; ++i) c.Append(i * 0.006, 3000 + lsb(noise));
  c.DropBefore(600.0 - 600.0);
  EXPECT_LE(c.columnCount(), 501u);
  const std::vector<Piece> pieces = c.Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_LE(pieces[0].size(), 2 * c.columnCount() + 2);
  EXPECT_TRUE(InTimeOrder(pieces[0]));
}

// Columns are counted from time 0, so a sliding window keeps them: a point
// at a column's start belongs to it, one just before belongs to the one
// before, and dropping takes whole columns only.
TEST(MinMaxColumns, ColumnBoundaries) {
  MinMaxColumns c(0.5);
  struct Step {
    double time;
    double value;
  };
  const Step steps[] = {{0.0, 1}, {0.4999, 2}, {0.5, 3}, {0.9, 4}, {1.0, 5}, {2.75, 6}};
  const std::size_t expected[] = {1, 1, 2, 2, 3, 4};  // columns after each
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    c.Append(steps[i].time, steps[i].value);
    EXPECT_EQ(c.columnCount(), expected[i]) << steps[i].time;
  }
  // Two points per column at most: 1, 2 | 3, 4 | 5 | 6.
  EXPECT_EQ(Values(c.Pieces()[0]), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(c.Range(0.5, 0.99)->min, 3);  // the columns reaching into it only
  EXPECT_EQ(c.Range(0.5, 0.99)->max, 4);
  c.DropBefore(0.99);  // [0.5, 1.0) reaches past it: kept
  EXPECT_EQ(c.columnCount(), 3u);
  c.DropBefore(1.0);
  EXPECT_EQ(c.columnCount(), 2u);
  EXPECT_EQ(c.Pieces()[0].front(), (PlotPoint{1.0, 5}));
}

// A column keeps its extremes in the order they came: a fall draws high
// then low, a rise low then high.
TEST(MinMaxColumns, ExtremesInTheOrderTheyCame) {
  MinMaxColumns c(1.0);
  const double fall[] = {5, 9, 7, 1, 3};
  for (int i = 0; i < 5; ++i) c.Append(i * 0.1, fall[i]);
  EXPECT_EQ(Values(c.Pieces()[0]), (std::vector<double>{5, 9, 1, 3}));
  c.Clear();
  const double rise[] = {5, 1, 4, 9, 6};
  for (int i = 0; i < 5; ++i) c.Append(i * 0.1, rise[i]);
  EXPECT_EQ(Values(c.Pieces()[0]), (std::vector<double>{5, 1, 9, 6}));
}

TEST(MinMaxColumns, BreaksSplitPiecesEachWithItsEnds) {
  MinMaxColumns c(1.0);
  c.Append(0.0, 1);
  c.Append(0.2, 3);
  c.Append(0.4, 2);
  c.Break();
  c.Append(0.6, 7);  // same column, a new piece
  c.Append(1.5, 8);
  const std::vector<Piece> pieces = c.Pieces();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(Values(pieces[0]), (std::vector<double>{1, 3, 2}));
  EXPECT_EQ(Values(pieces[1]), (std::vector<double>{7, 8}));
  EXPECT_EQ(c.Range(0, 1)->max, 8);
}

// A board whose values do not change costs two points, however long.
TEST(MinMaxColumns, FlatStretchesKeepTheirEndsOnly) {
  MinMaxColumns c(0.1);
  for (int i = 0; i < 1800; ++i) c.Append(i / 3.0, 500);
  EXPECT_EQ(c.Pieces()[0], (Piece{{0, 500}, {1799 / 3.0, 500}}));
  c.Append(600, 501);
  c.Append(601, 500);
  EXPECT_EQ(Values(c.Pieces()[0]), (std::vector<double>{500, 500, 501, 500}));
}

TEST(MinMaxColumns, ClockSetBackStartsAnew) {
  MinMaxColumns c(1.0);
  c.Append(100, 1);
  c.Append(101, 2);
  c.Append(50, 3);
  EXPECT_EQ(c.Pieces(), (std::vector<Piece>{{{50, 3}}}));
}

// Where a line drawn over part of the width comes in from and goes on to:
// the columns held next to the part, however far away.
TEST(MinMaxColumns, ColumnsBeforeAndAfterAPart) {
  MinMaxColumns c(1.0);
  for (const double t : {3.5, 20.5, 21.5, 40.5}) c.Append(t, t);
  struct Row {
    std::int64_t index, before, after;
  };
  for (const Row& r : {Row{0, 0, 3}, Row{3, 3, 20}, Row{10, 3, 20}, Row{21, 20, 40}, Row{40, 21, 40},
                       Row{50, 40, 50}}) {
    EXPECT_EQ(c.ColumnBefore(r.index), r.before) << r.index;
    EXPECT_EQ(c.ColumnAfter(r.index), r.after) << r.index;
  }
}

// The range kept as the columns slide is the range of the columns held, for
// every span that ends at the newest column or before it, through drops,
// breaks, a clock set back and lines that only rise or only fall.
TEST(MinMaxColumns, RangeAsTheColumnsSlide) {
  struct Case {
    const char* name;
    double (*value)(int i, std::mt19937& noise);
  };
  const Case cases[] = {
      {"noise", [](int, std::mt19937& n) { return std::uniform_real_distribution<double>(-5, 5)(n); }},
      {"rising", [](int i, std::mt19937&) { return i * 0.5; }},
      {"falling", [](int i, std::mt19937&) { return -i * 0.5; }},
      {"steps", [](int i, std::mt19937&) { return static_cast<double>((i / 40) % 3); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MinMaxColumns c(1.0);
    std::vector<PlotPoint> held;  // every point still in a column held
    std::mt19937 noise(3);
    double t = 0;
    for (int i = 0; i < 3000; ++i) {
      if (i == 1500) {  // the clock set back
        t -= 100;
        held.clear();
      }
      t += 0.4;
      const double v = k.value(i, noise);
      if (i % 97 == 0) c.Break();
      c.Append(t, v);
      held.push_back({t, v});
      if (i % 5 == 0) {
        const double edge = std::floor(t) - 60;  // a 60 s window sliding
        c.DropBefore(edge);
        std::erase_if(held, [edge](const PlotPoint& p) { return std::floor(p.time) + 1 <= edge; });
      }
      if (i % 13 != 0) continue;
      // From before the oldest column, from inside it, and ending early.
      for (const double from : {-1e9, t - 30.5}) {
        for (const double to : {1e9, t - 2.5}) {
          std::optional<ValueRange> expected;
          for (const PlotPoint& p : held) {
            if (std::floor(p.time) + 1 <= from || std::floor(p.time) > to) continue;
            expected = expected ? ValueRange{std::min(expected->min, p.value), std::max(expected->max, p.value)}
                                : ValueRange{p.value, p.value};
          }
          const std::optional<ValueRange> got = c.Range(from, to);
          ASSERT_EQ(got.has_value(), expected.has_value()) << i << " " << from << " " << to;
          if (!got) continue;
          ASSERT_EQ(got->min, expected->min) << i << " " << from << " " << to;
          ASSERT_EQ(got->max, expected->max) << i << " " << from << " " << to;
        }
      }
    }
  }
}

}  // namespace
