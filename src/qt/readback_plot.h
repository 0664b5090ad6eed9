// The live chart of the seven physical readbacks: the drawing (ChartCanvas)
// of the chart's model (ReadbackChart), a check box per line (its colour and
// name with its unit), the window from 10 s to 10 min, Pause and Reset zoom.
// The window length and the lines shown are remembered.
//
// It is fed the values already converted for each acquisition (addRecord)
// and has no timer of its own. A recording read back is shown the same way,
// whole, with zoom, pan, cursor and export (showRecording; no window list,
// no pause, nothing remembered).
#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "chart/readback_chart.h"
#include "readbacks/readback_record.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace motavik::qt {

class ChartCanvas;

class ReadbackPlot : public QWidget {
  Q_OBJECT
 public:
  /// The windows the selector offers, in seconds; the chart starts with 60.
  static constexpr std::array<int, 6> kWindowChoices{10, 30, 60, 120, 300, 600};
  static constexpr double kMinimumVisibleSeconds = TimeView::kMinimumVisibleSeconds;

  enum class Kind {
    kLive,       // fed by the acquisitions; window list, pause; remembered
    kRecording,  // a recording shown whole
  };

  explicit ReadbackPlot(Kind kind = Kind::kLive, QWidget* parent = nullptr);

  /// Adds the readbacks of one acquisition; nothing while paused.
  void addRecord(const ReadbackRecord& record);
  /// Adds readbacks taken at `time` without their board words.
  void addSample(std::chrono::system_clock::time_point time, const PhysicalReadbacks& values);
  /// The lines break before the next sample: acquisition was interrupted
  /// (window hidden, chart paused), and what happened meanwhile is unknown.
  void breakLines() { chart_.BreakLines(); }
  /// Shows `records` (in time order) alone, the window their length.
  void showRecording(const std::vector<ReadbackRecord>& records);
  /// The same with the chart's data made beforehand (on another thread).
  void showPrepared(ChartRecording recording);

  void setQuantityShown(Readback id, bool shown);
  bool isQuantityShown(Readback id) const { return chart_.shown(id); }
  void setPaused(bool paused);
  bool isPaused() const { return paused_; }
  void setWindowSeconds(int seconds);
  int windowSeconds() const { return static_cast<int>(chart_.window()); }

  /// The time the chart shows; nothing before a sample.
  std::optional<TimeSpan> visibleSpan() const { return chart_.VisibleSpan(); }
  /// True while the chart follows the newest samples (not zoomed or panned).
  bool isFollowing() const { return chart_.following(); }
  /// Shows `factor` times the visible span (< 1 zooms in), keeping `about`
  /// where it is.
  void zoomTime(double factor, double about);
  /// Moves the visible span by `seconds` (later when positive).
  void panTime(double seconds);
  /// Back to following the newest samples over the whole window.
  void resetZoom();

  /// Puts the cursor at `time`; nothing removes it.
  void setCursorTime(std::optional<double> time);
  std::optional<double> cursorTime() const;
  std::optional<CursorReading> readingAt(double time) const { return chart_.ReadingAt(time); }
  /// The text the cursor shows beside its line.
  QString cursorText() const;

  /// What an exported picture's title names first: the board, or the
  /// recording.
  void setSourceName(const QString& name) { sourceName_ = name; }
  const QString& sourceName() const { return sourceName_; }
  /// The chart as exported: its title (the source, the date and time shown)
  /// over the chart as it is drawn.
  QImage picture() const;
  QString pictureTitle() const;
  /// Saves the picture into the PNG file `path`, atomically. False, with the
  /// reason in `error`, when that fails; the file is then as it was.
  bool exportPng(const QString& path, QString* error) const;
  /// Saves the acquisitions of the visible span into `path` as CSV, in the
  /// columns of the recording (times in UTC), atomically.
  bool exportCsv(const QString& path, QString* error) const;
  std::vector<ReadbackRecord> visibleRecords() const { return chart_.VisibleRecords(); }

  const ReadbackChart& chart() const { return chart_; }
  const ReadbackSeries& series() const { return chart_.series(); }
  ChartCanvas* canvas() const { return canvas_; }
  QCheckBox* shownBox(Readback id) const { return boxes_[static_cast<std::size_t>(id)]; }
  QComboBox* windowSelector() const { return windowList_; }
  QPushButton* pauseButton() const { return pauseButton_; }
  QPushButton* resetZoomButton() const { return resetButton_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void viewChanged();
  /// The check boxes' colour samples, as the lines are drawn on this palette.
  void showSwatches();

  Kind kind_;
  ReadbackChart chart_;
  ChartCanvas* canvas_ = nullptr;
  std::array<QCheckBox*, kReadbackCount> boxes_{};
  QComboBox* windowList_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* resetButton_ = nullptr;
  QString sourceName_;
  bool paused_ = false;
};

}  // namespace motavik::qt
