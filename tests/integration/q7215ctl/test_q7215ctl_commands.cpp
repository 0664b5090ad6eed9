// q7215ctl's configuration, status and non-volatile commands run as a child
// process against the simulated board served on a pseudo-terminal in this
// process: what each prints, what it leaves in the chip, and its exit status
// on bad input and without a board.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "readbacks/readback_record.h"
#include "model/register_model.h"
#include "tuning/motor_facts.h"
#include "files/settings_file.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "kit/cli_rig.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

// Drives the command-line tool through CliRig while the simulated board lives in the test's own
// process, so a test sets registers directly, runs a command and then looks at the chip without
// asking the tool. SetUp must have the board served before a command can reach it; if that fails,
// the test body does not run. The exit status separates the outcomes: 0 for success, 2 for input
// the tool refuses, 1 when the board or its memory fails. Where a refusal must leave the board
// alone, the count of frames received is compared as well as the registers.
class Q7215ctlCommands : public ::testing::Test, protected motavik::testing::CliRig {
 protected:
  Q7215ctlCommands() : CliRig("q7215ctl_commands") {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
  }

  /// q7215ctl with `args` (after --port when `onBoard`).
  ToolResult Run(const std::string& args, bool onBoard = true) const { return RunTool(args, onBoard); }

  /// The settings file the panel's Save writes for the chip as it is now
  /// (Reg30 as the demand readback shows it), RShunt 10 and Npp 4.
  std::string ExpectedDump() const {
    // Only the registers are filled in; RShunt 10 and Npp 4 are the defaults SettingsValues starts
    // with, and dump is run without options to match them.
    SettingsValues values;
    values.config = ChipImage();
    return FormatSettingsFile(values);
  }
};

TEST_F(Q7215ctlCommands, HelpListsEveryCommandAndEachHelpHasAnExample) {
  // Help is asked for without a port, so it has to work with no board named.
  const ToolResult all = Run("--help", false);
  ASSERT_EQ(all.exit, 0) << all.err;
  // The two blanks before and the one after the name match its entry in the command list, not a
  // mention inside a sentence.
  for (const char* name : {"dump", "load", "set", "get", "status", "monitor", "nvm-write"}) {
    EXPECT_NE(all.out.find("  " + std::string(name) + " "), std::string::npos) << name;
    const ToolResult one = Run(std::string(name) + " --help", false);
    EXPECT_EQ(one.exit, 0) << name;
    EXPECT_NE(one.out.find("example"), std::string::npos) << name;
  }
}

// The motor facts' ranges and defaults are the panel's: the options take
// exactly those ranges and each help states them.
TEST_F(Q7215ctlCommands, MotorFactOptionsTakeThePanelsRangesAndTheHelpStatesThem) {
  // Builds the expected text from the same constants the panel uses, so a changed range fails here
  // until the help follows it.
  const auto range = [](std::int32_t min, std::int32_t max) { return std::to_string(min) + ".." + std::to_string(max); };
  const auto stated = [&](const motor::FactRange& f) {
    return range(f.min, f.max) + " (default " + std::to_string(f.byDefault) + ")";
  };
  const std::string poles = stated(motor::kPolePairs);
  const std::string shunt = stated(motor::kSenseResistorMilliohm);
  const std::string speed = range(1, motor::kMaxSpeedRpm.max) + " rpm";
  // In the tune row the line break directly after the pole pair range matters: a default stated
  // behind the range would break the match.
  const struct {
    const char* command;
    std::vector<std::string> lines;
  } helps[] = {
      {"dump", {poles, shunt}},
      {"status", {poles, shunt}},
      {"monitor", {poles, shunt}},
      {"tune", {speed, range(motor::kPolePairs.min, motor::kPolePairs.max) + "\n"}},
  };
  for (const auto& h : helps) {
    const ToolResult r = Run(std::string(h.command) + " --help", false);
    ASSERT_EQ(r.exit, 0) << h.command;
    for (const std::string& line : h.lines) EXPECT_NE(r.out.find(line), std::string::npos) << h.command << ": " << line;
  }

  // Keeps the other tune options valid, so an exit status of 2 can only come from the speed or the
  // pole pairs under test.
  const std::string tuneRest = " --accel-percent 10 --pwm-code 0";
  const auto n = [](std::int64_t v) { return std::to_string(v); };
  // The accepted rows sit exactly on a bound and the refused ones a single step beyond it, which
  // catches a comparison that is off by one.
  const struct {
    std::string args;
    int exit;
  } uses[] = {
      {"status --pole-pairs " + n(motor::kPolePairs.max) + " --rshunt " + n(motor::kSenseResistorMilliohm.max), 0},
      {"status --pole-pairs " + n(motor::kPolePairs.min) + " --rshunt " + n(motor::kSenseResistorMilliohm.min), 0},
      {"status --pole-pairs " + n(motor::kPolePairs.max + 1), 2},
      {"status --pole-pairs " + n(motor::kPolePairs.min - 1), 2},
      {"status --rshunt " + n(motor::kSenseResistorMilliohm.max + 1), 2},
      {"tune --max-speed " + n(motor::kMaxSpeedRpm.max) + " --pole-pairs " + n(motor::kPolePairs.max) + tuneRest, 0},
      {"tune --max-speed " + n(motor::kMaxSpeedRpm.max + 1) + " --pole-pairs 4" + tuneRest, 2},
      {"tune --max-speed 3000 --pole-pairs " + n(motor::kPolePairs.max + 1) + tuneRest, 2},
  };
  for (const auto& u : uses) EXPECT_EQ(Run(u.args).exit, u.exit) << u.args;
}

TEST_F(Q7215ctlCommands, DumpThenLoadLeavesTheChipUnchanged) {
  board.SetRegister(21, 0x0CC);
  // Reg30 is write-only, so dump has to recover it from the demand readback. DI lies above bit 0,
  // so 0x4B0 (1200) is DI code 600.
  board.SetRegister(30, 0x4B0);
  // Taken after both registers are set: this is the state the load has to reproduce.
  const Registers before = Chip();
  const std::string path = dir + "/chip.rst";

  const ToolResult printed = Run("dump");
  ASSERT_EQ(printed.exit, 0) << printed.err;
  EXPECT_EQ(printed.out, ExpectedDump()) << "byte-exact with the panel's Save";
  const ToolResult saved = Run("dump -o '" + path + "'");
  ASSERT_EQ(saved.exit, 0) << saved.err;
  // Both ways of dumping must give the same bytes, so the file loaded next is the text already
  // compared with the panel's.
  EXPECT_EQ(ReadFile(path), printed.out);

  const ToolResult loaded = Run("load '" + path + "'");
  ASSERT_EQ(loaded.exit, 0) << loaded.err;
  EXPECT_EQ(loaded.out, "loaded 34 of 34 values\n");
  EXPECT_EQ(Chip(), before);
}

TEST_F(Q7215ctlCommands, LoadWritesTheFileAndRefusesWhatItCannotRead) {
  SettingsValues values;
  // Starting from the defaults gives every register a value, so the file is complete and only the
  // registers changed below matter.
  for (int n = 0; n < kRegisterCount; ++n) values.config[n] = RegisterDefaults[n];
  values.config[21] = 0x0CC;
  values.config[27] = 0x002;  // saved while the motor ran
  const std::string path = dir + "/motor.rst";
  WriteFile(path, FormatSettingsFile(values));
  const ToolResult loaded = Run("load '" + path + "'");
  ASSERT_EQ(loaded.exit, 0) << loaded.err;
  EXPECT_EQ(board.Register(21), 0x0CCu);
  EXPECT_EQ(board.Register(27), 0x000u) << "loading never starts the motor";

  // Nor does it stop one: the run bit is the chip's either way.
  ASSERT_EQ(Run("set RUN 1").exit, 0);
  // The opposite case: the file now says stopped while the chip runs. Reg27 must stay 0x002, where
  // a plain copy of the file would write 0x000 and stop the motor.
  values.config[27] = 0x000;
  WriteFile(path, FormatSettingsFile(values));
  ASSERT_EQ(Run("load '" + path + "'").exit, 0);
  EXPECT_EQ(board.Register(27), 0x002u);

  // Both are taken after the good loads, so frames or changes seen later can only come from the
  // bad files.
  const Registers before = Chip();
  const std::size_t frames = board.FramesReceived();
  WriteFile(dir + "/junk.rst", "no settings here\n");
  // Three ways to fail: a file that does not exist, one without any settings in it, and a folder
  // in place of a file. Each error must name the path it was given.
  for (const std::string& bad : {dir + "/missing.rst", dir + "/junk.rst", dir}) {
    const ToolResult r = Run("load '" + bad + "'");
    EXPECT_EQ(r.exit, 2) << bad;
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
  }
  EXPECT_EQ(board.FramesReceived(), frames) << "the board is not touched for a bad file";
  EXPECT_EQ(Chip(), before);
}

TEST_F(Q7215ctlCommands, SetChangesOnlyItsFieldAndGetShowsIt) {
  // The expected image is the chip's own state with one bit added, so comparing all registers also
  // shows that set left the others alone.
  Registers expected = Chip();
  const ToolResult run = Run("set RUN 1");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "RUN=1\n");
  expected[27] |= 0x002;
  EXPECT_EQ(Chip(), expected);

  struct Case {
    const char* args;
    const char* printed;
  };
  // The rows run in order and build on each other. 0xB is taken as code 11, whose entry text is
  // 23; with --text, 11 is looked up as an entry text and gives code 5. The get rows then read
  // back that 5 and the RUN=1 set at the start of the test.
  const Case cases[] = {
      {"set CM Current", "CM=2 (Current)\n"},   // an entry text
      {"set SG 0xB", "SG=11 (23)\n"},           // a number is a code
      {"set --text SG 11", "SG=5 (11)\n"},      // unless --text
      {"get SG", "SG=5 (11)\n"},
      {"get RUN", "RUN=1\n"},                    // no list, no text
  };
  for (const Case& c : cases) {
    const ToolResult r = Run(c.args);
    EXPECT_EQ(r.exit, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.printed) << c.args;
  }
  // CM takes bits 1 and 2 of Reg25, hence the mask 0x006; code 2 shifted up by one is 0x004.
  EXPECT_EQ(board.Register(25) & 0x006u, 0x004u) << "CM code 2";
}

TEST_F(Q7215ctlCommands, SetAndGetRefuseBadNamesAndValuesWithoutTouchingTheBoard) {
  struct Case {
    const char* args;
    const char* reason;
  };
  // Names are matched without regard to case, so sg=2 counts as a second SG. In the last two rows
  // the first assignment is valid, yet it must not be sent: the whole command line is checked
  // before the board is used.
  const Case cases[] = {
      {"set SGG 1", "close names: SGL SG"},
      {"get sgx", "close names: SG"},
      {"set SG 16", "outside 0..15"},
      {"set SG Fast", "not an entry of SG"},
      {"set RUN on", "RUN has no entry texts"},
      {"set SG", "expects FIELD=VALUE"},
      {"set SG=1 sg=2", "SG is given twice"},
      {"set SG=1 CM", "expects FIELD=VALUE"},
  };
  const std::size_t frames = board.FramesReceived();
  for (const Case& c : cases) {
    const ToolResult r = Run(c.args);
    EXPECT_EQ(r.exit, 2) << c.args;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << ": " << r.err;
  }
  // Checked once after all the rows: a single frame sent by any of them would raise the count.
  EXPECT_EQ(board.FramesReceived(), frames);
}

TEST_F(Q7215ctlCommands, StatusNamesEveryFlagAndConvertsTheReadbacks) {
  // Only OSR is raised here; POR is set because the freshly started board still has its power-on
  // reset to report.
  board.SetStatusBits(32, 1u << 10);  // OSR
  const ToolResult r = Run("status --pole-pairs 2 --rshunt 0");
  ASSERT_EQ(r.exit, 0) << r.err;
  // Flags that are set and flags that are clear are both looked for, so one left out of the list
  // fails as surely as one shown wrongly.
  for (const char* line : {"  POR  set\n", "  FF   clear\n", "  VO   clear\n", "  OSR  set\n", "  CL   clear\n",
                           "latched status: address 41 0x0000, address 43 0x4000\n",
                           "readbacks (pole pairs 2, sense resistor 0 mohm):\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // A sense resistor of 0 leaves the current unavailable instead of dividing by zero.
  EXPECT_NE(r.out.find("  Avg Supply Current   0x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--- A\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Chip Temperature     0x"), std::string::npos) << r.out;
}

TEST_F(Q7215ctlCommands, MonitorCsvPrintsTheHeaderAndOneRowPerSample) {
  const ToolResult r = Run("monitor --count 3 --csv --interval 0");
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // The header and the three samples asked for.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], ReadbackCsvHeader());
  // A line has one cell more than it has commas, so a row that lacks a value or has one too many
  // differs from the header.
  const auto cells = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(cells(lines[i]), cells(lines[0])) << lines[i];
    // Date (10), T (1), time (8) and the point with three digits (4) make 23 characters, which
    // puts the Z at index 23.
    EXPECT_EQ(lines[i].find('Z'), 23u) << "timestamp with milliseconds: " << lines[i];
    // No options were given, so these are the default 4 pole pairs and 10 milliohm.
    EXPECT_NE(lines[i].find(",4,10"), std::string::npos) << "pole pairs and resistor: " << lines[i];
  }
}

// The readback lines as they are printed, column by column: status gives the
// main window's label, the count in hexadecimal, the value and its unit;
// monitor the short name, the value as the panel shows it (" %3.1lf", an
// unavailable "---" without a blank) and the unit.
TEST_F(Q7215ctlCommands, ReadbackLinesKeepTheirLabelsColumnsAndUnits) {
  // A resistor of 0 makes the supply current unavailable, so one run shows both a numeric value
  // and the dashes.
  const ToolResult status = Run("status --pole-pairs 2 --rshunt 0");
  ASSERT_EQ(status.exit, 0) << status.err;
  const std::vector<std::string> lines = Lines(status.out);
  const auto first =
      std::find(lines.begin(), lines.end(), "readbacks (pole pairs 2, sense resistor 0 mohm):");
  // The heading and seven readbacks, with nothing after them. A missing heading gives a distance
  // of 0 and stops the test here, before the loop below would step past the end.
  ASSERT_EQ(lines.end() - first, 8) << status.out;
  const std::regex value1(R"( *-?\d+\.\d)");
  const std::regex unavailable(R"( *---)");
  const struct {
    std::string label;
    const std::regex& value;
    const char* unit;
  } kStatusLines[] = {
      {"Motor Speed", value1, "rpm"},   {"Avg Supply Current", unavailable, "A"},
      {"Supply Voltage", value1, "V"},  {"Chip Temperature", value1, "deg"},
      {"Demand Input", value1, "%"},    {"Bridge Peak D Cycle", value1, "%"},
      {"Phase Advance", value1, "deg"},
  };
  // Fixed widths pin the columns: 20 characters of label, three hexadecimal digits, 10 characters
  // of value, then the unit. The captured parts are checked one by one below.
  const std::regex statusLine(R"(  (.{20}) 0x[0-9A-F]{3}   (.{10}) (.*))");
  for (std::size_t i = 0; i < std::size(kStatusLines); ++i) {
    // The added 1 skips the heading that first points to.
    const std::string& line = first[static_cast<std::ptrdiff_t>(i) + 1];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, statusLine)) << line;
    // The label is filled up with blanks to its column: "Motor Speed" has 11 characters and is
    // followed by 9 blanks.
    EXPECT_EQ(m[1], kStatusLines[i].label + std::string(20 - kStatusLines[i].label.size(), ' ')) << line;
    EXPECT_TRUE(std::regex_match(m[2].str(), kStatusLines[i].value)) << line;
    EXPECT_EQ(m[3], kStatusLines[i].unit) << line;
  }

  const ToolResult monitor = Run("monitor --count 1 --interval 0 --rshunt 0");
  ASSERT_EQ(monitor.exit, 0) << monitor.err;
  // Every number must have at least one blank before it, while the dashes follow "current"
  // directly. The pattern has to match the whole output, so a second line or a header would fail.
  const std::regex monitorLine(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  speed +\d+\.\d rpm  current--- A  voltage +\d+\.\d V  )"
      R"(temperature +-?\d+\.\d deg  demand +\d+\.\d %  duty +\d+\.\d %  phase advance +\d+\.\d deg\n)");
  EXPECT_TRUE(std::regex_match(monitor.out, monitorLine)) << monitor.out;
}

TEST_F(Q7215ctlCommands, NvmWriteStoresTheChipsConfiguration) {
  // A value set for this test, so finding it in the memory shows that the chip's present
  // configuration was stored.
  board.SetRegister(21, 0x0CC);
  const ToolResult r = Run("nvm-write --dsr 1");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "Success!\n");
  ASSERT_TRUE(board.NvmStored());
  EXPECT_EQ(board.NvmRegister(21), 0x0CCu);
  // DSR is bit 7 of Reg29, and SAV on the next line is bits 8 and 9 of Reg24, where 0x100 stands
  // for code 1.
  EXPECT_EQ(board.NvmRegister(29) & 0x080u, 0x080u) << "DSR programmed";
  EXPECT_EQ(board.NvmRegister(24) & 0x300u, 0x100u) << "SAV 1: stored";
  // The loop ends at Reg29, leaving out the write-only Reg30.
  for (int n = 0; n < kRegisterCount - 1; ++n)
    EXPECT_EQ(board.Register(n), board.NvmRegister(n)) << "the chip holds the stored image, Reg" << n;

  const ToolResult bad = Run("nvm-write --dsr 2");
  EXPECT_EQ(bad.exit, 2) << bad.err;
}

TEST_F(Q7215ctlCommands, NvmWriteFailsWhenTheMemoryHoldsAnotherWord) {
  sim::FaultSettings worn;
  worn.nvmBadRegister = 12;
  server.SetFaults(worn);
  const ToolResult r = Run("nvm-write --dsr 0");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "Failed!\n") << "SAV alone reads 1, yet the memory is wrong";
  EXPECT_NE(r.err.find("Reg12"), std::string::npos) << r.err;
  EXPECT_EQ(board.Register(12), board.NvmRegister(12) ^ 0x2u) << "the chip runs with the programmed word";
}

TEST_F(Q7215ctlCommands, BoardCommandsFailWithExitStatusOneWithoutABoard) {
  const std::string file = dir + "/defaults.rst";
  SettingsValues values;
  for (int n = 0; n < kRegisterCount; ++n) values.config[n] = RegisterDefaults[n];
  WriteFile(file, FormatSettingsFile(values));
  const std::string commands[] = {"dump",   "load '" + file + "'", "set RUN 1", "get SG",
                                  "status", "monitor --count 1",    "nvm-write --dsr 0"};
  for (const std::string& command : commands) {
    const ToolResult r = Run("--port /nonexistent/ttyQ7215 " + command, false);
    EXPECT_EQ(r.exit, 1) << command;
    EXPECT_NE(r.err.find("/nonexistent/ttyQ7215"), std::string::npos) << command << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << command << ": " << r.out;
  }
  // A board that does not answer.
  sim::FaultSettings silent;
  silent.silent = true;
  server.SetFaults(silent);
  const ToolResult r = Run("status");
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("does not answer"), std::string::npos) << r.err;
}

}  // namespace
