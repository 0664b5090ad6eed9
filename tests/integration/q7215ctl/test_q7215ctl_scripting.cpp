// q7215ctl as scripts use it, against the simulated board on a
// pseudo-terminal: global options on either side of the command and from the
// environment, names in any letter case, every --json output parsed back,
// set and tune --apply writing in one pass only the registers that changed,
// diff and load --dry-run, the simulator's port for scripts, the flags
// explained, and the generated bash completion.
//
// Frames are counted at the board: opening the link reads the identification
// (1 frame) and a full read of the chip takes 43 (command 1, Reg0..Reg30,
// addresses 32..41 and 43); every register write is one more, and so is its
// read-back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/field_catalogue.h"
#include "model/field_entries.h"
#include "model/flag_names.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "kit/cli_rig.h"
#include "readbacks/readback_record.h"
#include "readbacks/readbacks.h"
#include "files/settings_file.h"
#include "tuning/tuning.h"

// Starts the real q7215ctl program as a child process and judges it by four things: its exit
// status, its output text, the number of frames that reached the simulated board and the registers
// the board holds afterwards. SetUp has the rig serve the board; Shell and Run build a command
// line and return the result, while Spawn starts a simulator that must keep running beside the
// test. Expected values come from the same catalogue, tuning and settings-file code the tests
// link, so the program is compared with the library and not with copied tables. Frame checks take
// FramesReceived before a command and compare the difference afterwards, so the snapshot has to be
// taken right before the command it measures.
extern char** environ;

using namespace motavik;
using namespace motavik::testing;
using nlohmann::json;

namespace {

constexpr std::size_t kOpenFrames = 1;
constexpr std::size_t kFullReadFrames = 43;
constexpr std::size_t kReadFrames = kOpenFrames + kFullReadFrames;
/// Opening, then command 1 and a read of each of `registers` registers: what
/// get and set read.
constexpr std::size_t FieldReadFrames(std::size_t registers) { return kOpenFrames + 1 + registers; }

// GoogleTest builds a new fixture for each test, so registers and status bits changed by one test
// do not reach the next. Within a test the board keeps its state from command to command, and
// several tests rely on that.
class Q7215ctlScripting : public ::testing::Test, protected motavik::testing::CliRig {
 protected:
  Q7215ctlScripting() : CliRig("q7215ctl_scripting") {}
  // The rig is started here and not in the constructor because ASSERT_TRUE returns from the
  // function it stands in, which a constructor does not allow. When it fails, GoogleTest skips the
  // test body.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
  }

  /// Runs a shell command line, $Q standing for the program, without
  /// $Q7215_PORT unless `environment` sets it.
  ToolResult Shell(const std::string& line, const std::string& environment = "") {
    // env first removes an inherited Q7215_PORT and then applies the assignments, so one given in
    // `environment` still counts. `environment` goes in unquoted and must be plain NAME=value
    // words. `line` is quoted as a whole, so $Q and other variables in it are expanded by the
    // inner sh, which has Q in its environment, and not by the outer one.
    return RunShellLine("env -u Q7215_PORT Q=" + Quoted(Q7215CTL_PATH) + " " + environment + " sh -c " + Quoted(line),
                        dir + "/stderr");
  }
  /// q7215ctl with `args` and the board's port after them.
  ToolResult Run(const std::string& args) { return Shell("$Q " + args + " --port " + port()); }

  /// The registers an image puts into the chip: its data bits.
  static Registers Stored(const Config& c) {
    // Masking matters because an image may hold bits outside the data bits; compared unmasked,
    // such an image would look different from a chip that took it correctly.
    Registers regs{};
    for (int n = 0; n < kRegisterCount; ++n) regs[n] = static_cast<std::uint32_t>(c[n] & DataMask(n));
    return regs;
  }
  // Counts registers, not fields: two changed fields in one register count once, just as they cost
  // one write.
  static int RegistersDiffering(const Registers& a, const Registers& b) {
    int n = 0;
    for (int i = 0; i < kRegisterCount; ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  }
  std::string SaveFile(const std::string& name, const SettingsValues& values) const {
    const std::string path = dir + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a child that reads the file.
    std::ofstream(path, std::ios::binary) << FormatSettingsFile(values);
    return path;
  }
};

TEST_F(Q7215ctlScripting, GlobalOptionsStandOnEitherSideAndTheEnvironmentGivesThePort) {
  const std::string p = port();
  struct Case {
    std::string line;
    std::string environment;
  };
  const Case cases[] = {
      {"$Q --port " + p + " id", ""},
      {"$Q id --port " + p, ""},
      {"$Q --port=" + p + " id", ""},
      {"$Q id --port=" + p, ""},
      {"$Q id", "Q7215_PORT=" + p},
      {"$Q id --port " + p, "Q7215_PORT=/nonexistent/ttyQ7215"},  // --port wins
  };
  for (const Case& c : cases) {
    const ToolResult r = Shell(c.line, c.environment);
    EXPECT_EQ(r.exit, 0) << c.environment << " " << c.line << ": " << r.err;
    EXPECT_EQ(r.out, "0x64C1\n") << c.line;
  }
  const ToolResult wrongPort = Shell("$Q id", "Q7215_PORT=/nonexistent/ttyQ7215");
  EXPECT_EQ(wrongPort.exit, 1);
  EXPECT_NE(wrongPort.err.find("/nonexistent/ttyQ7215"), std::string::npos) << wrongPort.err;

  const ToolResult version = Shell("$Q --version");
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, std::string("q7215ctl ") + Q7215CTL_VERSION + "\n");

  const std::size_t frames = board.FramesReceived();
  const struct {
    const char* line;
    const char* message;
  } usage[] = {
      {"$Q", "q7215ctl: expects a COMMAND"},
      {"$Q frobnicate", "q7215ctl: unknown command 'frobnicate'"},
      {"$Q status --bogus", "q7215ctl status: unexpected argument '--bogus'"},
      {"$Q id extra", "q7215ctl id: unexpected argument 'extra'"},
      {"$Q status --pole-pairs 0", "--pole-pairs: '0' is not an integer 1..50"},
      {"$Q tune --max-speed 3000", "--pole-pairs is required"},
  };
  for (const auto& u : usage) {
    const ToolResult r = Shell(std::string(u.line) + " --port " + p);
    EXPECT_EQ(r.exit, 2) << u.line;
    EXPECT_NE(r.err.find(u.message), std::string::npos) << u.line << ": " << r.err;
    // With --json the same error is one JSON object, for a script to read.
    const ToolResult j = Shell(std::string(u.line) + " --json --port " + p);
    EXPECT_EQ(j.exit, 2) << u.line;
    const json said = json::parse(j.err, nullptr, false);
    ASSERT_TRUE(said.is_object()) << u.line << ": " << j.err;
    EXPECT_EQ(said["error"]["kind"], "usage") << j.err;
    EXPECT_EQ(said["error"]["exit_status"], 2) << j.err;
    const json& command = said["error"]["command"];
    const std::string line = "q7215ctl" + (command.is_null() ? "" : " " + command.get<std::string>()) + ": " +
                             said["error"]["message"].get<std::string>();
    EXPECT_NE(line.find(u.message), std::string::npos) << u.line << ": " << j.err;
  }
  EXPECT_EQ(board.FramesReceived(), frames) << "a usage error touches no board";

  // The help names the exit statuses and the environment variable.
  const ToolResult help = Shell("$Q --help");
  EXPECT_EQ(help.exit, 0);
  for (const char* text : {"Q7215_PORT", "Exit status: 0 done; 1 board", "2 usage or bad input", "port is busy"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

// Names and texts are matched loosely on input, but the output uses the catalogue's spelling,
// whatever the user typed.
TEST_F(Q7215ctlScripting, FieldNamesAndEntryTextsIgnoreLetterCaseAndBlanks) {
  struct Case {
    const char* args;
    const char* printed;
  };
  // The order counts: the sets leave CM=2, DT=3 and MASK_WD=1 on the board, and the closing get
  // reads these back. The cases also cover blanks around a text and a field and value given as two
  // words. MASK_WD prints its code alone, without a text in parentheses.
  const Case cases[] = {
      {"set cm=CURRENT", "CM=2 (Current)\n"},
      {"set 'Dt=  150 NS '", "DT=3 (150 ns)\n"},
      {"set dir reverse", "DIR=1 (Reverse)\n"},
      {"set Mask_Wd=1", "MASK_WD=1\n"},
      {"get cm dt MASK_wd", "CM=2 (Current)\nDT=3 (150 ns)\nMASK_WD=1\n"},
  };
  for (const Case& c : cases) {
    const ToolResult r = Run(c.args);
    EXPECT_EQ(r.exit, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.printed) << c.args;
  }
  // A text that names several entries is refused with their codes; nothing
  // is sent.
  const std::size_t frames = board.FramesReceived();
  // Several codes can share one text: \"100 ns\" stands for DT 0, 1 and 2. Picking one silently
  // would set a code the user did not choose, so the message has to list them all.
  const struct {
    const char* args;
    const char* message;
  } ambiguous[] = {
      {"set CM=speed", "'speed' names several entries of CM: 0 \"Speed\", 1 \"Speed\"; give the code"},
      {"set DT='100 ns'", "names several entries of DT: 0 \"100 ns\", 1 \"100 ns\", 2 \"100 ns\""},
  };
  for (const auto& a : ambiguous) {
    const ToolResult r = Run(a.args);
    EXPECT_EQ(r.exit, 2) << a.args;
    EXPECT_NE(r.err.find(a.message), std::string::npos) << r.err;
  }
  // Run passes a working port, and opening it would cost a frame, so an equal count means the text
  // was refused before the link was opened.
  EXPECT_EQ(board.FramesReceived(), frames);
}

TEST_F(Q7215ctlScripting, SetWritesSeveralFieldsInOnePassSendingOnlyTheChangedRegisters) {
  Config expected = ChipImage();
  const Registers before = Chip();
  // SG and SGL share Reg21; CM is in Reg25; DIR is 0 already (Reg27 stays).
  ASSERT_EQ(FieldByName("DIR").Get(expected), 0u);
  FieldByName("SG").Set(expected, 6);
  FieldByName("SGL").Set(expected, 3);
  FieldByName("CM").Set(expected, 2);
  ASSERT_EQ(RegistersDiffering(before, Stored(expected)), 2);

  std::size_t frames = board.FramesReceived();
  const ToolResult r = Run("set SG=6 sgl=3 CM=Current DIR=0");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "SG=6 (13)\nSGL=3 (25.5 Hz)\nCM=2 (Current)\nDIR=0 (Forward)\n");
  EXPECT_EQ(board.FramesReceived() - frames, FieldReadFrames(3) + 2 * 2)
      << "the reads of Reg21, Reg25 and Reg27, then Reg21 and Reg25 once each, then each read back";
  EXPECT_EQ(Chip(), Stored(expected));

  // Nothing changed: nothing is written.
  frames = board.FramesReceived();
  ASSERT_EQ(Run("set SG=6 SGL=3").exit, 0);
  EXPECT_EQ(board.FramesReceived() - frames, FieldReadFrames(1));
}

TEST_F(Q7215ctlScripting, TuneApplyLeavesTheChipAsThePanelsTuningDoes) {
  const std::string facts = "--max-speed 1000 --pole-pairs 6 --accel-percent 40 --pwm-code 63";
  const TuningInput input{1000, 5, 39, 63};
  const std::optional<TuningPlan> plan = PlanTuning(input);
  ASSERT_TRUE(plan);
  Config expected = ChipImage();
  std::int32_t npp = kDefaultPolePairs;
  ApplyTuning(*plan, expected, npp);
  const Registers before = Chip();
  const int changed = RegistersDiffering(before, Stored(expected));
  ASSERT_GT(changed, 3);

  // Without --yes nothing is written, nor even read.
  std::size_t frames = board.FramesReceived();
  const ToolResult refused = Run("tune " + facts + " --apply");
  EXPECT_EQ(refused.exit, 2);
  EXPECT_NE(refused.err.find("add --yes"), std::string::npos) << refused.err;
  EXPECT_EQ(board.FramesReceived(), frames);
  EXPECT_EQ(Chip(), before);

  const ToolResult applied = Run("tune " + facts + " --apply --yes");
  ASSERT_EQ(applied.exit, 0) << applied.err;
  EXPECT_EQ(Chip(), Stored(expected));
  std::uint32_t planRegisters = 0;
  for (const TunedField& f : plan->stores) planRegisters |= 1u << FieldByName(f.name).reg;
  const std::size_t planReads = FieldReadFrames(static_cast<std::size_t>(std::popcount(planRegisters)));
  EXPECT_EQ(board.FramesReceived() - frames, planReads + 2 * static_cast<std::size_t>(changed))
      << "the reads of the plan's registers, then each changed register once, then each read back";
  EXPECT_NE(applied.err.find("(" + std::to_string(changed) + " registers)"), std::string::npos) << applied.err;

  // What tune prints is what set takes, line for line: the pole pairs are a
  // note on stderr, no line of their own.
  const std::vector<std::string> lines = Lines(applied.out);
  ASSERT_EQ(lines.size(), FinalStores(*plan).size());
  std::string all;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Npp"), std::string::npos) << line;
    all += " " + line;
  }
  EXPECT_NE(applied.err.find("pole pairs 6 (Npp)"), std::string::npos) << applied.err;
  frames = board.FramesReceived();
  const ToolResult setAgain = Run("set" + all);
  EXPECT_EQ(setAgain.exit, 0) << setAgain.err;
  EXPECT_EQ(board.FramesReceived() - frames, planReads) << "the chip holds them already";
}

TEST_F(Q7215ctlScripting, DiffAndLoadDryRunShowTheTwoFieldsThatDifferAndWriteNothing) {
  SettingsValues file;
  file.config = ChipImage();
  FieldByName("SG").Set(file.config, 9);   // chip: 5
  FieldByName("CM").Set(file.config, 3);   // chip: 0
  const std::string path = SaveFile("motor.rst", file);
  const Registers before = Chip();

  std::size_t frames = board.FramesReceived();
  const ToolResult diff = Run("diff " + path);
  ASSERT_EQ(diff.exit, 0) << diff.err;
  EXPECT_EQ(diff.out, "from chip on " + port() + " to " + path +
                          ":\n"
                          "  SG       5 (11) -> 9 (19)   (Reg21, Gain)\n"
                          "  CM       0 (Speed) -> 3 (Voltage)   (Reg25, Motor Control Mode)\n");
  EXPECT_EQ(board.FramesReceived() - frames, kReadFrames) << "the chip is only read";

  frames = board.FramesReceived();
  const ToolResult dryRun = Run("load --dry-run " + path);
  ASSERT_EQ(dryRun.exit, 0) << dryRun.err;
  EXPECT_EQ(dryRun.out, diff.out) << "the dry run shows what diff shows";
  EXPECT_EQ(board.FramesReceived() - frames, kReadFrames) << "a full read and no write";
  EXPECT_EQ(Chip(), before);

  // A load keeps the chip's run bit, and the comparison says so.
  FieldByName("RUN").Set(file.config, 1);
  const std::string running = SaveFile("running.rst", file);
  const ToolResult kept = Run("diff " + running);
  EXPECT_EQ(kept.exit, 0);
  EXPECT_EQ(kept.out.find("  RUN "), std::string::npos) << kept.out;
  EXPECT_NE(kept.out.find("(the file holds RUN=1; a load keeps the chip's run bit, RUN=0)"), std::string::npos);

  // Two files: no board, and the motor facts are compared too.
  SettingsValues other = file;
  other.npp = 7;
  const std::string otherPath = SaveFile("other.rst", other);
  frames = board.FramesReceived();
  const ToolResult files = Shell("$Q diff " + otherPath + " --against " + path + " --port /nonexistent/ttyQ7215");
  ASSERT_EQ(files.exit, 0) << files.err;
  EXPECT_EQ(files.out, "from " + path + " to " + otherPath +
                           ":\n"
                           "  RUN      0 -> 1   (Reg27, run bit)\n"
                           "  Npp      4 -> 7   (pole pairs)\n");
  EXPECT_EQ(board.FramesReceived(), frames);

  const ToolResult none = Run("diff --against " + SaveFile("same.rst", SettingsValues{ChipImage(), 10, 4}));
  EXPECT_EQ(none.exit, 0) << none.err;
  EXPECT_NE(none.out.find("  no differences\n"), std::string::npos) << none.out;

  EXPECT_EQ(Run("diff").exit, 2);
}

/// The parsed --json output of a command, or a test failure.
json Parsed(const ToolResult& r, const std::string& what) {
  // An EXPECT, so the output is still parsed after a bad exit status, and a failure shows both
  // problems at once.
  EXPECT_EQ(r.exit, 0) << what << ": " << r.err;
  try {
    return json::parse(r.out);
  } catch (const json::exception& e) {
    // Catching the exception here adds the command's name and its raw output to the report, which
    // the bare exception would not carry.
    ADD_FAILURE() << what << ": " << e.what() << "\n" << r.out;
    return json();
  }
}

TEST_F(Q7215ctlScripting, EveryJsonOutputParsesBackWithTheChipsValues) {
  board.SetRegister(21, 0x0CC);  // SGL 6, SG 6
  board.SetStatusBits(32, 1u << 10);  // OSR
  const Config image = ChipImage();

  const json id = Parsed(Run("id --json"), "id");
  EXPECT_EQ(id["id"], 0x64C1);
  EXPECT_EQ(id["id_hex"], "0x64C1");
  EXPECT_EQ(id["port"], port());
  EXPECT_EQ(id["replies_checked"], true);

  EXPECT_TRUE(Parsed(Shell("$Q list --json"), "list").is_array());

  // A command that reads part of the chip gives the words it read, null for
  // the others, and its fields by name.
  const json get = Parsed(Run("get sg DI --json"), "get");
  ASSERT_EQ(get["words"].size(), static_cast<std::size_t>(kRegisterCount));
  for (int n = 0; n < kRegisterCount; ++n) {
    if (n == 21 || n == 30)
      EXPECT_EQ(get["words"][n], static_cast<std::uint32_t>(image[n]) & 0xFFFFu) << "Reg" << n;
    else
      EXPECT_TRUE(get["words"][n].is_null()) << "Reg" << n << " was not read";
  }
  EXPECT_EQ(get["fields"], (json{{"SG", 6}, {"DI", FieldByName("DI").Get(image)}}));
  EXPECT_EQ(get["texts"]["SG"], "13");

  const json dump = Parsed(Run("dump --json --pole-pairs 7"), "dump");
  ASSERT_EQ(dump["fields"].size(), FieldCatalogue().size());
  for (const Field& field : FieldCatalogue()) {
    const std::string name(field.name);
    EXPECT_EQ(dump["fields"][name], field.Get(image)) << name;
    EXPECT_EQ(dump["texts"][name].is_null(), EntriesOfField(field.name) == nullptr) << name;
  }
  ASSERT_EQ(dump["words"].size(), static_cast<std::size_t>(kRegisterCount));
  EXPECT_EQ(dump["words"][21], 0x0CC);
  EXPECT_EQ(dump["pole_pairs"], 7);
  EXPECT_EQ(dump["rshunt_mohm"], 10);

  const json status = Parsed(Run("status --json --rshunt 0"), "status");
  ASSERT_EQ(status["status"]["flags"].size(), kStatusFlagNames.size());
  for (const json& f : status["status"]["flags"])
    EXPECT_EQ(f["set"], f["name"] == "POR") << f.dump();
  EXPECT_EQ(status["diagnostic"]["flags"][0]["name"], "OSR");
  EXPECT_EQ(status["diagnostic"]["flags"][0]["set"], true);
  // The readbacks by the names monitor and the recording give them.
  ASSERT_EQ(status["readbacks"].size(), ReadbackQuantities().size());
  for (std::size_t i = 0; i < ReadbackQuantities().size(); ++i) {
    EXPECT_EQ(status["readbacks"][i]["name"], std::string(ReadbackQuantities()[i].csvColumn));
    EXPECT_EQ(status["readbacks"][i]["unit"], std::string(ReadbackQuantities()[i].unit));
  }
  EXPECT_TRUE(status["readbacks"][1]["value"].is_null()) << "no current without a sense resistor";
  EXPECT_TRUE(status["readbacks"][2]["value"].is_number());
  EXPECT_EQ(status["rshunt_mohm"], 0);
  EXPECT_EQ(status["pole_pairs"], 4);
  EXPECT_EQ(status["fields"], (json{{"SR", FieldByName("SR").Get(image)},
                                    {"MIT", FieldByName("MIT").Get(image)},
                                    {"PAM", FieldByName("PAM").Get(image)}}));
  EXPECT_EQ(status["words"][28], static_cast<std::uint32_t>(image[28])) << "the mask register";
  EXPECT_TRUE(status["words"][21].is_null()) << "Reg21 was not read";
  // What the link could check, learnt from a few block reads.
  EXPECT_EQ(status["reply_checks"]["replies_checked"], true);
  EXPECT_EQ(status["reply_checks"]["block_check"], "checksum");
  EXPECT_EQ(status["reply_checks"]["block_values_unchecked"], false);
  EXPECT_EQ(status["reply_checks"]["block_replies_refused"], 0);

  const json tune = Parsed(Shell("$Q tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0 --json"),
                           "tune");
  const std::optional<TuningPlan> plan = PlanTuning({3000, 3, 9, 0});
  ASSERT_TRUE(plan);
  const std::vector<TunedField> stores = FinalStores(*plan);
  ASSERT_EQ(tune["fields"].size(), stores.size());
  std::size_t i = 0;
  const auto tuned = nlohmann::ordered_json::parse(
      Shell("$Q tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0 --json").out)["fields"];
  for (const auto& [name, code] : tuned.items()) {
    EXPECT_EQ(name, std::string(stores[i].name)) << "in the order tuning stores them";
    EXPECT_EQ(code, stores[i].code) << name;
    ++i;
  }
  EXPECT_EQ(tune["pole_pairs"], 4);
  EXPECT_EQ(tune["input"]["max_speed_rpm"], 3000);

  SettingsValues file;
  file.config = image;
  FieldByName("SG").Set(file.config, 9);
  FieldByName("CM").Set(file.config, 3);
  const json diff = Parsed(Run("diff --json " + SaveFile("motor.rst", file)), "diff");
  EXPECT_EQ(diff["from"]["kind"], "chip");
  EXPECT_EQ(diff["to"]["words"][21], static_cast<std::uint32_t>(file.config[21]));
  ASSERT_EQ(diff["changes"].size(), 2u);
  EXPECT_EQ(diff["changes"]["SG"]["from"]["code"], 6);
  EXPECT_EQ(diff["changes"]["SG"]["to"]["text"], "19");
  EXPECT_EQ(diff["changes"]["CM"]["to"]["text"], "Voltage");
  EXPECT_TRUE(diff["unnamed_bits"].empty());
  EXPECT_TRUE(diff["rshunt_mohm"].is_null()) << "the chip holds no sense resistor";

  // Reads and writes of board addresses, a load and the NVM write.
  const json read = Parsed(Run("read 21 255 --json"), "read");
  EXPECT_EQ(read["reads"], (json{{{"address", 21}, {"value", 0x0CC}}, {{"address", 255}, {"value", 0x64C1}}}));
  const json write = Parsed(Run("write 21 0x0AA --json"), "write");
  EXPECT_EQ(write["value"], 0x0AA);
  EXPECT_EQ(write["read_back"], false) << "a write gets no answer";
  EXPECT_EQ(board.Register(21), 0x0AAu);
  const json load = Parsed(Run("load --json " + SaveFile("motor.rst", file)), "load");
  EXPECT_EQ(load["lines_matched"], 34);
  EXPECT_EQ(load["given"].size(), static_cast<std::size_t>(kRegisterCount));
  EXPECT_EQ(load["words"][21], static_cast<std::uint32_t>(file.config[21])) << "read back";
  EXPECT_EQ(board.Register(21), static_cast<std::uint32_t>(file.config[21]));
  const json nvm = Parsed(Run("nvm-write --dsr 0 --json"), "nvm-write");
  EXPECT_EQ(nvm["succeeded"], true);
  EXPECT_EQ(nvm["verdict"], "Success!");
  EXPECT_TRUE(nvm["differing"].empty());

  // monitor: one JSON object per line, with the CSV's columns as fields,
  // and the samples lost before it.
  const ToolResult monitor = Run("monitor --json --count 3 --interval 0");
  ASSERT_EQ(monitor.exit, 0) << monitor.err;
  std::set<std::string> columns = {"dropped"};
  std::istringstream header(ReadbackCsvHeader());
  for (std::string c; std::getline(header, c, ',');) columns.insert(c);
  const std::vector<std::string> lines = Lines(monitor.out);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    const json sample = json::parse(line);
    std::set<std::string> keys;
    for (const auto& [key, value] : sample.items()) keys.insert(key);
    EXPECT_EQ(keys, columns) << line;
    EXPECT_EQ(sample["word32"], 0x400) << "the OSR bit";
    EXPECT_EQ(sample["pole_pairs"], 4);
    EXPECT_EQ(sample["dropped"], 0);
    EXPECT_TRUE(sample["time"].is_string());
  }
}

TEST_F(Q7215ctlScripting, StatusVerboseExplainsEachReportedFlagFromTheFlagTable) {
  board.SetStatusBits(32, 1u << 10 | 1u << 3);  // OSR, BL
  const ToolResult r = Run("status --verbose");
  ASSERT_EQ(r.exit, 0) << r.err;
  // True only if the explanation stands on the line directly below the flag. It finds the flag's
  // name between blanks, so that a longer name starting alike does not match, and then requires
  // the explanation to begin one character after that line's end. A missing name or a missing
  // explanation gives false.
  const auto explained = [&](std::string_view name, std::string_view fullName, std::string_view meaning) {
    const std::string line = "       " + std::string(fullName) + ": " + std::string(meaning) + "\n";
    const std::size_t at = r.out.find("  " + std::string(name) + " ");
    return at != std::string::npos && r.out.find(line, at) == r.out.find('\n', at) + 1;
  };
  // Both loops go through the whole table and compare with true or false, so an explanation for a
  // flag that is not set fails as well as a missing one. POR is set although the test does not
  // touch it.
  for (const StatusFlagName& f : kStatusFlagNames)
    EXPECT_EQ(explained(f.text, f.fullName, f.meaning), f.text == "POR") << f.text << "\n" << r.out;
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    EXPECT_EQ(explained(f.text, f.fullName, f.meaning), f.text == "OSR" || f.text == "BL") << f.text;
}

/// Starts q7215ctl with `args` (no shell), standard output and error to files.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
  // The program is started without a shell in between, so the returned pid is the simulator's own
  // and a signal sent to it reaches the simulator.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all{Q7215CTL_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The loop must take references: argv keeps pointers into the strings of `all`, which stay in
  // place until posix_spawn has returned. A copy per turn would leave the pointers dangling. The
  // list has to end with a null pointer.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number and does not promise a usable pid on failure, so pid is
  // set back to -1 for the caller's check.
  if (posix_spawn(&pid, Q7215CTL_PATH, &files, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

TEST_F(Q7215ctlScripting, TheSimulatorTellsScriptsItsPort) {
  // In a pipe: --print-port prints the path alone, and the simulator stops
  // once the block reading it is done.
  const ToolResult piped = Shell("$Q simulate --print-port | { read -r port; $Q --port \"$port\" id; }");
  // The status of a pipe is that of its last command, here the id call inside the braces.
  EXPECT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.out, "0x64C1\n");
  // Standard error is collected for the whole line, so this also requires the simulator to end
  // quietly once its reader has gone.
  EXPECT_EQ(piped.err, "");

  // In the background: --port-file names the port once it is served, and
  // goes when the simulator does.
  const std::string portFile = dir + "/sim.port";
  const pid_t simulator = Spawn({"simulate", "--port-file", portFile}, dir + "/sim.out");
  ASSERT_GT(simulator, 0);
  // Waits up to 500 * 10 ms, about 5 seconds, and goes on as soon as the file appears.
  for (int i = 0; i < 500 && !std::filesystem::exists(portFile); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(portFile));
  const std::vector<std::string> named = Lines(ReadFile(portFile));
  ASSERT_EQ(named.size(), 1u);
  // Without --print-port, standard output still carries the port on a line of its own, and it must
  // agree with the file.
  EXPECT_EQ(ReadFile(dir + "/sim.out"), named[0] + "\n");
  const ToolResult status = Shell("$Q id", "Q7215_PORT=" + named[0]);
  EXPECT_EQ(status.exit, 0) << status.err;
  ::kill(simulator, SIGTERM);
  int wait = 0;
  // Waiting comes before the last two checks: only after the simulator has ended is its status
  // known and its removal of the port file done.
  ASSERT_EQ(::waitpid(simulator, &wait, 0), simulator);
  // WIFEXITED is false for a process killed by a signal, so this requires the simulator to handle
  // SIGTERM and leave with status 0.
  EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0);
  EXPECT_FALSE(std::filesystem::exists(portFile));
}

TEST_F(Q7215ctlScripting, TheSimulatorTakesTheBridgeAndNoiseOptions) {
  // Behind a modelled USB bridge with exact readbacks, two samples agree
  // and the board answers as usual.
  const ToolResult bridged = Shell(
      "$Q simulate --bridge --low-latency --deterministic --print-port | "
      "{ read -r port; $Q --port \"$port\" monitor --json --count 2 --interval 0; }");
  ASSERT_EQ(bridged.exit, 0) << bridged.err;
  const std::vector<std::string> samples = Lines(bridged.out);
  ASSERT_EQ(samples.size(), 2u) << bridged.out;
  json first = json::parse(samples[0]);
  json second = json::parse(samples[1]);
  // The time of day differs from sample to sample by nature; everything else has to be equal
  // because --deterministic makes the readbacks exact.
  first.erase("time");
  second.erase("time");
  EXPECT_EQ(first, second);

  // A value the model cannot take is a usage error naming the option.
  struct BadValue {
    const char* args;
    const char* named;
  };
  // One value out of range, one that is no number and one that is negative.
  for (const BadValue& c : {BadValue{"--latency-timer 0", "--latency-timer"},
                            BadValue{"--usb-frame-us x", "--usb-frame-us"},
                            BadValue{"--noise-seed -1", "--noise-seed"}}) {
    const ToolResult r = Shell(std::string("$Q simulate ") + c.args);
    EXPECT_EQ(r.exit, 2) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

TEST_F(Q7215ctlScripting, TheBashCompletionKnowsEveryCommandOptionAndField) {
  const ToolResult script = Shell("$Q completion bash");
  ASSERT_EQ(script.exit, 0) << script.err;
  const std::string path = dir + "/q7215ctl.bash";
  std::ofstream(path) << script.out;
  EXPECT_EQ(Shell("bash -n " + path).exit, 0) << "a valid script";

  // Completes as bash would call it: the line up to the cursor, split into
  // words at blanks and at '=' (as the shell's COMP_WORDBREAKS has it), the
  // last one to complete (empty after a blank).
  const auto complete = [&](const std::string& line) {
    std::string words;
    for (const char c : line) words += c == '=' ? std::string(" = ") : std::string(1, c);
    const std::string last = line.ends_with(' ') || line.ends_with('=') ? " ''" : "";
    const ToolResult r = Shell("bash -c " + Quoted(". " + path + "; COMP_LINE=" + Quoted(line) +
                                                   "; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(" + words + last +
                                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _q7215ctl; "
                                                   "printf '%s\\n' \"${COMPREPLY[@]}\""));
    EXPECT_EQ(r.exit, 0) << line << ": " << r.err;
    std::vector<std::string> offered = Lines(r.out);
    if (offered == std::vector<std::string>{""}) offered.clear();
    return offered;
  };
  using Words = std::vector<std::string>;
  EXPECT_EQ(complete("q7215ctl di"), (Words{"diff"}));
  EXPECT_EQ(complete("q7215ctl --port /dev/ttyUSB0 st"), (Words{"status", "step"}));
  EXPECT_EQ(complete("q7215ctl get sg"), (Words{"SGL", "SG"}));
  EXPECT_EQ(complete("q7215ctl set CM"), (Words{"CM="}));
  EXPECT_EQ(complete("q7215ctl monitor --j"), (Words{"--json"}));
  EXPECT_EQ(complete("q7215ctl tune --ap"), (Words{"--apply"}));
  EXPECT_EQ(complete("q7215ctl status --po"), (Words{"--pole-pairs", "--port"}));
  // The values options and fields take: listed values, fields, files, and
  // after FIELD= its entry texts as set takes them (blanks left out, a text
  // that names two codes given as its codes) or its codes.
  EXPECT_EQ(complete("q7215ctl export --format "), (Words{"c", "json"}));
  EXPECT_EQ(complete("q7215ctl nvm-write --dsr "), (Words{"0", "1"}));
  EXPECT_EQ(complete("q7215ctl step --field sg"), (Words{"SGL", "SG"}));
  std::ofstream(dir + "/motor-a.rst") << "";
  EXPECT_EQ(complete("q7215ctl export --from " + dir + "/motor-"), (Words{dir + "/motor-a.rst"}));
  EXPECT_EQ(complete("q7215ctl set CM="), (Words{"0", "1", "Current", "Voltage"}));
  EXPECT_EQ(complete("q7215ctl set SG=5 cm=cu"), (Words{"Current"}));
  EXPECT_EQ(complete("q7215ctl set DT=100"), (Words{"1000ns"}));
  EXPECT_EQ(complete("q7215ctl set RUN="), (Words{"0", "1"}));
  EXPECT_EQ(complete("q7215ctl set DI="), (Words{})) << "no thousand codes";
  // Every field of the catalogue, and nothing else, is offered.
  const std::string fieldsLine = "  local fields='";
  const std::size_t at = script.out.find(fieldsLine);
  ASSERT_NE(at, std::string::npos);
  std::istringstream offered(
      script.out.substr(at + fieldsLine.size(), script.out.find('\'', at + fieldsLine.size()) - at - fieldsLine.size()));
  Words fields, catalogue;
  for (std::string name; offered >> name;) fields.push_back(name);
  for (const Field& f : FieldCatalogue()) catalogue.emplace_back(f.name);
  EXPECT_EQ(fields, catalogue);
  EXPECT_EQ(script.out.find("completion)"), std::string::npos) << "the hidden command is not offered";
}

}  // namespace
