// q7215.Board: an open board and its calls, each a board job of the
// services run with the GIL released, its notices raised once it returned.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "errors.h"
#include "interrupt_watch.h"
#include "services/board_jobs.h"
#include "services/board_session.h"
#include "values.h"

namespace motavik::python {

namespace py = pybind11;

/// Measures the time a call spends in board I/O with the GIL released, for
/// the benchmark of the module's own cost (Board._last_io_seconds).
class IoTimer {
 public:
  explicit IoTimer(double& seconds) : seconds_(seconds), start_(std::chrono::steady_clock::now()) {}
  ~IoTimer() { seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  IoTimer(const IoTimer&) = delete;
  IoTimer& operator=(const IoTimer&) = delete;

 private:
  double& seconds_;
  std::chrono::steady_clock::time_point start_;
};

class PyBoard {
 public:
  PyBoard() : session_(std::make_unique<services::BoardSession>(notices_, &stops_)) {}

  /// A call's turn at the board: calls from several threads take turns, one
  /// whole call at a time (its notices, its stop source, its transfers). The
  /// turn is waited for with the GIL released, so the thread whose call holds
  /// it can take the GIL back to end its call.
  class Turn {
   public:
    explicit Turn(PyBoard& board) {
      py::gil_scoped_release release;
      lock_ = std::unique_lock<std::mutex>(board.calls_);
    }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  /// The StopSource the session asks: the interrupt watch of the call in
  /// progress, if any.
  struct Stops final : services::StopSource {
    const InterruptWatch* watch = nullptr;
    bool StopRequested() const override { return watch && watch->StopRequested(); }
  };
  struct StopScope {
    StopScope(Stops& stops, const InterruptWatch& watch) : stops_(stops) { stops_.watch = &watch; }
    ~StopScope() { stops_.watch = nullptr; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;
    Stops& stops_;
  };

  /// Opens the board on `port`, else on $Q7215_PORT, else on the USB
  /// bridge found; tries again until `timeout` seconds passed while no board
  /// answers or another program holds the port (none: once).
  void Open(std::optional<std::string> port, std::optional<double> timeout);
  /// Closes the port; the session stays for a monitor that still refers
  /// to it (its next sample then raises).
  void Close();

  std::uint32_t Id();
  std::string Port();
  py::object Get(const std::string& name);
  std::vector<int> Set(const py::dict& fields);
  ConfigImage ReadConfig(const MotorFacts& facts);
  void WriteConfig(const ConfigImage& config);
  py::list Diff(const ConfigImage& config);
  py::object Status(const MotorFacts& facts);
  void NvmWrite(const py::object& dsrGiven);
  py::object StepResponse(const std::string& name, const py::object& start, const py::object& end, double before,
                          double after, bool run, const MotorFacts& facts);

  /// The session of an open board; the caller holds the turn.
  services::BoardSession* Session();
  /// The session of an open board, checked in a turn of its own.
  services::BoardSession* SessionInTurn();

  CollectedNotices& notices() { return notices_; }
  /// Raises what the job told (the caller holds the turn): a link failure
  /// with the board's port, as a DisconnectedError when the port vanished.
  void RaiseTold();
  /// Whether the board is open, and its port's path when it is.
  std::string Repr();
  Stops& stops() { return stops_; }

  /// Seconds the last call spent in board I/O (the services' job).
  double lastIo_ = 0.0;

 private:
  /// Runs a reading job with the GIL released; raises what it told, or the
  /// KeyboardInterrupt of a Ctrl-C.
  template <typename Job>
  void Run(Job job);
  BoardState ReadChipOrRaise();
  /// Runs a writing job: before the write, Ctrl-C stops it with nothing
  /// written; once the write has begun it runs to its end and the
  /// KeyboardInterrupt follows, noting what was written. A failure outranks
  /// the interrupt, as in q7215ctl's exit status.
  template <typename Job>
  services::WriteOutcome Write(Job job);

  std::mutex calls_;  // the turn of the call in progress (Turn)
  CollectedNotices notices_;
  Stops stops_;
  std::unique_ptr<services::BoardSession> session_;
  bool open_ = false;
};

void BindBoard(py::module_& m);

}  // namespace motavik::python
