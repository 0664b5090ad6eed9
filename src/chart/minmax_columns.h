// Min/max decimation of one line of a chart, so that drawing it costs the
// same however many samples it holds.
//
// The time axis is cut into columns of a fixed width (one per pixel column of
// the chart), counted from time 0, so a window that slides keeps its columns:
// a new sample updates the newest column or opens the next one, and the
// columns that slide out are dropped from the front. Each column keeps the
// least and the greatest value it saw, with their times, so a spike of a
// single sample stays visible among any number of others; the first and the
// last point of every piece of the line are kept too, so the line starts and
// ends where its samples do. A piece ends where the line breaks (a value was
// unavailable).
//
// The least and greatest value of the columns held are kept as they slide
// (a queue of the columns that may still become the extreme, for each), so
// the range of a window that follows the samples costs the same however
// many columns it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace motavik {

struct PlotPoint {
  double time = 0;
  double value = 0;
  bool operator==(const PlotPoint&) const = default;
};

struct ValueRange {
  double min = 0;
  double max = 0;
};

class MinMaxColumns {
 public:
  /// Columns `columnWidth` wide (> 0), in the unit of the times.
  explicit MinMaxColumns(double columnWidth) : width_(columnWidth) {}

  double columnWidth() const { return width_; }
  /// The column that holds `time`, counted from time 0.
  std::int64_t IndexOf(double time) const;

  /// Adds a point. Points come in time order; one older than the newest (the
  /// clock was set back) starts the line anew.
  void Append(double time, double value);
  /// The line breaks here: the next point starts a new piece.
  void Break();
  /// Drops the columns that end at or before `time`.
  void DropBefore(double time);
  /// Drops the columns before column `index` (counted from time 0) but the
  /// last of them: the line still runs into column `index` from the point
  /// before it.
  void DropBeforeColumn(std::int64_t index);
  void Clear();

  bool empty() const { return columns_.empty(); }
  /// Columns held; a column the line breaks in counts once for each piece.
  std::size_t columnCount() const { return columns_.size(); }
  /// Time of the newest point; nothing when there is none.
  std::optional<double> newestTime() const;

  /// The points to draw, one list per piece, in time order: for each column
  /// its least and greatest value in the order they came (one point when they
  /// are the same sample), and the first and last point of each piece. A
  /// point between two of the same value on a flat stretch is left out. At
  /// most two points per column and two per piece.
  std::vector<std::vector<PlotPoint>> Pieces() const;
  /// The same for the columns `fromIndex` to `toIndex` (counted from time
  /// 0) only: what a chart redraws of a part of its width. Each piece there
  /// starts with its first point in the range and ends with its last.
  std::vector<std::vector<PlotPoint>> Pieces(std::int64_t fromIndex, std::int64_t toIndex) const;

  /// The column held last before column `index` (counted from time 0), or
  /// `index` when none is; the column held first after it, or `index`: where
  /// a line drawn over a part of the width comes in from and goes on to,
  /// however far apart its samples are.
  std::int64_t ColumnBefore(std::int64_t index) const;
  std::int64_t ColumnAfter(std::int64_t index) const;

  /// Least and greatest value of the columns that reach into [from, to];
  /// nothing when none does. Without a look at every column when the
  /// columns in range run to the newest one.
  std::optional<ValueRange> Range(double from, double to) const;

 private:
  struct Column {
    std::int64_t index = 0;
    PlotPoint first, least, greatest, last;
    bool startsPiece = false;
  };

  double EndOf(const Column& c) const { return static_cast<double>(c.index + 1) * width_; }
  std::vector<std::vector<PlotPoint>> PiecesOf(std::size_t begin, std::size_t end) const;
  /// The column at `position` (counted from the first column ever held).
  const Column& At(std::int64_t position) const {
    return columns_[static_cast<std::size_t>(position - dropped_)];
  }
  /// The newest column was added or its extremes moved: the queues of
  /// extremes take it.
  void TakeNewestExtremes();
  void PopFront();

  double width_;
  std::deque<Column> columns_;
  bool breakPending_ = false;
  /// Columns dropped from the front since the line started.
  std::int64_t dropped_ = 0;
  /// Positions of the columns whose least (greatest) value no later column
  /// goes below (above), oldest first: the front is the extreme of all
  /// columns from the oldest on, and the first at or after any position the
  /// extreme from there on.
  std::deque<std::int64_t> lows_, highs_;
};

}  // namespace motavik
