#include "chart/chart_time.h"

#include <algorithm>
#include <cmath>

namespace motavik {

std::int64_t ColumnSpan::IndexOf(double time) const {
  return static_cast<std::int64_t>(std::floor(time / width));
}

ColumnSpan ColumnsFor(const TimeSpan& span, int columns) {
  ColumnSpan c;
  c.count = std::max(columns, 1);
  c.width = span.width() > 0 ? span.width() / c.count : 1.0;
  c.first = c.IndexOf(span.to) - c.count + 1;
  return c;
}

void TimeView::SetWindow(double seconds) {
  window_ = seconds;
  fixed_.reset();
}

TimeSpan TimeView::Visible(double newest) const {
  if (fixed_) return *fixed_;
  return {newest - window_, newest};
}

void TimeView::Zoom(double factor, double about, double newest) {
  const TimeSpan span = Visible(newest);
  const double oldWidth = span.width();
  if (oldWidth <= 0) return;
  const double width = std::clamp(oldWidth * factor, std::min(kMinimumVisibleSeconds, window_), window_);
  const double share = std::clamp((about - span.from) / oldWidth, 0.0, 1.0);
  const double from = about - share * width;
  Fix({from, from + width}, newest);
}

void TimeView::Pan(double seconds, double newest) {
  if (!fixed_) return;
  Fix({fixed_->from + seconds, fixed_->to + seconds}, newest);
}

void TimeView::Fix(TimeSpan span, double newest) {
  const double earliest = newest - window_;
  const double width = span.width();
  if (span.to > newest) span = {newest - width, newest};
  if (span.from < earliest) span = {earliest, earliest + width};
  constexpr double kSameSpan = 1e-6;
  if (width >= window_ - kSameSpan && span.to >= newest - kSameSpan) {
    fixed_.reset();
  } else {
    fixed_ = span;
  }
}

}  // namespace motavik
