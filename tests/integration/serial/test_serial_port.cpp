// The serial byte port on a real pseudo-terminal with the simulated board
// behind it: opening and configuring the line, a read of the identification,
// a read the board leaves unanswered, unplugging and replugging through the
// board link, and q7215ctl on the same pseudo-terminal.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "board/frame_codec.h"
#include "board/pauser.h"
#include "kit/pty_rig.h"
#include "model/register_model.h"

using namespace motavik;

namespace {

// Fixture for tests in which this process drives the port itself or runs q7215ctl on the same
// pseudo-terminal. The server, port and device list come from the PtyBoard base. GoogleTest builds
// a new fixture object for each test, so a fault set on the server in one test is set again in any
// other that needs it.
class SerialPortOnPty : public ::testing::Test, protected motavik::testing::PtyBoard {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests use the slave path
  // without checking that the server runs.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
  }

  // The server must be started first, since the slave path is read at this moment. The link test
  // does not call this, because there BoardLink opens the port.
  void OpenAndConfigure() {
    PortError error;
    ASSERT_TRUE(serial.Open(server.slavePath(), &error)) << error.message;
    EXPECT_TRUE(serial.Configure(PortSettings{})) << "111111 baud, 8 data bits, no parity, two stop bits";
  }
};

TEST_F(SerialPortOnPty, OpensConfiguresAndReadsTheBoardId) {
  OpenAndConfigure();
  const BoardFrame request = EncodeFrame(FrameCommand::kRead, address::kBoardId, 0);
  ASSERT_TRUE(serial.Write(request.data(), request.size()));
  BoardFrame reply{};
  ASSERT_EQ(serial.Read(reply.data(), reply.size()), static_cast<long>(kFrameSize));
  EXPECT_EQ(DecodeValue(reply), BoardId);
}

// The time of a byte on the line follows the configured rate and frame; a
// pseudo-terminal is no USB bridge (nothing to wait for before the bytes go)
// and holds nothing back.
TEST_F(SerialPortOnPty, LineTimingFollowsTheSettingsAndAPtyHoldsNothing) {
  // One line setting and the time a byte must take with it: a start bit, eight data bits and the
  // stop bits, divided by the baud rate. For 9600 baud and one stop bit, 10 / 9600 s is 1041666.67
  // ns, which rounds up to 1041667.
  struct Case {
    std::uint32_t baud;
    int stopBits;
    std::chrono::nanoseconds perByte;
  };
  const Case cases[] = {
      {111111, 2, std::chrono::nanoseconds(99001)},  // 11 bits: 99.000099 us, rounded up
      {9600, 1, std::chrono::nanoseconds(1041667)},  // 10 bits
  };
  PortError error;
  ASSERT_TRUE(serial.Open(server.slavePath(), &error)) << error.message;
  EXPECT_FALSE(serial.onUsb());
  // The port stays open between cases, so each Configure has to replace the timing left by the one
  // before.
  for (const Case& c : cases) {
    PortSettings settings;
    settings.baudRate = c.baud;
    settings.stopBits = c.stopBits;
    serial.Configure(settings);
    EXPECT_EQ(serial.Timing(), (LineTiming{c.perByte, {}})) << c.baud;
  }
  const BoardFrame request = EncodeFrame(FrameCommand::kRead, address::kBoardId, 0);
  ASSERT_TRUE(serial.Write(request.data(), request.size()));
  EXPECT_EQ(serial.QueuedOutput(), 0u);
}

TEST_F(SerialPortOnPty, UnansweredReadReturnsEmptyAfterItsTimeOut) {
  OpenAndConfigure();
  sim::FaultSettings faults;
  faults.silent = true;
  // The fault has to be set before the request is written, or the board could still answer it.
  server.SetFaults(faults);
  const BoardFrame request = EncodeFrame(FrameCommand::kRead, address::kBoardId, 0);
  ASSERT_TRUE(serial.Write(request.data(), request.size()));
  BoardFrame reply{};
  const auto start = std::chrono::steady_clock::now();
  const long count = serial.Read(reply.data(), reply.size());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(count, 0) << "a completed read with nothing received, not a failure";
  // The elapsed time is printed and not checked, so a slow machine does not fail the test.
  std::printf("unanswered 13-byte read returned after %lld ms (time-out 900 ms)\n", static_cast<long long>(ms.count()));
  EXPECT_TRUE(serial.IsUsable());
}

TEST_F(SerialPortOnPty, LinkFollowsUnplugAndReplug) {
  SleepingPauser pauser;
  BoardLink link(serial, devices, pauser);
  // The identification, from a read that came back whole.
  const auto boardId = [&link]() -> std::optional<std::uint32_t> {
    const RegisterRead id = ReadBoardId(link);
    if (!id.ok()) return std::nullopt;
    return id.value;
  };
  link.Reconnect();
  ASSERT_TRUE(link.IsPortHandleOpen());
  EXPECT_EQ(boardId(), BoardId);
  const std::string firstPath = link.portPath();

  server.Unplug();
  EXPECT_FALSE(serial.IsUsable());
  link.Reconnect();
  EXPECT_FALSE(link.IsPortHandleOpen());

  std::string error;
  ASSERT_TRUE(server.Replug(&error)) << error;
  link.Reconnect();
  ASSERT_TRUE(link.IsPortHandleOpen());
  EXPECT_EQ(link.portPath(), server.slavePath());
  EXPECT_EQ(boardId(), BoardId);
  std::printf("replugged: %s -> %s\n", firstPath.c_str(), link.portPath().c_str());
}

// Runs q7215ctl with `args`; returns its exit status and standard output.
int RunTool(const std::string& args, std::string& out) {
  const std::string command = std::string(Q7215CTL_PATH) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char chunk[256];
  out.clear();
  while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
  // Reading to end of file comes first, so the tool cannot block on a full pipe while pclose waits
  // for it.
  const int status = ::pclose(pipe);
  // The wait status packs the exit code: on Linux an exit with 2 arrives as 512, and WEXITSTATUS
  // gives 2 back. An end by signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SerialPortOnPty, CommandLineReadsAndWritesTheBoard) {
  const std::string port = "--port " + server.slavePath();
  std::string out;
  EXPECT_EQ(RunTool(port + " id", out), 0) << out;
  EXPECT_EQ(out, "0x64C1\n");

  // 255 and 0xff name the same register, so both lines show the address in decimal with the same
  // value.
  EXPECT_EQ(RunTool(port + " read 255 0xff", out), 0) << out;
  EXPECT_EQ(out, "255 0x64C1\n255 0x64C1\n");

  EXPECT_EQ(RunTool(port + " write 42 15", out), 0) << out;

  sim::FaultSettings faults;
  faults.silent = true;
  server.SetFaults(faults);
  EXPECT_EQ(RunTool(port + " id", out), 1) << out;
  EXPECT_NE(out.find(server.slavePath()), std::string::npos) << out;

  EXPECT_EQ(RunTool("--port /nonexistent/ttyQ7215 id", out), 1) << out;
  EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
  // The board is still silent here, so 2 instead of 1 shows that address 300 is refused without
  // waiting for a reply.
  EXPECT_EQ(RunTool(port + " read 300", out), 2) << out;
}

}  // namespace
