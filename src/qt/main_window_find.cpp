// The main window's search field, comparison window and presets menu.
#include <QBoxLayout>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>

#include "panel/panel_engine.h"
#include "panel/panel_view.h"
#include "panel/presets.h"
#include "qt/compare_window.h"
#include "qt/find_bar.h"
#include "qt/main_window.h"
#include "qt/remembered_settings.h"

namespace motavik::qt {

// Above the window's controls, under the menus, across the window.
void MainWindow::addFindBar() {
  findBar_ = new FindBar(this);
  findBar_->setChosenSink([this](ControlId control) {
    if (engine_) engine_->ShowField(control);
  });
  if (auto* box = qobject_cast<QBoxLayout*>(layout()))
    box->insertWidget(0, findBar_);
  else
    layout()->addWidget(findBar_);
}

CompareWindow& MainWindow::compareWindow() {
  if (!compareWindow_) {
    compareWindow_ = new CompareWindow(this);
    compareWindow_->setWindowIcon(windowIcon());
    compareWindow_->onTake = [this](std::size_t row) {
      if (engine_) engine_->TakeCompared(row);
    };
    compareWindow_->onTakeAll = [this] {
      if (engine_) engine_->TakeAllCompared();
    };
    compareWindow_->onClosed = [this] {
      if (engine_) engine_->CloseComparison();
    };
    placeBesideOnce(*compareWindow_);
  }
  return *compareWindow_;
}

void MainWindow::drawComparison(const PanelView& view) {
  if (!view.comparison) {
    if (compareWindow_ && compareWindow_->isVisible()) compareWindow_->hide();
    return;
  }
  CompareWindow& window = compareWindow();
  window.draw(*view.comparison);
  if (!window.isVisible()) {
    window.show();
    window.raise();
  }
}

QString MainWindow::presetFolder() const {
  const QString remembered = remembered::kPresetFolder.read();
  if (!remembered.isEmpty()) return remembered;
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets");
}

void MainWindow::rebuildPresetsMenu() {
  if (!presetsMenu_) return;
  presetsMenu_->clear();
  connect(presetsMenu_->addAction(tr("Save as Preset\u2026")), &QAction::triggered, this, &MainWindow::saveAsPreset);
  const std::vector<Preset> presets = ListPresets(presetFolder().toStdString());
  if (!presets.empty()) presetsMenu_->addSeparator();
  for (const Preset& preset : presets) {
    const QString path = QString::fromStdString(preset.path);
    QAction* action = presetsMenu_->addAction(QString::fromStdString(preset.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setStatusTip(path);
    connect(action, &QAction::triggered, this, [this, path] {
      if (engine_) engine_->LoadSettingsFrom(path.toStdString());
    });
  }
}

void MainWindow::saveAsPreset() {
  if (!engine_) return;
  bool ok = false;
  const QString name = QInputDialog::getText(this, tr("Save as Preset"), tr("Name of the preset:"),
                                             QLineEdit::Normal, QString(), &ok);
  if (!ok) return;
  std::string problem;
  const QString folder = presetFolder();
  const std::optional<std::string> path = PresetPath(folder.toStdString(), name.toStdString(), &problem);
  if (!path) {
    QMessageBox::warning(this, tr("Save as Preset"), tr("Not saved: %1.").arg(QString::fromStdString(problem)));
    return;
  }
  const QString file = QString::fromStdString(*path);
  if (QFileInfo::exists(file) &&
      QMessageBox::question(this, tr("Save as Preset"), tr("The preset \"%1\" exists. Replace it?").arg(name.trimmed())) !=
          QMessageBox::Yes)
    return;
  remembered::kPresetFolder.write(folder);
  engine_->SaveSettingsTo(*path);
}

}  // namespace motavik::qt
