#include "qt/recording_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressBar>
#include <QSettings>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "qt/panel_style.h"
#include "qt/qt_control_surface.h"
#include "qt/readback_panel.h"
#include "qt/remembered_settings.h"
#include "files/recording_reader.h"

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
  progress_ = new QProgressBar;
  progress_->setAccessibleName(tr("Reading the recording"));
  progress_->setRange(0, 1000);
  progress_->hide();
  auto* column = new QVBoxLayout(this);
  column->addWidget(panel_);
  column->addWidget(progress_);
  resize(kInitialSize);
  surface_.registerWindow(kRecordingWindow, this);
}

RecordingWindow::~RecordingWindow() { stopReading(); }

void RecordingWindow::stopReading() {
  if (giveUp_) *giveUp_ = true;
  if (reader_.joinable()) reader_.join();
  giveUp_.reset();
  reading_ = false;
  progress_->hide();
}

void RecordingWindow::askAndOpen() {
  FileDialogRequest request;
  request.ownerDialog = isVisible() ? kRecordingWindow : kMainWindow;
  request.startFolder = remembered::RecordingFolder(QSettings()).toStdString();
  request.filter = kFileFilter;
  request.defaultExtension = "csv";
  const std::optional<std::string> path = surface_.AskOpenFileName(request);
  if (path) openInBackground(QString::fromStdString(*path));
}

bool RecordingWindow::open(const QString& path) {
  stopReading();
  remembered::kRecordingFolder.write(QFileInfo(path).absolutePath());
  RecordingRead read = ReadRecordingFile(path.toStdString());
  ChartRecording chart = PrepareChartRecording(read.records);
  return showRead(path, read, std::move(chart));
}

void RecordingWindow::openInBackground(const QString& path) {
  stopReading();
  remembered::kRecordingFolder.write(QFileInfo(path).absolutePath());
  reading_ = true;
  giveUp_ = std::make_shared<std::atomic<bool>>(false);
  progress_->setValue(0);
  progress_->setFormat(tr("Reading %1: %p%").arg(QFileInfo(path).fileName()));
  progress_->show();
  QDialog::show();
  raise();
  // What the thread posts runs on the window's thread, and not at all once
  // the window is gone; the window waits for the thread before it goes.
  reader_ = std::thread([this, path, file = path.toStdString(), giveUp = giveUp_] {
    auto read = std::make_shared<RecordingRead>(ReadRecordingFile(file, [this, giveUp](std::size_t done, std::size_t total) {
      const int permille = total ? static_cast<int>(done * 1000 / total) : 0;
      QMetaObject::invokeMethod(progress_, [this, permille] { progress_->setValue(permille); }, Qt::QueuedConnection);
      return !*giveUp;
    }));
    if (*giveUp) return;
    // The chart's data too is made here, not on the window's thread.
    auto chart = std::make_shared<ChartRecording>(PrepareChartRecording(read->records));
    read->records = {};
    QMetaObject::invokeMethod(this, [this, path, read, chart, giveUp] {
      if (*giveUp) return;
      if (reader_.joinable()) reader_.join();
      reading_ = false;
      progress_->hide();
      showRead(path, *read, std::move(*chart));
    }, Qt::QueuedConnection);
  });
}

void RecordingWindow::closeEvent(QCloseEvent* event) {
  stopReading();
  panel_->dropRecording();
#ifdef __GLIBC__
  malloc_trim(0);  // the freed acquisitions go back to the system now
#endif
  QDialog::closeEvent(event);
}

bool RecordingWindow::showRead(const QString& path, const RecordingRead& read, ChartRecording chart) {
  if (!read.ok) {
    surface_.ShowMessage(isVisible() ? kRecordingWindow : kMainWindow,
                         tr("Cannot show the recording %1: %2").arg(path, QString::fromStdString(read.error)).toStdString(),
                         kCaption);
    return false;
  }
  panel_->showRecording(path, std::move(chart), QString::fromStdString(read.note));
  setWindowTitle(tr("Q7215 - Recording %1").arg(QFileInfo(path).fileName()));
  QDialog::show();
  raise();
  return true;
}

}  // namespace motavik::qt
