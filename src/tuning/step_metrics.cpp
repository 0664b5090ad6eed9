#include "tuning/step_metrics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace motavik {

namespace {

struct Point {
  double time;
  double y;  // the response as a fraction of the change: 0 before, 1 settled
};

double MeanOf(std::span<const TimedValue> samples) {
  double sum = 0;
  for (const TimedValue& s : samples) sum += s.value;
  return sum / static_cast<double>(samples.size());
}

/// The samples at or after the step.
std::span<const TimedValue> FromStep(std::span<const TimedValue> trace, double stepTime) {
  const auto first = std::find_if(trace.begin(), trace.end(), [&](const TimedValue& s) { return s.time >= stepTime; });
  return {first, trace.end()};
}

/// The last tenth of the time from the step to the last sample (at least the last sample).
std::span<const TimedValue> LastTenth(std::span<const TimedValue> afterStep, double stepTime) {
  const double from = afterStep.back().time - 0.1 * (afterStep.back().time - stepTime);
  const auto first = std::find_if(afterStep.begin(), afterStep.end(), [&](const TimedValue& s) { return s.time >= from; });
  return {first, afterStep.end()};
}

/// The moment between a and b where the response passes `level`.
double Crossing(const Point& a, const Point& b, double level) {
  if (b.y == a.y) return b.time;
  return a.time + (level - a.y) / (b.y - a.y) * (b.time - a.time);
}

/// When the response first reaches `level` (rising, in fractions of the change).
std::optional<double> FirstReach(const std::vector<Point>& points, double level) {
  for (std::size_t i = 1; i < points.size(); ++i)
    if (points[i - 1].y < level && points[i].y >= level) return Crossing(points[i - 1], points[i], level);
  if (!points.empty() && points.front().y >= level) return points.front().time;
  return std::nullopt;
}

/// When the response enters the settling band for good; empty while its last
/// point is outside.
std::optional<double> EntersBandForGood(const std::vector<Point>& points) {
  const auto outside = [](const Point& p) { return std::abs(p.y - 1.0) > kSettlingBand; };
  if (points.empty() || outside(points.back())) return std::nullopt;
  std::size_t last = points.size();
  for (std::size_t i = points.size(); i-- > 0;)
    if (outside(points[i])) {
      last = i;
      break;
    }
  if (last == points.size()) return points.front().time;
  const Point& a = points[last];
  const double edge = a.y > 1.0 ? 1.0 + kSettlingBand : 1.0 - kSettlingBand;
  return Crossing(a, points[last + 1], edge);
}

void MeasureCurrent(const StepInput& input, StepMetrics& m) {
  const std::span<const TimedValue> after = FromStep(input.current, input.stepTime);
  if (after.empty()) return;
  const auto peak = std::max_element(after.begin(), after.end(), [](const TimedValue& a, const TimedValue& b) {
    return std::abs(a.value) < std::abs(b.value);
  });
  m.currentPeak = peak->value;
  m.currentSettled = MeanOf(LastTenth(after, input.stepTime));
}

}  // namespace

StepMetrics MeasureStep(const StepInput& input) {
  StepMetrics m;
  m.samples = input.response.size();
  m.lost = input.lost;
  if (m.samples >= 2) {
    const double span = input.response.back().time - input.response.front().time;
    if (span > 0) m.sampleRate = static_cast<double>(m.samples - 1) / span;
  }
  MeasureCurrent(input, m);

  const std::span<const TimedValue> after = FromStep(input.response, input.stepTime);
  const std::span<const TimedValue> before = input.response.first(input.response.size() - after.size());
  if (!before.empty()) m.before = MeanOf(before);
  if (!after.empty()) m.after = MeanOf(LastTenth(after, input.stepTime));
  if (!m.before || !m.after) return m;

  const double change = *m.after - *m.before;
  const double scale = std::max(std::abs(*m.before), std::abs(*m.after));
  if (scale == 0 || std::abs(change) <= kLeastChange * scale) return m;

  // The response in fractions of the change, from the last sample before
  // the step on, so a level crossed right at the step is found between them.
  std::vector<Point> points;
  points.reserve(after.size() + 1);
  points.push_back({before.back().time, (before.back().value - *m.before) / change});
  double peak = 0;
  for (const TimedValue& s : after) {
    const double y = (s.value - *m.before) / change;
    points.push_back({s.time, y});
    peak = std::max(peak, y);
  }

  const std::optional<double> from = FirstReach(points, kRiseFrom);
  const std::optional<double> to = FirstReach(points, kRiseTo);
  if (from && to) m.riseTime = *to - *from;
  m.overshootPercent = std::max(0.0, peak - 1.0) * 100.0;
  if (const std::optional<double> settled = EntersBandForGood(points))
    m.settlingTime = std::max(0.0, *settled - input.stepTime);
  return m;
}

}  // namespace motavik
