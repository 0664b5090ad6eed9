/*
 * Turns physical readings into time-stamped samples and keeps a sliding time window of them, with
 * the ranges needed to draw axes. MakeReadbackSample or GapSample builds a sample, Append stores
 * it and folds runs of equal values, and TrimTo then drops what has left the window. Range takes
 * the extent of one quantity over the stored samples.
 */
#include "core/readback_series.h"

#include <algorithm>
#include <cmath>

namespace motavik {

namespace {

constexpr std::array<ReadbackQuantity, kReadbackCount> kQuantities = {{
    {Readback::kSpeed, "Speed", "rpm", "Speed (rpm)", 0, &PhysicalReadbacks::speedRpm,
     &PhysicalReadbacks::speedValid},
    {Readback::kCurrent, "Current", "A", "Current (A)", 1, &PhysicalReadbacks::currentA,
     &PhysicalReadbacks::currentValid},
    {Readback::kVoltage, "Voltage", "V", "Voltage (V)", 2, &PhysicalReadbacks::voltageV, nullptr},
    {Readback::kTemperature, "Temperature", "deg", "Temperature (deg)", 3,
     &PhysicalReadbacks::temperatureC, nullptr},
    {Readback::kDemand, "Demand", "%", "Demand (%)", 4, &PhysicalReadbacks::demandPct, nullptr},
    {Readback::kDuty, "Duty", "%", "Duty (%)", 4, &PhysicalReadbacks::dutyPct, nullptr},
    {Readback::kPhaseAdvance, "Phase advance", "deg", "Phase advance (deg)", 5,
     &PhysicalReadbacks::phaseAdvanceDeg, nullptr},
}};

// The table is indexed by Readback.
static_assert([] {
  for (std::size_t i = 0; i < kQuantities.size(); ++i) {
    if (kQuantities[i].id != static_cast<Readback>(i)) return false;
  }
  return true;
}());

constexpr double kAxisMargin = 0.05;    // of the span, above and below
constexpr double kFlatLineSpan = 0.10;  // of the value, for a line without span
constexpr double kMinFlatLineSpan = 1.0;

}  // namespace

const std::array<ReadbackQuantity, kReadbackCount>& ReadbackQuantities() { return kQuantities; }

const ReadbackQuantity& QuantityOf(Readback id) { return kQuantities[static_cast<std::size_t>(id)]; }

ReadbackSample MakeReadbackSample(double time, const PhysicalReadbacks& r) {
  ReadbackSample sample;
  sample.time = time;
  for (const ReadbackQuantity& q : kQuantities) {
    // A quantity with no validity flag is stored every time; one whose flag is false stays empty,
    // and Range skips it.
    if (q.valid == nullptr || r.*q.valid) sample.values[static_cast<std::size_t>(q.id)] = r.*q.value;
  }
  return sample;
}

ReadbackSample GapSample(double time) {
  ReadbackSample sample;
  sample.time = time;
  return sample;
}

ValueRange AxisRangeFor(ValueRange values) {
  const double span = values.max - values.min;
  if (span > 0) {
    return {values.min - span * kAxisMargin, values.max + span * kAxisMargin};
  }
  // A flat line still needs an axis of some height: a value of 100 gives 95 to 105, and 0 gives
  // -0.5 to 0.5 through the minimum span.
  const double half = std::max(std::fabs(values.min) * kFlatLineSpan, kMinFlatLineSpan) / 2;
  return {values.min - half, values.min + half};
}

void ReadbackSeries::SetWindow(double seconds) {
  window_ = seconds;
  if (const std::optional<double> newest = newestTime()) TrimTo(*newest);
}

bool ReadbackSeries::Append(const ReadbackSample& sample) {
  // Samples must stay in time order for TrimTo, so a time that runs backwards starts the series
  // afresh.
  if (!samples_.empty() && sample.time < samples_.back().time) samples_.clear();
  const bool changed = samples_.empty() || !sample.SameValues(samples_.back());
  const std::size_t n = samples_.size();
  // A run of equal samples is held as its two end points: equal samples at 1, 2 and 3 s leave
  // points at 1 and 3.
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
    // A flat run that crosses the window's edge keeps its line: with start 15, equal points at 12
    // and 20 become 15 and 20. Otherwise the front point is dropped.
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

// Empty when no stored sample holds a value for this quantity.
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
