// The POSIX serial port on a pseudo-terminal of the test's own, whose master
// side the test holds: the line it sets (read back from the kernel), its
// exclusive open and lock, the system's reasons for a refused open, reads
// that end by their time-outs, writes the line cannot take, purging, and a
// device that vanished told apart from a read that timed out.
//
// What a pty cannot show: it keeps any rate it is given but sends at none
// (the rate is checked as the kernel keeps it); it has no low-latency
// setting, sits on no USB and reports no output queue; and access rights
// and the exclusive mode are not refused to the superuser, as whom these
// tests may run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/posix_byte_port.h"
#include "integration/serial/pty_line.h"

using namespace motavik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the test holds the master, the port opens the slave.
class OwnPty {
 public:
  OwnPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
  }
  ~OwnPty() { CloseMaster(); }
  OwnPty(const OwnPty&) = delete;
  OwnPty& operator=(const OwnPty&) = delete;

  bool ok() const { return master_ >= 0 && !slave_.empty(); }
  int master() const { return master_; }
  const std::string& slave() const { return slave_; }
  /// The cable is pulled: the slave hangs up.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  bool Send(const std::vector<std::uint8_t>& bytes) const {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  /// What came from the port within `deadline`, up to `n` bytes.
  std::vector<std::uint8_t> Receive(std::size_t n, std::chrono::milliseconds deadline = 5000ms) const {
    std::vector<std::uint8_t> got;
    const Clock::time_point end = Clock::now() + deadline;
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      pollfd p{master_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t chunk[256];
      const ssize_t r = ::read(master_, chunk, std::min(sizeof chunk, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), chunk, chunk + r);
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

std::vector<std::uint8_t> Bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(0x30 + i);
  return b;
}

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Short time-outs, so that a read that must run out does so soon; a total
// long enough that a read ending by anything else ends well before it.
PortSettings QuickSettings() {
  PortSettings s;
  s.readIntervalMs = 20;
  s.readPerByteMs = 0;
  s.readConstantMs = 5000;
  return s;
}

// A fresh temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("motavik-port-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string OwnName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

class PosixPortOnPty : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()) << "no pseudo-terminal: " << std::strerror(errno); }

  void OpenAndConfigure(const PortSettings& settings = PortSettings{}) {
    PortError error;
    ASSERT_TRUE(port.Open(pty.slave(), &error)) << error.message;
    ASSERT_TRUE(port.Configure(settings));
  }

  OwnPty pty;
  PosixBytePort port;
};

// ---- The line -----------------------------------------------------------------

TEST_F(PosixPortOnPty, SetsTheRateAndFrameAsTheKernelKeepsThem) {
  struct Case {
    std::uint32_t baud;
    int stopBits;
  };
  const Case cases[] = {{111111, 2}, {9600, 1}, {111111, 2}};
  ASSERT_TRUE(pty_test::SetForeignLine(pty.master())) << "another program's settings before";
  PortError error;
  ASSERT_TRUE(port.Open(pty.slave(), &error)) << error.message;
  for (const Case& c : cases) {
    PortSettings settings;
    settings.baudRate = c.baud;
    settings.stopBits = c.stopBits;
    EXPECT_TRUE(port.Configure(settings)) << c.baud;
    pty_test::LineSeen line;
    ASSERT_TRUE(pty_test::ReadLine(pty.master(), line));
    EXPECT_EQ(line.outputRate, c.baud) << "the rate itself, not the nearest standard one";
    EXPECT_EQ(line.inputRate, c.baud);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, c.stopBits);
    EXPECT_FALSE(line.parity);
    EXPECT_TRUE(line.raw);
    EXPECT_FALSE(line.flowControl);
    EXPECT_TRUE(line.receiverOn);
    EXPECT_TRUE(line.modemLinesIgnored);
  }
}

TEST_F(PosixPortOnPty, ABytesTimeFollowsTheRateAndAPtyIsNoUsbBridge) {
  OpenAndConfigure();
  EXPECT_EQ(port.Timing(), (LineTiming{99001ns, {}})) << "11 bits at 111111 baud, rounded up";
  EXPECT_FALSE(port.onUsb());
  EXPECT_FALSE(port.lowLatency()) << "a pty has no low-latency setting, and opens all the same";
  ASSERT_TRUE(port.Write(Bytes(13).data(), 13));
  EXPECT_EQ(port.QueuedOutput(), 0u) << "a pty passes everything on at once";
  EXPECT_EQ(pty.Receive(13), Bytes(13)) << "bytes pass untranslated";
}

// ---- Exclusive use ---------------------------------------------------------------

TEST_F(PosixPortOnPty, IsHeldExclusivelyAndLockedUntilClosed) {
  OpenAndConfigure();
  TempFolder dir;
  const fs::path link = dir.path() / "board";
  fs::create_symlink(pty.slave(), link);
  const std::string held =
      "in use by " + OwnName() + " (process " + std::to_string(::getpid()) + ": already open in this process)";
  for (const std::string& name : {pty.slave(), link.string()}) {
    PosixBytePort second;
    PortError error;
    EXPECT_FALSE(second.Open(name, &error)) << name;
    EXPECT_EQ(error.kind, PortError::Kind::kBusy) << name;
    EXPECT_EQ(error.message, held) << name;
  }
  // Nobody else may open it; the superuser may, and finds it exclusive.
  const int other = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (other < 0) {
    EXPECT_EQ(errno, EBUSY);
  } else {
    int exclusive = 0;
    EXPECT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    port.Close();
    EXPECT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the exclusive use ends with the port, though another holds the device open";
    ::close(other);
  }
  port.Close();
  PosixBytePort next;
  PortError error;
  EXPECT_TRUE(next.Open(link.string(), &error)) << "free again: " << error.message;
}

// ---- Refused opens ---------------------------------------------------------------

TEST(PosixPortOpen, ARefusedOpenSaysWhyInTheUsersTerms) {
  TempFolder dir;
  std::ofstream(dir.path() / "regular.txt") << "not a device";
  ::mkfifo((dir.path() / "fifo").c_str(), 0600);
  struct Case {
    std::string path;
    PortError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {(dir.path() / "ttyQ7215").string(), PortError::Kind::kNotFound, "No such file or directory"},
      {(dir.path() / "regular.txt/tty").string(), PortError::Kind::kNotFound, "Not a directory"},
      {(dir.path() / "regular.txt").string(), PortError::Kind::kNotFound, "not a serial device (it is a regular file)"},
      {dir.path().string(), PortError::Kind::kNotFound, "not a serial device (it is a folder)"},
      {(dir.path() / "fifo").string(), PortError::Kind::kNotFound, "not a serial device (it is a pipe)"},
      {"/dev/null", PortError::Kind::kNotFound, "not a serial device (no terminal)"},
      {"null", PortError::Kind::kNotFound, "not a serial device (no terminal)"},  // a bare name is in /dev
  };
  for (const Case& c : cases) {
    PosixBytePort port;
    PortError error;
    EXPECT_FALSE(port.Open(c.path, &error)) << c.path;
    EXPECT_EQ(error.kind, c.kind) << c.path;
    EXPECT_EQ(error.message, c.message) << c.path;
    EXPECT_FALSE(port.IsOpen()) << c.path;
  }
}

TEST_F(PosixPortOnPty, ABareNameIsLookedUpInDev) {
  ASSERT_EQ(pty.slave().rfind("/dev/", 0), 0u) << pty.slave();
  PortError error;
  EXPECT_TRUE(port.Open(pty.slave().substr(5), &error)) << error.message;
}

TEST(PosixPortClosed, EveryCallOfAClosedPortFailsHarmlessly) {
  PosixBytePort port;
  std::uint8_t buf[13] = {};
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Configure(PortSettings{}));
  EXPECT_FALSE(port.Write(buf, sizeof buf));
  EXPECT_EQ(port.Read(buf, sizeof buf), -1);
  EXPECT_EQ(port.ReadWithin(buf, sizeof buf, 10ms), -1);
  EXPECT_EQ(port.QueuedOutput(), 0u);
  EXPECT_FALSE(port.IsUsable());
  port.Purge();
  port.ClearErrors();
  port.Close();
  port.Close();
}

// ---- Reads and their time-outs ---------------------------------------------------

TEST_F(PosixPortOnPty, AReadWithNothingComingEndsEmptyAtItsTotalTimeOut) {
  PortSettings settings = QuickSettings();
  settings.readConstantMs = 60;
  OpenAndConfigure(settings);
  std::uint8_t buf[13] = {};
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "a completed read with nothing received, not a failure";
  EXPECT_GE(Since(start), 60ms);
  EXPECT_TRUE(port.IsUsable());
}

// Signals keep coming while the read waits (q7215ctl's Ctrl-C, a script's
// timer): each interrupts the wait, none may end it.
TEST_F(PosixPortOnPty, SignalsDoNotEndAReadEarly) {
  struct sigaction noted {};
  noted.sa_handler = [](int) {};
  sigemptyset(&noted.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &noted, &before), 0);  // no SA_RESTART
  PortSettings settings = QuickSettings();
  settings.readConstantMs = 100;
  OpenAndConfigure(settings);
  std::atomic<bool> reading{true};
  const pthread_t reader = ::pthread_self();
  std::thread interrupter([&] {
    while (reading) {
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::yield();
    }
  });
  std::uint8_t buf[13] = {};
  const Clock::time_point start = Clock::now();
  const long got = port.Read(buf, sizeof buf);
  const std::chrono::milliseconds took = Since(start);
  reading = false;
  interrupter.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(got, 0);
  EXPECT_GE(took, 100ms);
  EXPECT_TRUE(port.IsUsable());
}

TEST_F(PosixPortOnPty, AReplyThatHasNotBegunByTheBoundIsNotWaitedFor) {
  OpenAndConfigure(QuickSettings());
  std::uint8_t buf[13] = {};
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(port.ReadWithin(buf, sizeof buf, 30ms), 0);
  const std::chrono::milliseconds took = Since(start);
  EXPECT_GE(took, 30ms);
  EXPECT_LT(took, 5000ms) << "ended by the bound, not the total";
  EXPECT_TRUE(port.IsUsable());
}

TEST_F(PosixPortOnPty, AReplyCutShortEndsWhenTheIntervalPassesWithoutAByte) {
  OpenAndConfigure(QuickSettings());
  ASSERT_TRUE(pty.Send(Bytes(5)));
  std::uint8_t buf[13] = {};
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(port.ReadWithin(buf, sizeof buf, 1000ms), 5);
  EXPECT_LT(Since(start), 1000ms) << "ended by the interval, not the total";
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 5), Bytes(5));
}

TEST_F(PosixPortOnPty, AReadTakesWhatItAskedForAndLeavesTheRest) {
  OpenAndConfigure(QuickSettings());
  ASSERT_TRUE(pty.Send(Bytes(20)));
  std::uint8_t first[13] = {};
  ASSERT_EQ(port.Read(first, sizeof first), 13);
  std::uint8_t rest[13] = {};
  ASSERT_EQ(port.Read(rest, sizeof rest), 7);
  const std::vector<std::uint8_t> all = Bytes(20);
  EXPECT_EQ(std::vector<std::uint8_t>(first, first + 13), std::vector<std::uint8_t>(all.begin(), all.begin() + 13));
  EXPECT_EQ(std::vector<std::uint8_t>(rest, rest + 7), std::vector<std::uint8_t>(all.begin() + 13, all.end()));
}

TEST_F(PosixPortOnPty, PurgeDiscardsWhatCameAndTheNextReplyIsReadWhole) {
  PortSettings settings = QuickSettings();
  settings.readConstantMs = 60;
  OpenAndConfigure(settings);
  ASSERT_TRUE(pty.Send(Bytes(13)));
  port.Purge();
  std::uint8_t buf[13] = {};
  EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "the stale reply is gone";
  ASSERT_TRUE(pty.Send(Bytes(13)));
  EXPECT_EQ(port.Read(buf, sizeof buf), 13);
}

// ---- Writes ----------------------------------------------------------------------

TEST_F(PosixPortOnPty, AWriteTheLineCannotTakeEndsByItsTimeOut) {
  PortSettings settings = QuickSettings();
  settings.writePerByteMs = 0;
  settings.writeConstantMs = 60;
  OpenAndConfigure(settings);
  // The master reads nothing: the pty's buffers fill and then take no more.
  const std::vector<std::uint8_t> flood(1 << 20, 0x55);
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(port.Write(flood.data(), flood.size()));
  EXPECT_GE(Since(start), 60ms);
  EXPECT_TRUE(port.IsUsable()) << "a full line is no vanished device";
}

// ---- A device that vanished ------------------------------------------------------

TEST_F(PosixPortOnPty, AVanishedDeviceFailsAtOnceAndIsToldApartFromATimeOut) {
  OpenAndConfigure(QuickSettings());
  std::uint8_t buf[13] = {};
  EXPECT_EQ(port.ReadWithin(buf, sizeof buf, 20ms), 0) << "silence first: a time-out";
  EXPECT_TRUE(port.IsUsable());

  pty.CloseMaster();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf), -1) << "a failed read, not an empty one";
  EXPECT_LT(Since(start), 5000ms) << "without waiting for the time-out";
  EXPECT_FALSE(port.IsUsable());
  EXPECT_EQ(port.ReadWithin(buf, sizeof buf, 20ms), -1);
  EXPECT_FALSE(port.Write(buf, sizeof buf));
  EXPECT_EQ(port.QueuedOutput(), 0u);
  EXPECT_TRUE(port.IsOpen()) << "closing is the link's decision";
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PosixPortOnPty, AWriteToAVanishedDeviceFails) {
  OpenAndConfigure(QuickSettings());
  pty.CloseMaster();
  EXPECT_FALSE(port.Write(Bytes(13).data(), 13));
  EXPECT_FALSE(port.IsUsable());
}

}  // namespace
