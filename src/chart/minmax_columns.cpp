#include "chart/minmax_columns.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace motavik {

namespace {

/// Appends `p` to `piece` unless it repeats the point before it.
void AddPoint(std::vector<PlotPoint>& piece, const PlotPoint& p) {
  if (!piece.empty() && piece.back() == p) return;
  piece.push_back(p);
}

/// Leaves out every point between two of the same value on a flat stretch:
/// the line looks the same, and a board whose values do not change costs
/// two points however long the window.
void DropFlatInterior(std::vector<PlotPoint>& piece) {
  if (piece.size() < 3) return;
  std::size_t kept = 1;
  for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
    const bool flat = piece[kept - 1].value == piece[i].value && piece[i].value == piece[i + 1].value;
    if (!flat) piece[kept++] = piece[i];
  }
  piece[kept++] = piece.back();
  piece.resize(kept);
}

}  // namespace

std::int64_t MinMaxColumns::IndexOf(double time) const {
  return static_cast<std::int64_t>(std::floor(time / width_));
}

void MinMaxColumns::Append(double time, double value) {
  if (!columns_.empty() && time < columns_.back().last.time) Clear();
  const PlotPoint p{time, value};
  const std::int64_t index = IndexOf(time);
  if (columns_.empty() || breakPending_ || columns_.back().index != index) {
    columns_.push_back(Column{index, p, p, p, p, columns_.empty() || breakPending_});
    breakPending_ = false;
    TakeNewestExtremes();
    return;
  }
  Column& c = columns_.back();
  c.last = p;
  if (value < c.least.value || value > c.greatest.value) {
    if (value < c.least.value) c.least = p;
    if (value > c.greatest.value) c.greatest = p;
    TakeNewestExtremes();
  }
}

// A column's least value only falls and its greatest only rises while it is
// the newest, so the newest column takes its place in each queue as a new
// one would: every column before it that it goes beyond leaves the queue.
void MinMaxColumns::TakeNewestExtremes() {
  const std::int64_t newest = dropped_ + static_cast<std::int64_t>(columns_.size()) - 1;
  const Column& c = columns_.back();
  while (!lows_.empty() && At(lows_.back()).least.value >= c.least.value) lows_.pop_back();
  lows_.push_back(newest);
  while (!highs_.empty() && At(highs_.back()).greatest.value <= c.greatest.value) highs_.pop_back();
  highs_.push_back(newest);
}

void MinMaxColumns::PopFront() {
  columns_.pop_front();
  ++dropped_;
  if (!lows_.empty() && lows_.front() < dropped_) lows_.pop_front();
  if (!highs_.empty() && highs_.front() < dropped_) highs_.pop_front();
}

void MinMaxColumns::Break() {
  if (!columns_.empty()) breakPending_ = true;
}

void MinMaxColumns::DropBefore(double time) {
  while (!columns_.empty() && EndOf(columns_.front()) <= time) PopFront();
  if (columns_.empty()) breakPending_ = false;
}

void MinMaxColumns::DropBeforeColumn(std::int64_t index) {
  while (columns_.size() >= 2 && columns_[1].index < index) PopFront();
}

void MinMaxColumns::Clear() {
  columns_.clear();
  lows_.clear();
  highs_.clear();
  dropped_ = 0;
  breakPending_ = false;
}

std::optional<double> MinMaxColumns::newestTime() const {
  if (columns_.empty()) return std::nullopt;
  return columns_.back().last.time;
}

std::vector<std::vector<PlotPoint>> MinMaxColumns::Pieces() const { return PiecesOf(0, columns_.size()); }

std::vector<std::vector<PlotPoint>> MinMaxColumns::Pieces(std::int64_t fromIndex, std::int64_t toIndex) const {
  const auto byIndex = [](const Column& c, std::int64_t index) { return c.index < index; };
  const auto begin = std::lower_bound(columns_.begin(), columns_.end(), fromIndex, byIndex);
  const auto end = std::lower_bound(begin, columns_.end(), toIndex + 1, byIndex);
  return PiecesOf(static_cast<std::size_t>(begin - columns_.begin()),
                  static_cast<std::size_t>(end - columns_.begin()));
}

std::int64_t MinMaxColumns::ColumnBefore(std::int64_t index) const {
  const auto byIndex = [](const Column& c, std::int64_t i) { return c.index < i; };
  const auto at = std::lower_bound(columns_.begin(), columns_.end(), index, byIndex);
  return at == columns_.begin() ? index : std::prev(at)->index;
}

std::int64_t MinMaxColumns::ColumnAfter(std::int64_t index) const {
  const auto byIndex = [](std::int64_t i, const Column& c) { return i < c.index; };
  const auto at = std::upper_bound(columns_.begin(), columns_.end(), index, byIndex);
  return at == columns_.end() ? index : at->index;
}

// The pieces of the columns [begin, end) of the deque.
std::vector<std::vector<PlotPoint>> MinMaxColumns::PiecesOf(std::size_t begin, std::size_t end) const {
  std::vector<std::vector<PlotPoint>> pieces;
  for (std::size_t i = begin; i < end; ++i) {
    const Column& c = columns_[i];
    // The front column starts what is left of its piece, even when the
    // piece began in a column dropped since (or left out of the range).
    if (i == begin || c.startsPiece) {
      pieces.emplace_back();
      pieces.back().reserve(2 * (end - i) + 2);
      AddPoint(pieces.back(), c.first);
    }
    std::vector<PlotPoint>& piece = pieces.back();
    const bool leastFirst = c.least.time <= c.greatest.time;
    AddPoint(piece, leastFirst ? c.least : c.greatest);
    AddPoint(piece, leastFirst ? c.greatest : c.least);
    const bool endsPiece = i + 1 == end || columns_[i + 1].startsPiece;
    if (endsPiece) AddPoint(piece, c.last);
  }
  for (std::vector<PlotPoint>& piece : pieces) DropFlatInterior(piece);
  return pieces;
}

std::optional<ValueRange> MinMaxColumns::Range(double from, double to) const {
  // The columns in range are [begin, end) of the deque: a few are left out
  // at the front (ended before `from`) and at the back (begin after `to`).
  std::size_t begin = 0;
  while (begin < columns_.size() && EndOf(columns_[begin]) <= from) ++begin;
  std::size_t end = columns_.size();
  while (end > begin && static_cast<double>(columns_[end - 1].index) * width_ > to) --end;
  if (begin == end) return std::nullopt;
  if (end == columns_.size()) {
    // To the newest column: the first queued column from `begin` on holds
    // the extreme of them all.
    const std::int64_t first = dropped_ + static_cast<std::int64_t>(begin);
    const auto low = std::lower_bound(lows_.begin(), lows_.end(), first);
    const auto high = std::lower_bound(highs_.begin(), highs_.end(), first);
    return ValueRange{At(*low).least.value, At(*high).greatest.value};
  }
  ValueRange range{columns_[begin].least.value, columns_[begin].greatest.value};
  for (std::size_t i = begin + 1; i < end; ++i) {
    range.min = std::min(range.min, columns_[i].least.value);
    range.max = std::max(range.max, columns_[i].greatest.value);
  }
  return range;
}

}  // namespace motavik
