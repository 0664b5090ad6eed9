// SIGTERM, SIGHUP (a closed terminal, a logout) and SIGINT (Ctrl-C) end the
// panel as its close box would, but without a question: the sequence in
// progress finishes, the motor is left as it is (as "Close and leave it
// running" leaves it), the desk is remembered and the port, with its lock,
// is closed.
//
// The handler does no work: it notes the signal and writes its number into
// a pipe, which wakes the event loop. The panel takes the signal from the
// event loop only, so between two board sequences (a sequence runs to its
// end on the one thread before the loop runs again): when the pipe is read,
// or before the loop hands out a timer tick or a click, whichever comes
// first, so that no sequence begins after the signal. From then on the
// board gate holds back every transfer and pause, so whatever an action
// interrupted at a question would still do (the answer being Cancel or No)
// sends nothing.
#pragma once

#include <functional>
#include <memory>

#include "board/board_link.h"
#include "board/pauser.h"

class QEvent;
class QObject;
class QSocketNotifier;

namespace motavik::app {

/// Holds back every transfer once closed, and skips every pause, in front of
/// the pauser that sleeps.
class ClosingGate final : public TransferGate, public Pauser {
 public:
  explicit ClosingGate(Pauser& sleeper) : sleeper_(sleeper) {}
  bool MayTransfer() override { return open_; }
  Moment Now() const override { return sleeper_.Now(); }
  void PauseFrom(Moment from, int ms) override {
    if (open_) sleeper_.PauseFrom(from, ms);
  }
  void Close() { open_ = false; }

 private:
  Pauser& sleeper_;
  bool open_ = true;
};

class QuitSignals {
 public:
  /// Catches SIGTERM, SIGHUP and SIGINT from now on (one the program was
  /// started to ignore, as nohup ignores SIGHUP, stays ignored) and calls
  /// `onSignal` with the first one from the event loop. Needs the
  /// application object.
  explicit QuitSignals(std::function<void(int signo)> onSignal);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  /// The first signal taken, 0 while none was.
  int received() const { return received_; }

 private:
  class BeforeDispatch;
  void Take();

  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QObject> beforeDispatch_;
  int received_ = 0;
};

/// "SIGTERM", "SIGHUP", "SIGINT".
const char* SignalName(int signo);

}  // namespace motavik::app
