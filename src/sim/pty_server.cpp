#include "sim/pty_server.h"

#include "board/frame_codec.h"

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
#include <optional>
#include <utility>
#include <vector>

namespace motavik::sim {

namespace {

constexpr auto kHangUpBackOff = std::chrono::milliseconds(20);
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
  ListPath();
  {
    std::lock_guard notes(notesMutex_);
    notes_.clear();
  }
  stop_ = false;
  // The model's time starts here, before any client can write.
  thread_ = std::thread(&PtyServer::Serve, this, std::chrono::steady_clock::now());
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
  UnlistPath();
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
  if (!path_.empty()) UnlistPath();
  list_ = list;
  description_ = std::move(description);
  if (!path_.empty()) ListPath();
}

// The list shows the board under its path, behind the simulated bridge's USB
// frames when there are any: a client finding it there reckons with them as
// with a real bridge's.
void PtyServer::ListPath() {
  if (!list_) return;
  list_->SetPath(description_, path_);
  const int frameUs = options_.wireSpeed ? options_.bridge.usbFrameUs : 0;
  list_->SetBridgeFrame(path_, std::chrono::microseconds(frameUs));
}

void PtyServer::UnlistPath() {
  if (!list_) return;
  list_->Remove(path_);
  list_->SetBridgeFrame(path_, {});
}

void PtyServer::NoteWritten(std::size_t bytes, std::chrono::steady_clock::time_point at) {
  std::lock_guard lock(notesMutex_);
  notes_.push_back({bytes, at});
}

void PtyServer::RecordTiming(bool on) {
  std::lock_guard lock(recordMutex_);
  recording_ = on;
  if (on) {
    intake_.clear();
    lateness_.clear();
  }
}

std::vector<BoardIntake> PtyServer::Intake() const {
  std::lock_guard lock(recordMutex_);
  return intake_;
}

std::vector<std::chrono::nanoseconds> PtyServer::ReplyLateness() const {
  std::lock_guard lock(recordMutex_);
  return lateness_;
}

bool PtyServer::WaitUntilBytesIn(std::size_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock lock(takenMutex_);
  return takenChanged_.wait_for(lock, timeout, [&] { return bytesTaken_ >= bytes; });
}

// The server thread. It owns the fds while it runs; Stop() wakes it through
// the self-pipe and joins it before closing them.
//
// What the client writes is cut into requests at the frame boundaries; at
// wire speed each goes through the line and bridge model from the moment it
// is read off the master and waits in `requests` until its last byte is in,
// when the board takes it; its reply then waits in `replies` until the model
// delivers it. The thread sleeps until the first of those moments, or until
// the client writes; with nothing due it sleeps until the client writes.
void PtyServer::Serve(std::chrono::steady_clock::time_point origin) {
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point at;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> in(kReadChunk);
  std::vector<std::uint8_t> answer;
  std::vector<std::uint8_t> pendingOut;
  std::deque<Due> requests;  // what the board takes, and when
  std::deque<Due> replies;   // what reaches the client, and when
  std::vector<BridgeTimeline::Delivery> deliveries;
  BridgeTimeline line(options_.bridge);
  std::size_t streamOffset = 0;  // bytes taken from the client, for the frame boundaries
#ifdef __linux__
  // Wake on time, not up to the default 50 us late: the modelled line and
  // bridge are punctual.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  auto boardTime = origin;  // how far the board's time has been moved

  const auto record = [&](auto&& add) {
    std::lock_guard lock(recordMutex_);
    if (recording_) add();
  };
  // The board takes a request at `at`: its time moves there first.
  const auto take = [&](const Due& request) {
    if (request.at > boardTime) {
      board_.Advance(std::chrono::duration<double>(request.at - boardTime).count());
      boardTime = request.at;
    }
    answer.clear();
    board_.Receive(request.bytes.data(), request.bytes.size(), answer);
    {
      std::lock_guard taken(takenMutex_);
      bytesTaken_ += request.bytes.size();
    }
    takenChanged_.notify_all();
    // A late reply goes out its lateness after the moment the board took
    // the request, in real time, whatever else is due meanwhile.
    for (LateReply& late : board_.TakeLateReplies()) {
      Due due{std::max(request.at, Clock::now()) + late.late, std::move(late.bytes)};
      const auto at = std::upper_bound(replies.begin(), replies.end(), due.at,
                                       [](Clock::time_point t, const Due& d) { return t < d.at; });
      replies.insert(at, std::move(due));
    }
    if (!options_.wireSpeed) {
      pendingOut.insert(pendingOut.end(), answer.begin(), answer.end());
      return;
    }
    deliveries.clear();
    line.Reply(request.at - origin, answer.size(), deliveries);
    std::size_t next = 0;
    for (const BridgeTimeline::Delivery& d : deliveries) {
      Due due{origin + d.at, {answer.begin() + static_cast<long>(next),
                              answer.begin() + static_cast<long>(next + d.bytes)}};
      const auto at = std::upper_bound(replies.begin(), replies.end(), due.at,
                                       [](Clock::time_point t, const Due& e) { return t < e.at; });
      replies.insert(at, std::move(due));
      next += d.bytes;
    }
  };
  // When the bytes up to `end` of the stream were handed over, at the latest:
  // when they were read, or earlier when the client said so.
  const auto handedBy = [&](std::size_t end, Clock::time_point read) {
    std::lock_guard lock(notesMutex_);
    while (!notes_.empty() && notes_.front().bytes < end) notes_.pop_front();
    return notes_.empty() ? read : std::min(read, notes_.front().at);
  };
  // What the client wrote, read at `now`, cut at the frame boundaries.
  const auto arrive = [&](const std::uint8_t* data, std::size_t n, Clock::time_point now) {
    while (n > 0) {
      const std::size_t piece = std::min(n, kFrameSize - streamOffset % kFrameSize);
      Due request{now, {data, data + piece}};
      Clock::time_point start = now;
      if (options_.wireSpeed) {
        const auto handed = std::max(handedBy(streamOffset + piece, now), origin);
        const BridgeTimeline::Crossing crossing = line.Request(handed - origin, piece);
        start = origin + crossing.start;
        request.at = origin + crossing.last;
      }
      record([&] { intake_.push_back({start, request.at, piece}); });
      requests.push_back(std::move(request));
      streamOffset += piece;
      data += piece;
      n -= piece;
    }
  };

  while (!stop_) {
    std::optional<Clock::time_point> due;
    if (!requests.empty()) due = requests.front().at;
    if (!replies.empty()) due = due ? std::min(*due, replies.front().at) : replies.front().at;
    timespec timeout{};
    if (due) {
      const auto wait = std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(*due - Clock::now()),
                                 std::chrono::nanoseconds(0));
      timeout = {static_cast<time_t>(wait.count() / 1'000'000'000), static_cast<long>(wait.count() % 1'000'000'000)};
    }
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (pendingOut.empty() ? 0 : POLLOUT)), 0},
                     {wakeRead_, POLLIN, 0}};
    const int ready = ::ppoll(fds, 2, due ? &timeout : nullptr, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;

    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(master_, in.data(), in.size());
      if (n > 0) arrive(in.data(), static_cast<std::size_t>(n), Clock::now());
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Cannot happen while the slave is held open; avoid spinning if it does.
      ::poll(&fds[1], 1, static_cast<int>(kHangUpBackOff.count()));
    }
    // Everything due by now, in the order of its moments.
    for (;;) {
      const auto now = Clock::now();
      const bool request = !requests.empty() && requests.front().at <= now &&
                           (replies.empty() || requests.front().at <= replies.front().at);
      if (request) {
        take(requests.front());
        requests.pop_front();
        continue;
      }
      if (replies.empty() || replies.front().at > now) break;
      record([&] { lateness_.push_back(now - replies.front().at); });
      pendingOut.insert(pendingOut.end(), replies.front().bytes.begin(), replies.front().bytes.end());
      replies.pop_front();
    }
    Flush(master_, pendingOut);
  }
}

}  // namespace motavik::sim
