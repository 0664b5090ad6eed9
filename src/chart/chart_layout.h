// Where the live chart puts its parts, and the texts of its axes, without a
// window system: the lines are drawn in strips stacked over one time axis,
// one strip per unit (as oscilloscopes and motor tools show several
// quantities), each with its title above it and its value labels to its
// left; under the strips the time labels and the time axis's title.
//
// Every label is laid out whole: a strip shows as many value labels as its
// height holds apart (at least the top and the bottom one), and the chart's
// least size (LeastChartSize) is the size at which every strip still holds
// two; a time label whose tick is too near the edge to show it whole is left
// out, never cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_time.h"

namespace motavik {

/// The length of an axis tick in pixels: the layout leaves room for it, the
/// canvas draws it.
inline constexpr int kChartTickLength = 4;

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int right() const { return x + width; }    // one past the last column
  int bottom() const { return y + height; }  // one past the last row
  bool Contains(const PixelRect& r) const {
    return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
  }
  bool Intersects(const PixelRect& r) const {
    return r.x < right() && x < r.right() && r.y < bottom() && y < r.bottom();
  }
  bool operator==(const PixelRect&) const = default;
};

/// The sizes of the chart's texts, in pixels of the font it is drawn in.
struct ChartTextSizes {
  int lineHeight = 15;       // one line of text
  int valueLabelWidth = 35;  // the widest value label the margin holds
  int timeLabelWidth = 60;   // the widest time label ("88:88:88.8")
};

/// One strip: its title row and the plot its lines are drawn in.
struct StripGeometry {
  PixelRect title;
  PixelRect plot;
  /// Intervals between its value labels: as many as its height holds apart.
  int intervals = 1;
};

struct ChartGeometry {
  std::vector<StripGeometry> strips;
  /// The columns every strip's plot spans: x and width (one column a pixel).
  int plotLeft = 0;
  int plotWidth = 0;
  /// Where the value labels of every strip end, right-aligned.
  int valueLabelsRight = 0;
  PixelRect timeLabels;  // the row of time labels under the strips
  PixelRect timeTitle;   // the time axis's title under them
};

/// Strips, labels and titles of a chart `width` x `height` with `strips`
/// strips (at least 1), for texts of `sizes`.
ChartGeometry LayOutChart(int width, int height, int strips, const ChartTextSizes& sizes);

/// The least width and height at which `strips` strips show every label.
struct ChartSize {
  int width = 0;
  int height = 0;
};
ChartSize LeastChartSize(int strips, const ChartTextSizes& sizes);

/// The most intervals between value labels (1 to 5) that a plot `height`
/// pixels tall holds apart, at least 1.
int IntervalsFitting(int height, int lineHeight);

/// The rectangles of the value labels of a strip whose plot is `plot`, with
/// `intervals` intervals, bottom to top: each centred on its grid line (the
/// top and the bottom one half beside the plot's title or below it); `right`
/// is where they end and `width` how wide each is.
std::vector<PixelRect> ValueLabelRects(const PixelRect& plot, int intervals, int lineHeight, int right,
                                       int width);

/// The row of each grid line of a strip's plot, bottom (0) to top (intervals).
int GridRow(const PixelRect& plot, int intervals, int line);

// ---- Texts ------------------------------------------------------------------

/// The text of the value label `value` of an axis of `step`: as many decimals
/// as the step has ("2.5", "0.04", "3000"), never "-0".
std::string ValueLabelText(double value, double step);

/// The ticks of the time axis over `columns`: every `step` seconds, whole
/// multiples of it in local time (`utcOffsetSeconds` east of UTC); the step
/// is the shortest of 0.1 s .. 1 day whose labels, `labelWidth` pixels wide,
/// stand apart.
struct TimeTicks {
  double step = 1;
  std::vector<double> times;
};
TimeTicks TimeTicksFor(const ColumnSpan& columns, int labelWidth, int utcOffsetSeconds);

/// "13:05:07", or "13:05:07.4" when `tenths`: the local time of `time`.
std::string TimeOfDayText(double time, int utcOffsetSeconds, bool tenths);
/// "2026-12-16": the local date of `time`.
std::string DateText(double time, int utcOffsetSeconds);
/// "UTC+01:00", "UTC-05:30", "UTC+00:00".
std::string UtcOffsetText(int utcOffsetSeconds);
/// The time axis's title for `span`: "Local time (UTC+01:00), 2026-12-16;
/// CSV: UTC", both dates when it spans midnight ("2026-12-16 to
/// 2026-12-17").
std::string TimeAxisTitle(const TimeSpan& span, int utcOffsetSeconds);

}  // namespace motavik
