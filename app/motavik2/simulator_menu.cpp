/*
 * Builds the menu that works the simulated board while the panel is connected to it. The actions
 * call the server directly, and the plug state is read back from it rather than tracked here. The
 * handlers keep a reference to the server, so it must outlive the window.
 */
#include "simulator_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <string>

#include "qt/main_window.h"
#include "sim/pty_server.h"

namespace motavik::qt {

void AddSimulatorMenu(MainWindow& window, sim::PtyServer& server) {
  QMenu* menu = window.addPanelMenu(QObject::tr("&Simulator"));
  QAction* unplug = menu->addAction(QObject::tr("&Unplug the board"));
  QAction* replug = menu->addAction(QObject::tr("&Plug the board in again"));
  menu->addSeparator();
  QAction* reset = menu->addAction(QObject::tr("Report a chip &reset"));
  QAction* silent = menu->addAction(QObject::tr("&Silent board (no answers)"));
  silent->setCheckable(true);

  // The handlers copy this lambda, because they run after the function has returned. It leaves
  // exactly one of the two plug actions enabled.
  const auto showPlugState = [unplug, replug, &server] {
    const bool plugged = server.serving();
    unplug->setEnabled(plugged);
    replug->setEnabled(!plugged);
  };
  showPlugState();

  QObject::connect(unplug, &QAction::triggered, &window, [&server, showPlugState] {
    server.Unplug();
    showPlugState();
  });
  QObject::connect(replug, &QAction::triggered, &window, [&window, &server, showPlugState] {
    std::string error;
    if (!server.Replug(&error)) {
      QMessageBox::warning(&window, QObject::tr("Simulator"),
                           QObject::tr("The simulated board cannot be plugged in again: %1")
                               .arg(QString::fromStdString(error)));
    }
    // Also runs after a failed replug, so the menu follows what the server reports.
    showPlugState();
  });
  QObject::connect(reset, &QAction::triggered, &window, [&server] { server.ReportReset(); });
  QObject::connect(silent, &QAction::toggled, &window, [&server](bool on) {
    // The settings are read, changed and written back whole, so the other faults keep their
    // values.
    sim::FaultSettings faults = server.faults();
    faults.silent = on;
    server.SetFaults(faults);
  });
}

}  // namespace motavik::qt
