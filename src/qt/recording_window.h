// A recording read back ("File > Open Recording..."): the panel's own
// recording or `q7215ctl monitor --csv`, shown whole in the chart with zoom,
// pan, cursor and export, no board needed. A file that is not a recording,
// or a line that is not one of its rows, is refused with a message naming
// the file and the line.
#pragma once

#include <QDialog>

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

  /// Asks for a recording and shows it; nothing when none is chosen.
  void askAndOpen();
  /// Shows the recording in `path`. False, after a message naming the file
  /// and what is wrong, when it cannot be shown: the window then keeps what
  /// it showed.
  bool open(const QString& path);

  ReadbackPanel* panel() const { return panel_; }

 private:
  QtControlSurface& surface_;
  ReadbackPanel* panel_ = nullptr;
};

}  // namespace motavik::qt
