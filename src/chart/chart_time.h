// The time a chart shows and how it is cut into pixel columns: the sliding
// window that follows the newest sample, a span chosen by zoom and pan, and
// the columns of one pixel each that the lines are drawn in.
//
// Columns are counted from time 0, so a window that slides keeps them: the
// chart moves by whole columns, and what was drawn for a column stays right
// once it has moved (the chart draws only the columns that changed).
#pragma once

#include <cstdint>
#include <optional>

namespace motavik {

/// A span of time in seconds.
struct TimeSpan {
  double from = 0;
  double to = 0;
  double width() const { return to - from; }
  bool operator==(const TimeSpan&) const = default;
};

/// `count` columns of `width` seconds, the first being column `first` from
/// time 0: the span [first * width, (first + count) * width).
struct ColumnSpan {
  double width = 1;
  std::int64_t first = 0;
  int count = 0;

  double from() const { return static_cast<double>(first) * width; }
  double to() const { return static_cast<double>(first + count) * width; }
  /// The column that holds `time`, counted from time 0.
  std::int64_t IndexOf(double time) const;
  /// The pixel column of `time` from the left edge (outside 0..count-1 when
  /// the time is not shown).
  std::int64_t ColumnOf(double time) const { return IndexOf(time) - first; }
  /// Where `time` falls, in pixels from the left edge.
  double XOf(double time) const { return time / width - static_cast<double>(first); }
  /// The time at `x` pixels from the left edge.
  double TimeAt(double x) const { return (static_cast<double>(first) + x) * width; }
  bool operator==(const ColumnSpan&) const = default;
};

/// `span` cut into `columns` columns (at least 1) of its width over their
/// count, the last of them the one that holds span.to.
ColumnSpan ColumnsFor(const TimeSpan& span, int columns);

/// The span a chart shows: the window up to the newest sample while it
/// follows them, or a span of that window that zoom and pan chose.
class TimeView {
 public:
  /// The narrowest span zoom goes to.
  static constexpr double kMinimumVisibleSeconds = 2.0;

  explicit TimeView(double windowSeconds) : window_(windowSeconds) {}

  double window() const { return window_; }
  /// A new window; the view follows the samples again.
  void SetWindow(double seconds);

  bool following() const { return !fixed_; }
  /// The span shown when the newest sample is at `newest`.
  TimeSpan Visible(double newest) const;

  /// Shows `factor` times the visible span (< 1 zooms in), keeping `about`
  /// where it is; no narrower than kMinimumVisibleSeconds, no wider than the
  /// window, within the window.
  void Zoom(double factor, double about, double newest);
  /// Moves the span by `seconds` (later when positive), within the window;
  /// nothing while following (the whole window has nowhere to go).
  void Pan(double seconds, double newest);
  /// Back to following the newest sample over the whole window.
  void Follow() { fixed_.reset(); }

 private:
  /// Keeps `span` within the window before `newest`; a span that covers the
  /// whole window up to the newest sample follows them again.
  void Fix(TimeSpan span, double newest);

  double window_;
  std::optional<TimeSpan> fixed_;
};

}  // namespace motavik
