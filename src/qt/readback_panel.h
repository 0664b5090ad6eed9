// The side of the Data Acquisition window beside its own controls: the live
// chart of the readbacks, its export, and the recording. Chart and recording
// are fed from the panel engine's acquisition listener, with the record of
// the words the polling tick has just read in its block exchange, converted
// and stamped by the engine: the same record for the chart and the file, and
// the board sees no traffic of its own from here.
//
// The same, for a recording read back: its chart, whole, with its export,
// and a line naming the file and what was left out of it.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "panel/control_id.h"
#include "panel/control_surface.h"
#include "panel/panel_notice.h"
#include "chart/readback_chart.h"
#include "readbacks/readback_record.h"

class QLabel;
class QPushButton;

namespace motavik {
class PanelEngine;
class PanelHost;
}

namespace motavik::qt {

class ReadbackPlot;
class ReadbackRecorder;

class ReadbackPanel : public QWidget {
  Q_OBJECT
 public:
  enum class Source {
    kBoard,      // the live chart and the recording
    kRecording,  // a recording read back
  };

  /// `dialogs` asks for the files (recording, export) and shows the
  /// messages, over the window `ownerDialog`.
  explicit ReadbackPanel(ControlSurface& dialogs, QWidget* parent = nullptr, Source source = Source::kBoard,
                         int ownerDialog = kDataAcquisition);

  /// Shows the recording read from `path` (its acquisitions `records`);
  /// `note` says what was left out of it.
  /// Drops the recording shown (its memory with it).
  void dropRecording();
  void showRecording(const QString& path, const std::vector<ReadbackRecord>& records, const QString& note);
  /// The same with the chart's data made beforehand (on another thread).
  void showRecording(const QString& path, ChartRecording recording, const QString& note);

  /// Listens to `engine`'s acquisitions.
  void attach(PanelEngine& engine);
  /// Listens to the acquisitions of the engine behind `host`, on the
  /// window's thread.
  void attach(PanelHost& host);

  /// One acquisition, into the chart and the recording.
  void takeRecord(const ReadbackRecord& record);

  /// The board the acquisitions come from, as an exported picture's title
  /// names it ("board 1234 on /dev/ttyUSB0"); empty without a board.
  void setBoardName(const QString& board);

  /// The export buttons: ask for a file, write the visible part of the chart
  /// into it as a picture or as CSV rows, and say so when that fails.
  void askAndExportPng();
  void askAndExportCsv();

  /// Called with the notice of each export written or failed (the main
  /// window's status bar shows it).
  void setNoticeListener(std::function<void(const PanelNotice&)> listener) { noticeListener_ = std::move(listener); }

  ReadbackPlot* plot() const { return plot_; }
  /// The recording; none for a recording read back.
  ReadbackRecorder* recorder() const { return recorder_; }
  /// What a recording read back holds; none for the live chart.
  QLabel* recordingLabel() const { return recordingLabel_; }
  QPushButton* exportPngButton() const { return exportPng_; }
  QPushButton* exportCsvButton() const { return exportCsv_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  enum class Export { kPng, kCsv };
  void askAndExport(Export kind);

  ControlSurface& dialogs_;
  int ownerDialog_;
  ReadbackPlot* plot_ = nullptr;
  ReadbackRecorder* recorder_ = nullptr;
  QLabel* recordingLabel_ = nullptr;
  QPushButton* exportPng_ = nullptr;
  QPushButton* exportCsv_ = nullptr;
  std::function<void(const PanelNotice&)> noticeListener_;
};

}  // namespace motavik::qt
