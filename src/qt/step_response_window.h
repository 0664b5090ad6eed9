// "Step Response…", opened from Data Acquisition: the field to step (the
// demand input by default, any page field), its start and end values from
// the field's own entries, the times before and after the step, Start; the
// last runs overlaid in the chart's style (speed over current, the time
// from the step, the step marked), each labelled with what differed from
// the run before; their metrics beside; Export PNG and CSV.
//
// The capture runs on the engine's board thread as any job does
// (PanelEngine::RunStepResponse, posted to the host); its result comes back
// to this window as data and is drawn here.
#pragma once

#include <QDialog>
#include <QWidget>

#include "panel/step_response.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace motavik {
class PanelHost;
}

namespace motavik::qt {

class QtControlSurface;

/// The window's number for the dialogs it owns: not one of the board's.
inline constexpr int kStepResponseWindow = 201;

/// The overlaid runs: a strip of speed over a strip of current, against the
/// time from each run's step.
class StepCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit StepCanvas(QWidget* parent = nullptr);
  /// Draws `runs` (oldest first), the last one strongest.
  void setRuns(const StepRuns* runs);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const StepRuns* runs_ = nullptr;
};

/// The colour of run number `number` (0xRRGGBB), distinct for the runs kept.
std::uint32_t StepRunColour(int number);

class StepResponseWindow : public QDialog {
  Q_OBJECT
 public:
  /// `surface` asks for the files and shows the messages; `host` runs the
  /// capture on the board thread.
  StepResponseWindow(QtControlSurface& surface, PanelHost& host, QWidget* parent = nullptr);

  /// The settings as the window's inputs give them.
  StepSettings settings() const;
  /// Chooses the field to step (its entries fill the two value lists).
  void chooseField(const QString& name);

  /// Posts the capture with the settings shown; nothing while one runs.
  void start();
  /// Takes one run's result (window thread).
  void takeRun(const StepRun& run);
  /// Whether a capture has been posted and not come back yet.
  bool capturing() const { return capturing_; }

  /// Ask for a file, then save the overlay as a picture, or the runs'
  /// samples as CSV; a message when that fails.
  void askAndExportPng();
  void askAndExportCsv();
  /// The overlay as exported: a title over the chart and its metrics.
  QImage picture() const;
  bool exportPng(const QString& path, QString* error) const;
  bool exportCsv(const QString& path, QString* error) const;

  const StepRuns& runs() const { return runs_; }
  QComboBox* fieldList() const { return field_; }
  QComboBox* startList() const { return from_; }
  QComboBox* endList() const { return to_; }
  QDoubleSpinBox* beforeBox() const { return before_; }
  QDoubleSpinBox* afterBox() const { return after_; }
  QPushButton* startButton() const { return startButton_; }
  QLabel* outcomeLabel() const { return outcome_; }
  QPushButton* exportPngButton() const { return exportPng_; }
  QPushButton* exportCsvButton() const { return exportCsv_; }
  QTableWidget* metricsTable() const { return metrics_; }
  StepCanvas* canvas() const { return canvas_; }

 private:
  enum class Export { kPng, kCsv };
  void askAndExport(Export kind);
  void showMetrics();

  QtControlSurface& surface_;
  PanelHost& host_;
  StepRuns runs_;
  bool capturing_ = false;
  QComboBox* field_ = nullptr;
  QComboBox* from_ = nullptr;
  QComboBox* to_ = nullptr;
  QDoubleSpinBox* before_ = nullptr;
  QDoubleSpinBox* after_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QPushButton* exportPng_ = nullptr;
  QPushButton* exportCsv_ = nullptr;
  QLabel* outcome_ = nullptr;
  QTableWidget* metrics_ = nullptr;
  StepCanvas* canvas_ = nullptr;
  QWidget* chartAndMetrics_ = nullptr;
};

}  // namespace motavik::qt
