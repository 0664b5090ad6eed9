#include "transport/serial_byte_port.h"

#include <QCoreApplication>
#include <string>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace motavik {

void EnsureCoreApplication(const char* name) {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static std::string stored;
  stored = name;
  static char* argv[] = {stored.data(), nullptr};
  static QCoreApplication app(argc, argv);
}

namespace {

// QSerialPort reports both "no access rights" and "held by another program"
// (lock file, exclusive mode) as PermissionError; the file's access rights
// tell them apart.
PortError::Kind KindOfPermissionError(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) == 0 ? PortError::Kind::kBusy : PortError::Kind::kPermission;
}

// Where QSerialPort looks for a port name: a path as given, a bare name
// under /dev.
std::string SystemLocation(const std::string& name) {
  const bool path = name.starts_with('/') || name.starts_with("./") || name.starts_with("../");
  return path ? name : "/dev/" + name;
}

std::string KindOfFile(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "not a character device";
}

// A file that exists but is no character device is no serial port, whatever
// the terminal calls on it would report.
bool IsNotADevice(const std::string& name, PortError& error) {
  struct stat st {};
  if (::stat(SystemLocation(name).c_str(), &st) != 0 || S_ISCHR(st.st_mode)) return false;
  error = PortError{PortError::Kind::kNotFound, "not a serial device (it is " + KindOfFile(st.st_mode) + ")"};
  return true;
}

// ---- Who holds the device ----------------------------------------------------

// The program holding a lock on the file (device `dev`, inode `ino`), as
// "NAME (process PID)", from the kernel's table of locks; "another program"
// when the table does not say (another namespace, no /proc).
std::string HolderOf(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 4242 00:19:6 0 EOF"; waiters carry "->".
    std::istringstream fields(line);
    std::string id, type, mode, access, file;
    long pid = 0;
    if (!(fields >> id >> type) || type == "->") continue;
    if (!(fields >> mode >> access >> pid >> file) || pid <= 0) continue;
    unsigned fileMajor = 0, fileMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &inode) != 3) continue;
    if (fileMajor != major(dev) || fileMinor != minor(dev) || inode != ino) continue;
    std::string name;
    std::ifstream(("/proc/" + std::to_string(pid) + "/comm").c_str()) >> name;
    return (name.empty() ? "process " : name + " (process ") + std::to_string(pid) + (name.empty() ? "" : ")");
  }
  return "another program";
}

std::string HolderOf(const std::string& path) {
  struct stat st {};
  if (::stat(SystemLocation(path).c_str(), &st) != 0) return "another program";
  return HolderOf(st.st_dev, st.st_ino);
}

// Locks the open device itself, so that a second program cannot use the same
// board through another name of it (a link, /dev/pts/N), nor as the
// superuser, whom the terminal's exclusive mode lets in. False only when
// another holds the lock; a device that cannot be locked is used unlocked.
bool LockDevice(int fd, PortError& error) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
  struct stat st {};
  const std::string holder = ::fstat(fd, &st) == 0 ? HolderOf(st.st_dev, st.st_ino) : "another program";
  error = PortError{PortError::Kind::kBusy, "in use by " + holder};
  return false;
}

PortError ErrorOfOpen(const QSerialPort& serial, const std::string& path) {
  PortError e;
  e.message = serial.errorString().toStdString();
  // A character device that is not a terminal (/dev/null, say).
  if (e.message == std::strerror(ENOTTY)) return {PortError::Kind::kNotFound, "not a serial device (no terminal)"};
  switch (serial.error()) {
    case QSerialPort::DeviceNotFoundError:
      e.kind = PortError::Kind::kNotFound;
      break;
    case QSerialPort::PermissionError:
      e.kind = KindOfPermissionError(path);
      e.message = e.kind == PortError::Kind::kPermission ? std::strerror(EACCES) : "in use by " + HolderOf(path);
      break;
    case QSerialPort::OpenError:  // already open in this process
      e.kind = PortError::Kind::kBusy;
      e.message = std::strerror(EBUSY);
      break;
    default:
      e.kind = PortError::Kind::kOther;
      break;
  }
  return e;
}

// Asks the driver to pass received bytes on at once. A USB bridge's driver
// then drops its latency timer to 1 ms; an ordinary user may ask this of a
// port they have open. Drivers without the setting refuse, which is fine.
bool RequestLowLatency(int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return true;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
  (void)fd;
  return false;
#endif
}

// A full-speed USB bridge sends what it was handed with the next frame.
constexpr std::chrono::nanoseconds kUsbFrame = std::chrono::milliseconds(1);

// Whether the terminal device at `path` sits on USB: its device in sysfs
// belongs to the usb-serial bus (a bridge with a vendor driver) or is a USB
// interface itself (a modem-class bridge). Links are followed to the device.
bool IsOnUsb(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path device = std::filesystem::canonical(path, ec);
  if (ec) return false;
  const std::filesystem::path subsystem = "/sys/class/tty" / device.filename() / "device" / "subsystem";
  const std::filesystem::path bus = std::filesystem::read_symlink(subsystem, ec);
  if (ec) return false;
  const std::string name = bus.filename().string();
  return name == "usb-serial" || name == "usb";
}

}  // namespace

SerialBytePort::SerialBytePort() = default;

SerialBytePort::~SerialBytePort() { Close(); }

bool SerialBytePort::Open(const std::string& path, PortError* error) {
  Close();
  if (PortError notADevice; IsNotADevice(path, notADevice)) {
    if (error) *error = notADevice;
    return false;
  }
  serial_.clearError();
  serial_.setPortName(QString::fromStdString(path));
  if (!serial_.open(QIODevice::ReadWrite)) {
    if (error) *error = ErrorOfOpen(serial_, path);
    return false;
  }
  if (PortError held; !LockDevice(static_cast<int>(serial_.handle()), held)) {
    serial_.close();
    if (error) *error = held;
    return false;
  }
  lowLatency_ = RequestLowLatency(static_cast<int>(serial_.handle()));
  onUsb_ = IsOnUsb(SystemLocation(path));
  return true;
}

LineTiming SerialBytePort::Timing() const {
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

std::size_t SerialBytePort::QueuedOutput() {
  if (!serial_.isOpen()) return 0;
  int queued = 0;
  if (::ioctl(static_cast<int>(serial_.handle()), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::size_t>(queued);
}

bool SerialBytePort::Configure(const PortSettings& settings) {
  settings_ = settings;
  if (!serial_.isOpen()) return false;
  bool ok = serial_.setBaudRate(static_cast<qint32>(settings.baudRate));
  ok = serial_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) && ok;
  ok = serial_.setParity(QSerialPort::NoParity) && ok;
  ok = serial_.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
  return ok;
}

void SerialBytePort::ClearErrors() { serial_.clearError(); }

bool SerialBytePort::DeviceGone() const { return serial_.error() == QSerialPort::ResourceError; }

bool SerialBytePort::Write(const std::uint8_t* data, std::size_t n) {
  if (!serial_.isOpen() || DeviceGone()) return false;
  const QDeadlineTimer deadline(settings_.WriteTimeoutMs(n));
  serial_.clearError();
  if (serial_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n)) != static_cast<qint64>(n))
    return false;
  while (serial_.bytesToWrite() > 0) {
    if (deadline.hasExpired()) return false;
    if (!serial_.waitForBytesWritten(static_cast<int>(deadline.remainingTime())) && serial_.bytesToWrite() > 0) {
      if (serial_.error() != QSerialPort::TimeoutError) return false;
    }
  }
  return true;
}

long SerialBytePort::Read(std::uint8_t* buf, std::size_t n) {
  return ReadWithin(buf, n, std::chrono::milliseconds(settings_.ReadTimeoutMs(n)));
}

long SerialBytePort::ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) {
  if (!serial_.isOpen() || DeviceGone()) return -1;
  const QDeadlineTimer total(settings_.ReadTimeoutMs(n));
  const QDeadlineTimer beginBy(std::min<qint64>(firstByte.count(), settings_.ReadTimeoutMs(n)));
  std::size_t got = 0;
  for (;;) {
    const qint64 r = serial_.read(reinterpret_cast<char*>(buf) + got, static_cast<qint64>(n - got));
    if (r < 0) return -1;
    got += static_cast<std::size_t>(r);
    if (got >= n || total.hasExpired() || (got == 0 && beginBy.hasExpired())) break;
    // Before the first byte the reply must begin in time; after it, the
    // interval between two bytes counts, and the total time-out throughout.
    qint64 wait = total.remainingTime();
    if (got == 0) wait = std::min<qint64>(wait, beginBy.remainingTime());
    if (got > 0) wait = std::min<qint64>(wait, settings_.readIntervalMs);
    serial_.clearError();
    if (!serial_.waitForReadyRead(static_cast<int>(wait))) {
      const QSerialPort::SerialPortError e = serial_.error();
      if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError) return -1;  // device gone, read error
      if (got > 0 && serial_.bytesAvailable() == 0) break;                         // the interval passed
    }
  }
  return static_cast<long>(got);
}

void SerialBytePort::Purge() {
  if (!serial_.isOpen()) return;
  serial_.readAll();
  serial_.clear(QSerialPort::AllDirections);
}

// What Qt has buffered and what the driver holds; the output stays queued.
std::size_t SerialBytePort::DiscardInput() {
  if (!serial_.isOpen()) return 0;
  int held = 0;
  if (::ioctl(static_cast<int>(serial_.handle()), FIONREAD, &held) != 0 || held < 0) held = 0;
  const std::size_t n = static_cast<std::size_t>(serial_.readAll().size()) + static_cast<std::size_t>(held);
  serial_.clear(QSerialPort::Input);
  return n;
}

bool SerialBytePort::IsUsable() {
  if (!serial_.isOpen() || DeviceGone()) return false;
  termios tio{};
  return ::tcgetattr(static_cast<int>(serial_.handle()), &tio) == 0;
}

void SerialBytePort::Close() {
  if (serial_.isOpen()) serial_.close();
}

bool SerialBytePort::IsOpen() const { return serial_.isOpen(); }

}  // namespace motavik
