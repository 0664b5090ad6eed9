#include "board/posix_byte_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "board/read_deadlines.h"
#include "board/serial_line.h"

namespace motavik {
namespace {

using Clock = std::chrono::steady_clock;

// Where a port name is: a path as given, a bare name under /dev.
std::string SystemLocation(const std::string& name) {
  const bool path = name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
  return path ? name : "/dev/" + name;
}

struct FileKind {
  bool (*is)(mode_t);
  const char* text;
};

bool IsRegular(mode_t m) { return S_ISREG(m); }
bool IsFolder(mode_t m) { return S_ISDIR(m); }
bool IsPipe(mode_t m) { return S_ISFIFO(m); }
bool IsSocket(mode_t m) { return S_ISSOCK(m); }
bool IsBlockDevice(mode_t m) { return S_ISBLK(m); }

constexpr std::array<FileKind, 5> kFileKinds{{
    {IsRegular, "a regular file"},
    {IsFolder, "a folder"},
    {IsPipe, "a pipe"},
    {IsSocket, "a socket"},
    {IsBlockDevice, "a block device"},
}};

std::string KindOfFile(mode_t mode) {
  for (const FileKind& k : kFileKinds)
    if (k.is(mode)) return k.text;
  return "not a character device";
}

// A file that exists but is no character device is no serial port, whatever
// the terminal calls on it would report; nor is a device that is no terminal.
bool IsNotADevice(const std::string& location, PortError& error) {
  struct stat st {};
  if (::stat(location.c_str(), &st) != 0 || S_ISCHR(st.st_mode)) return false;
  error = PortError{PortError::Kind::kNotFound, "not a serial device (it is " + KindOfFile(st.st_mode) + ")"};
  return true;
}

std::string HolderOf(const std::string& location) {
  struct stat st {};
  if (::stat(location.c_str(), &st) != 0) return "another program";
  return serial_line::LockHolder(st.st_dev, st.st_ino);
}

struct OpenErrorKind {
  int error;
  PortError::Kind kind;
};

// What the system's reasons for a refused open mean to the user. EBUSY: the
// device is open exclusively elsewhere (TIOCEXCL).
constexpr std::array<OpenErrorKind, 8> kOpenErrors{{
    {ENOENT, PortError::Kind::kNotFound},
    {ENOTDIR, PortError::Kind::kNotFound},
    {ENODEV, PortError::Kind::kNotFound},
    {ENXIO, PortError::Kind::kNotFound},
    {EACCES, PortError::Kind::kPermission},
    {EPERM, PortError::Kind::kPermission},
    {EROFS, PortError::Kind::kPermission},
    {EBUSY, PortError::Kind::kBusy},
}};

PortError ErrorOfOpen(int error, const std::string& location) {
  for (const OpenErrorKind& e : kOpenErrors) {
    if (e.error != error) continue;
    if (e.kind == PortError::Kind::kBusy) return {e.kind, "in use by " + HolderOf(location)};
    return {e.kind, std::strerror(error)};
  }
  return {PortError::Kind::kOther, std::strerror(error)};
}

// Locks the open device itself, so that a second program cannot use the same
// board through another name of it (a link, /dev/pts/N), nor as the
// superuser, whom the exclusive mode lets in. False only when another holds
// the lock; a device that cannot be locked is used unlocked.
bool LockDevice(int fd, PortError& error) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
  struct stat st {};
  const std::string holder = ::fstat(fd, &st) == 0 ? serial_line::LockHolder(st.st_dev, st.st_ino) : "another program";
  error = PortError{PortError::Kind::kBusy, "in use by " + holder};
  return false;
}

// Raw bytes both ways at the rate the line has; a read returns as soon as
// one byte is there (and, the descriptor being non-blocking, fails with
// EAGAIN when none is), so that only a vanished device reads as end of file.
termios RawLine(termios tio) {
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return tio;
}

// The errors of a device that is gone for good: unplugged, hung up.
bool IsVanished(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// Milliseconds for poll, rounded up: a wait never ends before its deadline.
int PollMs(std::chrono::nanoseconds wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

constexpr short kHungUp = POLLHUP | POLLERR | POLLNVAL;

// A full-speed USB bridge sends what it was handed with the next frame.
constexpr std::chrono::nanoseconds kUsbFrame = std::chrono::milliseconds(1);

}  // namespace

PosixBytePort::PosixBytePort() = default;

PosixBytePort::~PosixBytePort() { Close(); }

bool PosixBytePort::Open(const std::string& path, PortError* error) {
  Close();
  const std::string location = SystemLocation(path);
  PortError failure;
  if (IsNotADevice(location, failure)) {
    if (error) *error = failure;
    return false;
  }
  const int fd = ::open(location.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = ErrorOfOpen(errno, location);
    return false;
  }
  termios found{};
  if (::tcgetattr(fd, &found) != 0) {
    const int e = errno;
    failure = e == ENOTTY ? PortError{PortError::Kind::kNotFound, "not a serial device (no terminal)"}
                          : PortError{PortError::Kind::kOther, std::strerror(e)};
    ::close(fd);
    if (error) *error = failure;
    return false;
  }
  (void)::ioctl(fd, TIOCEXCL);
  if (!LockDevice(fd, failure)) {
    ::close(fd);
    if (error) *error = failure;
    return false;
  }
  const termios raw = RawLine(found);
  (void)::tcsetattr(fd, TCSANOW, &raw);
  fd_ = fd;
  vanished_ = false;
  lowLatency_ = serial_line::RequestLowLatency(fd);
  onUsb_ = serial_line::IsOnUsb(location);
  return true;
}

bool PosixBytePort::Configure(const PortSettings& settings) {
  settings_ = settings;
  if (!IsOpen()) return false;
  return serial_line::SetFrame(fd_, {settings.baudRate, settings.dataBits, settings.stopBits});
}

void PosixBytePort::ClearErrors() {}

void PosixBytePort::NoteFailure(int error) {
  if (IsVanished(error)) vanished_ = true;
}

bool PosixBytePort::Write(const std::uint8_t* data, std::size_t n) {
  if (!IsOpen() || vanished_) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings_.WriteTimeoutMs(n));
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, data + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      NoteFailure(errno);
      return false;
    }
    const std::chrono::nanoseconds left = deadline - Clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return false;  // the write time-out passed
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, PollMs(left));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (p.revents & POLLOUT) == 0 && (p.revents & kHungUp) != 0) {
      vanished_ = true;
      return false;
    }
  }
  return true;
}

long PosixBytePort::Read(std::uint8_t* buf, std::size_t n) {
  return ReadWithin(buf, n, std::chrono::milliseconds(settings_.ReadTimeoutMs(n)));
}

long PosixBytePort::ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) {
  if (!IsOpen() || vanished_) return -1;
  ReadDeadlines deadlines(settings_, n, firstByte, Clock::now());
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd_, buf + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      deadlines.BytesCame(Clock::now());
      continue;
    }
    if (r == 0) {
      // End of file: a terminal gives it once hung up, when its settings
      // can no longer be read either.
      termios tio{};
      if (::tcgetattr(fd_, &tio) != 0) {
        vanished_ = true;
        return -1;
      }
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN) {
      NoteFailure(errno);
      return -1;
    }
    const std::chrono::nanoseconds wait = deadlines.WaitLeft(Clock::now());
    if (wait <= std::chrono::nanoseconds::zero()) break;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, PollMs(wait));
    if (ready < 0 && errno != EINTR) return -1;
    if (ready > 0 && (p.revents & POLLIN) == 0 && (p.revents & kHungUp) != 0) {
      vanished_ = true;
      return -1;
    }
  }
  return static_cast<long>(got);
}

std::size_t PosixBytePort::DiscardInput() {
  if (!IsOpen()) return 0;
  int held = 0;
  if (::ioctl(fd_, FIONREAD, &held) != 0 || held < 0) held = 0;
  ::tcflush(fd_, TCIFLUSH);
  return static_cast<std::size_t>(held);
}

void PosixBytePort::Purge() {
  if (IsOpen()) ::tcflush(fd_, TCIOFLUSH);
}

LineTiming PosixBytePort::Timing() const {
  // Start bit, data bits, stop bits; the board's line has no parity.
  // Rounded up: the pauses reckoned from it must never start early.
  const int bits = 1 + settings_.dataBits + settings_.stopBits;
  LineTiming t;
  if (settings_.baudRate > 0)
    t.perByte = std::chrono::nanoseconds(
        static_cast<std::chrono::nanoseconds::rep>(std::ceil(bits * 1e9 / settings_.baudRate)));
  if (onUsb_) t.handOver = kUsbFrame;
  return t;
}

std::size_t PosixBytePort::QueuedOutput() {
  if (!IsOpen()) return 0;
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

bool PosixBytePort::IsUsable() {
  if (!IsOpen() || vanished_) return false;
  termios tio{};
  return ::tcgetattr(fd_, &tio) == 0;
}

void PosixBytePort::Close() {
  if (!IsOpen()) return;
  // The exclusive use is the terminal's, not this descriptor's: it would
  // outlast the close while anyone else holds the device open.
  (void)::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // and with it the lock
  fd_ = -1;
  lowLatency_ = false;
  onUsb_ = false;
  vanished_ = false;
}

bool PosixBytePort::IsOpen() const { return fd_ >= 0; }

}  // namespace motavik
