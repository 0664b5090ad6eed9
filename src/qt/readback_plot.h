// The live chart of the seven physical readbacks over a sliding window of
// time: one line per quantity, named with its unit and drawn in its own
// colour, each shown or hidden by its check box; one value axis per unit of
// the lines shown, fitted to what they show with a least span per quantity
// (demand and duty share the percent axis); a time axis in local time; a
// selectable window from 10 s to 10 min and a pause.
//
// It can be questioned: the wheel zooms the time axis about the mouse, a drag
// pans it, "Reset zoom" (or a double click) returns to the live window; a
// cursor follows the mouse and reads every shown value at its time; the
// visible part exports as a picture or as CSV rows in the recording's
// columns. The window length and the lines shown are remembered.
//
// Cost: the chart is fed the values already converted for each acquisition
// (addRecord) and has no timer. Each shown line is kept as min/max columns,
// one per pixel of the plot's width, which a sample updates or extends; so a
// tick costs the same with 10 s or 10 min of noisy samples, and a hidden line
// costs nothing (it is rebuilt from the history when shown again). A sample
// that changes no value is not drawn, except that the time axis slides at
// most once a second so the chart keeps up with the clock. Unavailable values
// leave gaps in their line.
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "tools/minmax_columns.h"
#include "tools/readback_record.h"
#include "tools/readback_series.h"

class QCheckBox;
class QComboBox;
class QGraphicsItem;
class QGraphicsLineItem;
class QGraphicsTextItem;
class QPushButton;

class QChart;
class QChartView;
class QDateTimeAxis;
class QValueAxis;

namespace motavik::qt {

class ReadbackPlot : public QWidget {
  Q_OBJECT
 public:
  /// The windows the selector offers, in seconds; the chart starts with 60.
  static constexpr std::array<int, 6> kWindowChoices{10, 30, 60, 120, 300, 600};
  static constexpr int kDefaultWindowSeconds = 60;
  /// Unchanged samples redraw the chart at most this often, to slide the
  /// time axis.
  static constexpr double kSlidePeriodSeconds = 1.0;
  /// The narrowest span the time axis zooms to.
  static constexpr double kMinimumVisibleSeconds = 2.0;
  /// One wheel step shows this share of the span before it.
  static constexpr double kWheelZoomStep = 0.8;

  /// A span of time in seconds since the epoch.
  struct TimeSpan {
    double from = 0;
    double to = 0;
  };

  /// What the cursor reads: the time of the sample nearest to it and the
  /// values of the lines shown there (empty for a line hidden or without a
  /// value at that sample).
  struct CursorReading {
    double time = 0;
    PhysicalReadbacks values;
  };

  explicit ReadbackPlot(QWidget* parent = nullptr);

  /// Adds the readbacks of one acquisition; nothing while paused.
  void addRecord(const ReadbackRecord& record);
  /// Adds readbacks taken at `time` without their board words.
  void addSample(std::chrono::system_clock::time_point time, const PhysicalReadbacks& values);
  /// The lines break before the next sample: acquisition was interrupted
  /// (window hidden, chart paused), and what happened meanwhile is unknown.
  void breakLines() { breakPending_ = true; }

  void setQuantityShown(Readback id, bool shown);
  bool isQuantityShown(Readback id) const;
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }
  void setWindowSeconds(int seconds);
  int windowSeconds() const;

  /// The time the chart shows: the window up to the newest sample while it
  /// follows them, else what zoom and pan chose. Nothing before a sample.
  std::optional<TimeSpan> visibleSpan() const;
  /// True while the chart follows the newest samples (not zoomed or panned).
  bool isFollowing() const { return !fixedSpan_; }
  /// Shows `factor` times the visible span (< 1 zooms in), keeping `about`
  /// where it is; no narrower than kMinimumVisibleSeconds, no wider than the
  /// window.
  void zoomTime(double factor, double about);
  /// Moves the visible span by `seconds` (later when positive), within the
  /// samples kept.
  void panTime(double seconds);
  /// Back to following the newest samples over the whole window.
  void resetZoom();

  /// Puts the cursor at `time`; nothing removes it.
  void setCursorTime(std::optional<double> time);
  std::optional<double> cursorTime() const { return cursorTime_; }
  /// What the cursor reads at `time`; nothing when no sample is kept.
  std::optional<CursorReading> readingAt(double time) const;

  /// Writes the chart as it is shown into the PNG file `path`. False, with
  /// the reason in `error`, when that fails.
  bool exportPng(const QString& path, QString* error) const;
  /// Writes the acquisitions of the visible span into `path` as CSV, in the
  /// columns of the recording (times in UTC); replaces the file only once
  /// all of it is written. False, with the reason in `error`, when that fails.
  bool exportCsv(const QString& path, QString* error) const;
  /// The acquisitions the CSV export would write.
  std::vector<ReadbackRecord> visibleRecords() const;

  const ReadbackSeries& series() const { return series_; }
  /// Points of the line of `id` the chart draws (all its pieces).
  int pointCount(Readback id) const;
  /// Pieces the line of `id` is drawn in: more than one where it has gaps.
  int pieceCount(Readback id) const;
  /// The points the line of `id` is drawn through, piece by piece.
  const std::vector<std::vector<PlotPoint>>& drawnPieces(Readback id) const {
    return lines_[static_cast<std::size_t>(id)].pieces;
  }
  /// The value axis the line of `id` is drawn against.
  QValueAxis* valueAxis(Readback id) const;
  QDateTimeAxis* timeAxis() const { return timeAxis_; }
  /// How many times the chart was redrawn since it was made.
  int redrawCount() const { return redraws_; }
  /// The pixel columns the lines are decimated into.
  int columnCount() const { return columns_; }

  QCheckBox* shownBox(Readback id) const;
  QComboBox* windowSelector() const { return windowList_; }
  QPushButton* pauseButton() const { return pauseButton_; }
  QPushButton* resetZoomButton() const { return resetButton_; }
  QChart* chart() const { return chart_; }
  QChartView* chartView() const { return view_; }
  /// The text the cursor shows beside its line.
  QString cursorText() const;

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Line {
    QCheckBox* box = nullptr;
    MinMaxColumns columns{1.0};
    std::vector<std::vector<PlotPoint>> pieces;  // as drawn
  };

  void append(const ReadbackRecord& record, const PhysicalReadbacks& values);
  void redraw();
  void drawLine(Readback id);
  void paintLines(QPainter& painter, const QRectF& area) const;
  void rebuildLine(Readback id);
  void rebuildShownLines();
  void fitValueAxes();
  void fitTimeAxis(const TimeSpan& span);
  void placeCursor();
  void applyPalette();
  void setFixedSpan(std::optional<TimeSpan> span);
  /// The span the lines' columns are built for: the visible one, or the
  /// window up to the newest sample.
  TimeSpan columnSpan() const;
  double columnWidth() const;
  int plotWidthPixels() const;
  /// The time at x of the chart view's viewport; nothing outside the plot.
  std::optional<double> timeAtViewX(double x, bool clampToPlot) const;
  void rememberShown(Readback id) const;
  QValueAxis* axisOfScale(int scale) const { return valueAxes_[static_cast<std::size_t>(scale)]; }

  ReadbackSeries series_;
  /// Every acquisition of the window, board words and all, for the export.
  std::deque<ReadbackRecord> records_;
  std::array<Line, kReadbackCount> lines_{};
  std::vector<QValueAxis*> valueAxes_;  // one per scale
  std::vector<std::optional<ValueRange>> axisRanges_;  // as last set, per scale
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QDateTimeAxis* timeAxis_ = nullptr;
  QComboBox* windowList_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* resetButton_ = nullptr;
  QGraphicsItem* linesItem_ = nullptr;
  QGraphicsLineItem* cursorLine_ = nullptr;
  QGraphicsTextItem* cursorLabel_ = nullptr;
  std::optional<TimeSpan> fixedSpan_;  // zoomed or panned; empty while following
  std::optional<double> cursorTime_;
  std::optional<double> dragFromX_;
  int columns_ = 0;
  std::optional<int> timeOffsetShown_;  // the UTC offset the time axis's title names, in s
  bool paused_ = false;
  bool breakPending_ = false;
  double lastDrawnTime_ = 0;
  int redraws_ = 0;
};

}  // namespace motavik::qt
