// The requests to quit on Windows (quit_signals_posix.cpp is the POSIX
// one).
//
// - The end of the session (logoff, shutdown) comes to the windows as
//   WM_QUERYENDSESSION, then WM_ENDSESSION; the system ends the program as
//   soon as the window procedure returns from WM_ENDSESSION, so the panel
//   is closed right there, from the event loop (so between two board
//   sequences), before Qt answers it.
// - Started from a console, the panel also gets the console's events, on a
//   thread the system starts for each: Ctrl-C and Ctrl-Break are taken
//   from the event loop as a signal is on POSIX systems; the console
//   window's close, a logoff or a shutdown end the program as the handler
//   returns, so the handler waits (within the few seconds the system
//   gives) until the panel has closed.
//
// The console's handler does no work: it notes the request and posts a
// wake to the event loop.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "quit_signals.h"

namespace motavik::app {
namespace {

// The requests, with the number of the signal the C run time gives each
// (the exit status is 128 + it, as q7215ctl's).
struct QuitRequest {
  DWORD consoleEvent;  // the console's event, or kNoConsoleEvent
  int signo;
  const char* name;
};
constexpr DWORD kNoConsoleEvent = 0xFFFFFFFF;
constexpr int kSessionEnd = 15;  // as SIGTERM
constexpr QuitRequest kQuitRequests[] = {
    {CTRL_C_EVENT, 2, "Ctrl-C"},                                // SIGINT
    {CTRL_BREAK_EVENT, 21, "Ctrl-Break"},                       // SIGBREAK
    {CTRL_CLOSE_EVENT, 1, "the console window's close"},        // as a hang-up
    {CTRL_LOGOFF_EVENT, kSessionEnd, "the end of the Windows session"},
    {CTRL_SHUTDOWN_EVENT, kSessionEnd, "the end of the Windows session"},
};

// The console's events after which the system ends the program as soon as
// the handler returns.
bool EndsTheProgram(DWORD event) { return event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT; }

// The longest a handler waits for the panel to close: the system gives a
// closing console 5 s, a logoff or shutdown about as long.
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<int> noted{0};   // the first request's signal, 0: none yet
HANDLE closedEvent = nullptr;  // set once the panel has closed

const QuitRequest* RequestOf(DWORD event) {
  for (const QuitRequest& r : kQuitRequests)
    if (r.consoleEvent == event) return &r;
  return nullptr;
}

/// The events that start a board sequence. The event loop alone hands them
/// out: none comes in the middle of a sequence.
constexpr std::array kSequenceStarts = {QEvent::Timer,         QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::KeyPress,    QEvent::KeyRelease};

// What a handler posts its wake to, on the event loop's thread; nullptr
// while the panel catches no request.
std::atomic<QObject*> wakeTarget{nullptr};
constexpr QEvent::Type kWake = QEvent::User;

void WakeEventLoop() {
  if (QObject* target = wakeTarget.load()) QCoreApplication::postEvent(target, new QEvent(kWake));
}

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const QuitRequest* request = RequestOf(event);
  if (!request) return FALSE;
  int none = 0;
  noted.compare_exchange_strong(none, request->signo);
  WakeEventLoop();
  if (EndsTheProgram(event) && closedEvent) ::WaitForSingleObject(closedEvent, kCloseGraceMs);
  return TRUE;
}

}  // namespace

namespace {

bool Leads(DWORD stdHandle) {
  const HANDLE handle = ::GetStdHandle(stdHandle);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void UseTheStartingConsole() {
  const bool outLeads = Leads(STD_OUTPUT_HANDLE);
  const bool errLeads = Leads(STD_ERROR_HANDLE);
  bool attached = ::GetConsoleWindow() != nullptr;
  if (!attached && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    attached = true;
    FILE* reopened = nullptr;
    if (!outLeads) (void)freopen_s(&reopened, "CONOUT$", "w", stdout);
    if (!errLeads) (void)freopen_s(&reopened, "CONOUT$", "w", stderr);
  }
  // --help and --version then print there; a panel started from the
  // desktop, with nowhere to print, shows them in a message box.
  if (attached || outLeads) (void)_putenv_s("QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES", "1");
}

// Wakes the event loop for a noted request, and closes the panel at the end
// of the session before the system ends the program.
class QuitSignals::Waker final : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit Waker(QuitSignals& owner) : owner_(owner) {}
  bool event(QEvent* event) override {
    if (event->type() != kWake) return QObject::event(event);
    owner_.Take();
    return true;
  }
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_ENDSESSION || msg->wParam == FALSE) return false;
    int none = 0;
    noted.compare_exchange_strong(none, kSessionEnd);
    owner_.Take();
    owner_.Finish();
    return false;  // Qt ends its loop as it would
  }

 private:
  QuitSignals& owner_;
};

// Takes a noted request before the event loop hands out an event that could
// start a sequence.
class QuitSignals::BeforeDispatch final : public QObject {
 public:
  explicit BeforeDispatch(QuitSignals& owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (noted != 0 && owner_.received_ == 0 &&
        std::find(kSequenceStarts.begin(), kSequenceStarts.end(), event->type()) != kSequenceStarts.end())
      owner_.Take();
    return QObject::eventFilter(watched, event);
  }

 private:
  QuitSignals& owner_;
};

const char* SignalName(int signo) {
  for (const QuitRequest& r : kQuitRequests)
    if (r.signo == signo) return r.name;
  return "a request to quit";
}

QuitSignals::QuitSignals(std::function<void(int signo)> onSignal) : onSignal_(std::move(onSignal)) {
  closedEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto waker = std::make_unique<Waker>(*this);
  QCoreApplication::instance()->installNativeEventFilter(waker.get());
  wakeTarget = waker.get();
  waker_ = std::move(waker);
  beforeDispatch_ = std::make_unique<BeforeDispatch>(*this);
  QCoreApplication::instance()->installEventFilter(beforeDispatch_.get());
  // Ctrl-C may have been set to be ignored by whoever started the panel
  // (a program with windows rarely wants it); this one takes it.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

QuitSignals::~QuitSignals() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  wakeTarget = nullptr;
  beforeDispatch_.reset();
  waker_.reset();
  if (closedEvent) ::SetEvent(closedEvent);
}

void QuitSignals::Take() {
  // The first one decides; the others find the panel closing.
  if (noted == 0 || received_ != 0) return;
  received_ = noted;
  if (onSignal_) onSignal_(received_);
}

void QuitSignals::Finish() {
  if (received_ == 0 || closed_) return;
  closed_ = true;
  if (closing_) closing_();
  if (closedEvent) ::SetEvent(closedEvent);
}

}  // namespace motavik::app
