/*
 * Shows a recorded CSV file in a ReadbackPanel of its own. askAndOpen() gets a path from the user
 * and hands it to open(), which reads the file completely before touching the panel, so a refused
 * file leaves the window as it was. Construction registers the window under kRecordingWindow, the
 * number its dialogs give as their owner while it is visible.
 */
#include "qt/recording_window.h"

#include <QFileInfo>
#include <QSettings>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "qt/panel_style.h"
#include "qt/qt_control_surface.h"
#include "qt/readback_panel.h"
#include "qt/remembered_settings.h"
#include "tools/recording_reader.h"

namespace motavik::qt {

namespace {

constexpr const char* kCaption = "Open recording";
constexpr const char* kFileFilter = "CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||";
constexpr QSize kInitialSize{760, 620};

}  // namespace

RecordingWindow::RecordingWindow(QtControlSurface& surface, QWidget* parent)
    : QDialog(parent, kChildWindowFlags), surface_(surface) {
  setWindowTitle(tr("Q7215 - Recording"));
  panel_ = new ReadbackPanel(surface, nullptr, ReadbackPanel::Source::kRecording, kRecordingWindow);
  auto* column = new QVBoxLayout(this);
  column->addWidget(panel_);
  resize(kInitialSize);
  surface_.registerWindow(kRecordingWindow, this);
}

void RecordingWindow::askAndOpen() {
  FileDialogRequest request;
  // Until a recording has been shown this window is hidden, so the main window owns the dialog.
  request.ownerDialog = isVisible() ? kRecordingWindow : kMainWindow;
  request.startFolder = remembered::RecordingFolder(QSettings()).toStdString();
  request.filter = kFileFilter;
  request.defaultExtension = "csv";
  const std::optional<std::string> path = surface_.AskOpenFileName(request);
  if (path) open(QString::fromStdString(*path));
}

bool RecordingWindow::open(const QString& path) {
  // Stored before reading, so the next dialog starts in this folder even when the file is refused.
  remembered::kRecordingFolder.write(QFileInfo(path).absolutePath());
  const RecordingRead read = ReadRecordingFile(path.toStdString());
  if (!read.ok) {
    surface_.ShowMessage(isVisible() ? kRecordingWindow : kMainWindow,
                         tr("Cannot show the recording %1: %2").arg(path, QString::fromStdString(read.error)).toStdString(),
                         kCaption);
    return false;
  }
  panel_->showRecording(path, read.records, QString::fromStdString(read.note));
  setWindowTitle(tr("Q7215 - Recording %1").arg(QFileInfo(path).fileName()));
  show();
  raise();
  return true;
}

}  // namespace motavik::qt
