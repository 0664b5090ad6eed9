// What each q7215ctl command sends the board, frame by frame: a command that
// needs a few registers reads only those (command 1, its pause, those
// reads); only the commands that need the whole image read it all. A row per
// command, named by what it does; the frames as a short text (R21: a read of
// address 21, W21: a write of Reg21, C1: command 1, B: a block read), so a
// failure shows the traffic that changed.
#ifdef MOTAVIK_WITH_SERIAL_PORT

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/frame_codec.h"
#include "kit/cli_rig.h"
#include "sim/sim_board.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

/// "R255 C1 R21 ..." of the frames the board received.
std::string TrafficText(const std::vector<std::vector<std::uint8_t>>& frames) {
  std::string text;
  for (const std::vector<std::uint8_t>& f : frames) {
    if (!text.empty()) text += ' ';
    const auto command = static_cast<FrameCommand>(f[1]);
    const unsigned address = static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0));
    const std::uint32_t value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(f.data(), kFrameSize));
    switch (command) {
      case FrameCommand::kRead:
      case FrameCommand::kReadLive: text += "R" + std::to_string(address); break;
      case FrameCommand::kBlockRead: text += "B"; break;
      case FrameCommand::kWrite:
      case FrameCommand::kWriteLive:
        text += address == address::kCommandRegister ? "C" + std::to_string(value) : "W" + std::to_string(address);
        break;
      default: text += "?"; break;
    }
  }
  return text;
}

/// "R0 R1 ... Rlast".
std::string Reads(unsigned first, unsigned last) {
  std::string text;
  for (unsigned a = first; a <= last; ++a) text += (a == first ? "R" : " R") + std::to_string(a);
  return text;
}

const std::string kFullRead = "C1 " + Reads(0, 30) + " " + Reads(32, 41) + " R43";

struct FramesCase {
  const char* name;
  std::string args;  // after --port
  std::string traffic;
};

const FramesCase kCases[] = {
    {"GetOneFieldReadsItsRegister", "get SG", "R255 C1 R21"},
    {"GetTwoFieldsReadsTheirRegisters", "get CM SG", "R255 C1 R21 R25"},
    {"GetTwoFieldsOfOneRegisterReadsItOnce", "get SG SGL", "R255 C1 R21"},
    {"GetDemandReadsTheDemandReadback", "get DI", "R255 C1 R37"},
    {"SetWritesAndReadsBackOnlyItsRegister", "set SG=9", "R255 C1 R21 W21 R21"},
    {"SetOfTwoRegistersWritesBothThenReadsBothBack", "set SG=9 CM=3", "R255 C1 R21 R25 W21 W25 R21 R25"},
    {"SetOfTheChipsValueWritesNothing", "set SG=5", "R255 C1 R21"},
    {"SetOfTheDemandChecksItThroughItsReadback", "set DI=0x10", "R255 C1 R37 W30 R37"},
    {"StatusReadsTheConversionsTheMaskAndTheReadbacks", "status",
     "R255 C1 R7 R22 R26 R28 " + Reads(32, 39) + " C6 R40 R43 R41"},
    {"DumpReadsTheWholeChip", "dump", "R255 " + kFullRead},
};

void PrintTo(const FramesCase& c, std::ostream* os) { *os << c.name; }

class Q7215ctlFrames : public ::testing::TestWithParam<FramesCase>, protected CliRig {
 protected:
  Q7215ctlFrames() : CliRig("q7215ctl_frames") {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
    board.SetRegister(21, 0x0AA);  // SG 5
  }
};

TEST_P(Q7215ctlFrames, SendsOnlyTheFramesItNeeds) {
  const FramesCase& c = GetParam();
  board.RecordFrames(true);
  const ToolResult r = RunTool(c.args + " >/dev/null");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(TrafficText(board.RecordedFrames()), c.traffic);
}

INSTANTIATE_TEST_SUITE_P(Rows, Q7215ctlFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FramesCase>& info) { return info.param.name; });

}  // namespace

#endif  // MOTAVIK_WITH_SERIAL_PORT
