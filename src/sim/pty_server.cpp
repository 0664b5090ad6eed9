#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace motavik::sim {

namespace {

constexpr auto kTick = std::chrono::milliseconds(20);  // the board's time moves at least this often
constexpr auto kSpinBeforeDelivery = std::chrono::microseconds(200);
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxPendingOut = 64 * 1024;  // unread replies beyond this are lost

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool Fail(std::string* error, const char* what) {
  if (error) *error = std::string(what) + ": " + std::strerror(errno);
  return false;
}

/// Writes what the master accepts now; keeps the rest for later.
void Flush(int master, std::vector<std::uint8_t>& pending) {
  while (!pending.empty()) {
    const ssize_t n = ::write(master, pending.data(), pending.size());
    if (n > 0) {
      pending.erase(pending.begin(), pending.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN (the client does not read) or an error: try again later
  }
  if (pending.size() > kMaxPendingOut)
    pending.erase(pending.begin(), pending.end() - static_cast<long>(kMaxPendingOut));
}

/// A new pseudo-terminal master, granted and unlocked; its slave's path in
/// `name`. -1 on failure.
int OpenPty(std::string& name, std::string* error) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    Fail(error, "posix_openpt");
    return -1;
  }
  char buf[128] = {};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, buf, sizeof buf) != 0) {
    Fail(error, "pseudo-terminal set-up");
    CloseFd(master);
    return -1;
  }
  name = buf;
  return master;
}

}  // namespace

PtyServer::PtyServer(SimBoard& board, PtyServerOptions options) : board_(board), options_(options) {}

PtyServer::~PtyServer() { Stop(); }

bool PtyServer::Start(std::string* error) {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return true;

  std::string name;
  master_ = OpenPty(name, error);
  if (master_ >= 0 && name == lastPath_) {
    // A replug gets a new path, as a re-enumerated device would: take the
    // next pty while this one is still held, then let this one go.
    std::string other;
    const int next = OpenPty(other, error);
    CloseFd(master_);
    master_ = next;
    name = other;
  }
  if (master_ < 0) return false;
  // Hold the slave open and put it in raw mode before any client sees it:
  // no echo, no line editing, no translation of bytes.
  slave_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) {
    Fail(error, "pseudo-terminal slave");
    CloseFds();
    return false;
  }
  ::cfmakeraw(&tio);
  ::tcsetattr(slave_, TCSANOW, &tio);
  int wake[2] = {-1, -1};
  if (::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0 ||
      ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    Fail(error, "server set-up");
    CloseFds();
    return false;
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  path_ = name;
  lastPath_ = name;
  if (list_) list_->SetPath(description_, path_);
  stop_ = false;
  thread_ = std::thread(&PtyServer::Serve, this);
  return true;
}

void PtyServer::Stop() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  stop_ = true;
  const std::uint8_t b = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &b, 1);
  thread_.join();
  CloseFds();
  if (list_) list_->Remove(path_);
  path_.clear();
}

void PtyServer::CloseFds() {
  CloseFd(master_);
  CloseFd(slave_);
  CloseFd(wakeRead_);
  CloseFd(wakeWrite_);
}

bool PtyServer::serving() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

std::string PtyServer::slavePath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void PtyServer::Unplug() { Stop(); }

bool PtyServer::Replug(std::string* error) { return Start(error); }

void PtyServer::BindDeviceList(SimDeviceList* list, std::string description) {
  std::lock_guard lock(mutex_);
  if (list_ && !path_.empty()) list_->Remove(path_);
  list_ = list;
  description_ = std::move(description);
  if (list_ && !path_.empty()) list_->SetPath(description_, path_);
}

bool PtyServer::WaitUntilBytesIn(std::size_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock lock(lineMutex_);
  if (!lineChanged_.wait_for(lock, timeout, [&] { return bytesTakenIn_ >= bytes; })) return false;
  const auto freeAt = lineFreeAt_;
  lock.unlock();
  std::this_thread::sleep_until(freeAt);
  return true;
}

// The server thread. It owns the fds while it runs; Stop() wakes it through
// the self-pipe and joins it before closing them.
//
// At wire speed each request goes through the line and bridge model from the
// moment it is read off the master; the board answers at once, and its reply
// waits in `scheduled` until the model delivers it.
void PtyServer::Serve() {
  using Clock = std::chrono::steady_clock;
  struct Scheduled {
    Clock::time_point at;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> in(kReadChunk);
  std::vector<std::uint8_t> replies;
  std::vector<std::uint8_t> pendingOut;
  std::deque<Scheduled> scheduled;
  std::vector<BridgeTimeline::Delivery> deliveries;
  BridgeTimeline line(options_.bridge);
#ifdef __linux__
  // Wake on time, not up to the default 50 us late: the modelled line and
  // bridge are punctual.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  const auto origin = Clock::now();
  auto last = origin;

  while (!stop_) {
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kTick);
    if (!scheduled.empty()) {
      // Wake a little early and wait out the rest on the CPU: a thread woken
      // by its timer on a busy machine runs tens of microseconds late, which
      // a real line never is.
      wait = std::clamp(std::chrono::duration_cast<std::chrono::nanoseconds>(scheduled.front().at - Clock::now() -
                                                                             kSpinBeforeDelivery),
                        std::chrono::nanoseconds(0), wait);
    }
    const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                           static_cast<long>(wait.count() % 1'000'000'000)};
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (pendingOut.empty() ? 0 : POLLOUT)), 0},
                     {wakeRead_, POLLIN, 0}};
    const int ready = ::ppoll(fds, 2, &timeout, nullptr);
    const auto now = Clock::now();
    board_.Advance(std::chrono::duration<double>(now - last).count());
    last = now;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;

    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(master_, in.data(), in.size());
      if (n > 0) {
        const auto count = static_cast<std::size_t>(n);
        replies.clear();
        board_.Receive(in.data(), count, replies);
        auto lineFree = now;
        if (options_.wireSpeed) {
          const BridgeTimeline::Crossing crossing = line.Request(now - origin, count);
          lineFree = origin + line.RequestLineFree();
          deliveries.clear();
          line.Reply(crossing.last, replies.size(), deliveries);
          std::size_t next = 0;
          for (const BridgeTimeline::Delivery& d : deliveries) {
            scheduled.push_back({origin + d.at, {replies.begin() + static_cast<long>(next),
                                                 replies.begin() + static_cast<long>(next + d.bytes)}});
            next += d.bytes;
          }
        } else {
          pendingOut.insert(pendingOut.end(), replies.begin(), replies.end());
        }
        {
          std::lock_guard lock(lineMutex_);
          bytesTakenIn_ += count;
          lineFreeAt_ = std::chrono::time_point_cast<Clock::duration>(lineFree);
        }
        lineChanged_.notify_all();
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Cannot happen while the slave is held open; avoid spinning if it does.
      ::poll(&fds[1], 1, static_cast<int>(kTick.count()));
    }
    if (!scheduled.empty() && scheduled.front().at - Clock::now() <= kSpinBeforeDelivery) {
      while (Clock::now() < scheduled.front().at) std::this_thread::yield();
    }
    while (!scheduled.empty() && scheduled.front().at <= Clock::now()) {
      pendingOut.insert(pendingOut.end(), scheduled.front().bytes.begin(), scheduled.front().bytes.end());
      scheduled.pop_front();
    }
    Flush(master_, pendingOut);
  }
}

}  // namespace motavik::sim
