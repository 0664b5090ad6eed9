#include "chart/readback_series.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace motavik {

namespace {

/// Round step sizes within a decade, smallest first.
constexpr std::array<double, 11> kRoundSteps = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
/// Room below the lowest value, of the span, so a line does not run along
/// the time axis (unless it is at 0 and nothing is below).
constexpr double kRoomBelow = 0.02;
constexpr double kFlatLineRoom = 0.05;  // of the value, above and below a flat line
constexpr double kMinFlatLineRoom = 0.5;

/// The least span of each readback's axis, in table order: rpm, A, V, deg,
/// %, %, deg.

/// The smallest round step that is at least `raw` (> 0).
double RoundStepAtLeast(double raw) {
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : kRoundSteps) {
    if (m * decade >= raw) return m * decade;
  }
  return 10 * decade;
}

}  // namespace

ReadbackSample MakeReadbackSample(double time, const PhysicalReadbacks& r) {
  ReadbackSample sample;
  sample.time = time;
  sample.values = r;
  return sample;
}

ReadbackSample GapSample(double time) {
  ReadbackSample sample;
  sample.time = time;
  return sample;
}

double MinimumAxisSpan(Readback id) {
  return QuantityOf(id).minimumAxisSpan;
}

ValueRange AxisRangeFor(ValueRange values, double minimumSpan, int intervals) {
  intervals = std::max(intervals, 1);
  double low = values.min;
  double high = values.max;
  const double room = high > low ? (high - low) * kRoomBelow
                                 : std::max(std::fabs(low) * kFlatLineRoom, kMinFlatLineRoom);
  if (high <= low) high = low + room;
  low = values.min >= 0 ? std::max(0.0, low - room) : low - room;
  if (high - low < minimumSpan) {
    const double widen = (minimumSpan - (high - low)) / 2;
    low -= widen;
    high += widen;
    if (values.min >= 0 && low < 0) {
      high -= low;
      low = 0;
    }
  }
  double step = RoundStepAtLeast((high - low) / intervals);
  double start = std::floor(low / step) * step;
  // Starting at a multiple of the step may leave the top out: take the next
  // round step until it fits.
  while (start + intervals * step < high) {
    step = RoundStepAtLeast(step * 1.001);
    start = std::floor(low / step) * step;
  }
  return {start, start + intervals * step};
}

void ReadbackSeries::SetWindow(double seconds) {
  window_ = seconds;
  if (const std::optional<double> newest = newestTime()) TrimTo(*newest);
}

bool ReadbackSeries::Append(const ReadbackSample& sample) {
  if (!samples_.empty() && sample.time < samples_.back().time) samples_.clear();
  const bool changed = samples_.empty() || !sample.SameValues(samples_.back());
  const std::size_t n = samples_.size();
  if (!changed && n >= 2 && samples_[n - 2].SameValues(samples_[n - 1])) {
    samples_.back().time = sample.time;  // the run goes on: move its end
  } else {
    samples_.push_back(sample);
  }
  TrimTo(sample.time);
  return changed;
}

void ReadbackSeries::TrimTo(double now) {
  const double start = now - window_;
  while (!samples_.empty() && samples_.front().time < start) {
    if (samples_.size() >= 2 && samples_[1].time > start &&
        samples_[1].SameValues(samples_.front())) {
      samples_.front().time = start;
      return;
    }
    samples_.pop_front();
  }
}

std::optional<double> ReadbackSeries::newestTime() const {
  if (samples_.empty()) return std::nullopt;
  return samples_.back().time;
}

std::optional<ValueRange> ReadbackSeries::Range(Readback id) const {
  std::optional<ValueRange> range;
  for (const ReadbackSample& s : samples_) {
    const std::optional<double>& v = s[id];
    if (!v) continue;
    if (!range) {
      range = ValueRange{*v, *v};
    } else {
      range->min = std::min(range->min, *v);
      range->max = std::max(range->max, *v);
    }
  }
  return range;
}

}  // namespace motavik
