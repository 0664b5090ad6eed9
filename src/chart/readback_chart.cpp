#include "chart/readback_chart.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace motavik {

namespace {

double Seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

/// A recording of one sample still gets a window this wide.
constexpr double kLeastRecordingWindow = 1.0;
/// Added to a recording's length for its window, so that rounding does not
/// drop its first sample.
constexpr double kRecordingWindowSlack = 1e-3;

}  // namespace

ReadbackChart::ReadbackChart(double windowSeconds) : series_(windowSeconds), view_(windowSeconds) {
  for (const ReadbackQuantity& q : ReadbackQuantities()) lines_[Index(q.id)].shown = q.shownAtStart;
}

ChartChange ReadbackChart::Append(const ReadbackRecord& record) {
  const double t = Seconds(record.time);
  const std::optional<double> newestBefore = series_.newestTime();
  const bool clockBack = newestBefore && t < *newestBefore;
  const bool gap = breakPending_ && newestBefore && !clockBack;
  breakPending_ = false;
  if (clockBack) records_.clear();
  if (gap) series_.Append(GapSample(t));
  series_.Append(MakeReadbackSample(t, record.values));  // starts anew itself after a clock set back
  records_.push_back(record);
  DropRecordsBefore(t - view_.window());

  if (!newestBefore || clockBack || !columns_) {
    view_.Follow();
    Rebuild();
    ChartChange change;
    change.all = true;
    return change;
  }
  if (!view_.following()) return {};  // a span of the past stays as it is

  const ColumnSpan before = *columns_;
  columns_ = ColumnsFor(view_.Visible(t), columnCount_);
  for (Line& line : lines_) {
    if (!line.shown) continue;
    if (gap) line.columns.Break();
    line.columns.DropBeforeColumn(columns_->first);
  }
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    Line& line = lines_[Index(q.id)];
    if (!line.shown) continue;
    if (const std::optional<double>& v = record.values[q.id]) {
      line.columns.Append(t, *v);
    } else {
      line.columns.Break();
    }
  }
  ChartChange change;
  change.shift = columns_->first - before.first;
  change.fromIndex = before.IndexOf(*newestBefore);
  return change;
}

ChartRecording PrepareChartRecording(const std::vector<ReadbackRecord>& records) {
  ChartRecording out;
  if (records.empty()) return out;
  const double length = Seconds(records.back().time) - Seconds(records.front().time);
  out.window = std::max(length, kLeastRecordingWindow) + kRecordingWindowSlack;
  out.series.SetWindow(out.window);
  for (const ReadbackRecord& r : records) {
    out.series.Append(MakeReadbackSample(Seconds(r.time), r.values));
    out.records.push_back(r);
  }
  return out;
}

void ReadbackChart::Replace(const std::vector<ReadbackRecord>& records) { ReplaceWith(PrepareChartRecording(records)); }

void ReadbackChart::ReplaceWith(ChartRecording recording) {
  columns_.reset();
  breakPending_ = false;
  if (recording.records.empty()) {
    // Nothing kept: a long recording's memory goes back with it.
    series_ = ReadbackSeries(series_.window());
    records_ = {};
    return;
  }
  series_ = std::move(recording.series);
  records_ = std::move(recording.records);
  view_.SetWindow(recording.window);
  Rebuild();
}

void ReadbackChart::SetShown(Readback id, bool shown) {
  Line& line = lines_[Index(id)];
  if (line.shown == shown) return;
  line.shown = shown;
  if (shown) {
    RebuildLine(id);
  } else {
    line.columns.Clear();  // a hidden line costs nothing
  }
}

std::vector<ChartStrip> ReadbackChart::Strips() const {
  std::vector<ChartStrip> strips;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (!shown(q.id)) continue;
    const auto same = std::find_if(strips.begin(), strips.end(),
                                   [&q](const ChartStrip& s) { return s.scale == q.scale; });
    if (same != strips.end()) {
      same->ids.push_back(q.id);
    } else {
      strips.push_back({q.scale, {q.id}});
    }
  }
  return strips;
}

std::optional<ValueRange> ReadbackChart::ValuesOf(const ChartStrip& strip) const {
  if (!columns_) return std::nullopt;
  std::optional<ValueRange> range;
  for (const Readback id : strip.ids) {
    const std::optional<ValueRange> r = lines_[Index(id)].columns.Range(columns_->from(), columns_->to());
    if (!r) continue;
    range = range ? ValueRange{std::min(range->min, r->min), std::max(range->max, r->max)} : *r;
  }
  return range;
}

void ReadbackChart::SetColumnCount(int columns) {
  columns = std::max(columns, 1);
  if (columns == columnCount_) return;
  columnCount_ = columns;
  Rebuild();
}

void ReadbackChart::SetWindow(double seconds) {
  series_.SetWindow(seconds);
  view_.SetWindow(seconds);
  if (const std::optional<double> newest = series_.newestTime()) DropRecordsBefore(*newest - seconds);
  Rebuild();
}

void ReadbackChart::Zoom(double factor, double about) {
  const std::optional<double> newest = series_.newestTime();
  if (!newest) return;
  view_.Zoom(factor, about, *newest);
  Rebuild();
}

void ReadbackChart::Pan(double seconds) {
  const std::optional<double> newest = series_.newestTime();
  if (!newest || view_.following()) return;
  view_.Pan(seconds, *newest);
  Rebuild();
}

void ReadbackChart::Follow() {
  if (view_.following()) return;
  view_.Follow();
  Rebuild();
}

std::optional<TimeSpan> ReadbackChart::VisibleSpan() const {
  const std::optional<double> newest = series_.newestTime();
  if (!newest) return std::nullopt;
  return view_.Visible(*newest);
}

void ReadbackChart::Rebuild() {
  const std::optional<TimeSpan> span = VisibleSpan();
  if (!span) {
    columns_.reset();
    for (Line& line : lines_) line.columns.Clear();
    return;
  }
  columns_ = ColumnsFor(*span, columnCount_);
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (shown(q.id)) RebuildLine(q.id);
  }
}

// Cuts the samples of the columns shown into columns, with the column of the
// last sample before them (so the line runs to the left edge, as it does
// once the chart has slid) and the sample after them.
void ReadbackChart::RebuildLine(Readback id) {
  MinMaxColumns& columns = lines_[Index(id)].columns;
  if (!columns_) {
    columns.Clear();
    return;
  }
  columns = MinMaxColumns(columns_->width);
  const std::deque<ReadbackSample>& samples = series_.samples();
  const auto before = [](const ReadbackSample& s, double t) { return s.time < t; };
  auto it = std::lower_bound(samples.begin(), samples.end(), columns_->from(), before);
  if (it != samples.begin()) {
    const double columnStart = static_cast<double>(columns_->IndexOf(std::prev(it)->time)) * columns_->width;
    it = std::lower_bound(samples.begin(), it, columnStart, before);
  }
  for (; it != samples.end(); ++it) {
    if (const std::optional<double>& v = (*it)[id]) {
      columns.Append(it->time, *v);
    } else {
      columns.Break();
    }
    if (it->time > columns_->to()) break;
  }
}

void ReadbackChart::DropRecordsBefore(double time) {
  while (!records_.empty() && Seconds(records_.front().time) < time) records_.pop_front();
}

std::optional<CursorReading> ReadbackChart::ReadingAt(double time) const {
  const std::deque<ReadbackSample>& samples = series_.samples();
  if (samples.empty()) return std::nullopt;
  auto it = std::lower_bound(samples.begin(), samples.end(), time,
                             [](const ReadbackSample& s, double t) { return s.time < t; });
  if (it == samples.end() || (it != samples.begin() && time - std::prev(it)->time < it->time - time)) {
    --it;
  }
  // A break is a gap sample at the time of the sample after it: read that one.
  while (std::next(it) != samples.end() && std::next(it)->time == it->time) ++it;
  CursorReading reading;
  reading.time = it->time;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    if (shown(q.id)) reading.values[q.id] = (*it)[q.id];
  }
  return reading;
}

std::vector<ReadbackRecord> ReadbackChart::VisibleRecords() const {
  std::vector<ReadbackRecord> rows;
  const std::optional<TimeSpan> span = VisibleSpan();
  if (!span) return rows;
  for (const ReadbackRecord& r : records_) {
    const double t = Seconds(r.time);
    if (t >= span->from && t <= span->to) rows.push_back(r);
  }
  return rows;
}

}  // namespace motavik
