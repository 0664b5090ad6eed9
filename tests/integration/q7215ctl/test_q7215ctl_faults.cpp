// q7215ctl against a board that fails it: each board command under each
// fault (no board, a board that falls silent, one that falls silent right
// after the command's read, one reply dropped, cut short or corrupted, the
// cable pulled mid-command, Ctrl-C or a hang-up mid-command, standard output
// on a full device). Whatever happens, a command never ends with exit status
// 0 and wrong data or an incomplete output, and a command that writes leaves
// the chip as it was or as it should be, never half-way. Each case states
// the exit status and the message it expects.
//
// The simulated board is served on a pseudo-terminal at wire speed, so that
// a command takes long enough to be hit in the middle; faults fall on a
// frame the row names, and signals are sent once the board has that frame
// in (the server's count of the bytes in at the board).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/child_process.h"
#include "board/board_link.h"
#include "board/frame_codec.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "kit/cli_rig.h"
#include "services/chip_steps.h"
#include "readbacks/readback_record.h"
#include "files/settings_file.h"
#include "tuning/tuning.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

// ---- The faults ----------------------------------------------------------------

enum class Fault {
  kNoBoard,
  kSilent,
  kSilentAfterRead,
  kDrop,
  kShort,
  kCorrupt,
  kUnplug,
  kInterrupt,
  kHangUp,
  kFullOutput
};

const char* Name(Fault f) {
  constexpr const char* kNames[] = {"NoBoard",        "SilentFromTheFrame", "SilentAfterTheRead", "ReplyDropped",
                                    "ReplyCutShort",  "ReplyCorrupted",     "CablePulled",        "CtrlC",
                                    "HangUp",         "OutputOnAFullDevice"};
  return kNames[static_cast<int>(f)];
}

void PrintTo(Fault f, std::ostream* os) { *os << Name(f); }

constexpr int kFaults = 10;

/// The signal a fault sends, if any.
std::optional<int> SignalOf(Fault f) {
  if (f == Fault::kInterrupt) return SIGINT;
  if (f == Fault::kHangUp) return SIGHUP;
  return std::nullopt;
}

// ---- What a case expects -------------------------------------------------------

/// The exit status a case expects; a negative value: ended by that signal.
constexpr int kKilledByCtrlC = -SIGINT;
constexpr int kKilledByHangUp = -SIGHUP;

/// What standard output must hold.
enum class Output {
  kEmpty,           // nothing
  kText,            // exactly the case's text
  kLinesOfReads,    // whole "ADDR 0xVALUE" lines of the chip's words, in order
  kWholeCsvLines,   // a CSV header, then whole rows of as many cells
  kNotCaptured,     // it went to /dev/full
};

struct Expect {
  int exit = 0;
  /// Fragments standard error must contain, in this order (empty: none).
  std::vector<std::string> messages;
  Output output = Output::kEmpty;
  std::string text;  // for Output::kText
  /// Not run, and why (empty: run).
  const char* notRun = "";
};

/// The expectations of the common outcomes.
Expect Fails(std::vector<std::string> messages, Output output = Output::kEmpty, std::string text = {}) {
  return {1, std::move(messages), output, std::move(text), ""};
}
Expect Succeeds(Output output, std::string text = {}) { return {0, {}, output, std::move(text), ""}; }
Expect NotRun(const char* why) { return {0, {}, Output::kEmpty, {}, why}; }
/// Stopped by a signal at a safe point: 128 + the signal, and the note.
Expect Stopped(int signo, std::vector<std::string> messages, Output output = Output::kEmpty, std::string text = {}) {
  return {128 + signo, std::move(messages), output, std::move(text), ""};
}

const std::string kNoBoardMessage = "Cannot open /nonexistent/ttyQ7215";
const std::string kCannotWrite = "cannot write to standard output: No space left on device";
const std::string kMissing = "failed: 1 reply missing or cut short";
const std::string kSkipped = "transfers skipped after a read got no answer";
const std::string kDamaged = "failed: 1 reply damaged (it failed the reply check)\n";
const std::string kCutShort = "failed: 1 reply missing or cut short\n";
const std::string kAnswersNoMore = "answers no more: a block read and then its identification got no reply";
const std::string kOneOfTwoLost = "q7215ctl monitor: 1 of 2 samples lost: 1 block reply missing or cut short\n";
const std::string kOneOfFourMissing = "q7215ctl monitor: 1 of 4 samples lost: 1 block reply missing or cut short\n";
const std::string kOnlyReads = "it only reads: a board silent once its read is done changes nothing";
const std::string kCutInTheWrite =
    "a cable pulled in the middle of a write leaves the chip with part of it: no program can help that";

// ---- The commands ----------------------------------------------------------------

/// What a command may leave in the chip.
enum class ChipRule {
  kUntouched,   // it writes nothing
  kOldOrNew,    // it leaves every register as before, or every one as wanted
  kItsVerdict,  // nvm-write: it writes its own words; whether they were
                // stored is its verdict's business
};

// Frames of the commands: 1 the identification; a full read: 2 command 1,
// 3..33 Reg0..Reg30, 34..43 addresses 32..41, 44 address 43. Frame 20 is the
// read of Reg17. load writes from frame 45 (load: 45..75
// Reg0..Reg30, 76 command 2, then the reads of 41 and 43). nvm-write programs (45..140:
// three steps of 31 writes and command 7), waits 600 ms and reads back (141
// command 8, 142..171 Reg0..Reg29). monitor's samples: command 3 and the
// block read, 45 and 46, 47 and 48, ... get and set read only the registers
// of their fields: 2 command 1, then one read per register (set RUN then
// reads Reg27 last, at frame 23, writes it at 24 and reads it back at 25);
// status reads 3..14 (four registers and addresses 32..39), then command 6
// and 40, 43, 41. tune --apply reads the 16 registers of its fields (3..18),
// writes from frame 19.
constexpr long kFramesBeforeWriting = 44;

struct Row {
  const char* name;
  std::vector<std::string> args;  // "{file}" stands for the row's file
  /// The frame (counted from 1, the identification) the faults hit: its
  /// reply goes missing, short or corrupt; the cable is pulled or the signal
  /// sent once the board has received it.
  std::size_t frame;
  ChipRule chip;
  bool savesFile;  // -o {file}: the file is whole when it exits 0, else absent
  std::array<Expect, kFaults> expect;  // by Fault
  /// The frames before its first write (the board falls silent after them).
  long framesBeforeWriting = kFramesBeforeWriting;
};

const std::string kFullRead = "the full read on ";
const std::string kStatusRead = "the status read on ";
const std::string kFieldsReadOn = std::string(services::kFieldsRead) + " on ";

/// Fields of Reg0..Reg19, one each: a get or set of them reads 20 registers.
const std::vector<std::string> kTwentyFields = {"MOD", "DP",  "DT", "IR1", "IF1", "TRS", "OBT", "MIT", "VDQ", "WM",
                                                "WC",  "CPT", "BW", "BS",  "HT",  "STM", "WIN", "SF2", "SD2", "CP"};

/// "NAME=code" of each of `names` as the chip holds it at power-on.
std::vector<std::string> AsAtPowerOn(const std::vector<std::string>& names) {
  Config defaults{};
  for (int n = 0; n < kRegisterCount; ++n) defaults[n] = RegisterDefaults[n];
  std::vector<std::string> edits;
  for (const std::string& name : names)
    edits.push_back(name + "=" + std::to_string(FieldByName(name).Get(defaults)));
  return edits;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kTuneArgs = {"tune", "--max-speed", "3000", "--pole-pairs", "4", "--accel-percent",
                                            "10",   "--pwm-code",  "0",    "--apply",      "--yes"};

/// What tune prints: its fields' lines.
std::string TunePlanText() {
  const std::optional<TuningPlan> plan = PlanTuning({3000, 3, 9, 0});
  std::string text;
  if (!plan) return text;
  for (const TunedField& f : FinalStores(*plan)) text += std::string(f.name) + "=" + std::to_string(f.code) + "\n";
  return text;
}

std::vector<Row> Rows() {
  const Expect noBoard = Fails({kNoBoardMessage});
  const Expect fullOutput = Fails({kCannotWrite}, Output::kNotCaptured);
  const Expect readSilent = Fails({kFullRead, kMissing, kSkipped});
  const Expect readShort = Fails({kFullRead, kCutShort});
  const Expect readCorrupt = Fails({kFullRead, kDamaged});
  const Expect readUnplugged = Fails({kFullRead, " failed: "});
  const Expect fieldsSilent = Fails({kFieldsReadOn, kMissing, kSkipped});
  const Expect fieldsShort = Fails({kFieldsReadOn, kCutShort});
  const Expect fieldsCorrupt = Fails({kFieldsReadOn, kDamaged});
  const Expect fieldsUnplugged = Fails({kFieldsReadOn, " failed: "});
  const Expect onlyReads = NotRun(kOnlyReads.c_str());
  const Expect killed = {kKilledByCtrlC, {}, Output::kEmpty, {}, ""};
  const Expect hungUp = {kKilledByHangUp, {}, Output::kEmpty, {}, ""};
  const auto beforeWriting = [](int signo) {
    return Stopped(signo, {std::string("stopped by ") + (signo == SIGINT ? "SIGINT" : "SIGHUP") +
                           "; nothing was written"});
  };
  const auto onceWriting = [](int signo, std::string state, Output output, std::string text) {
    return Stopped(signo,
                   {std::string("stopped by ") + (signo == SIGINT ? "SIGINT" : "SIGHUP") +
                    " once the write had begun; " + state},
                   output, std::move(text));
  };
  const std::string failedVerdict = "Failed!\n";
  const std::string readBackOf8 = "the read-back of Reg8";
  const std::string loaded = "loaded 34 of 34 values\n";
  const std::string plan = TunePlanText();
  const Expect setUnanswered =
      Fails({"the read-back after the write on ", kCutShort, "Reg27 did not answer the read-back"});
  const Expect tuneUnanswered = Fails({"the read-back after the write on ", kMissing, kSkipped, "did not answer"});
  const Expect fullWriteUnanswered = Fails({"the full write on ", kMissing, kSkipped});
  const Expect nvmUnanswered =
      Fails({"the non-volatile write on ", kMissing, kSkipped, "the read-back of Reg0, Reg1"}, Output::kText,
            failedVerdict);
  const std::string programmedUnchecked = "the non-volatile memory was programmed but not read back to check it";
  return {
      // name, arguments, frame, chip, saves a file,
      // {no board, silent, silent after the read, dropped, short, corrupted,
      //  cable pulled, Ctrl-C, hang-up, full output}
      {"id", {"id"}, 1, ChipRule::kUntouched, false,
       {noBoard, Fails({"does not answer"}), NotRun("one frame: there is no read to fall silent after"),
        // A reply that stays cut short or damaged however often it is read
        // again names no device.
        Fails({"does not answer"}), Fails({"does not answer"}), Fails({"does not answer"}),
        NotRun("one frame: there is no middle to pull the cable in"),
        NotRun("one frame: there is no middle to press Ctrl-C in"),
        NotRun("one frame: there is no middle to hang up in"), fullOutput}},
      {"read", {"read", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
                "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29"},
       10, ChipRule::kUntouched, false,
       {noBoard, Fails({"no complete answer from the board on", "for address 8"}, Output::kLinesOfReads),
        NotRun("it has no full read: the silent board is the column before"),
        Fails({"no complete answer from the board on", "for address 8"}, Output::kLinesOfReads),
        Fails({"no complete answer from the board on", "for address 8"}, Output::kLinesOfReads),
        Fails({"a damaged answer (it failed the reply check) from the board on", "for address 8"},
              Output::kLinesOfReads),
        Fails({"no complete answer from the board on"}, Output::kLinesOfReads),
        {kKilledByCtrlC, {}, Output::kLinesOfReads, {}, ""}, {kKilledByHangUp, {}, Output::kLinesOfReads, {}, ""},
        fullOutput}},
      {"dump", {"dump"}, 20, ChipRule::kUntouched, false,
       {noBoard, readSilent, onlyReads, readSilent, readShort, readCorrupt, readUnplugged, killed, hungUp,
        fullOutput}},
      {"dump -o", {"dump", "-o", "{file}"}, 20, ChipRule::kUntouched, true,
       {noBoard, readSilent, onlyReads, readSilent, readShort, readCorrupt, readUnplugged, killed, hungUp,
        Succeeds(Output::kNotCaptured)}},
      {"get", Concat({"get"}, kTwentyFields), 10, ChipRule::kUntouched, false,
       {noBoard, fieldsSilent, onlyReads, fieldsSilent, fieldsShort, fieldsCorrupt, fieldsUnplugged, killed, hungUp,
        fullOutput}},
      {"status", {"status"}, 10, ChipRule::kUntouched, false,
       {noBoard, Fails({kStatusRead, kMissing, kSkipped}), onlyReads, Fails({kStatusRead, kMissing, kSkipped}),
        Fails({kStatusRead, kCutShort}), Fails({kStatusRead, kDamaged}), Fails({kStatusRead, " failed: "}), killed,
        hungUp, fullOutput}},
      {"set", Concat({"set", "RUN=1"}, AsAtPowerOn(kTwentyFields)), 10, ChipRule::kOldOrNew, false,
       {noBoard, fieldsSilent, setUnanswered, fieldsSilent, fieldsShort, fieldsCorrupt, fieldsUnplugged,
        beforeWriting(SIGINT), beforeWriting(SIGHUP), fullOutput},
       23},
      {"tune --apply", kTuneArgs, 10, ChipRule::kOldOrNew, false,
       {noBoard, fieldsSilent, tuneUnanswered, fieldsSilent, fieldsShort, fieldsCorrupt, fieldsUnplugged,
        beforeWriting(SIGINT), beforeWriting(SIGHUP), fullOutput},
       18},
      // A write gets no reply: a fault on one of its frames has nothing to
      // spoil, and a signal lets the write and its read-back end.
      {"tune --apply, in its write", kTuneArgs, 20, ChipRule::kOldOrNew, false,
       {noBoard, tuneUnanswered, tuneUnanswered, Succeeds(Output::kText, plan), Succeeds(Output::kText, plan),
        Succeeds(Output::kText, plan), NotRun(kCutInTheWrite.c_str()),
        onceWriting(SIGINT, "the write ran to its end: ", Output::kText, plan),
        onceWriting(SIGHUP, "the write ran to its end: ", Output::kText, plan), fullOutput},
       18},
      {"load", {"load", "{file}"}, 20, ChipRule::kOldOrNew, false,
       {noBoard, readSilent, fullWriteUnanswered, readSilent, readShort, readCorrupt, readUnplugged,
        beforeWriting(SIGINT), beforeWriting(SIGHUP), fullOutput}},
      {"load, in its full write", {"load", "{file}"}, 55, ChipRule::kOldOrNew, false,
       {noBoard, fullWriteUnanswered, fullWriteUnanswered, Succeeds(Output::kText, loaded),
        Succeeds(Output::kText, loaded), Succeeds(Output::kText, loaded), NotRun(kCutInTheWrite.c_str()),
        onceWriting(SIGINT, "the full write ran to its end", Output::kText, loaded),
        onceWriting(SIGHUP, "the full write ran to its end", Output::kText, loaded), fullOutput}},
      {"monitor, in its full read", {"monitor", "--count", "3", "--interval", "0", "--csv"}, 20,
       ChipRule::kUntouched, false,
       {noBoard, readSilent, onlyReads, readSilent, readShort, readCorrupt, readUnplugged,
        Succeeds(Output::kWholeCsvLines),  // monitor ends cleanly on Ctrl-C
        Succeeds(Output::kWholeCsvLines),  // and on a hang-up
        fullOutput}},
      // A sample lost on the line is counted and the stream goes on; a board
      // that answers no more, or a port that fails, ends it.
      {"monitor, in its second sample", {"monitor", "--count", "4", "--interval", "0", "--csv"}, 48,
       ChipRule::kUntouched, false,
       {noBoard, Fails({kAnswersNoMore, kOneOfTwoLost}, Output::kWholeCsvLines), onlyReads,
        {0, {kOneOfFourMissing}, Output::kWholeCsvLines, {}, ""},
        {0, {kOneOfFourMissing}, Output::kWholeCsvLines, {}, ""},
        NotRun("the second block reply comes before the link knows whether the board's carry a checksum"),
        Fails({"the block read on ", " failed: "}, Output::kWholeCsvLines), Succeeds(Output::kWholeCsvLines),
        Succeeds(Output::kWholeCsvLines), fullOutput}},
      {"monitor --stop-on-loss, in its second sample",
       {"monitor", "--interval", "0", "--csv", "--stop-on-loss"}, 48, ChipRule::kUntouched, false,
       {noBoard, Fails({"the block read on ", kCutShort, kOneOfTwoLost}, Output::kWholeCsvLines), onlyReads,
        Fails({"the block read on ", kCutShort, kOneOfTwoLost}, Output::kWholeCsvLines),
        Fails({"the block read on ", kCutShort, kOneOfTwoLost}, Output::kWholeCsvLines),
        NotRun("the second block reply comes before the link knows whether the board's carry a checksum"),
        Fails({"the block read on ", " failed: "}, Output::kWholeCsvLines), Succeeds(Output::kWholeCsvLines),
        Succeeds(Output::kWholeCsvLines), fullOutput}},
      {"nvm-write, in its read-back", {"nvm-write", "--dsr", "0"}, 150, ChipRule::kItsVerdict, false,
       {noBoard,
        Fails({"the non-volatile write on ", kMissing, kSkipped, readBackOf8 + ", Reg9"}, Output::kText,
              failedVerdict),
        nvmUnanswered,
        Fails({"the non-volatile write on ", kMissing, kSkipped, readBackOf8 + ", Reg9"}, Output::kText, failedVerdict),
        Fails({"the non-volatile write on ", kCutShort, readBackOf8 + " did not come back whole and intact"},
              Output::kText, failedVerdict),
        Fails({"the non-volatile write on ", kDamaged, readBackOf8 + " did not come back whole and intact"},
              Output::kText, failedVerdict),
        Fails({"the non-volatile write on ", " failed: "}, Output::kText, failedVerdict),
        // Past the last safe point: it finishes, and says it was stopped.
        onceWriting(SIGINT, "the memory was programmed and read back: Success!", Output::kText, "Success!\n"),
        onceWriting(SIGHUP, "the memory was programmed and read back: Success!", Output::kText, "Success!\n"),
        fullOutput}},
      // The last program step is command 7 at frame 140: the signal comes in
      // the wait before the read-back, which it still stops.
      {"nvm-write, in its wait before the read-back", {"nvm-write", "--dsr", "0"}, 140, ChipRule::kItsVerdict, false,
       {noBoard, nvmUnanswered, nvmUnanswered, Succeeds(Output::kText, "Success!\n"),
        Succeeds(Output::kText, "Success!\n"), Succeeds(Output::kText, "Success!\n"),
        Fails({"the non-volatile write on ", " failed: "}, Output::kText, failedVerdict),
        Stopped(SIGINT, {"stopped by SIGINT; program step 3 of 3 was sent", programmedUnchecked}),
        Stopped(SIGHUP, {"stopped by SIGHUP; program step 3 of 3 was sent", programmedUnchecked}), fullOutput}},
      {"nvm-write, in its first program step", {"nvm-write", "--dsr", "0"}, 60, ChipRule::kItsVerdict, false,
       {noBoard, nvmUnanswered, nvmUnanswered,
        Succeeds(Output::kText, "Success!\n"),  // a write gets no reply: nothing to drop
        Succeeds(Output::kText, "Success!\n"), Succeeds(Output::kText, "Success!\n"),
        Fails({"the non-volatile write on ", " failed: "}, Output::kText, failedVerdict),
        Stopped(SIGINT, {"stopped by SIGINT; program step ", "the non-volatile memory was not programmed"}),
        Stopped(SIGHUP, {"stopped by SIGHUP; program step ", "the non-volatile memory was not programmed"}),
        fullOutput}},
  };
}

// ---- Running q7215ctl ------------------------------------------------------------

/// Starts q7215ctl with `args`, as SpawnChild starts a program.
pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err, int in = -1) {
  return SpawnChild(Q7215CTL_PATH, args, out, err, in);
}

/// Waits until the board has frame `frame` (counted from 1 since the server
/// was made) in, at most kChildDeadline. Every request frame is kFrameSize bytes.
bool AwaitFrame(sim::PtyServer& server, std::size_t frame) {
  return server.WaitUntilBytesIn(frame * kFrameSize, kChildDeadline);
}

class FaultTable : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

  /// A settings file that differs from the power-on registers in many of
  /// them, the run bit set (which load keeps as the chip's).
  SettingsValues FileValues() const {
    SettingsValues v;
    for (int n = 0; n < kRegisterCount; ++n) v.config[n] = RegisterDefaults[n];
    for (int n : {3, 7, 12, 21, 22, 26, 30}) v.config[n] = 0x0AA;
    v.config[27] |= 0x002;
    return v;
  }

  /// The chip as the row's command wants it, from the chip before.
  Registers Wanted(const Row& row, const Registers& before) const {
    Registers after = before;
    if (row.args[0] == "set") after[27] |= 0x002;
    if (row.args[0] == "load") {
      const SettingsValues v = FileValues();
      for (int n = 0; n < kRegisterCount; ++n)
        after[n] = static_cast<std::uint32_t>(v.config[n] & DataMask(n));
      after[27] = (after[27] & ~0x002u) | (before[27] & 0x002u);
    }
    if (row.args[0] == "tune") {
      Config image{};
      for (int n = 0; n < kRegisterCount; ++n) image[n] = static_cast<std::int32_t>(before[n]);
      std::int32_t npp = kDefaultPolePairs;
      if (const std::optional<TuningPlan> plan = PlanTuning({3000, 3, 9, 0})) ApplyTuning(*plan, image, npp);
      for (int n = 0; n < kRegisterCount; ++n) after[n] = static_cast<std::uint32_t>(image[n] & DataMask(n));
    }
    return after;
  }

  void RunRow(const Row& row);

  TempFolder folder_{"q7215ctl_faults"};
  const std::string& dir_ = folder_.path();
};

void FaultTable::RunRow(const Row& row) {
  const Fault fault = GetParam();
  const Expect& expect = row.expect[static_cast<int>(fault)];
  SCOPED_TRACE(std::string(row.name) + " with " + Name(fault));
  if (*expect.notRun != '\0') {
    std::printf("[ not run  ] %s with %s: %s\n", row.name, Name(fault), expect.notRun);
    return;
  }

  sim::SimBoard board;
  sim::PtyServer server(board, {.wireSpeed = true});
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string file = dir_ + "/" + (row.savesFile ? "saved.rst" : "settings.rst");
  std::filesystem::remove(file);
  if (!row.savesFile) {
    std::ofstream(file, std::ios::binary) << FormatSettingsFile(FileValues());
  }

  std::vector<std::string> args{"--port", fault == Fault::kNoBoard ? "/nonexistent/ttyQ7215" : server.slavePath()};
  for (const std::string& a : row.args) args.push_back(a == "{file}" ? file : a);
  const std::string out = fault == Fault::kFullOutput ? "/dev/full" : dir_ + "/stdout";
  const std::string err = dir_ + "/stderr";

  sim::FaultSettings faults;
  if (fault == Fault::kSilent) faults.silentAfterFrames = static_cast<long>(row.frame) - 1;
  if (fault == Fault::kSilentAfterRead) faults.silentAfterFrames = row.framesBeforeWriting;
  const std::pair<Fault, sim::ReplyFault> once[] = {
      {Fault::kDrop, sim::ReplyFault::kDrop}, {Fault::kShort, sim::ReplyFault::kShort},
      {Fault::kCorrupt, sim::ReplyFault::kCorrupt}};
  for (const auto& [f, replyFault] : once) {
    if (f != fault) continue;
    faults.onceAtFrame = row.frame;
    faults.onceFault = replyFault;
    // A damaged reply is read again: it stays damaged for every read of it.
    if (replyFault != sim::ReplyFault::kDrop) faults.onceCount = BoardLink::kReadAttempts;
  }
  server.SetFaults(faults);
  ASSERT_EQ(board.FramesReceived(), 0u);
  const Registers before = ChipRegisters(board);

  const pid_t pid = Start(args, out, err);
  ASSERT_GT(pid, 0);
  if (fault == Fault::kUnplug || SignalOf(fault)) {
    // Acts once the board has the row's frame in (the command may not end
    // before: each row leaves many frames after it).
    const bool reached = AwaitFrame(server, row.frame);
    if (!reached) {
      ::kill(pid, SIGKILL);
      AwaitExit(pid);
    }
    ASSERT_TRUE(reached) << "the command did not reach frame " << row.frame << ":\n" << ReadFile(err);
    if (fault == Fault::kUnplug) server.Unplug();
    if (const std::optional<int> signo = SignalOf(fault)) ::kill(pid, *signo);
  }
  const std::optional<int> ended = AwaitExit(pid);
  ASSERT_TRUE(ended) << "the command did not end:\n" << ReadFile(err);
  const int exit = *ended;
  const std::string errText = ReadFile(err);
  const std::string outText = fault == Fault::kFullOutput ? std::string() : ReadFile(out);
  EXPECT_EQ(exit, expect.exit) << "stderr:\n" << errText << "stdout:\n" << outText;
  std::size_t at = 0;
  for (const std::string& m : expect.messages) {
    const std::size_t found = errText.find(m, at);
    EXPECT_NE(found, std::string::npos) << "expected on stderr: \"" << m << "\"\nstderr:\n" << errText;
    if (found != std::string::npos) at = found + m.size();
  }

  switch (expect.output) {
    case Output::kEmpty:
      EXPECT_EQ(outText, "");
      break;
    case Output::kText:
      EXPECT_EQ(outText, expect.text);
      break;
    case Output::kLinesOfReads: {
      EXPECT_TRUE(outText.empty() || outText.back() == '\n') << "a torn line: " << outText;
      const std::vector<std::string> lines = Lines(outText);
      EXPECT_LT(lines.size(), row.args.size() - 1) << "a failed read leaves its address and the rest out";
      for (std::size_t i = 0; i < lines.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%zu 0x%.4X", i, static_cast<unsigned>(board.Register(static_cast<int>(i))));
        EXPECT_EQ(lines[i], expected);
      }
      break;
    }
    case Output::kWholeCsvLines: {
      EXPECT_TRUE(!outText.empty() && outText.back() == '\n') << "a torn line: " << outText;
      const std::vector<std::string> lines = Lines(outText);
      ASSERT_GE(lines.size(), 1u);
      EXPECT_EQ(lines[0], ReadbackCsvHeader());
      const auto cells = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
      for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(cells(lines[i]), cells(lines[0])) << lines[i];
      break;
    }
    case Output::kNotCaptured:
      break;
  }

  // A saved file is whole, or there is none; never a temporary beside it.
  if (row.savesFile) {
    if (exit == 0) {
      SettingsValues values;
      for (int n = 0; n < kRegisterCount; ++n) values.config[n] = static_cast<std::int32_t>(board.Register(n));
      values.config[30] = static_cast<std::int32_t>(board.ReadAddress(37));
      EXPECT_EQ(ReadFile(file), FormatSettingsFile(values));
    } else {
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();

  // The chip: as before, or as wanted; never a part of the write.
  const Registers after = ChipRegisters(board);
  if (row.chip == ChipRule::kUntouched) {
    EXPECT_EQ(after, before) << "the command writes nothing";
  } else if (row.chip == ChipRule::kOldOrNew) {
    EXPECT_TRUE(after == before || after == Wanted(row, before)) << "a half-done write";
  }
}

TEST_P(FaultTable, NoCommandEndsWellWithWrongDataOrIncompleteOutput) {
  for (const Row& row : Rows()) RunRow(row);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable,
                         ::testing::Values(Fault::kNoBoard, Fault::kSilent, Fault::kSilentAfterRead, Fault::kDrop,
                                           Fault::kShort, Fault::kCorrupt, Fault::kUnplug, Fault::kInterrupt,
                                           Fault::kHangUp, Fault::kFullOutput),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(Name(info.param)); });

// ---- Signals, files, ports and arguments, one by one ----------------------------

class Q7215ctlEdges : public ::testing::Test, protected motavik::testing::CliRig {
 protected:
  Q7215ctlEdges() : CliRig("q7215ctl_edges", {.wireSpeed = true}) {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
  }

  ToolResult Run(std::vector<std::string> args, bool onBoard = true, int in = -1) {
    return Finish(Launch(std::move(args), onBoard, in));
  }
  /// Waits until the board has `frames` more frames in than the `since` it
  /// had received (every earlier command having ended), at most
  /// kChildDeadline.
  bool AwaitFrames(std::size_t since, std::size_t frames) { return AwaitFrame(server, since + frames); }
  std::string SettingsText() const {
    SettingsValues v;
    for (int n = 0; n < kRegisterCount; ++n) v.config[n] = RegisterDefaults[n];
    v.config[21] = 0x0CC;
    return FormatSettingsFile(v);
  }
};

TEST_F(Q7215ctlEdges, ASecondCtrlCStopsAWriteAtOnceSayingSo) {
  const std::size_t since = board.FramesReceived();
  const pid_t pid = Launch({"nvm-write", "--dsr", "0"});
  ASSERT_TRUE(AwaitFrames(since, 50));  // in the first program step (frames 45..76)
  ::kill(pid, SIGINT);
  ::kill(pid, SIGTERM);
  const ToolResult r = Finish(pid);
  // The two signals may come in either order: the second ends it.
  EXPECT_TRUE(r.exit == 128 + SIGINT || r.exit == 128 + SIGTERM) << r.exit << "\n" << r.err;
  EXPECT_NE(r.err.find("q7215ctl: interrupted again: stopping at once, in the middle of a write to the chip"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Q7215ctlEdges, ASecondCtrlCSaysSoAsJsonUnderJson) {
  const std::size_t since = board.FramesReceived();
  const pid_t pid = Launch({"nvm-write", "--dsr", "0", "--json"});
  ASSERT_TRUE(AwaitFrames(since, 50));  // in the first program step
  ::kill(pid, SIGINT);
  ::kill(pid, SIGTERM);
  const ToolResult r = Finish(pid);
  EXPECT_TRUE(r.exit == 128 + SIGINT || r.exit == 128 + SIGTERM) << r.exit << "\n" << r.err;
  const nlohmann::json said = nlohmann::json::parse(r.err, nullptr, false);
  ASSERT_TRUE(said.is_object()) << r.err;
  EXPECT_EQ(said["error"]["kind"], "stopped");
  EXPECT_EQ(said["error"]["exit_status"], r.exit);
  EXPECT_NE(said["error"]["message"].get<std::string>().find("in the middle of a write to the chip"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

/// A pipe whose write end a thread fills with `text` and closes: what
/// "cat FILE |" gives a command. Both ends are closed on exec; the command
/// gets the read end as its standard input.
class FedPipe {
 public:
  explicit FedPipe(std::string text) {
    if (::pipe2(ends_, O_CLOEXEC) != 0) return;
    writer_ = std::thread([this, text = std::move(text)] {
      std::string_view left = text;
      while (!left.empty()) {
        const ssize_t n = ::write(ends_[1], left.data(), left.size());
        if (n <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(ends_[1]);
    });
  }
  ~FedPipe() {
    if (writer_.joinable()) writer_.join();
    ::close(ends_[0]);
  }
  int readEnd() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
  std::thread writer_;
};

TEST_F(Q7215ctlEdges, LoadReadsItsFileOnceFromAPipeOrAFifo) {
  for (const char* standardInput : {"-", "/dev/stdin"}) {
    SCOPED_TRACE(standardInput);
    board.SetRegister(21, 0);
    FedPipe pipe(SettingsText());
    const ToolResult r = Run({"load", standardInput}, true, pipe.readEnd());
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "loaded 34 of 34 values\n");
    EXPECT_EQ(board.Register(21), 0x0CCu);
  }

  // A FIFO is opened once: a second open would wait for a writer for ever.
  const std::string fifo = dir + "/settings.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  board.SetRegister(21, 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << SettingsText(); });
  const ToolResult r = Run({"load", fifo});
  writer.join();
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(board.Register(21), 0x0CCu);

  // Nothing that matches: the board is not touched.
  const std::size_t frames = board.FramesReceived();
  FedPipe junk("no settings here\n");
  const ToolResult none = Run({"load", "-"}, true, junk.readEnd());
  EXPECT_EQ(none.exit, 2);
  EXPECT_NE(none.err.find("standard input holds no settings-file values"), std::string::npos) << none.err;
  EXPECT_EQ(board.FramesReceived(), frames);
}

TEST_F(Q7215ctlEdges, DumpFollowsALinkAndRefusesWhatIsNotAFile) {
  const std::string real = dir + "/real.rst", link = dir + "/link.rst";
  std::ofstream(real) << "old";
  std::filesystem::create_symlink(real, link);
  ToolResult r = Run({"dump", "-o", link});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real).rfind("The part number is: Q7215 \r\n", 0), 0u);

  r = Run({"dump", "-o", "-"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(real)) << "- is standard output";

  const std::string fifo = dir + "/out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  r = Run({"dump", "-o", fifo});
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("cannot save to " + fifo + ": it is a pipe, not a regular file"), std::string::npos) << r.err;
}

// No guess switches the reply check off: a board whose replies carry
// another checksum is no board this program can trust, whatever they decode to.
TEST_F(Q7215ctlEdges, ABoardWhoseRepliesCannotBeCheckedIsNotAccepted) {
  sim::FaultSettings otherKind;
  otherKind.uncheckedReplies = true;
  server.SetFaults(otherKind);
  board.SetRegister(21, 0x0CC);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"id"}, std::vector<std::string>{"set", "DIR=1"}}) {
    const ToolResult r = Run(args);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_EQ(r.err.find("unchecked"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(board.Register(27) & 0x004u, 0u) << "nothing was written";
}

TEST_F(Q7215ctlEdges, ASecondProgramCannotReachTheBoardThroughAnotherName) {
  const std::string link = dir + "/board";
  std::filesystem::create_symlink(server.slavePath(), link);
  const std::size_t since = board.FramesReceived();
  // The holder's outputs apart from the commands' below: its stream would
  // go on into a file each of them starts again.
  const pid_t holder = SpawnChild(Q7215CTL_PATH, {"--port", port(), "monitor", "--interval", "20"},
                                  dir + "/holder-stdout", dir + "/holder-stderr");
  ASSERT_TRUE(AwaitFrames(since, 50));  // monitoring
  const std::string held = "in use by q7215ctl (process " + std::to_string(holder) + ")";
  for (const std::string& name : {link, server.slavePath()}) {
    const ToolResult r = Run({"--port", name, "id"}, false);
    EXPECT_EQ(r.exit, 3) << name << ": a busy port, not \"no board\"";
    EXPECT_NE(r.err.find("Cannot open " + name + ": " + held), std::string::npos) << r.err;
  }
  // Said as such to a script, whichever command met it.
  const ToolResult json = Run({"--port", link, "get", "SG", "--json"}, false);
  EXPECT_EQ(json.exit, 3);
  EXPECT_EQ(json.out, "");
  const nlohmann::json said = nlohmann::json::parse(json.err, nullptr, false);
  ASSERT_TRUE(said.is_object()) << json.err;
  EXPECT_EQ(said["error"]["kind"], "busy") << json.err;
  EXPECT_EQ(said["error"]["exit_status"], 3);
  EXPECT_NE(said["error"]["message"].get<std::string>().find(held), std::string::npos) << json.err;
  ::kill(holder, SIGINT);
  EXPECT_EQ(AwaitExit(holder), 0);
  EXPECT_EQ(Run({"--port", link, "id"}, false).exit, 0) << "free again";
}

TEST_F(Q7215ctlEdges, ArgumentsAreCheckedBeforeTheBoardIsTouched) {
  std::ofstream(dir + "/regular.txt") << "not a device";
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;
  };
  const Case cases[] = {
      {{"--port"}, 2, "q7215ctl: --port: 1 required PATH missing"},
      {{"id", "--port"}, 2, "q7215ctl id: --port: 1 required PATH missing"},
      {{"--port", "", "id"}, 2, "--port: needs the path of a serial device, not an empty one"},
      {{"--port=", "id"}, 2, "--port: needs the path of a serial device, not an empty one"},
      {{"id", "--port="}, 2, "--port: needs the path of a serial device, not an empty one"},
      {{"--port", dir + "/regular.txt", "id"}, 1,
       "Cannot open " + dir + "/regular.txt: not a serial device (it is a regular file)"},
      {{"--port", dir, "id"}, 1, "Cannot open " + dir + ": not a serial device (it is a folder)"},
      {{"--port", "/dev/null", "id"}, 1, "Cannot open /dev/null: not a serial device (no terminal)"},
      {{"--port", "q7215-no-such-port", "id"}, 1, "Cannot open /dev/q7215-no-such-port: No such file or directory"},
  };
  for (const Case& c : cases) {
    const ToolResult r = Run(c.args, false);
    EXPECT_EQ(r.exit, c.exit) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A bare name is a file of the current folder first.
  const pid_t pid = [&] {
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const pid_t p = Start({"--port", "regular.txt", "id"}, dir + "/stdout", dir + "/stderr");
    std::filesystem::current_path(cwd);
    return p;
  }();
  const ToolResult bare = Finish(pid);
  EXPECT_EQ(bare.exit, 1);
  EXPECT_NE(bare.err.find("Cannot open ./regular.txt: not a serial device (it is a regular file)"), std::string::npos)
      << bare.err;

  // A number with blanks around it is a code, not an entry text.
  const ToolResult set = Run({"set", "SG", " 3 "});
  EXPECT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(set.out, "SG=3 (7)\n");
}

}  // namespace
