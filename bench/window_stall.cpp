// How long the panel's window is held while the board sequences run, and
// how soon a STOP reaches the board: the panel program's own session (the
// engine on its board thread, the real serial port) against the simulated
// board on a pseudo-terminal at wire speed, on the line alone and behind the
// typical 16 ms USB bridge. The buttons are clicked as a user clicks them.
//
//  - The window's stall: a 2 ms timer on the window's thread notes how late
//    each of its turns comes; the longest lateness in each phase is the
//    longest the window was held (idle ticks, Update IC >> GUI, Update GUI
//    >> IC, Write NVM, a silent board, the re-read when it answers again).
//  - STOP: pressed during Update IC >> GUI (the full read), among its reads
//    and in the 100 ms pause after its command; from the press to the STOP
//    frame's last byte in at the board, by the board's own record of when it
//    took each request (a pause the board relies on is waited out).
//
//  - A recording of 24 hours opened ("File > Open Recording..."): the
//    window's stall while it is read and shown, how long until it is shown,
//    and the memory the process holds before, with it shown, and after its
//    window closed.
//
//   motavik_window_stall        (QT_QPA_PLATFORM=offscreen unless set)
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/frame_codec.h"
#include "board/pauser.h"
#include "kit/forwarding_port.h"
#include "panel/controls.h"
#include "panel/run_hold_port.h"
#include "qt/child_windows.h"
#include "qt/panel_session.h"
#include "qt/recording_window.h"
#include "readbacks/readback_record.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"
#include "board/system_byte_port.h"

namespace {

using namespace motavik;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

/// Notes when each frame was handed to the port, and which is the STOP.
class FrameNotes final : public ForwardingPort {
 public:
  using ForwardingPort::ForwardingPort;
  bool Write(const std::uint8_t* data, std::size_t n) override {
    if (n == kFrameSize) {
      const std::span<const std::uint8_t, kFrameSize> f(data, kFrameSize);
      const bool stop = data[1] == static_cast<std::uint8_t>(FrameCommand::kWriteLive) && DecodeAddress(f) == 27;
      const std::lock_guard lock(mutex_);
      frames_.push_back({Clock::now(), stop});
    }
    return ForwardingPort::Write(data, n);
  }
  /// The index of the first STOP frame handed over after `after`, or -1.
  long FirstStopAfter(Clock::time_point after) const {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < frames_.size(); ++i)
      if (frames_[i].stop && frames_[i].at >= after) return static_cast<long>(i);
    return -1;
  }

 private:
  struct Frame {
    Clock::time_point at;
    bool stop;
  };
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
};

/// The longest lateness of a 2 ms timer on the window's thread.
class StallProbe : public QObject {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kPeriodMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const Clock::time_point now = Clock::now();
      if (last_ != Clock::time_point{}) worst_ = std::max(worst_, Ms(now - last_).count() - kPeriodMs);
      last_ = now;
    });
    timer_.start();
  }
  /// The longest lateness since the last call.
  double Take() { return std::exchange(worst_, 0.0); }

 private:
  static constexpr int kPeriodMs = 2;
  QTimer timer_;
  Clock::time_point last_{};
  double worst_ = 0;
};

/// The memory the process holds now (resident set), in MB.
double ResidentMb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// A recording of `hours` of acquisitions, one every 333 ms, in `path`.
void WriteRecording(const std::string& path, int hours) {
  std::ofstream out(path, std::ios::binary);
  out << ReadbackCsvHeader() << "\n";
  ReadbackRecord r;
  r.time = std::chrono::system_clock::time_point{std::chrono::seconds{1797426307}};
  r.npp = 4;
  r.rShunt = 10;
  const long rows = hours * 3600L * 3;
  for (long i = 0; i < rows; ++i) {
    r.time += std::chrono::milliseconds{333};
    for (std::size_t k = 0; k < r.words.size(); ++k) r.words[k] = static_cast<std::int32_t>((i + k) & 0x3FF);
    r.values[Readback::kSpeed] = 3000.0 + static_cast<double>(i % 50);
    r.values[Readback::kVoltage] = 12.0 + static_cast<double>(i % 7) / 100;
    r.values[Readback::kCurrent] = 0.5;
    out << ReadbackCsvRow(r) << "\n";
  }
}

void Recording(int hours) {
  const std::string path = "/tmp/motavik-window-stall-" + std::to_string(::getpid()) + ".csv";
  WriteRecording(path, hours);
  qt::MainWindow window;
  window.show();
  qt::RecordingWindow& recording = window.recordingWindow();
  StallProbe probe;
  QCoreApplication::processEvents();
  const double before = ResidentMb();
  probe.Take();
  const Clock::time_point start = Clock::now();
  recording.openInBackground(QString::fromStdString(path));
  while (recording.reading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double shownMs = Ms(Clock::now() - start).count();
  QCoreApplication::processEvents();
  const double stall = probe.Take();
  const double shown = ResidentMb();
  recording.close();
  QCoreApplication::processEvents();
  const double after = ResidentMb();
  std::printf("recording of %d hours (%.0f MB): shown after %.0f ms, longest window stall %.1f ms; "
              "memory %.0f MB before, %.0f MB shown, %.0f MB after its window closed\n",
              hours, static_cast<double>(std::ifstream(path, std::ios::ate | std::ios::binary).tellg()) / 1e6, shownMs,
              stall, before, shown, after);
  std::remove(path.c_str());
}

struct Phase {
  const char* name;
  int waitMs;                   // how long the phase lasts
  std::function<void()> start;  // what begins it
};

void Line(const char* name, sim::PtyServerOptions options) {
  sim::SimBoard board;
  sim::SimDeviceList devices;
  sim::PtyServer server(board, options);
  server.BindDeviceList(&devices);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "cannot serve the board: %s\n", error.c_str());
    std::exit(1);
  }
  server.RecordTiming(true);
  SystemBytePort serial;
  FrameNotes notes(serial);
  RunHoldPort hold(notes);
  SleepingPauser sleeper;
  BoardLink link(hold, devices, sleeper);
  qt::PanelSession session(link, Threading::kBoardThread, &hold);
  session.surface().setQuestionScript([](int, std::string_view, std::string_view) { return false; });
  session.surface().setMessageScript([](int, std::string_view, std::string_view) {});
  session.window().show();
  session.start();
  const auto click = [&session](ControlId id) {
    if (auto* button = session.surface().controlAs<QPushButton>(id)) button->click();
  };
  // STOP pressed `ms` after Update IC >> GUI was clicked (the full read:
  // command 1, its 100 ms pause, then the reads).
  std::vector<Clock::time_point> presses;
  const auto stopAfter = [&](int ms) {
    click(control::kUpdateIcToGuiButton);
    QTimer::singleShot(ms, [&] {
      presses.push_back(Clock::now());
      session.window().child(kSystem)->stopButton()->click();  // a child window's STOP
    });
  };
  const std::vector<Phase> phases = {
      {"start-up (full read)", 3000, [] {}},
      {"idle ticks", 3000, [] {}},
      {"Update IC >> GUI", 2000, [&] { click(control::kUpdateIcToGuiButton); }},
      {"Update GUI >> IC", 2000, [&] { click(control::kUpdateGuiToIcButton); }},
      {"Write NVM", 4000, [&] { click(control::kWriteNvmButton); }},
      {"a silent board", 2000, [&] { server.SetFaults({.silent = true}); }},
      {"the re-read, answering again", 3000, [&] { server.SetFaults({}); }},
      {"STOP among the reads of IC >> GUI", 2000, [&] { stopAfter(160); }},
      {"STOP in its 100 ms pause", 2000, [&] { stopAfter(40); }},
  };
  StallProbe probe;
  std::vector<double> stalls;
  std::size_t next = 0;
  std::function<void()> run = [&] {
    if (next > 0) stalls.push_back(probe.Take());
    if (next == phases.size()) {
      QApplication::quit();
      return;
    }
    probe.Take();
    phases[next].start();
    QTimer::singleShot(phases[next].waitMs, run);
    ++next;
  };
  QTimer::singleShot(0, run);
  QApplication::exec();
  session.host().Shutdown();
  for (std::size_t i = 0; i < phases.size(); ++i)
    std::printf("%-8s %-32s longest window stall %6.1f ms\n", name, phases[i].name, stalls[i]);
  const std::vector<sim::BoardIntake> intake = server.Intake();
  const char* const kPressed[] = {"among the reads", "in the 100 ms pause"};
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const long stop = notes.FirstStopAfter(presses[i]);
    if (stop < 0 || static_cast<std::size_t>(stop) >= intake.size()) {
      std::printf("%-8s STOP %s: no STOP frame reached the board after the press\n", name, kPressed[i]);
      continue;
    }
    std::printf("%-8s STOP %-20s press to its last byte in at the board %6.1f ms\n", name, kPressed[i],
                Ms(intake[static_cast<std::size_t>(stop)].in - presses[i]).count());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  Line("line", sim::PtyServerOptions{.wireSpeed = true});
  Line("bridge", sim::PtyServerOptions{.wireSpeed = true, .bridge = sim::kTypicalBridge});
  Recording(24);
  return 0;
}
