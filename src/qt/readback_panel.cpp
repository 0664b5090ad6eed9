#include "qt/readback_panel.h"

#include <QVBoxLayout>

#include "panel/control_id.h"
#include "panel/panel_engine.h"
#include "tools/readback_record.h"
#include "qt/readback_plot.h"
#include "qt/readback_recorder.h"

namespace motavik::qt {

ReadbackPanel::ReadbackPanel(ControlSurface& dialogs, QWidget* parent) : QWidget(parent) {
  plot_ = new ReadbackPlot;
  recorder_ = new ReadbackRecorder(dialogs, kDataAcquisition);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(plot_, 1);
  column->addWidget(recorder_);
}

void ReadbackPanel::attach(PanelEngine& engine) {
  engine.setAcquisitionListener([this, &engine](const BoardWords& words) {
    takeAcquisition(words, engine.board().config, engine.npp(), engine.rShunt());
  });
}

void ReadbackPanel::takeAcquisition(const BoardWords& words, const Config& config,
                                    std::int32_t npp, std::int32_t rShunt) {
  const ReadbackRecord record = MakeReadbackRecord(clock_(), words, config, npp, rShunt);
  plot_->addSample(record.time, record.values);
  recorder_->append(record);
}

void ReadbackPanel::hideEvent(QHideEvent* event) {
  // Nothing is acquired while the window is hidden: the lines do not bridge it.
  plot_->breakLines();
  QWidget::hideEvent(event);
}

}  // namespace motavik::qt
