// The live chart's model: what each acquisition changes in the drawing,
// lines kept as columns that slide, zoom, strips per unit, the cursor's
// reading and the acquisitions an export writes.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "chart/readback_chart.h"

using namespace motavik;
using namespace std::chrono;

namespace {

constexpr milliseconds kTick{333};
/// 2026-12-16T13:05:07Z
constexpr system_clock::time_point kStart{seconds{1797426307}};

double Seconds(system_clock::time_point t) { return duration<double>(t.time_since_epoch()).count(); }

// Acquisitions every kTick of a board whose values move by a count or two.
class Feed {
 public:
  ReadbackRecord Next() {
    ReadbackRecord r;
    r.time = now_ += kTick;
    r.words[1] = ++n_;
    for (const ReadbackQuantity& q : ReadbackQuantities()) r.values[q.id] = 100.0 + counts_(random_);
    return r;
  }
  system_clock::time_point now() const { return now_; }

 private:
  system_clock::time_point now_ = kStart;
  int n_ = 0;
  std::mt19937 random_{7};
  std::uniform_int_distribution<int> counts_{-2, 2};
};

std::vector<std::vector<PlotPoint>> Visible(const ReadbackChart& chart, Readback id) {
  const ColumnSpan c = *chart.Columns();
  return chart.columnsOf(id).Pieces(c.first + 1, c.first + c.count - 1);
}

TEST(ReadbackChart, TheFirstAcquisitionDrawsAllThenOnlyTheNewestColumns) {
  ReadbackChart chart(60);
  chart.SetColumnCount(600);  // 0.1 s a column
  Feed feed;
  EXPECT_TRUE(chart.Append(feed.Next()).all);
  for (int i = 0; i < 400; ++i) {  // past a full window
    const double before = *chart.series().newestTime();
    const ColumnSpan columnsBefore = *chart.Columns();
    const ChartChange change = chart.Append(feed.Next());
    ASSERT_FALSE(change.all);
    // 0.333 s is three or four columns of 0.1 s.
    EXPECT_EQ(change.shift, chart.Columns()->first - columnsBefore.first);
    EXPECT_TRUE(change.shift == 3 || change.shift == 4) << change.shift;
    ASSERT_TRUE(change.fromIndex);
    EXPECT_EQ(*change.fromIndex, columnsBefore.IndexOf(before));
    // The newest sample is in the last column shown.
    EXPECT_EQ(chart.Columns()->ColumnOf(Seconds(feed.now())), 599);
  }
}

// With ten minutes over 600 pixels a column is a second: two ticks in three
// change the newest column only, and every third slides the chart by one.
TEST(ReadbackChart, ALongWindowSlidesByAColumnASecond) {
  ReadbackChart chart(600);
  chart.SetColumnCount(600);
  Feed feed;
  chart.Append(feed.Next());
  int slides = 0;
  for (int i = 0; i < 300; ++i) {
    const ChartChange change = chart.Append(feed.Next());
    ASSERT_FALSE(change.all);
    ASSERT_LE(change.shift, 1);
    slides += static_cast<int>(change.shift);
    EXPECT_TRUE(change.fromIndex);
  }
  EXPECT_NEAR(slides, 100, 1);
}

// What the chart kept up to date column by column is what it builds afresh
// from the samples.
TEST(ReadbackChart, SlidingColumnsEqualTheRebuiltOnes) {
  for (const double window : {10.0, 60.0, 600.0}) {
    ReadbackChart chart(window);
    chart.SetColumnCount(517);
    Feed feed;
    for (int i = 0; i < 2500; ++i) chart.Append(feed.Next());
    std::vector<std::vector<std::vector<PlotPoint>>> slid;
    for (const ReadbackQuantity& q : ReadbackQuantities()) chart.SetShown(q.id, true);
    for (int i = 0; i < 50; ++i) chart.Append(feed.Next());
    for (const ReadbackQuantity& q : ReadbackQuantities()) slid.push_back(Visible(chart, q.id));
    chart.SetWindow(window);  // cuts the columns afresh
    for (const ReadbackQuantity& q : ReadbackQuantities()) {
      EXPECT_EQ(Visible(chart, q.id), slid[static_cast<std::size_t>(q.id)]) << window << " s, " << q.name;
    }
  }
}

TEST(ReadbackChart, ASpanOfThePastStaysWhileAcquisitionsComeIn) {
  ReadbackChart chart(60);
  Feed feed;
  for (int i = 0; i < 200; ++i) chart.Append(feed.Next());
  chart.Zoom(0.5, Seconds(feed.now()) - 30);
  ASSERT_FALSE(chart.following());
  const TimeSpan span = *chart.VisibleSpan();
  const ColumnSpan columns = *chart.Columns();
  const ChartChange change = chart.Append(feed.Next());
  EXPECT_FALSE(change.any());
  EXPECT_EQ(*chart.VisibleSpan(), span);
  EXPECT_EQ(*chart.Columns(), columns);
  chart.Follow();
  EXPECT_TRUE(chart.following());
  EXPECT_DOUBLE_EQ(chart.VisibleSpan()->to, Seconds(feed.now()));
}

TEST(ReadbackChart, AClockSetBackStartsAnew) {
  ReadbackChart chart(60);
  Feed feed;
  for (int i = 0; i < 10; ++i) chart.Append(feed.Next());
  chart.Zoom(0.5, Seconds(feed.now()) - 1);
  ReadbackRecord earlier = feed.Next();
  earlier.time = kStart - hours(1);
  EXPECT_TRUE(chart.Append(earlier).all);
  EXPECT_TRUE(chart.following());
  EXPECT_EQ(chart.records().size(), 1u);
  EXPECT_EQ(chart.series().samples().size(), 1u);
}

TEST(ReadbackChart, ABreakAndAnUnavailableValueLeaveGaps) {
  ReadbackChart chart(60);
  Feed feed;
  for (int i = 0; i < 5; ++i) chart.Append(feed.Next());
  chart.BreakLines();
  for (int i = 0; i < 5; ++i) chart.Append(feed.Next());
  ReadbackRecord noCurrent = feed.Next();
  noCurrent.values[Readback::kCurrent].reset();
  chart.Append(noCurrent);
  for (int i = 0; i < 5; ++i) chart.Append(feed.Next());
  EXPECT_EQ(chart.columnsOf(Readback::kSpeed).Pieces().size(), 2u);
  EXPECT_EQ(chart.columnsOf(Readback::kCurrent).Pieces().size(), 3u);
  EXPECT_EQ(chart.records().size(), 16u);  // the records keep every acquisition
}

TEST(ReadbackChart, AHiddenLineCostsNothingAndComesBackWhole) {
  ReadbackChart chart(60);
  Feed feed;
  chart.SetShown(Readback::kVoltage, false);
  for (int i = 0; i < 30; ++i) chart.Append(feed.Next());
  EXPECT_TRUE(chart.columnsOf(Readback::kVoltage).empty());
  chart.SetShown(Readback::kVoltage, true);
  EXPECT_EQ(*chart.columnsOf(Readback::kVoltage).newestTime(), Seconds(feed.now()));
  EXPECT_EQ(chart.columnsOf(Readback::kVoltage).columnCount(), chart.columnsOf(Readback::kSpeed).columnCount());
}

// One strip per unit, in the table's order; demand and duty share theirs.
TEST(ReadbackChart, StripsGroupTheShownLinesByUnit) {
  ReadbackChart chart(60);
  for (const ReadbackQuantity& q : ReadbackQuantities()) chart.SetShown(q.id, true);
  const std::vector<ChartStrip> all = chart.Strips();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0].ids, std::vector<Readback>{Readback::kSpeed});
  EXPECT_EQ(all[4].ids, (std::vector<Readback>{Readback::kDemand, Readback::kDuty}));
  EXPECT_EQ(all[5].ids, std::vector<Readback>{Readback::kPhaseAdvance});
  chart.SetShown(Readback::kDemand, false);
  chart.SetShown(Readback::kSpeed, false);
  const std::vector<ChartStrip> some = chart.Strips();
  ASSERT_EQ(some.size(), 5u);
  EXPECT_EQ(some[0].ids, std::vector<Readback>{Readback::kCurrent});
  EXPECT_EQ(some[3].ids, std::vector<Readback>{Readback::kDuty});
}

TEST(ReadbackChart, AStripsValuesAreThoseOfItsColumnsShown) {
  ReadbackChart chart(10);
  Feed feed;
  ReadbackRecord high = feed.Next();
  high.values[Readback::kDuty] = 900;
  chart.Append(high);
  for (int i = 0; i < 10; ++i) chart.Append(feed.Next());
  const ChartStrip percent{4, {Readback::kDemand, Readback::kDuty}};
  EXPECT_EQ(chart.ValuesOf(percent)->max, 900);
  EXPECT_GE(chart.ValuesOf(percent)->min, 98);
  for (int i = 0; i < 40; ++i) chart.Append(feed.Next());  // the spike slides out of the window
  EXPECT_LE(chart.ValuesOf(percent)->max, 102);
}

TEST(ReadbackChart, AReplacedRecordingIsShownWhole) {
  Feed feed;
  std::vector<ReadbackRecord> recording;
  for (int i = 0; i < 1800; ++i) recording.push_back(feed.Next());  // ten minutes
  ReadbackChart chart(60);
  chart.Replace(recording);
  EXPECT_EQ(chart.records().size(), recording.size());
  EXPECT_TRUE(chart.following());
  const TimeSpan span = *chart.VisibleSpan();
  EXPECT_LE(span.from, Seconds(recording.front().time));
  EXPECT_DOUBLE_EQ(span.to, Seconds(recording.back().time));
  EXPECT_EQ(chart.VisibleRecords().size(), recording.size());
  chart.Zoom(0.1, Seconds(recording.front().time));  // the first minute
  EXPECT_NEAR(chart.VisibleSpan()->from, Seconds(recording.front().time), 0.01);
  EXPECT_NEAR(static_cast<double>(chart.VisibleRecords().size()), 180, 2);
  chart.Replace({});
  EXPECT_TRUE(chart.empty());
  EXPECT_FALSE(chart.Columns());
}

TEST(ReadbackChart, TheCursorReadsTheNearestAcquisitionOfTheShownLines) {
  ReadbackChart chart(60);
  Feed feed;
  std::vector<ReadbackRecord> fed;
  for (int i = 0; i < 10; ++i) {
    fed.push_back(feed.Next());
    chart.Append(fed.back());
  }
  chart.SetShown(Readback::kVoltage, false);
  const double fourth = Seconds(fed[3].time);
  for (const double at : {fourth - 0.15, fourth, fourth + 0.15}) {
    const std::optional<CursorReading> reading = chart.ReadingAt(at);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->time, fourth);
    EXPECT_EQ(reading->values[Readback::kSpeed], fed[3].values[Readback::kSpeed]);
    EXPECT_FALSE(reading->values[Readback::kVoltage]);  // hidden: not read
  }
  EXPECT_EQ(chart.ReadingAt(0)->time, Seconds(fed.front().time));
  EXPECT_EQ(chart.ReadingAt(1e12)->time, Seconds(fed.back().time));
  EXPECT_FALSE(ReadbackChart(60).ReadingAt(0));
}

}  // namespace
