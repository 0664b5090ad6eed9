// The Board menu: a port typed after "Other port..." is opened as a port
// named with --port is, and remembered; cancelling or typing nothing
// changes nothing. The board answers on a path no device list names, as a
// serial port that is not a USB bridge would.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "qt/own_settings.h"
#include "board/board_link.h"
#include "board/chosen_port_device_list.h"
#include "panel/controls.h"
#include "qt/board_menu.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"
#include "qt/remembered_settings.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

using namespace motavik;

namespace {

constexpr const char* kOtherPath = "/dev/ttyS7";

/// The panel with the board behind a port no list names; the automatic
/// search finds nothing.
struct Rig {
  sim::SimBoard board;
  sim::LoopbackPort port{board, kOtherPath};
  sim::SimDeviceList systemPorts;  // what the Board menu lists: nothing
  ChosenPortDeviceList devices{std::make_unique<sim::SimDeviceList>()};
  sim::RecordingPauser pauses{nullptr, &board};
  BoardLink link{port, devices, pauses};
  std::unique_ptr<qt::PanelSession> panel;

  /// `commandLinePort`: as --port names it, before the start.
  explicit Rig(std::optional<std::string> commandLinePort = std::nullopt) {
    if (commandLinePort) devices.Choose(*commandLinePort);
    panel = std::make_unique<qt::PanelSession>(link);
  }
  void Start(qt::PortAsker asker) {
    qt::AddBoardMenu(panel->window(), link, devices, systemPorts, false, std::move(asker));
    panel->start();
    panel->window().pollingTimer().stop();
    panel->engine().PollingCycle();
  }
  void Tick() { panel->engine().PollingCycle(); }
  QString LinkState() { return QString::fromStdString(panel->surface().Text(control::kLinkState)); }

  /// Opens the Board menu and picks `text`.
  void Pick(const QString& text) {
    for (QMenu* menu : panel->window().menuBar()->findChildren<QMenu*>()) {
      if (menu->title() != QStringLiteral("&Board")) continue;
      emit menu->aboutToShow();
      for (QAction* action : menu->actions())
        if (action->text() == text) {
          action->trigger();
          return;
        }
    }
    qFatal("no such item in the Board menu");
  }
};

}  // namespace

class BoardMenuTest : public QObject {
  Q_OBJECT
  motavik::testing::OwnSettings settings_;

 private slots:
  void init() { motavik::testing::OwnSettings::Clear(); }

  void aTypedPortIsOpenedAsCommandLinePortIs() {
    // As --port: the board is found on the first tick.
    Rig byCommandLine(kOtherPath);
    byCommandLine.Start({});
    QVERIFY(byCommandLine.link.IsPortHandleOpen());
    QCOMPARE(byCommandLine.link.portPath(), std::string(kOtherPath));

    Rig rig;
    QString offered = QStringLiteral("unasked");
    rig.Start([&](QWidget&, const QString& current) {
      offered = current;
      return std::optional<QString>(QStringLiteral("  %1 ").arg(QString::fromLatin1(kOtherPath)));
    });
    QVERIFY(!rig.link.IsPortHandleOpen());
    rig.Pick(QStringLiteral("&Other port..."));
    QCOMPARE(offered, QString());  // nothing chosen yet: nothing offered
    rig.Tick();
    QVERIFY(rig.link.IsPortHandleOpen());
    QCOMPARE(rig.link.portPath(), byCommandLine.link.portPath());
    QCOMPARE(rig.LinkState(), byCommandLine.LinkState());
    QCOMPARE(qt::RememberedPort(), QString::fromLatin1(kOtherPath));
    QCOMPARE(rig.devices.choice(), std::optional<std::string>(kOtherPath));
  }

  void cancellingOrTypingNothingChangesNothing_data() {
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("typed");
    QTest::newRow("cancelled") << true << QString();
    QTest::newRow("nothing typed") << false << QString();
    QTest::newRow("blanks") << false << QStringLiteral("   ");
  }
  void cancellingOrTypingNothingChangesNothing() {
    QFETCH(bool, cancelled);
    QFETCH(QString, typed);
    Rig rig(kOtherPath);
    rig.Start([&](QWidget&, const QString& current) -> std::optional<QString> {
      if (current != QString::fromLatin1(kOtherPath)) qFatal("the chosen port is not offered");
      if (cancelled) return std::nullopt;
      return typed;
    });
    QVERIFY(rig.link.IsPortHandleOpen());
    const unsigned opens = rig.port.openCount();
    rig.Pick(QStringLiteral("&Other port..."));
    rig.Tick();
    QVERIFY(rig.link.IsPortHandleOpen());
    QCOMPARE(rig.port.openCount(), opens);  // not dropped and opened again
    QCOMPARE(rig.devices.choice(), std::optional<std::string>(kOtherPath));
    QVERIFY(qt::RememberedPort().isEmpty());
  }
};

QTEST_MAIN(BoardMenuTest)
#include "test_board_menu.moc"
