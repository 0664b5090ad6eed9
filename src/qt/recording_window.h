// A recording read back ("File > Open Recording..."): the panel's own
// recording or `q7215ctl monitor --csv`, shown whole in the chart with zoom,
// pan, cursor and export, no board needed. A file that is not a recording,
// or a line that is not one of its rows, is refused with a message naming
// the file and the line. A recording chosen in the dialog is read on a
// thread of its own, the window showing how far it is, so the panel stays
// usable; closing the window gives its memory back.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <thread>

#include "chart/readback_chart.h"
#include "files/recording_reader.h"

class QProgressBar;

namespace motavik::qt {

class QtControlSurface;
class ReadbackPanel;

/// The window's number for the dialogs it owns: not one of the board's.
inline constexpr int kRecordingWindow = 200;

class RecordingWindow : public QDialog {
  Q_OBJECT
 public:
  /// `surface` asks for the files and shows the messages.
  explicit RecordingWindow(QtControlSurface& surface, QWidget* parent = nullptr);

  ~RecordingWindow() override;

  /// Asks for a recording and reads it in the background
  /// (openInBackground); nothing when none is chosen.
  void askAndOpen();
  /// Shows the recording in `path`, read at once. False, after a message
  /// naming the file and what is wrong, when it cannot be shown: the window
  /// then keeps what it showed.
  bool open(const QString& path);
  /// Reads the recording in `path` on a thread of its own, showing how far
  /// it is, then shows it as open() does. A read under way is given up.
  void openInBackground(const QString& path);
  /// Whether a read runs in the background.
  bool reading() const { return reading_; }

  ReadbackPanel* panel() const { return panel_; }

 protected:
  /// Gives up a read under way and drops the recording shown: its memory
  /// goes back to the system.
  void closeEvent(QCloseEvent* event) override;

 private:
  /// Shows what a read of `path` gave, with the chart's data made from it;
  /// false when it is refused.
  bool showRead(const QString& path, const RecordingRead& read, ChartRecording chart);
  void stopReading();

  QtControlSurface& surface_;
  ReadbackPanel* panel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  std::thread reader_;
  std::shared_ptr<std::atomic<bool>> giveUp_;
  bool reading_ = false;
};

}  // namespace motavik::qt
