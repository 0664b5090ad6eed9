// The main window's search field, comparison window and presets menu.
#include <QBoxLayout>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>

#include "panel/controls.h"
#include "panel/panel_engine.h"
#include "panel/panel_host.h"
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
    if (host_) host_->Post("", [control](PanelEngine& engine) { engine.ShowField(control); });
  });
  // At the right end of the menu bar, where it takes no room of its own.
  menuBar()->setCornerWidget(findBar_, Qt::TopRightCorner);
}

CompareWindow& MainWindow::compareWindow() {
  if (!compareWindow_) {
    compareWindow_ = new CompareWindow(this);
    compareWindow_->setWindowIcon(windowIcon());
    compareWindow_->onTake = [this](std::size_t row) {
      if (host_) host_->Post("", [row](PanelEngine& engine) { engine.TakeCompared(row); });
    };
    compareWindow_->onTakeAll = [this] {
      if (host_) host_->Post("", [](PanelEngine& engine) { engine.TakeAllCompared(); });
    };
    compareWindow_->onClosed = [this] {
      if (host_) host_->Post("", [](PanelEngine& engine) { engine.CloseComparison(); });
    };
    addAuxiliaryWindow(*compareWindow_);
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
  if (!window.isVisible()) showAuxiliaryWindow(window);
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
      if (host_)
        host_->Post(SequenceOf(control::kLoadButton),
                    [file = path.toStdString()](PanelEngine& engine) { engine.LoadSettingsFrom(file); });
    });
  }
}

void MainWindow::saveAsPreset() {
  if (!host_) return;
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
  host_->Post("", [file = *path](PanelEngine& engine) { engine.SaveSettingsTo(file); });
}

}  // namespace motavik::qt
