// The panel (motavik2, offscreen) against a stop signal: SIGTERM, SIGHUP or
// SIGINT in the middle of its start-up read or while it polls ends it once
// the sequence in progress is done, with nothing sent after it; the motor is
// left running as it was, the panel says so on standard error and exits
// with 128 + the signal, the desk is remembered and the port is free again.
#ifdef MOTAVIK2_PATH

#include <QSettings>
#include <QVariant>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/child_process.h"
#include "kit/cli_rig.h"
#include "board/frame_codec.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

/// Frames of the panel's start-up: the identification, then the full read
/// (command 1, Reg0..Reg30, addresses 32..41 and 43).
constexpr std::size_t kStartUpFrames = 44;
constexpr std::uint32_t kRunBit = 0x002;  // RUN, Reg27 bit 1

struct SignalCase {
  const char* name;
  int signo;
  /// Sent once the board has this frame in.
  std::size_t frame;
  /// Whether the signal falls in the start-up read: the panel then ends
  /// with exactly its frames.
  bool inStartUp;
};

class PanelSignals : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  TempFolder folder{"panel_signals"};
  const std::string& dir = folder.path();
};

TEST_F(PanelSignals, AStopSignalEndsThePanelAfterTheSequenceInProgressLeavingTheMotorRunning) {
  const SignalCase cases[] = {
      {"SIGTERM in the start-up read", SIGTERM, 20, true},
      {"SIGHUP in the start-up read", SIGHUP, 20, true},
      {"SIGINT while polling", SIGINT, kStartUpFrames + 20, false},
      {"SIGHUP while polling", SIGHUP, kStartUpFrames + 20, false},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimBoard board;
    board.SetRegister(27, board.Register(27) | kRunBit);  // the motor runs
    sim::PtyServer server(board, {.wireSpeed = true});
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    std::vector<std::uint32_t> before;
    for (int n = 0; n < kRegisterCount; ++n) before.push_back(board.Register(n));

    const std::string config = dir + "/" + std::to_string(c.signo) + std::to_string(c.frame);
    const pid_t pid = SpawnChild(MOTAVIK2_PATH, {"--port", server.slavePath(), "--show", "133"}, dir + "/out",
                                 dir + "/err", -1, {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config});
    ASSERT_GT(pid, 0);
    const bool reached = server.WaitUntilBytesIn(c.frame * kFrameSize, kChildDeadline);
    if (reached) ::kill(pid, c.signo);
    const std::optional<int> ended = AwaitExit(pid);
    ASSERT_TRUE(reached) << "the panel did not reach frame " << c.frame << ":\n" << ReadFile(dir + "/err");
    ASSERT_TRUE(ended) << "the panel did not end:\n" << ReadFile(dir + "/err");
    const std::string err = ReadFile(dir + "/err");

    EXPECT_EQ(*ended, 128 + c.signo) << err;
    const std::string name = c.signo == SIGTERM ? "SIGTERM" : c.signo == SIGHUP ? "SIGHUP" : "SIGINT";
    EXPECT_NE(err.find("motavik2: closed by " + name +
                       "; the motor was left as it is: the run bit is set, so it may be running"),
              std::string::npos)
        << err;
    if (c.inStartUp) {
      EXPECT_EQ(board.FramesReceived(), kStartUpFrames) << "the read ends, and nothing follows it";
    }
    for (int n = 0; n < kRegisterCount; ++n) EXPECT_EQ(board.Register(n), before[n]) << "Reg" << n;

    // The desk is remembered: the window it had open.
    const QSettings desk(QString::fromStdString(config + "/motavik2/motavik2.conf"), QSettings::IniFormat);
    EXPECT_EQ(desk.value(QStringLiteral("desk/openWindows")).toList(), QVariantList{133})
        << ReadFile(config + "/motavik2/motavik2.conf");
    // The port is free: another program may lock it.
    const pid_t other = SpawnChild(Q7215CTL_PATH, {"--port", server.slavePath(), "id"}, dir + "/out", dir + "/err");
    EXPECT_EQ(AwaitExit(other), std::optional<int>(0)) << ReadFile(dir + "/err");
  }
}

}  // namespace

#endif
