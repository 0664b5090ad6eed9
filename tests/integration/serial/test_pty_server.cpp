// The simulated board served on a pseudo-terminal, reached with plain termios
// as any serial client would; and the q7215ctl simulate command around it.
// Waiting for data is done with poll() and generous deadlines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/frame_codec.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"
#include "integration/serial/pty_line.h"

extern char** environ;

using namespace motavik;
using namespace motavik::sim;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kDeadlineMs = 5000;  // generous: the machine may be busy

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

/// Reads until `n` bytes came, the deadline passed, or the line hung up.
Bytes ReadUpTo(int fd, std::size_t n, int deadlineMs = kDeadlineMs) {
  Bytes got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (got.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    std::uint8_t buf[256];
    const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.insert(got.end(), buf, buf + r);
  }
  return got;
}

/// A serial client on the slave side: raw, 8 data bits, 2 stop bits, no parity.
class Client {
 public:
  explicit Client(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return;
    ::cfmakeraw(&t);
    t.c_cflag |= CSTOPB | CLOCAL | CREAD;
    t.c_cflag &= ~PARENB;
    ::cfsetspeed(&t, B115200);
    configured_ = ::tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool ok() const { return fd_ >= 0 && configured_; }
  int fd() const { return fd_; }
  bool Send(FrameCommand c, unsigned address, std::uint32_t value = 0) {
    const BoardFrame f = EncodeFrame(c, address, value);
    return ::write(fd_, f.data(), f.size()) == static_cast<ssize_t>(f.size());
  }
  /// A Read of `address`; 0xDEADBEEF when no full reply came.
  std::uint32_t Read(unsigned address) {
    if (!Send(FrameCommand::kRead, address)) return 0xDEADBEEF;
    const Bytes r = ReadUpTo(fd_, kFrameSize);
    if (r.size() != kFrameSize) return 0xDEADBEEF;
    return DecodeValue(std::span<const std::uint8_t, kFrameSize>(r.data(), kFrameSize));
  }

 private:
  int fd_;
  bool configured_ = false;
};

class PtyServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.BindDeviceList(&devices);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_FALSE(server.slavePath().empty());
  }
  std::vector<SimDeviceList::Entry> Listed() { return devices.entries(); }

  SimBoard board;
  SimDeviceList devices;
  PtyServer server{board};
};

TEST_F(PtyServerTest, AnswersAReadOfTheIdentification) {
  Client c(server.slavePath());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send(FrameCommand::kRead, address::kBoardId));
  const Bytes r = ReadUpTo(c.fd(), kFrameSize);
  ASSERT_EQ(r.size(), kFrameSize);
  const BoardFrame expected = EncodeFrame(FrameCommand::kRead, address::kBoardId, BoardId);
  EXPECT_EQ(r, Bytes(expected.begin(), expected.end()));
}

TEST_F(PtyServerTest, WritesReadsAndBlockReadsGoThrough) {
  Client c(server.slavePath());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send(FrameCommand::kWrite, 5, 0x1FE));
  EXPECT_EQ(c.Read(5), 0x1FEu);
  ASSERT_TRUE(c.Send(FrameCommand::kBlockRead, kBlockReadAddress));
  const Bytes block = ReadUpTo(c.fd(), kBlockReplySize);
  ASSERT_EQ(block.size(), kBlockReplySize);
  std::array<std::uint16_t, kBlockWordCount> words{};
  DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(block.data(), kBlockReplySize), words);
  EXPECT_TRUE(words[10] & kResetReportBit) << "power-on reset reported at 43";
}

TEST_F(PtyServerTest, SlaveAcceptsTheBoardsLineSpeed) {
  Client c(server.slavePath());
  ASSERT_TRUE(c.ok());
  unsigned readBack = 0;
  ASSERT_TRUE(pty_test::SetCustomBaud(c.fd(), 111111, readBack));
  EXPECT_EQ(readBack, 111111u);
  EXPECT_EQ(c.Read(address::kBoardId), BoardId) << "the pty ignores the speed";
}

TEST_F(PtyServerTest, ListedUnderTheBridgeDescription) {
  const auto entries = Listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].description, kBridgeDescription);
  EXPECT_EQ(entries[0].path, server.slavePath());
}

TEST_F(PtyServerTest, UnplugHangsUpAndReplugGivesANewWorkingPath) {
  const std::string oldPath = server.slavePath();
  {
    Client c(oldPath);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.Read(address::kBoardId), BoardId);

    server.Unplug();
    EXPECT_TRUE(server.slavePath().empty());
    EXPECT_TRUE(Listed().empty());
    pollfd p{c.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kDeadlineMs), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
    std::uint8_t b = 0;
    EXPECT_LE(::read(c.fd(), &b, 1), 0) << "hang-up: end of file or EIO";
    EXPECT_FALSE(c.Send(FrameCommand::kRead, address::kBoardId));
  }
  EXPECT_FALSE(PathExists(oldPath));
  EXPECT_LT(::open(oldPath.c_str(), O_RDWR | O_NOCTTY), 0);

  std::string error;
  ASSERT_TRUE(server.Replug(&error)) << error;
  const std::string newPath = server.slavePath();
  EXPECT_NE(newPath, oldPath);
  const auto entries = Listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, newPath);
  Client c(newPath);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.Read(address::kBoardId), BoardId);
}

TEST_F(PtyServerTest, FaultsAndResetReportPassToTheBoard) {
  Client c(server.slavePath());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send(FrameCommand::kWrite, address::kCommandRegister, 5));  // clear status
  EXPECT_EQ(c.Read(43), 0u);
  server.ReportReset();
  EXPECT_TRUE(c.Read(43) & kResetReportBit);

  server.SetFaults({.silent = true});
  ASSERT_TRUE(c.Send(FrameCommand::kRead, address::kBoardId));
  EXPECT_TRUE(ReadUpTo(c.fd(), kFrameSize, 300).empty()) << "silent board";
  server.SetFaults({});
  EXPECT_EQ(c.Read(address::kBoardId), BoardId);
}

using Clock = std::chrono::steady_clock;

// At wire speed, with or without a bridge in front of the board, every reply
// comes whole and never before the line could have carried the request and
// the reply (the timings themselves are the model's, tested in core).
TEST(PtyServerWire, AnswersBehindEveryBridgeNeverEarly) {
  const BridgeOptions bridges[] = {{}, kTypicalBridge, {16, true, 1000, 50}};
  for (const BridgeOptions& bridge : bridges) {
    const std::string where = "timer " + std::to_string(bridge.EffectiveLatencyTimerMs()) + " ms";
    SimBoard board;
    SimDeviceList devices;
    PtyServer server(board, {.wireSpeed = true, .bridge = bridge});
    server.BindDeviceList(&devices);
    ASSERT_TRUE(server.Start());
    // A client that finds the board in the list learns of the bridge's USB
    // frames, which its port cannot see.
    const auto frame = devices.BridgeFrame(server.slavePath());
    if (bridge.usbFrameUs > 0) {
      EXPECT_EQ(frame, std::chrono::microseconds(bridge.usbFrameUs)) << where;
    } else {
      EXPECT_FALSE(frame) << where;
    }
    Client c(server.slavePath());
    ASSERT_TRUE(c.ok());
    const auto asked = Clock::now();
    EXPECT_EQ(c.Read(address::kBoardId), BoardId) << where;
    EXPECT_GE(Clock::now() - asked, BridgeTimeline::ByteTime(2 * kFrameSize)) << where;
    ASSERT_TRUE(c.Send(FrameCommand::kBlockRead, kBlockReadAddress));
    EXPECT_EQ(ReadUpTo(c.fd(), kBlockReplySize).size(), kBlockReplySize) << where;
  }
}

// The board takes each request once its last byte is in, and keeps a record
// of when: two requests written at once follow each other on the line, and
// their replies come after both crossings.
TEST(PtyServerWire, TheBoardTakesEachRequestOnceItsLastByteIsIn) {
  SimBoard board;
  PtyServer server(board, {.wireSpeed = true});
  server.RecordTiming(true);
  ASSERT_TRUE(server.Start());
  Client c(server.slavePath());
  ASSERT_TRUE(c.ok());
  const BoardFrame first = EncodeFrame(FrameCommand::kRead, address::kBoardId, 0);
  const BoardFrame second = EncodeFrame(FrameCommand::kRead, 43, 0);
  Bytes both(first.begin(), first.end());
  both.insert(both.end(), second.begin(), second.end());
  const auto written = Clock::now();
  ASSERT_EQ(::write(c.fd(), both.data(), both.size()), static_cast<ssize_t>(both.size()));
  ASSERT_EQ(ReadUpTo(c.fd(), 2 * kFrameSize).size(), 2 * kFrameSize);
  // The second reply ends 13 bytes after the second request is in.
  EXPECT_GE(Clock::now() - written, BridgeTimeline::ByteTime(3 * kFrameSize));

  const std::vector<BoardIntake> intake = server.Intake();
  ASSERT_EQ(intake.size(), 2u);
  for (const BoardIntake& request : intake) {
    EXPECT_EQ(request.bytes, kFrameSize);
    EXPECT_EQ(request.in - request.start, BridgeTimeline::ByteTime(kFrameSize));
  }
  EXPECT_GE(intake[0].start, written);
  EXPECT_GE(intake[1].start, intake[0].in) << "the second request waits for the line";
  for (const std::chrono::nanoseconds late : server.ReplyLateness()) EXPECT_GE(late.count(), 0);
}

// A client in the same process may say when its write had returned: the
// board's line then starts from that moment when the server read the bytes
// later, as a thread kept waiting on a busy machine does.
TEST(PtyServerWire, AClientsWordOfWhenItWroteStartsTheLine) {
  SimBoard board;
  PtyServer server(board, {.wireSpeed = true});
  server.RecordTiming(true);
  ASSERT_TRUE(server.Start());
  Client c(server.slavePath());
  ASSERT_TRUE(c.ok());
  const auto before = Clock::now();
  server.NoteWritten(kFrameSize, before);
  ASSERT_TRUE(c.Send(FrameCommand::kRead, address::kBoardId));
  ASSERT_EQ(ReadUpTo(c.fd(), kFrameSize).size(), kFrameSize);
  const std::vector<BoardIntake> intake = server.Intake();
  ASSERT_EQ(intake.size(), 1u);
  EXPECT_EQ(intake[0].start, before);
}

TEST(PtyServerLife, StopsCleanlyWithAClientStillOpen) {
  SimBoard board;
  auto server = std::make_unique<PtyServer>(board);
  ASSERT_TRUE(server->Start());
  Client c(server->slavePath());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.Read(address::kBoardId), BoardId);
  server.reset();  // the destructor stops and joins
  std::uint8_t b = 0;
  EXPECT_LE(::read(c.fd(), &b, 1), 0);
}

// ---- q7215ctl simulate --------------------------------------------------------------

/// A child process with its standard output (and optionally error) on pipes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;

  static Child Spawn(const std::vector<std::string>& args) {
    Child c;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    c.out = outPipe[0];
    c.err = errPipe[0];
    return c;
  }
  /// The first line of standard output, without its newline.
  std::string FirstLine() {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (line.empty() || line.back() != '\n') {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char ch = 0;
      if (::read(out, &ch, 1) != 1) break;
      line += ch;
    }
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  std::string AllOf(int fd) {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }
  /// Waits for the exit; the exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Child() {
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
  }
};

TEST(SimulateCommand, PrintsThePathServesAndStopsOnSigterm) {
  Child child = Child::Spawn({Q7215CTL_PATH, "simulate", "--seed", "3", "--wire-speed"});
  ASSERT_GT(child.pid, 0);
  const std::string path = child.FirstLine();
  ASSERT_FALSE(path.empty());
  {
    Client c(path);
    ASSERT_TRUE(c.ok()) << path;
    EXPECT_EQ(c.Read(address::kBoardId), BoardId);
  }
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(PathExists(path));
}

TEST(SimulateCommand, BadOptionValuesExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--drop-rate", "2"},  {"--short-rate", "abc"}, {"--corrupt-rate=-0.1"},
      {"--seed", "-1"},      {"--seed=12x"},          {"--drop-rate"},
      {"--bogus"}};
  for (const auto& extra : cases) {
    std::vector<std::string> args = {Q7215CTL_PATH, "simulate"};
    args.insert(args.end(), extra.begin(), extra.end());
    Child child = Child::Spawn(args);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.Wait(), 2) << extra[0];
    EXPECT_TRUE(child.AllOf(child.out).empty()) << extra[0] << ": nothing on standard output";
    EXPECT_NE(child.AllOf(child.err).find("q7215ctl simulate:"), std::string::npos) << extra[0];
  }
}

TEST(SimulateCommand, HelpHasAnExample) {
  Child child = Child::Spawn({Q7215CTL_PATH, "simulate", "--help"});
  ASSERT_GT(child.pid, 0);
  const std::string help = child.AllOf(child.out);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_NE(help.find("--drop-rate"), std::string::npos);
  EXPECT_NE(help.find("example"), std::string::npos);
}

}  // namespace
