#include "tools/minmax_columns.h"

#include <algorithm>
#include <cmath>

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
    return;
  }
  Column& c = columns_.back();
  if (value < c.least.value) c.least = p;
  if (value > c.greatest.value) c.greatest = p;
  c.last = p;
}

void MinMaxColumns::Break() {
  if (!columns_.empty()) breakPending_ = true;
}

void MinMaxColumns::DropBefore(double time) {
  while (!columns_.empty() && EndOf(columns_.front()) <= time) columns_.pop_front();
  if (columns_.empty()) breakPending_ = false;
}

void MinMaxColumns::DropBeforeColumn(std::int64_t index) {
  while (columns_.size() >= 2 && columns_[1].index < index) columns_.pop_front();
}

void MinMaxColumns::Clear() {
  columns_.clear();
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
  std::optional<ValueRange> range;
  for (const Column& c : columns_) {
    if (EndOf(c) <= from) continue;
    if (static_cast<double>(c.index) * width_ > to) break;
    if (!range) {
      range = ValueRange{c.least.value, c.greatest.value};
    } else {
      range->min = std::min(range->min, c.least.value);
      range->max = std::max(range->max, c.greatest.value);
    }
  }
  return range;
}

}  // namespace motavik
