#include "chart/chart_layout.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace motavik {

namespace {

constexpr int kOuterMargin = 4;
/// Between a value label and its tick.
constexpr int kLabelGap = 3;
/// Between one strip's plot and the next strip's title.
constexpr int kStripGap = 6;
/// The least room between two value labels, one above the other.
constexpr int kLabelSpacing = 2;
/// The least room between two time labels.
constexpr int kTimeLabelGap = 16;
constexpr int kMostIntervals = 5;
/// Time labels the least width holds.
constexpr int kLeastTimeLabels = 4;

/// The steps of the time axis, shortest first: round numbers of seconds,
/// minutes and hours.
constexpr std::array<double, 22> kTimeSteps = {0.1,  0.2,  0.5,  1,    2,     5,     10,    15,
                                               30,   60,   120,  300,  600,   900,   1800,  3600,
                                               7200, 10800, 21600, 43200, 86400, 172800};

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/// Between the last plot and the time labels: the time ticks, and the lower
/// half of the bottom value label, which is centred on its tick.
int BelowAxis(int lineHeight) { return std::max(kChartTickLength, (lineHeight + 1) / 2); }

/// The layout's fixed heights: above the strips, per strip besides its plot,
/// and under the strips.
int HeightBesidePlots(int strips, int lineHeight) {
  const int above = kOuterMargin;
  const int titles = strips * lineHeight + (strips - 1) * kStripGap;
  const int below = BelowAxis(lineHeight) + 2 * lineHeight + kOuterMargin;  // time labels and title
  return above + titles + below;
}

int PlotLeft(const ChartTextSizes& sizes) {
  return kOuterMargin + sizes.valueLabelWidth + kLabelGap + kChartTickLength;
}

/// Room right of the plot: half a time label, so a tick at the right edge
/// shows its label whole.
int RightMargin(const ChartTextSizes& sizes) { return std::max(kOuterMargin, (sizes.timeLabelWidth + 1) / 2); }

}  // namespace

int GridRow(const PixelRect& plot, int intervals, int line) {
  const double share = static_cast<double>(line) / std::max(intervals, 1);
  return plot.bottom() - 1 - static_cast<int>(std::lround(share * (plot.height - 1)));
}

std::vector<PixelRect> ValueLabelRects(const PixelRect& plot, int intervals, int lineHeight, int right,
                                       int width) {
  // Each on its tick, the top and the bottom one too: half of either stands
  // beside the strip's title or the gap below, where no other text is.
  std::vector<PixelRect> rects;
  for (int line = 0; line <= intervals; ++line)
    rects.push_back({right - width, GridRow(plot, intervals, line) - lineHeight / 2, width, lineHeight});
  return rects;
}

int IntervalsFitting(int height, int lineHeight) {
  const PixelRect plot{0, 0, 1, height};
  for (int n = kMostIntervals; n > 1; --n) {
    const std::vector<PixelRect> rects = ValueLabelRects(plot, n, lineHeight, 0, 1);
    bool apart = true;
    for (std::size_t i = 1; i < rects.size() && apart; ++i) {
      apart = rects[i].bottom() + kLabelSpacing <= rects[i - 1].y;
    }
    if (apart) return n;
  }
  return 1;
}

ChartGeometry LayOutChart(int width, int height, int strips, const ChartTextSizes& sizes) {
  strips = std::max(strips, 1);
  const int lh = sizes.lineHeight;
  ChartGeometry g;
  g.valueLabelsRight = kOuterMargin + sizes.valueLabelWidth;
  g.plotLeft = PlotLeft(sizes);
  g.plotWidth = std::max(1, width - g.plotLeft - RightMargin(sizes));
  const int plotHeight = std::max(1, (height - HeightBesidePlots(strips, lh)) / strips);
  int y = kOuterMargin;
  for (int s = 0; s < strips; ++s) {
    StripGeometry strip;
    strip.title = {g.plotLeft, y, g.plotWidth, lh};
    strip.plot = {g.plotLeft, y + lh, g.plotWidth, plotHeight};
    strip.intervals = IntervalsFitting(plotHeight, lh);
    g.strips.push_back(strip);
    y = strip.plot.bottom() + kStripGap;
  }
  const int axisBottom = g.strips.back().plot.bottom();
  g.timeLabels = {0, axisBottom + BelowAxis(lh), width, lh};
  g.timeTitle = {0, g.timeLabels.bottom(), width, lh};
  return g;
}

ChartSize LeastChartSize(int strips, const ChartTextSizes& sizes) {
  strips = std::max(strips, 1);
  const int leastPlotHeight = 2 * sizes.lineHeight + kLabelSpacing;  // the top and the bottom label
  const int leastPlotWidth = kLeastTimeLabels * (sizes.timeLabelWidth + kTimeLabelGap);
  return {PlotLeft(sizes) + leastPlotWidth + RightMargin(sizes),
          HeightBesidePlots(strips, sizes.lineHeight) + strips * leastPlotHeight};
}

std::string ValueLabelText(double value, double step) {
  int decimals = 0;
  for (double scaled = std::fabs(step); decimals < 9; ++decimals, scaled *= 10) {
    if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) break;
  }
  if (std::fabs(value) < std::fabs(step) * 1e-6) value = 0;  // no "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

TimeTicks TimeTicksFor(const ColumnSpan& columns, int labelWidth, int utcOffsetSeconds) {
  TimeTicks ticks;
  const double leastSeconds = (labelWidth + kTimeLabelGap) * columns.width;
  ticks.step = kTimeSteps.back();
  for (const double step : kTimeSteps) {
    if (step >= leastSeconds) {
      ticks.step = step;
      break;
    }
  }
  const double offset = utcOffsetSeconds;
  const double first = std::ceil((columns.from() + offset) / ticks.step);
  const double last = std::floor((columns.to() + offset) / ticks.step);
  for (double k = first; k <= last; ++k) ticks.times.push_back(k * ticks.step - offset);
  return ticks;
}

std::string TimeOfDayText(double time, int utcOffsetSeconds, bool tenths) {
  const double local = time + utcOffsetSeconds;
  const std::int64_t scale = tenths ? 10 : 1;
  const std::int64_t units = std::llround(local * static_cast<double>(scale));
  const std::int64_t ofDay = units - FloorDiv(units, kSecondsPerDay * scale) * kSecondsPerDay * scale;
  const std::int64_t seconds = ofDay / scale;
  char text[32];
  if (tenths) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  static_cast<int>(ofDay % scale));
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return text;
}

std::string DateText(double time, int utcOffsetSeconds) {
  using namespace std::chrono;
  const auto local = static_cast<std::int64_t>(std::floor(time + utcOffsetSeconds));
  const year_month_day date{sys_days{days{FloorDiv(local, kSecondsPerDay)}}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string UtcOffsetText(int utcOffsetSeconds) {
  const int minutes = std::abs(utcOffsetSeconds) / 60;
  char text[32];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", utcOffsetSeconds < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string TimeAxisTitle(const TimeSpan& span, int utcOffsetSeconds) {
  const std::string from = DateText(span.from, utcOffsetSeconds);
  const std::string to = DateText(span.to, utcOffsetSeconds);
  const std::string dates = from == to ? from : from + " to " + to;
  return "Local time (" + UtcOffsetText(utcOffsetSeconds) + "), " + dates + "; CSV: UTC";
}

}  // namespace motavik
