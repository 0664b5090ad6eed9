#include "interrupt_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>

namespace motavik::python {

namespace py = pybind11;

namespace {

std::atomic<bool> interrupted{false};
struct sigaction interpreterHandler {};
int wakeRead = -1, wakeWrite = -1;

extern "C" void OnInterrupt(int signo) {
  interrupted.store(true);
  if (wakeWrite >= 0) {
    const char byte = 1;
    (void)!::write(wakeWrite, &byte, 1);
  }
  // The interpreter's own handler notes the signal too: it raises the
  // KeyboardInterrupt once the call returns.
  if ((interpreterHandler.sa_flags & SA_SIGINFO) == 0 && interpreterHandler.sa_handler != SIG_DFL &&
      interpreterHandler.sa_handler != SIG_IGN)
    interpreterHandler.sa_handler(signo);
}

void DrainWake() {
  char drain[64];
  while (wakeRead >= 0 && ::read(wakeRead, drain, sizeof drain) > 0) {
  }
}

}  // namespace

void PrepareInterruptWake() {
  int wake[2];
  if (wakeRead < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }
}

InterruptWatch::InterruptWatch() {
  const py::module_ threading = py::module_::import("threading");
  const py::module_ signal = py::module_::import("signal");
  const bool mainThread = threading.attr("current_thread")().is(threading.attr("main_thread")());
  const bool defaultHandler = signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
  if (!mainThread || !defaultHandler) return;
  interrupted.store(false);
  DrainWake();
  struct sigaction ours {};
  ours.sa_handler = OnInterrupt;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART | SA_ONSTACK;  // a transfer in progress goes on
  watching_ = ::sigaction(SIGINT, &ours, &interpreterHandler) == 0;
}

InterruptWatch::~InterruptWatch() {
  if (watching_) ::sigaction(SIGINT, &interpreterHandler, nullptr);
}

bool InterruptWatch::StopRequested() const { return watching_ && interrupted.load(); }

bool InterruptWatch::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  for (;;) {
    if (StopRequested()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{watching_ ? wakeRead : -1, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000 * 60)));
    if (fd.revents & POLLIN) DrainWake();
  }
}

void InterruptWatch::RaiseIfInterrupted(const std::string& note) const {
  if (!StopRequested()) return;
  if (PyErr_CheckSignals() != 0) {
    if (!note.empty()) {
      py::error_already_set e;
      if (py::hasattr(e.value(), "add_note")) e.value().attr("add_note")(note);
      throw e;
    }
    throw py::error_already_set();
  }
  // The interpreter's handler did not raise (it was replaced meanwhile):
  // the job stopped all the same, so the script hears of it.
  PyErr_SetString(PyExc_KeyboardInterrupt, note.c_str());
  throw py::error_already_set();
}

}  // namespace motavik::python
