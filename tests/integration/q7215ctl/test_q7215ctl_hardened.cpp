// Commands that once broke the board's promises, one row each, named by what
// broke: an empty port name that searched for a board, a non-volatile write
// that programmed a DSR nobody chose, and a capture that died on one lost
// block reply or skipped a refused one without a count.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "kit/cli_rig.h"
#include "sim/sim_board.h"
#include "readbacks/readback_record.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

/// Runs a shell line, $Q standing for q7215ctl and $P for the board's port,
/// without $Q7215_PORT unless `environment` sets it.
ToolResult Shell(const CliRig& rig, const std::string& line, const std::string& environment) {
  return RunShellLine("cd " + Quoted(rig.dir) + " && env -u Q7215_PORT Q=" + Quoted(Q7215CTL_PATH) +
                          " P=" + Quoted(rig.port()) + " " + environment + " sh -c " + Quoted(line),
                      rig.dir + "/stderr");
}

// ---- bad input touches no board ---------------------------------------------------

struct RefusedCase {
  const char* name;
  const char* environment;  // VAR=value words for env
  const char* line;
  const char* message;  // on standard error
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefused[] = {
    {"EmptyPortVariableSearchedForABoard", "Q7215_PORT=", "$Q id",
     "q7215ctl id: $Q7215_PORT is empty: it needs the path of a serial device, not an empty one"},
    // The README's own line, run before the simulator wrote its port file.
    {"PortVariableFromAPortFileNotYetWrittenSearchedForABoard", "",
     "Q7215_PORT=$(cat sim.port 2>/dev/null) $Q status", "$Q7215_PORT is empty"},
    {"EmptyPortVariableSearchedForABoardAfterTheCommand", "Q7215_PORT=", "$Q set SG=5",
     "q7215ctl set: $Q7215_PORT is empty"},
    {"EmptyPortOptionSearchedForABoard", "", "$Q --port '' id",
     "--port: needs the path of a serial device, not an empty one"},
    {"NvmWriteWithoutDsrProgrammedDsr0", "", "$Q --port \"$P\" nvm-write", "q7215ctl nvm-write: --dsr is required"},
    {"NvmWriteTookDsr2", "", "$Q --port \"$P\" nvm-write --dsr 2", "'2' is not an integer 0..1"},
};

class Refused : public ::testing::TestWithParam<RefusedCase>, protected CliRig {
 protected:
  Refused() : CliRig("q7215ctl_refused") {}
};

TEST_P(Refused, WithExitStatusTwoAndNothingSent) {
  const RefusedCase& c = GetParam();
  std::string error;
  ASSERT_TRUE(Serve(&error)) << error;
  // The chip holds DSR = 1: a write that programmed DSR = 0 would show.
  board.SetRegister(29, board.Register(29) | 0x080u);
  const std::uint32_t nvm29 = board.NvmRegister(29);
  const ToolResult r = Shell(*this, c.line, c.environment);
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(board.FramesReceived(), 0u) << "the board was touched";
  EXPECT_EQ(board.NvmRegister(29), nvm29);
}

INSTANTIATE_TEST_SUITE_P(BadInput, Refused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---- a capture survives a lost sample ----------------------------------------------

// Frames of a monitor: 1 the identification, 2..44 the full read, then each
// sample's command 3 and block read: 45 and 46, 47 and 48, ...
constexpr std::size_t BlockReadOfSample(std::size_t sample) { return 44 + 2 * sample; }

struct CaptureCase {
  const char* name;
  std::vector<std::string> args;  // after "monitor --interval 0"
  std::size_t sample;             // the sample whose block reply the fault hits
  sim::ReplyFault fault;
  bool silentAfter;               // the board answers nothing from that block read on
  int exit;
  std::vector<std::string> messages;  // on standard error, in this order
  std::size_t samplesPrinted;
};

void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

const CaptureCase kCaptures[] = {
    {"MonitorDiedOnOneMissingBlockReply", {"--count", "5", "--csv"}, 2, sim::ReplyFault::kDrop, false, 0,
     {"q7215ctl monitor: 1 of 5 samples lost: 1 block reply missing or cut short\n"}, 4},
    {"MonitorDiedOnOneBlockReplyCutShort", {"--count", "5", "--csv"}, 2, sim::ReplyFault::kShort, false, 0,
     {"q7215ctl monitor: 1 of 5 samples lost: 1 block reply missing or cut short\n"}, 4},
    // Late in the stream, once the link knows the board's block replies
    // carry a checksum: the damaged one is refused, and counted.
    {"MonitorSkippedARefusedBlockReplyWithoutCountingIt", {"--count", "12", "--csv"}, 11, sim::ReplyFault::kCorrupt,
     false, 0, {"q7215ctl monitor: 1 of 12 samples lost: 1 block reply damaged (it failed its check)\n"}, 11},
    {"MonitorLostSamplesWithoutCountingThemInJson", {"--count", "4", "--json"}, 2, sim::ReplyFault::kDrop, false, 0,
     {"1 of 4 samples lost"}, 3},
    {"MonitorAskedToStopOnLossWentOn", {"--count", "5", "--csv", "--stop-on-loss"}, 2, sim::ReplyFault::kDrop, false,
     1, {"the block read on ", "failed: 1 reply missing or cut short", "1 of 2 samples lost"}, 1},
    {"MonitorWentOnForEverOnABoardThatAnswersNoMore", {"--csv"}, 2, sim::ReplyFault::kNone, true, 1,
     {"answers no more", "1 of 2 samples lost"}, 1},
};

class Capture : public ::testing::TestWithParam<CaptureCase>, protected CliRig {
 protected:
  Capture() : CliRig("q7215ctl_capture") {}
};

TEST_P(Capture, GoesOnOverALostSampleAndCountsIt) {
  const CaptureCase& c = GetParam();
  std::string error;
  ASSERT_TRUE(Serve(&error)) << error;
  sim::FaultSettings faults;
  faults.onceAtFrame = BlockReadOfSample(c.sample);
  faults.onceFault = c.fault;
  // A reply cut short or damaged is read again: the fault stays for every read.
  if (c.fault == sim::ReplyFault::kShort || c.fault == sim::ReplyFault::kCorrupt)
    faults.onceCount = BoardLink::kReadAttempts;
  if (c.silentAfter) faults.silentAfterFrames = static_cast<long>(BlockReadOfSample(c.sample)) - 1;
  server.SetFaults(faults);

  std::vector<std::string> args = {"monitor", "--interval", "0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ToolResult r = Finish(Launch(args));
  EXPECT_EQ(r.exit, c.exit) << r.err;
  std::size_t at = 0;
  for (const std::string& m : c.messages) {
    const std::size_t found = r.err.find(m, at);
    EXPECT_NE(found, std::string::npos) << "expected on stderr: \"" << m << "\"\nstderr:\n" << r.err;
    if (found != std::string::npos) at = found + m.size();
  }
  std::vector<std::string> lines = Lines(r.out);
  const bool csv = std::find(c.args.begin(), c.args.end(), "--csv") != c.args.end();
  if (csv) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), ReadbackCsvHeader());
    lines.erase(lines.begin());
  }
  EXPECT_EQ(lines.size(), c.samplesPrinted) << r.out;
  if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
    // Each sample says how many were lost before it.
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(nlohmann::json::parse(lines[i])["dropped"], i + 1 < c.sample ? 0 : 1) << lines[i];
  }
}

INSTANTIATE_TEST_SUITE_P(LostBlockReplies, Capture, ::testing::ValuesIn(kCaptures),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

}  // namespace
