#include "qt/readback_panel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "panel/control_id.h"
#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "readbacks/readback_record.h"
#include "qt/readback_plot.h"
#include "qt/readback_recorder.h"
#include "qt/remembered_settings.h"

namespace motavik::qt {

namespace {

constexpr const char* kExportCaption = "Export chart";

// What the save dialog needs for one export format. The filter has the form ToQtNameFilters takes,
// closed by "||"; the extension has no dot, since the suggested file name puts its own before it.
struct ExportKind {
  const char* filter;
  const char* extension;
};
constexpr ExportKind kPng{"PNG Files(*.png)|*.png|All Files(*.*)|*.*||", "png"};
constexpr ExportKind kCsv{"CSV Files(*.csv)|*.csv|All Files(*.*)|*.*||", "csv"};

}  // namespace

ReadbackPanel::ReadbackPanel(ControlSurface& dialogs, QWidget* parent, Source source, int ownerDialog)
    : QWidget(parent), dialogs_(dialogs), ownerDialog_(ownerDialog) {
  QWidget* fileState = nullptr;
  if (source == Source::kBoard) {
    plot_ = new ReadbackPlot;
    // Needs plot_, so it comes after the plot is made. The empty name makes picture titles start
    // with "Q7215, no board" until a board is set.
    setBoardName({});
    fileState = recorder_ = new ReadbackRecorder(dialogs, ownerDialog);
  } else {
    plot_ = new ReadbackPlot(ReadbackPlot::Kind::kRecording);
    fileState = recordingLabel_ = new QLabel;
    // A file name is shown literally; by default a QLabel would render text that looks like HTML
    // as rich text.
    recordingLabel_->setTextFormat(Qt::PlainText);
    recordingLabel_->setWordWrap(true);
  }
  exportPng_ = new QPushButton(tr("Export PNG..."));
  exportCsv_ = new QPushButton(tr("Export CSV..."));
  for (QPushButton* button : {exportPng_, exportCsv_}) {
    // Not auto-default: taking the focus does not make it the window's
    // default button in place of SET.
    button->setAutoDefault(false);
    button->setToolTip(tr("Saves the part of the chart shown now"));
  }
  connect(exportPng_, &QPushButton::clicked, this, &ReadbackPanel::askAndExportPng);
  connect(exportCsv_, &QPushButton::clicked, this, &ReadbackPanel::askAndExportCsv);

  auto* files = new QHBoxLayout;
  files->addWidget(fileState, 1);
  files->addWidget(exportPng_);
  files->addWidget(exportCsv_);
  // Installed on this widget, the layout makes it the parent of the widgets added, which were
  // created without one; they are deleted with the panel.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(plot_, 1);
  column->addLayout(files);
}

void ReadbackPanel::attach(PanelEngine& engine) {
  engine.setAcquisitionListener([this](const ReadbackRecord& record) { takeRecord(record); });
}

void ReadbackPanel::attach(PanelHost& host) {
  host.setAcquisitionListener([this](const ReadbackRecord& record) { takeRecord(record); });
}

// Needs a panel made for Source::kBoard, the one that has a recorder. A paused plot drops the
// record, but the recorder is still given it.
void ReadbackPanel::takeRecord(const ReadbackRecord& record) {
  plot_->addRecord(record);
  recorder_->append(record);
}

void ReadbackPanel::showRecording(const QString& path, const std::vector<ReadbackRecord>& records,
                                  const QString& note) {
  showRecording(path, PrepareChartRecording(records), note);
}

void ReadbackPanel::showRecording(const QString& path, ChartRecording recording, const QString& note) {
  const QString name = QFileInfo(path).fileName();
  const std::size_t count = recording.records.size();
  plot_->setSourceName(tr("Recording %1").arg(name));
  plot_->showPrepared(std::move(recording));
  if (!recordingLabel_) return;
  QString text = count == 1 ? tr("%1: 1 acquisition").arg(name)
                                     : tr("%1: %2 acquisitions").arg(name).arg(count);
  if (!note.isEmpty()) text += QStringLiteral("; ") + note;
  recordingLabel_->setText(text);
  recordingLabel_->setToolTip(path);
}

void ReadbackPanel::dropRecording() {
  plot_->showPrepared(ChartRecording{});
  if (recordingLabel_) {
    recordingLabel_->clear();
    recordingLabel_->setToolTip({});
  }
}

void ReadbackPanel::setBoardName(const QString& board) {
  plot_->setSourceName(board.isEmpty() ? tr("Q7215, no board") : QStringLiteral("Q7215 %1").arg(board));
}

void ReadbackPanel::askAndExportPng() { askAndExport(Export::kPng); }
void ReadbackPanel::askAndExportCsv() { askAndExport(Export::kCsv); }

void ReadbackPanel::askAndExport(Export kind) {
  const ExportKind& k = kind == Export::kPng ? kPng : kCsv;
  FileDialogRequest request;
  request.ownerDialog = ownerDialog_;
  request.startFolder = remembered::kChartExportFolder.read().toStdString();
  request.filter = k.filter;
  request.defaultExtension = k.extension;
  request.initialName = QStringLiteral("q7215-chart-%1.%2")
                            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
                                 QLatin1String(k.extension))
                            .toStdString();
  request.confirmOverwrite = true;
  const std::optional<std::string> chosen = dialogs_.AskSaveFileName(request);
  // Cancelling leaves the remembered folder alone and sends no notice.
  if (!chosen) return;
  const QString path = QString::fromStdString(*chosen);
  // Kept before the export is tried, so the next dialog starts in this folder even when writing
  // fails.
  remembered::kChartExportFolder.write(QFileInfo(path).absolutePath());
  QString error;
  const bool written = kind == Export::kPng ? plot_->exportPng(path, &error) : plot_->exportCsv(path, &error);
  if (!written) {
    dialogs_.ShowMessage(ownerDialog_, tr("Cannot export to %1: %2").arg(path, error).toStdString(),
                         kExportCaption);
  }
  if (noticeListener_) {
    noticeListener_(PanelNotice::Of(written ? NoticeKind::kExported : NoticeKind::kExportFailed)
                        .Path(*chosen)
                        .What(kind == Export::kPng ? "PNG" : "CSV")
                        .Reason(written ? std::string() : error.toStdString()));
  }
}

void ReadbackPanel::hideEvent(QHideEvent* event) {
  // Nothing is acquired while the window is hidden: the lines do not bridge it.
  plot_->breakLines();
  QWidget::hideEvent(event);
}

}  // namespace motavik::qt
