#include "qt/board_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <optional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "panel/panel_host.h"
#include "board/chosen_port_device_list.h"
#include "board/device_list.h"
#include "qt/main_window.h"
#include "qt/remembered_settings.h"

namespace motavik::qt {
namespace {

// "/dev/ttyUSB0   Q7215 Demo R0, serial A7X2, latency timer 1 ms"
QString PortText(const SerialPortInfo& port) {
  QStringList facts;
  facts << (port.description.empty() ? QObject::tr("no product string") : QString::fromStdString(port.description));
  if (!port.serial.empty()) facts << QObject::tr("serial %1").arg(QString::fromStdString(port.serial));
  if (port.latencyTimerMs) facts << QObject::tr("latency timer %1 ms").arg(*port.latencyTimerMs);
  return QString::fromStdString(port.path) + QStringLiteral("   ") + facts.join(QStringLiteral(", "));
}

// Fills the menu afresh each time it opens: ports come and go.
void FillMenu(QMenu& menu, MainWindow& window, BoardLink& link, ChosenPortDeviceList& devices,
              DeviceList& lister, bool fixedByCommandLine, const PortAsker& askPort) {
  menu.clear();
  if (fixedByCommandLine) {
    QAction* note = menu.addAction(
        QObject::tr("Port fixed by --port: %1").arg(QString::fromStdString(devices.choice().value_or(""))));
    note->setEnabled(false);
    return;
  }
  auto* group = new QActionGroup(&menu);
  const auto choose = [&window, &link, &devices](std::optional<std::string> path) {
    if (path == devices.choice()) return;
    remembered::kBoardPort.write(QString::fromStdString(path.value_or("")));
    // On the board's thread, between two sequences: the next tick searches
    // the new choice and reads the board it finds.
    window.host()->Post("", [&devices, &link, path](PanelEngine&) {
      devices.Choose(path);
      link.ForgetPort();
    });
  };
  QAction* automatic =
      menu.addAction(QObject::tr("Automatic (%1)").arg(QString::fromUtf8(kBridgeDescription.data(),
                                                                          static_cast<int>(kBridgeDescription.size()))));
  automatic->setCheckable(true);
  automatic->setChecked(!devices.choice());
  group->addAction(automatic);
  QObject::connect(automatic, &QAction::triggered, &window, [choose] { choose(std::nullopt); });

  menu.addSeparator();
  const std::vector<SerialPortInfo> ports = ListSerialPorts(lister);
  bool chosenListed = false;
  for (const SerialPortInfo& port : ports) {
    QAction* item = menu.addAction(PortText(port));
    item->setCheckable(true);
    const bool chosen = devices.choice() == port.path;
    chosenListed = chosenListed || chosen;
    item->setChecked(chosen);
    group->addAction(item);
    const std::string path = port.path;
    QObject::connect(item, &QAction::triggered, &window, [choose, path] { choose(path); });
  }
  if (devices.choice() && !chosenListed) {
    QAction* absent = menu.addAction(
        QObject::tr("%1   (not attached)").arg(QString::fromStdString(*devices.choice())));
    absent->setCheckable(true);
    absent->setChecked(true);
    group->addAction(absent);
  }
  if (ports.empty()) menu.addAction(QObject::tr("No USB serial port attached"))->setEnabled(false);
  menu.addSeparator();
  QAction* other = menu.addAction(QObject::tr("&Other port..."));
  other->setToolTip(QObject::tr("Use a serial port typed by its path"));
  QObject::connect(other, &QAction::triggered, &window, [choose, askPort, &window, &devices] {
    if (!askPort) return;
    const std::optional<QString> typed =
        askPort(window, QString::fromStdString(devices.choice().value_or(std::string())));
    if (!typed || typed->trimmed().isEmpty()) return;
    choose(typed->trimmed().toStdString());
  });
}

}  // namespace

QString RememberedPort() { return remembered::kBoardPort.read(); }

std::optional<QString> AskPortPath(QWidget& parent, const QString& current) {
  // getText returns an empty string on cancel too, so only `ok` tells that from an empty entry
  // accepted with OK.
  bool ok = false;
  const QString path = QInputDialog::getText(
      &parent, QObject::tr("Other port"),
      QObject::tr("The serial port's path (for example /dev/ttyUSB1, /dev/ttyS0 or COM5):"), QLineEdit::Normal,
      current, &ok);
  if (!ok) return std::nullopt;
  return path;
}

void AddBoardMenu(MainWindow& window, BoardLink& link, ChosenPortDeviceList& devices, DeviceList& lister,
                  bool fixedByCommandLine, PortAsker askPort) {
  QMenu* menu = window.addPanelMenu(QObject::tr("&Board"));
  QObject::connect(menu, &QMenu::aboutToShow, &window,
                   [menu, &window, &link, &devices, &lister, fixedByCommandLine, askPort = std::move(askPort)] {
                     FillMenu(*menu, window, link, devices, lister, fixedByCommandLine, askPort);
                   });
}

}  // namespace motavik::qt
