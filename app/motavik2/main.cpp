// motavik2: the control panel of the Q7215 demonstration board.
//
//   motavik2                  finds the board's USB bridge by its product name
//   motavik2 --port PATH      uses the serial port PATH
//   motavik2 --simulate       runs a simulated board inside the panel
//
// --show 129,137 opens the given child windows at start; --exit-after-ms N
// closes the panel after N ms and prints the link state (scripts and tests;
// such a run neither restores nor remembers the desk).
//
// SIGTERM, SIGHUP and SIGINT (on Windows the end of the session, and Ctrl-C,
// Ctrl-Break and the console window's close when started from a console)
// close the panel once the sequence in progress has ended, the motor left
// as it is, saying so on standard error; the exit status is then 128 + the
// signal.
#include <string_view>

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/chosen_port_device_list.h"
#include "board/fixed_port_device_list.h"
#include "board/pauser.h"
#include "panel/controls.h"
#include "panel/panel_close.h"
#include "panel/panel_texts.h"
#include "qt/panel_session.h"
#include "qt/panel_style.h"
#include "qt/board_menu.h"
#include "quit_signals.h"
#include "board/system_byte_port.h"
#include "board/system_devices.h"
#include "panel_board.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  QString port;
  bool simulate = false;
  std::vector<int> show;      // child windows to open at start
  std::optional<int> exitAfterMs;
};

// Parses the command line; prints the reason and returns nothing when it is
// not usable.
std::optional<Options> ParseOptions(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Control panel of the Q7215 motor-driver demonstration board.\n\n"
      "Example: motavik2 --simulate --show 130,137");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption port(QStringLiteral("port"),
                                "Use the serial port PATH instead of finding the board's USB bridge.",
                                QStringLiteral("PATH"));
  const QCommandLineOption simulate(QStringLiteral("simulate"),
                                    "Run a simulated board inside the panel.");
  const QCommandLineOption show(QStringLiteral("show"),
                                "Open the child windows with these numbers at start "
                                "(129 Bridge PWM ... 138 Automatic Tuning).",
                                QStringLiteral("LIST"));
  const QCommandLineOption exitAfter(QStringLiteral("exit-after-ms"),
                                     "Close after N milliseconds and print the link state.",
                                     QStringLiteral("N"));
  parser.addOptions({port, simulate, show, exitAfter});
  // Answered here rather than by QCommandLineParser::process, which on
  // Windows shows them in a message box unless the console has a window:
  // they go to standard output and error wherever those lead.
  if (!parser.parse(app.arguments())) {
    std::fprintf(stderr, "motavik2: %s\n", qPrintable(parser.errorText()));
    return std::nullopt;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    std::exit(kExitOk);
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    std::exit(kExitOk);
  }

  Options options;
  options.port = parser.value(port);
  options.simulate = parser.isSet(simulate);
  if (options.simulate && !options.port.isEmpty()) {
    std::fprintf(stderr, "motavik2: --port and --simulate exclude each other\n");
    return std::nullopt;
  }
  for (const QString& item : parser.value(show).split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int dialog = item.trimmed().toInt(&ok);
    if (!ok) {
      std::fprintf(stderr, "motavik2: --show takes window numbers such as 129,137, not \"%s\"\n",
                   qPrintable(item));
      return std::nullopt;
    }
    options.show.push_back(dialog);
  }
  if (parser.isSet(exitAfter)) {
    bool ok = false;
    const int ms = parser.value(exitAfter).toInt(&ok);
    if (!ok || ms < 0) {
      std::fprintf(stderr, "motavik2: --exit-after-ms takes a number of milliseconds\n");
      return std::nullopt;
    }
    options.exitAfterMs = ms;
  }
  return options;
}

// Prints the link as the panel shows it, for scripts that started the panel
// with --exit-after-ms. On the board's thread, where the link lives.
void PrintLinkState(motavik::qt::PanelSession& panel, const motavik::BoardLink& link) {
  std::printf("link-state: %s\nport-open: %s\nport: %s\nlink-detail: %s\n",
              panel.host().engineSurface().Text(motavik::control::kLinkState).c_str(),
              link.IsPortHandleOpen() ? "yes" : "no",
              link.portPath().c_str(), motavik::LinkTooltip(link).c_str());
  std::fflush(stdout);
}

}  // namespace

// Help and version need no display: answer them before any window system
// is touched.
bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h" || a == "-?" || a == "--version" || a == "-v") return true;
  }
  return false;
}

// Says how a signal left the panel: the motor as it was, which the run bit
// tells as far as the panel knows it.
void SayClosedBySignal(int signo, const motavik::PanelEngine& engine) {
  const char* motor = motavik::MotorMayBeRunning(engine)
                          ? "the run bit is set, so it may be running (as \"Close and leave it running\" leaves it)"
                          : "the run bit is clear";
  std::fprintf(stderr, "motavik2: closed by %s; the motor was left as it is: %s\n", motavik::app::SignalName(signo),
               motor);
}

void NameApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("motavik2"));
  QCoreApplication::setApplicationName(QStringLiteral("motavik2"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MOTAVIK_VERSION));
}

int main(int argc, char** argv) {
  motavik::app::UseTheStartingConsole();
  if (AsksForHelpOrVersion(argc, argv)) {
    QCoreApplication core(argc, argv);
    NameApplication();
    ParseOptions(core);  // prints and exits, unless the command line is wrong
    return kExitUsage;
  }
  QApplication app(argc, argv);
  NameApplication();
  QApplication::setFont(motavik::qt::WithSansFallback(QApplication::font()));
  QApplication::setDesktopFileName(QStringLiteral("motavik2"));

  const std::optional<Options> options = ParseOptions(app);
  if (!options) return kExitUsage;

  // The simulated board, served on a pseudo-terminal that the panel opens
  // like any serial port (declared first, so that it outlives the link).
  std::unique_ptr<motavik::app::SimulatedBoard> simulated;
  std::unique_ptr<motavik::ChosenPortDeviceList> chosenDevices;
  motavik::DeviceList* devices = nullptr;
  if (options->simulate) {
    std::string error;
    simulated = motavik::app::SimulatedBoard::Start(&error);
    if (!simulated) {
      std::fprintf(stderr, "motavik2: %s\n", error.c_str());
      return kExitFailure;
    }
    devices = &simulated->devices();
  } else {
    // The port named by --port, else the one chosen in the Board menu last
    // time, else the search for the board's bridge.
    chosenDevices = std::make_unique<motavik::ChosenPortDeviceList>(motavik::MakeSystemDeviceList());
    const QString port = options->port.isEmpty() ? motavik::qt::RememberedPort() : options->port;
    if (!port.isEmpty()) chosenDevices->Choose(port.toStdString());
    devices = chosenDevices.get();
  }

  // A stop signal lets the sequence in progress end, starts nothing after it,
  // and ends the event loop (and any question's loop within it); the panel
  // then closes below, once the board thread has ended, with the gate closed.
  motavik::SleepingPauser sleeper;
  motavik::app::ClosingGate gate(sleeper);
  motavik::qt::PanelSession* session = nullptr;
  motavik::app::QuitSignals quitSignals([&session](int) {
    if (session) session->host().RequestShutdown();
    QCoreApplication::exit(0);
  });

  // The port, the link and the engine live on the board thread.
  motavik::SystemBytePort port;
  motavik::RunHoldPort hold(port);
  motavik::BoardLink link(hold, *devices, gate);
  motavik::qt::PanelSession panel(link, motavik::Threading::kBoardThread, &hold, &gate);
  session = &panel;
  motavik::qt::MainWindow& window = panel.window();
  QApplication::setWindowIcon(motavik::qt::PanelIcon());
  if (simulated) simulated->AddTo(window);
  const std::unique_ptr<motavik::DeviceList> portLister = motavik::MakeSystemDeviceList();
  if (chosenDevices)
    motavik::qt::AddBoardMenu(window, link, *chosenDevices, *portLister, !options->port.isEmpty());

  // Start-up runs before the window is first drawn, as a dialog's
  // initialisation does.
  panel.start();
  // Until a place is remembered the main window starts in the top-left
  // corner of the screen, so the windows it opens have room beside it
  // rather than over its buttons (a window manager would centre it).
  if (QScreen* screen = QGuiApplication::primaryScreen()) window.move(screen->availableGeometry().topLeft());
  window.show();
  // The desk as it was left: child windows, places, the settings files'
  // folder and the recent files.
  // A run that closes itself (scripts, tests) starts from a fresh desk and
  // leaves the remembered one alone.
  if (!options->exitAfterMs) window.restoreDesk();
  for (const int dialog : options->show) panel.surface().ShowWindow(dialog);

  if (options->exitAfterMs) {
    QTimer::singleShot(*options->exitAfterMs, &window, [&panel, &window, &link] {
      panel.host().Post("", [&panel, &link](motavik::PanelEngine&) { PrintLinkState(panel, link); });
      window.close();  // once the board thread has printed
    });
  }
  QObject::connect(&window, &motavik::qt::MainWindow::closed, &app, &QApplication::quit);
  quitSignals.setClosing([&window, &panel, &quitSignals] {
    window.closeLeavingMotor();
    SayClosedBySignal(quitSignals.received(), panel.engine());
  });
  const int result = app.exec();
  panel.host().Shutdown();
  gate.Close();
  if (const int signo = quitSignals.received(); signo != 0) {
    quitSignals.Finish();
    return 128 + signo;
  }
  return result == 0 ? kExitOk : kExitFailure;
}
