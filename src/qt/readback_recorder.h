// Recording of the readbacks into a CSV file, one row per acquisition, in
// the same columns as the command line's monitor: a "Record..." button that
// asks for the file and becomes "Stop recording", and a line telling the
// file and the rows written so far.
//
// Every row goes to the system whole as it is written, so a crash loses at
// most the row being written; a row that cannot be written whole (the disk
// is full) is taken back, so the file ends with its last complete row.
// Stopping, or hiding the window, closes the file; the window's close box and
// Escape ask first (mayClose), so a recording never ends by a stray key. A
// file that cannot be opened or written stops the recording and says so in
// a message naming the file and the operating system's reason.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <string>

#include "panel/control_surface.h"
#include "readbacks/readback_record.h"
#include "files/recording_file.h"

class QLabel;
class QPushButton;

namespace motavik::qt {

class ReadbackRecorder : public QWidget {
  Q_OBJECT
 public:
  /// `dialogs` asks for the file and shows the messages, over window `ownerDialog`.
  ReadbackRecorder(ControlSurface& dialogs, int ownerDialog, QWidget* parent = nullptr);
  ~ReadbackRecorder() override;

  /// "q7215-readbacks-2026-12-16-130507.csv" for that date and time: a
  /// second recording the same day gets a name of its own.
  static QString DefaultFileName(const QDateTime& time);

  /// The button when not recording: asks for a file and records into it.
  void askAndStart();
  /// Records into the file `path`, replacing what it held: opens it and
  /// writes the header line. False, after a message, when that fails.
  bool start(const QString& path);
  /// Closes the file; nothing when not recording.
  void stop();
  /// Before the window is closed by the user: true when not recording; when
  /// recording, asks whether to stop it (No is the default), stops it and
  /// returns true on Yes, and returns false on No, the recording going on.
  bool mayClose();
  /// Writes the row of `record` when recording; a write error stops the
  /// recording, and its message is shown once the caller (a polling tick)
  /// has returned to the event loop.
  void append(const ReadbackRecord& record);

  bool isRecording() const { return file_.isOpen(); }
  /// Rows written to the current (or last) file, the header not counted.
  int rowCount() const { return rows_; }
  /// The current (or last) file.
  const QString& fileName() const { return name_; }
  QPushButton* button() const { return button_; }
  QLabel* statusLabel() const { return status_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void close();
  void showState();
  void message(const QString& text);

  ControlSurface& dialogs_;
  int ownerDialog_;
  RecordingFile file_;
  QString name_;
  std::string folder_;  // where the last file was, for the next dialog (remembered)
  int rows_ = 0;
  QPushButton* button_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace motavik::qt
