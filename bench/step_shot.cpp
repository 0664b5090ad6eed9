// Stages the step response window for its picture: the panel's own session
// (the engine on its board thread, the real serial port) against the
// simulated board on a pseudo-terminal at wire speed; the motor started with
// RUN, a step of the demand 300 -> 400 captured (the acceleration limit SGL at its
// highest first, so that the loop shapes the response), the speed loop's gain (SG)
// raised on the Speed Control page, the same step captured again. Then the
// two runs are overlaid with their metrics; the program prints "ready" and
// keeps the windows open until killed or `--exit-after-ms` has passed
// (scripts/step-screenshot.sh photographs the screen meanwhile).
//
// With --measure it times the panel's own capture instead: the motor
// started, one step of the demand 300 -> 800 (0.5 s before, 3 s after), its
// samples per second printed ("panel LINE: N samples at R per second, L
// lost"), then it ends; --line says where the board is: ideal (the wire
// alone), bridge (the factory bridge, 16 ms timer) or low-latency (the
// bridge with its timer at 1 ms). scripts/step-rate.sh runs it offscreen.
//
//   motavik_step_shot [--gain CODE] [--exit-after-ms N] [--measure] [--line ideal|bridge|low-latency]
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/pauser.h"
#include "board/system_byte_port.h"
#include "panel/controls.h"
#include "panel/run_hold_port.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"
#include "qt/step_response_window.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace {
/// The step's end: the demand 300 -> 400 (10 Hz of electrical speed).
constexpr int kEndCode = 400;
}  // namespace

int main(int argc, char** argv) {
  using namespace motavik;
  int gain = 15;
  int exitAfterMs = 120000;
  bool measure = false;
  std::string line = "ideal";
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (std::strcmp(argv[i], "--measure") == 0) measure = true;
    else if (valued && std::strcmp(argv[i], "--gain") == 0) gain = std::atoi(argv[++i]);
    else if (valued && std::strcmp(argv[i], "--exit-after-ms") == 0) exitAfterMs = std::atoi(argv[++i]);
    else if (valued && std::strcmp(argv[i], "--line") == 0) line = argv[++i];
  }
  sim::PtyServerOptions serving{.wireSpeed = true};
  if (line == "bridge" || line == "low-latency") serving.bridge = sim::kTypicalBridge;
  if (line == "low-latency") serving.bridge.lowLatency = true;
  QApplication app(argc, argv);

  sim::SimBoard board{sim::SimBoardOptions{.deterministic = true}};
  sim::SimDeviceList devices;
  sim::PtyServer server(board, serving);
  server.BindDeviceList(&devices);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "cannot serve the board: %s\n", error.c_str());
    return 1;
  }
  SystemBytePort serial;
  RunHoldPort hold(serial);
  SleepingPauser sleeper;
  BoardLink link(hold, devices, sleeper);
  qt::PanelSession session(link, Threading::kBoardThread, &hold);
  session.surface().setQuestionScript([](int, std::string_view, std::string_view) { return true; });
  session.surface().setMessageScript([](int, std::string_view, std::string_view) {});
  session.window().show();
  session.start();
  const auto click = [&session](ControlId id) {
    if (auto* button = session.surface().controlAs<QPushButton>(id)) button->click();
  };
  const auto choose = [&session](ControlId id, int index) {
    if (auto* list = session.surface().controlAs<QComboBox>(id)) {
      list->setCurrentIndex(index);
      Q_EMIT list->activated(index);
    }
  };

  qt::StepResponseWindow* steps = nullptr;
  if (measure) {
    // The panel's own capture, timed: the window's inputs as a user sets them.
    std::vector<std::function<void()>> timed = {
        [&] { click(control::kRunButton); },
        [&] {
          click(control::kStepResponseButton);
          steps = &session.window().stepResponseWindow();
          steps->start();
        },
        [&] {
          const std::deque<StepRun>& runs = steps->runs().runs();
          if (runs.empty()) {
            std::printf("panel %s: no run kept: %s\n", line.c_str(), steps->outcomeLabel()->text().toStdString().c_str());
          } else {
            const StepMetrics& m = runs.back().capture.metrics;
            std::printf("panel %s: %zu samples at %.1f per second, %zu lost, step at %.3f s\n", line.c_str(), m.samples,
                        m.sampleRate, m.lost, runs.back().capture.stepTime);
          }
          std::fflush(stdout);
          QCoreApplication::exit(0);  // not quit(): that would ask the panel to close, and it asks about the motor
        },
    };
    std::size_t at = 0;
    auto* poll = new QTimer(&app);
    poll->setInterval(200);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      if (session.host().Busy() || (steps && steps->capturing()) || at == timed.size()) return;
      timed[at++]();
      if (at == timed.size()) poll->stop();
    });
    QTimer::singleShot(1500, [poll] { poll->start(); });
    return app.exec();
  }
  // Each stage once the one before has ended (the capture's result drawn).
  std::vector<std::function<void()>> stages = {
      // A step small enough for the loop's gain to show: the acceleration
      // limit at its highest, so that the loop, not the limit, shapes it.
      [&] { choose(control::OfField("SGL"), 31); },
      [&] { click(control::kRunButton); },
      [&] {
        click(control::kStepResponseButton);
        steps = &session.window().stepResponseWindow();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        steps->resize(std::min(1180, screen.width() - 40), std::min(640, screen.height() - 60));
        steps->move(screen.right() - steps->frameGeometry().width() - 10, screen.top() + 30);
        steps->endList()->setCurrentIndex(kEndCode);
        steps->start();
      },
      [&] { choose(control::OfField("SG"), gain); },
      [&] { steps->start(); },
      [&] {
        for (const StepRun& run : steps->runs().runs()) std::fprintf(stderr, "run %d: %s\n", run.number, run.label.c_str());
        std::fprintf(stderr, "%s\n", steps->outcomeLabel()->text().toStdString().c_str());
        steps->raise();
        steps->activateWindow();
        std::printf("ready\n");
        std::fflush(stdout);
        QTimer::singleShot(exitAfterMs, [] { QCoreApplication::exit(0); });
      },
  };
  std::size_t next = 0;
  QTimer poll;
  poll.setInterval(200);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (session.host().Busy() || (steps && steps->capturing())) return;
    if (next == stages.size()) {
      poll.stop();
      return;
    }
    stages[next++]();
  });
  // Start-up's full read and a few ticks first.
  QTimer::singleShot(1500, [&] { poll.start(); });
  return app.exec();
}
