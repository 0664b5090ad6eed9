// The system's requests to quit end the panel as its close box would, but
// without a question: the sequence in progress finishes, the motor is left
// as it is (as "Close and leave it running" leaves it), the desk is
// remembered and the port, with its lock, is closed. On POSIX systems they
// are SIGTERM, SIGHUP (a closed terminal, a logout) and SIGINT (Ctrl-C)
// (quit_signals_posix.cpp); on Windows the end of the session (logoff,
// shutdown: WM_ENDSESSION, or the console's logoff and shutdown events)
// and, when the panel was started from a console, Ctrl-C, Ctrl-Break and
// the console window's close (quit_signals_win32.cpp).
//
// The handler does no work: it notes the request and wakes the event loop. The panel takes the signal from the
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

namespace motavik::app {

/// Holds back every transfer once closed, and skips every pause, in front of
/// the pauser that sleeps.
class ClosingGate final : public PausingGate {
 public:
  explicit ClosingGate(Pauser& sleeper) : PausingGate(sleeper) {}
  bool MayTransfer() override { return open_; }
  void Close() { open_ = false; }

 private:
  bool open_ = true;
};

class QuitSignals {
 public:
  /// Catches the requests to quit from now on (on POSIX systems a signal the
  /// program was started to ignore, as nohup ignores SIGHUP, stays ignored)
  /// and calls `onSignal` with the first one from the event loop: its
  /// signal number (Windows: 2 Ctrl-C, 21 Ctrl-Break, 1 the console window
  /// closed, 15 the end of the session), so that the exit status is 128 +
  /// it. Needs the application object.
  explicit QuitSignals(std::function<void(int signo)> onSignal);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  /// The first request taken, 0 while none was.
  int received() const { return received_; }

  /// What closes the panel once a request was taken (the window closed, the
  /// motor left as it is, the desk remembered). It runs once: from
  /// `Finish()`, after the event loop has ended; or at once where the
  /// system ends the program as soon as it was told (the end of a Windows
  /// session, a closed console window).
  void setClosing(std::function<void()> closing) { closing_ = std::move(closing); }
  /// Runs the closing if a request was taken and it has not run yet.
  void Finish();

 private:
  class BeforeDispatch;
  class Waker;
  void Take();

  std::function<void(int)> onSignal_;
  std::function<void()> closing_;
  std::unique_ptr<QObject> waker_;  // wakes the event loop for a noted request
  std::unique_ptr<QObject> beforeDispatch_;
  int received_ = 0;
  bool closed_ = false;
};

/// On Windows, a program with windows started from a console has none of
/// its own: this takes its parent's, so that Ctrl-C there reaches it and its
/// messages (--help, --version, how it closed) are seen there; standard
/// output and error already led elsewhere (a file, a pipe) stay there. Does
/// nothing elsewhere. Call it first.
void UseTheStartingConsole();

/// "SIGTERM", "SIGHUP", "SIGINT"; on Windows "Ctrl-C", "Ctrl-Break", "the
/// console window's close", "the end of the Windows session".
const char* SignalName(int signo);

}  // namespace motavik::app
