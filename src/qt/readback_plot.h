// The live chart of the seven physical readbacks over a sliding window of
// time: one line per quantity, named with its unit and drawn in its own
// colour, each shown or hidden by its check box; one value axis per unit of
// the lines shown, fitted to what they show (demand and duty share the
// percent axis); a selectable window from 10 s to 10 min and a pause.
//
// The chart is fed the values already converted for each acquisition
// (addSample) and costs nothing between them: it has no timer. A sample that
// changes no value is not drawn, except that the time axis slides at most
// once a second so the chart keeps up with the clock. Unavailable values
// leave gaps in their line.
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <vector>

#include "tools/readback_series.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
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

  explicit ReadbackPlot(QWidget* parent = nullptr);

  /// Adds the readbacks of one acquisition taken at `time`; nothing while
  /// paused.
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

  const ReadbackSeries& series() const { return series_; }
  /// Points of the line of `id` the chart holds (all its pieces).
  int pointCount(Readback id) const;
  /// Pieces the line of `id` is drawn in: more than one where it has gaps.
  int pieceCount(Readback id) const;
  /// The value axis the line of `id` is drawn against.
  QValueAxis* valueAxis(Readback id) const;
  QDateTimeAxis* timeAxis() const { return timeAxis_; }
  /// How many times the chart was redrawn since it was made.
  int redrawCount() const { return redraws_; }

  QCheckBox* shownBox(Readback id) const;
  QComboBox* windowSelector() const { return windowList_; }
  QPushButton* pauseButton() const { return pauseButton_; }
  QChart* chart() const { return chart_; }

 private:
  struct Line {
    QCheckBox* box = nullptr;
    std::vector<QLineSeries*> pieces;
  };

  void redraw();
  void drawLine(Readback id);
  void fitValueAxes();
  QLineSeries* newPiece(Readback id);
  QValueAxis* axisOfScale(int scale) const { return valueAxes_[static_cast<std::size_t>(scale)]; }

  ReadbackSeries series_;
  std::array<Line, kReadbackCount> lines_{};
  std::vector<QValueAxis*> valueAxes_;  // one per scale
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QDateTimeAxis* timeAxis_ = nullptr;
  QComboBox* windowList_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  bool paused_ = false;
  bool breakPending_ = false;
  double lastDrawnTime_ = 0;
  int redraws_ = 0;
};

}  // namespace motavik::qt
