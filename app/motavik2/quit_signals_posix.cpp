#include "quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <csignal>

#include <cerrno>
#include <iterator>

namespace motavik::app {
namespace {

struct QuitSignal {
  int signo;
  const char* name;
};
constexpr QuitSignal kQuitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

int pipeEnds[2] = {-1, -1};  // [0] read by the event loop, [1] written by the handler
volatile std::sig_atomic_t noted = 0;  // the first signal, 0: none yet

extern "C" void OnQuitSignal(int signo) {
  const int saved = errno;
  if (noted == 0) noted = signo;
  const unsigned char wake = 1;
  (void)!::write(pipeEnds[1], &wake, 1);
  errno = saved;
}

/// The events that start a board sequence. The event loop alone hands them
/// out: none comes in the middle of a sequence.
constexpr std::array kSequenceStarts = {QEvent::Timer,         QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::KeyPress,    QEvent::KeyRelease};

struct sigaction previous[std::size(kQuitSignals)];

}  // namespace

// Takes a noted signal before the event loop hands out an event that could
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

void UseTheStartingConsole() {}  // a terminal's program has it already

const char* SignalName(int signo) {
  for (const QuitSignal& s : kQuitSignals)
    if (s.signo == signo) return s.name;
  return "a signal";
}

QuitSignals::QuitSignals(std::function<void(int signo)> onSignal) : onSignal_(std::move(onSignal)) {
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { Take(); });
  waker_ = std::move(notifier);
  beforeDispatch_ = std::make_unique<BeforeDispatch>(*this);
  QCoreApplication::instance()->installEventFilter(beforeDispatch_.get());
  struct sigaction catching {};
  catching.sa_handler = OnQuitSignal;
  sigemptyset(&catching.sa_mask);
  catching.sa_flags = SA_RESTART;  // a transfer or a pause in progress goes on
  for (std::size_t i = 0; i < std::size(kQuitSignals); ++i) {
    ::sigaction(kQuitSignals[i].signo, nullptr, &previous[i]);
    if (previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kQuitSignals[i].signo, &catching, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  if (!waker_) return;
  for (std::size_t i = 0; i < std::size(kQuitSignals); ++i)
    ::sigaction(kQuitSignals[i].signo, &previous[i], nullptr);
  beforeDispatch_.reset();
  waker_.reset();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::Take() {
  unsigned char wake = 0;
  while (::read(pipeEnds[0], &wake, 1) == 1) {
  }
  // The first one decides; the others find the panel closing.
  if (noted == 0 || received_ != 0) return;
  received_ = noted;
  if (onSignal_) onSignal_(received_);
}

void QuitSignals::Finish() {
  if (received_ == 0 || closed_) return;
  closed_ = true;
  if (closing_) closing_();
}

}  // namespace motavik::app
