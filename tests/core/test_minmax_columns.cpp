#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/minmax_columns.h"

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

}  // namespace
