// q7215ctl's writes count only once the chip holds them, and a settings file
// writes only what it gave: a board that loses a write fails load and set,
// naming the register; a file that stops after Config[12] writes Reg0..Reg12
// only and says so; a number cut with the file's last line is not written.
// One row each, named by the false claim or the damage it once made.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/frame_codec.h"
#include "kit/cli_rig.h"
#include "model/register_model.h"
#include "sim/sim_board.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

/// The chip before each row: SG, CM and DIR away from their defaults.
constexpr std::uint32_t kChipReg21 = 0x0AA;  // SG 5
constexpr std::uint32_t kChipReg25 = 0x284;  // CM 2
constexpr std::uint32_t kChipReg27 = 0x004;  // DIR 1

struct WriteCheckCase {
  const char* name;
  /// The settings file's text, given the chip's image (empty: no file).
  std::function<std::string(const Config& chip)> file;
  std::string args;  // after --port; {file} stands for the file's path
  bool losesWrites;  // the board never takes a register write
  int exit;
  std::vector<std::string> stderrHas;
  std::string stdoutIs;
  /// The registers the run may change on the chip, with their words after.
  std::vector<std::pair<int, std::uint32_t>> changed;
  /// The registers written at most (bit n: Reg n).
  std::uint32_t mayWrite;
};

std::string FileOf(Config words) {
  SettingsValues v;
  v.config = words;
  return FormatSettingsFile(v);
}

/// The text cut right after `marker`.
std::string CutAfter(std::string text, const std::string& marker) {
  text.resize(text.find(marker) + marker.size());
  return text;
}

const WriteCheckCase kCases[] = {
    {"LoadSaidLoadedWhileTheChipKeptSg5",
     [](Config c) {
       c[21] = 0x0B2;
       return FileOf(c);
     },
     "load {file}", true, 1,
     {"Reg21 reads back 0x0AA, not the 0x0B2 written: the chip did not take it"}, "", {}, 0x7FFFFFFFu},
    {"SetSaidSetWhileTheChipKeptSg5", {}, "set SG=9", true, 1,
     {"Reg21 reads back 0x0AA, not the 0x0B2 written: the chip did not take it"}, "", {}, 1u << 21},
    {"PartialFileWroteDefaultsOverSgCmAndDir",
     [](Config c) {
       c[5] ^= 0x2;
       const std::string text = FileOf(c);
       return text.substr(0, text.find("Config[13]"));  // stops after Config[12]
     },
     "load {file}", false, 0,
     {"gave only Reg0, Reg1, Reg2, Reg3, Reg4, Reg5, Reg6, Reg7, Reg8, Reg9, Reg10, Reg11 and Reg12 (13 "
      "registers): only those are written, the other registers keep the chip's words"},
     "loaded 14 of 34 values\n", {{5, static_cast<std::uint32_t>(RegisterDefaults[5] ^ 0x2)}}, 1u << 5},
    {"NumberCutWithTheLastLineWasLoaded",
     [](Config c) {
       c[21] = 0x0B2;
       return CutAfter(FileOf(c), "Config[21] is: 0B");
     },
     "load {file}", false, 0, {"gave only Reg0, Reg1", "Reg19 and Reg20 (21 registers)"}, "loaded 22 of 34 values\n",
     {}, 0},
};

void PrintTo(const WriteCheckCase& c, std::ostream* os) { *os << c.name; }

class Q7215ctlWriteCheck : public ::testing::TestWithParam<WriteCheckCase>, protected CliRig {
 protected:
  Q7215ctlWriteCheck() : CliRig("q7215ctl_write_check") {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
    board.SetRegister(21, kChipReg21);
    board.SetRegister(25, kChipReg25);
    board.SetRegister(27, kChipReg27);
  }
};

TEST_P(Q7215ctlWriteCheck, NoWriteIsClaimedThatTheChipDoesNotHoldAndAFileWritesOnlyWhatItGave) {
  const WriteCheckCase& c = GetParam();
  std::string args = c.args;
  if (c.file) {
    const std::string path = dir + "/settings.rst";
    WriteFile(path, c.file(ChipImage()));
    args.replace(args.find("{file}"), 6, "'" + path + "'");
  }
  Registers expected = Chip();
  for (const auto& [n, word] : c.changed) expected[n] = word;
  if (c.losesWrites) board.SetFaults({.dropWriteRate = 1.0});
  board.RecordFrames(true);

  const ToolResult r = RunTool(args);
  EXPECT_EQ(r.exit, c.exit) << r.err;
  for (const std::string& text : c.stderrHas) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
  EXPECT_EQ(r.out, c.stdoutIs);
  EXPECT_EQ(Chip(), expected);
  EXPECT_EQ(Chip()[21], kChipReg21) << "SG stays 5";
  EXPECT_EQ(Chip()[25], kChipReg25) << "CM stays";
  EXPECT_EQ(Chip()[27], kChipReg27) << "DIR stays";
  for (const std::vector<std::uint8_t>& f : board.RecordedFrames()) {
    const auto command = static_cast<FrameCommand>(f[1]);
    const unsigned address = static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0));
    if ((command == FrameCommand::kWrite || command == FrameCommand::kWriteLive) && address < 31) {
      EXPECT_TRUE((c.mayWrite >> address) & 1u) << "Reg" << address << " written";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Q7215ctlWriteCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WriteCheckCase>& info) { return info.param.name; });

}  // namespace
