// What the live chart of the readbacks holds and shows, without a window
// system: the acquisitions of the window, each shown line as min/max columns
// of one pixel, the time shown (following the newest sample, or zoomed and
// panned), the strips the lines are drawn in (one per unit), the cursor's
// reading and the acquisitions an export writes.
//
// A new acquisition says what it changed in the drawing (ChartChange): while
// the chart follows the samples, the columns slide left by whole columns and
// only the newest ones change, so a drawing can move what it has and draw
// the new columns alone; the cost of a tick does not grow with the window.
// A hidden line costs nothing: it is rebuilt from the samples when shown.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "chart/chart_time.h"
#include "chart/minmax_columns.h"
#include "readbacks/readback_record.h"
#include "chart/readback_series.h"

namespace motavik {

/// The lines drawn against one value axis: the shown quantities of one
/// scale (one unit; demand and duty share the percent strip).
struct ChartStrip {
  int scale = 0;
  std::vector<Readback> ids;  // in table order
  bool operator==(const ChartStrip&) const = default;
};

/// What one acquisition changed in the drawing.
struct ChartChange {
  /// Everything is to be drawn again: the time shown, the columns or the
  /// lines changed as a whole.
  bool all = false;
  /// The columns moved this many to the left (the time shown slid).
  std::int64_t shift = 0;
  /// The first column (counted from time 0) whose drawing changed; nothing
  /// when no column did. It and every later column are to be drawn.
  std::optional<std::int64_t> fromIndex;

  bool any() const { return all || shift != 0 || fromIndex.has_value(); }
};

/// What the cursor reads: the time of the sample nearest to it and the values
/// of the lines shown there (empty for a line hidden or without a value).
struct CursorReading {
  double time = 0;
  PhysicalReadbacks values;
};

/// A recording's data as the chart holds it: made on any thread
/// (PrepareChartRecording), taken whole by ReadbackChart::ReplaceWith, so a long
/// recording is not copied on the window's thread.
struct ChartRecording {
  ReadbackSeries series{60.0};
  std::deque<ReadbackRecord> records;
  double window = 0;  // the time window that shows it whole
};

/// The chart's data of `records` (in time order).
ChartRecording PrepareChartRecording(const std::vector<ReadbackRecord>& records);

class ReadbackChart {
 public:
  explicit ReadbackChart(double windowSeconds = 60.0);

  // ---- Acquisitions

  /// Adds one acquisition. One older than the newest (the clock was set back)
  /// starts the chart anew.
  ChartChange Append(const ReadbackRecord& record);
  /// The lines break before the next acquisition: what happened meanwhile is
  /// unknown (acquisition was interrupted).
  void BreakLines() { breakPending_ = true; }
  /// Holds `records` (in time order) alone, the window their length: a
  /// recording shown whole.
  void Replace(const std::vector<ReadbackRecord>& records);
  /// The same with the data made beforehand; an empty recording leaves the
  /// chart empty, its memory given back.
  void ReplaceWith(ChartRecording recording);

  const ReadbackSeries& series() const { return series_; }
  /// Every acquisition of the window, board words and all.
  const std::deque<ReadbackRecord>& records() const { return records_; }
  bool empty() const { return series_.empty(); }

  // ---- The lines shown

  void SetShown(Readback id, bool shown);
  bool shown(Readback id) const { return lines_[Index(id)].shown; }
  /// The strips of the lines shown, in table order of their quantities.
  std::vector<ChartStrip> Strips() const;
  /// The columns of the line of `id`: empty while it is hidden.
  const MinMaxColumns& columnsOf(Readback id) const { return lines_[Index(id)].columns; }
  /// Least and greatest value of the lines of `strip` in the columns shown;
  /// nothing when none of them has a value there.
  std::optional<ValueRange> ValuesOf(const ChartStrip& strip) const;

  // ---- Time

  /// The plot's width in pixels: one column each (at least 1).
  void SetColumnCount(int columns);
  int columnCount() const { return columnCount_; }
  double window() const { return view_.window(); }
  /// A new window (the window shown follows the samples again); drops what
  /// no longer fits in it.
  void SetWindow(double seconds);
  bool following() const { return view_.following(); }
  void Zoom(double factor, double about);
  void Pan(double seconds);
  void Follow();
  /// The span shown; nothing before a sample.
  std::optional<TimeSpan> VisibleSpan() const;
  /// The columns shown: the visible span cut into the plot's pixels; nothing
  /// before a sample.
  const std::optional<ColumnSpan>& Columns() const { return columns_; }

  // ---- Reading

  /// What the cursor reads at `time`; nothing when no sample is kept.
  std::optional<CursorReading> ReadingAt(double time) const;
  /// The acquisitions of the visible span, which an export writes.
  std::vector<ReadbackRecord> VisibleRecords() const;

 private:
  struct Line {
    bool shown = false;
    MinMaxColumns columns{1.0};
  };
  static std::size_t Index(Readback id) { return static_cast<std::size_t>(id); }

  /// Cuts the visible span into columns again and rebuilds every shown line.
  void Rebuild();
  void RebuildLine(Readback id);
  void DropRecordsBefore(double time);

  ReadbackSeries series_;
  std::deque<ReadbackRecord> records_;
  std::array<Line, kReadbackCount> lines_{};
  TimeView view_;
  int columnCount_ = 600;
  std::optional<ColumnSpan> columns_;
  bool breakPending_ = false;
};

}  // namespace motavik
