// The recent history of the seven physical readbacks behind the live chart:
// time-stamped samples over a sliding window, with gaps where a value was
// unavailable, the least and greatest value of each quantity for scaling
// its axis, and whether a new sample changes what there is to draw.
//
// Runs of identical samples are kept as their first and last sample only,
// the last one moving forward in time; so an idle board costs two samples
// per run however long the window, and a chart drawn from the samples still
// shows the flat line reaching the newest time.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "chart/minmax_columns.h"
#include "readbacks/readbacks.h"

namespace motavik {

/// One acquisition: its time in seconds (any clock, as long as it is the
/// same for every sample of a series) and each value, empty when unavailable.
struct ReadbackSample {
  double time = 0;
  PhysicalReadbacks values;

  const std::optional<double>& operator[](Readback id) const { return values[id]; }
  /// Same values and the same gaps; the time does not count.
  bool SameValues(const ReadbackSample& other) const { return values == other.values; }
};

/// The sample of the readbacks `r` at `time`.
ReadbackSample MakeReadbackSample(double time, const PhysicalReadbacks& r);

/// A sample with every value empty: the lines break there.
ReadbackSample GapSample(double time);

/// The most intervals between the ticks of a value axis; a short axis has
/// fewer (chart_layout.h: as many as its height holds apart).
inline constexpr int kAxisIntervals = 5;

/// The range a value axis shows for the values in `values`: `intervals`
/// steps (at least 1) of a round size (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power
/// of ten) from a multiple of the step, the smallest such range that holds
/// them with room of 2 % of their span below the lowest, so that line does
/// not run along the time axis. A flat line is given room of 5 % of its value
/// (at least 0.5) above and below. Values that are all zero or more keep the
/// axis from going below 0. The range spans at least `minimumSpan`, widened
/// evenly about the values (upwards only, as far as needed, when that would
/// take values that are all zero or more below 0).
ValueRange AxisRangeFor(ValueRange values, double minimumSpan = 0, int intervals = kAxisIntervals);

/// The least span of the value axis of `id`, from the readback table: a few
/// steps of its readback, so the noise of one count or a standing motor does
/// not fill the chart's height (a motor at rest reads 0 to 100 rpm, not 0 to
/// 0.5).
double MinimumAxisSpan(Readback id);

class ReadbackSeries {
 public:
  explicit ReadbackSeries(double windowSeconds = 60.0) : window_(windowSeconds) {}

  /// Seconds of history kept before the newest sample.
  double window() const { return window_; }
  /// Changes the window and drops what no longer fits in it.
  void SetWindow(double seconds);

  /// Adds `sample` and drops the samples that fell out of the window.
  /// Returns true when its values differ from those of the sample before it
  /// (there is something new to draw), false when it only extends the last
  /// values in time. A sample older than the newest one (the clock was set
  /// back) starts the history anew and counts as a change.
  bool Append(const ReadbackSample& sample);

  /// Drops the samples older than `now` minus the window. A run of identical
  /// samples that reaches into the window keeps its start, moved to the
  /// window's start, so the flat line still begins at the left edge.
  void TrimTo(double now);

  void Clear() { samples_.clear(); }

  const std::deque<ReadbackSample>& samples() const { return samples_; }
  bool empty() const { return samples_.empty(); }
  /// Time of the newest sample; nothing when there is none.
  std::optional<double> newestTime() const;

  /// Least and greatest value of `id` in the samples kept, gaps left out;
  /// nothing when it has no value there.
  std::optional<ValueRange> Range(Readback id) const;

 private:
  double window_;
  std::deque<ReadbackSample> samples_;
};

}  // namespace motavik
