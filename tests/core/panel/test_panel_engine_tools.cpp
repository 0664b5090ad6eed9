// The panel engine's tools: the non-volatile write, the settings file, the
// integer entries of the Data Acquisition and Automatic Tuning windows, and
// automatic tuning through the window's controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/field_catalogue.h"
#include "tools/settings_file.h"
#include "tools/tuning.h"
#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

// Exercises the operations a user starts from a button: programming the non-volatile memory,
// saving and loading settings, setting an integer entry and automatic tuning. Dialogs are
// scripted, so an answer or file name is queued on the surface before the click that asks for it,
// and the questions, requests and messages are inspected afterwards. The results are then compared
// across the register image, the values kept beside it, the controls and the simulated board.
// Loading sends its registers within the click or the tick after it, while tuning stores its
// results and leaves the sending to the next tick.
const Field& F(std::string_view name) { return FieldByName(name); }

/// A fresh, empty folder for one test's files.
std::filesystem::path TempFolder(const std::string& name) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("panel_engine_" + name);
  // Files left by an earlier run would let an existence check pass without a save, so the folder
  // is emptied first. The name must differ between tests, since a second call with the same name
  // deletes the first one's files.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- Write NVM -------------------------------------------------------------------

TEST_F(PanelEngineTest, WriteNvmProgramsReadsBackAndReportsSuccess) {
  Settle();
  // The question is asked inside OnClick, so the answer has to be waiting before the click.
  surface.QueueAnswer(true);  // DSR = 1
  engine.OnClick(control::kWriteNvmButton);

  ASSERT_EQ(surface.Questions().size(), 1u);
  EXPECT_TRUE(surface.Questions()[0].text.starts_with("Would you like to set DSR=1?\n"));
  EXPECT_NE(surface.Questions()[0].text.find("Disable Serial Reset"), std::string::npos)
      << "the question says what DSR does";
  EXPECT_EQ(surface.Questions()[0].caption, "Register 29: Disable Serial Reset (DSR)");
  // The count is needed because the first text is overwritten before the click returns, and the
  // final text alone could not show that progress was reported.
  EXPECT_EQ(surface.TextWrites(control::kNvmStatus), 2);  // "Programming!", then the outcome
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Success!");
  EXPECT_TRUE(board.NvmStored());
  // After the read-back (command 8) the live registers are read again (command 1).
  EXPECT_EQ(CommandsOf(events), (std::vector<std::uint32_t>{7, 7, 7, 8, 1}));
  // The 600 ms wait is looked for anywhere in the record, so this check does not fix its position
  // among the commands.
  EXPECT_NE(std::find(events.begin(), events.end(), sim::PortEvent::Pause(600)), events.end());
  // The final pass leaves the live registers as shown: the DSR programmed, and
  // the SAV read back (1), not the SAV = 2 of the last program step.
  EXPECT_EQ(config()[29] & 0x80, 0x80);
  EXPECT_EQ(board.Register(29) & 0x80, 0x80u);
  EXPECT_EQ(F("SAV").Get(config()), 1u);
  EXPECT_EQ(ChipField(board, "SAV"), 1u);
  // Image and board must agree on registers 0 to 29 after the write, so that the next edit starts
  // from what the chip really holds.
  for (int n = 0; n < 30; ++n) EXPECT_EQ(board.Register(n), static_cast<std::uint32_t>(config()[n])) << "Reg" << n;
}

TEST_F(PanelEngineTest, WriteNvmWithASilentBoardFails) {
  Settle();
  sim::FaultSettings silent;
  silent.silent = true;
  // The board falls silent after Settle, because the engine must first have accepted it for the
  // write to be attempted at all.
  board.SetFaults(silent);
  surface.QueueAnswer(false);
  engine.OnClick(control::kWriteNvmButton);
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Failed!");
}

TEST_F(PanelEngineTest, WriteNvmFailsAndNamesTheRegisterTheMemoryStoredWrongly) {
  Settle();
  // The link works in this case and the fault shows up in the read-back, so the status text is the
  // same as for a silent board. The message naming the register is what tells the two apart.
  board.SetFaults({.nvmBadRegister = 12});
  surface.QueueAnswer(false);
  engine.OnClick(control::kWriteNvmButton);
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Failed!");
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_TRUE(Contains(surface.Messages()[0].text, "Reg12")) << surface.Messages()[0].text;
}

TEST_F(PanelEngineTest, WriteNvmWithoutABoardSendsNothingAndFails) {
  Settle();
  port.Unplug();
  // This tick lets the engine notice the missing board. Its own transfers and pauses are then
  // forgotten, so the empty records below speak for the click alone.
  engine.PollingCycle();
  Forget();
  engine.OnClick(control::kWriteNvmButton);
  EXPECT_EQ(surface.Text(control::kNvmStatus), "Failed!");
  EXPECT_TRUE(surface.Questions().empty()) << "no DSR question for a write that cannot happen";
  EXPECT_TRUE(recorder.pauses().empty()) << "and no 600 ms wait";
}

// ---- Settings file ----------------------------------------------------------------

TEST_F(PanelEngineTest, SaveThenLoadRestoresEveryValue) {
  Settle();
  // The working folder is noted because a file dialog can change it for the whole process. It is
  // also where the first dialog must start, since no file has been chosen yet.
  const std::filesystem::path cwd = std::filesystem::current_path();
  surface.SelectIndex(control::OfField("SG"), 9);
  engine.OnSelectionChange(control::OfField("SG"));
  surface.SelectIndex(control::kPolePairsList, 6);
  engine.OnSelectionChange(control::kPolePairsList);
  surface.SetText(control::kShuntEdit, "47");
  engine.OnClick(control::kSetShuntButton);
  // Saving has to keep whole words. A file written field by field would lose these extra bits, and
  // the comparison with the saved image at the end would show it.
  config()[5] = 0x1234;  // a whole word with bits outside the fields
  const Config saved = config();

  const std::filesystem::path folder = TempFolder("save_load");
  const std::string path = (folder / "panel.rst").string();
  surface.QueueSaveFileName(path);
  engine.OnClick(control::kSaveButton);
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(surface.SaveRequests().size(), 1u);
  const FileDialogRequest& save = surface.SaveRequests()[0];
  EXPECT_EQ(save.filter, "RST Files(*.rst)|*.rst|All Files(*.*)|*.*||");
  EXPECT_EQ(save.defaultExtension, "rst");
  EXPECT_TRUE(save.initialName.starts_with("Q7215Demo_")) << save.initialName;
  // The save dialog proposes a real file name, whereas the load dialog below starts from the
  // pattern *.rst.
  EXPECT_EQ(save.initialName.find('*'), std::string::npos) << save.initialName;
  EXPECT_TRUE(save.confirmOverwrite);
  EXPECT_EQ(save.startFolder, cwd.string());

  // Image, pole pairs and shunt are all moved away from the saved state before loading. The two
  // asserts that follow make sure of it, as otherwise a load that did nothing would pass.
  engine.OnClick(control::kLoadDefaultButton);  // Load Default changes the image and Npp
  surface.SetText(control::kShuntEdit, "5");
  engine.OnClick(control::kSetShuntButton);
  engine.PollingCycle();  // ticks go on while the file dialog is open
  ASSERT_NE(config(), saved);
  ASSERT_EQ(surface.Text(control::kShuntShown), "005");

  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  ASSERT_EQ(surface.OpenRequests().size(), 1u);
  const FileDialogRequest& open = surface.OpenRequests()[0];
  EXPECT_EQ(open.startFolder, folder.string()) << "the folder of the last file chosen";
  EXPECT_EQ(open.defaultExtension, "EC");
  EXPECT_EQ(open.initialName, "*.rst");
  EXPECT_FALSE(open.confirmOverwrite);

  for (int n = 0; n < kRegisterCount; ++n) EXPECT_EQ(config()[n], saved[n]) << "Config[" << n << "]";
  EXPECT_EQ(values().rShunt, 47);
  // List index 6 stands for 7 pole pairs. The count and the shunt are stored beside the register
  // image, so they are checked apart from the loop over the registers.
  EXPECT_EQ(values().npp, 7);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SG")), 9);
  EXPECT_EQ(surface.SelectedIndex(control::kPolePairsList), 6);
  EXPECT_EQ(surface.Text(control::kShuntShown), "047");
  EXPECT_EQ(board.Register(21) & 0x1E, 9u << 1) << "the load is sent";
  EXPECT_TRUE(surface.Messages().empty());
  EXPECT_EQ(std::filesystem::current_path(), cwd) << "the process's folder is left alone";
}

TEST_F(PanelEngineTest, AFailedSaveSaysWhyAndNamesTheFile) {
  Settle();
  // The folder called missing is never created, so the file cannot be opened for writing. The
  // message has to carry the full path, and no file may be left behind.
  const std::string path = (TempFolder("save_fails") / "missing" / "panel.rst").string();
  surface.QueueSaveFileName(path);
  engine.OnClick(control::kSaveButton);
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_TRUE(Contains(surface.Messages()[0].text, path)) << surface.Messages()[0].text;
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PanelEngineTest, CancelledDialogsDoNothing) {
  Settle();
  const Config before = config();
  // With no name queued the surface reports the dialog as cancelled, which has to end quietly: an
  // error message here would blame the user for changing their mind.
  engine.OnClick(control::kSaveButton);  // nothing queued: cancelled
  engine.OnClick(control::kLoadButton);
  EXPECT_EQ(config(), before);
  EXPECT_TRUE(surface.Messages().empty());
  EXPECT_TRUE(FramesOf(events).empty());
}

TEST_F(PanelEngineTest, AFileThatCannotBeOpenedChangesNothing) {
  Settle();
  const Config before = config();
  // The folder exists but the file does not, so the load fails on opening. The image, the shunt of
  // 10 from start-up and the board must all stay as they were.
  const std::string path = (TempFolder("load_missing") / "none.rst").string();
  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_TRUE(Contains(surface.Messages()[0].text, path));
  EXPECT_EQ(config(), before);
  EXPECT_EQ(values().rShunt, 10);
  EXPECT_TRUE(FramesOf(events).empty());
}

TEST_F(PanelEngineTest, APartialFileLoadsWhatItHoldsAndSaysHowMuch) {
  Settle();
  // This local hides the fixture's values() for the rest of the test, so the engine's own values
  // cannot be reached by the short name here.
  SettingsValues values;
  for (int n = 0; n < kRegisterCount; ++n) values.config[n] = 0x100 + n;
  std::istringstream whole(FormatSettingsFile(values));
  std::string partial, line;
  // The fourteen lines kept are the one ahead of the registers and those of Config[0] to
  // Config[12], that is 1 + 13. Every register has a different value, so a word loaded into the
  // wrong slot would be noticed.
  for (int i = 0; i < 14 && std::getline(whole, line); ++i) partial += line + "\n";  // up to Config[12]
  const std::string path = (TempFolder("partial") / "partial.rst").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the engine opens the file. Binary mode keeps the line ends as they were formatted.
  std::ofstream(path, std::ios::binary) << partial;
  const Config before = config();

  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  for (int n = 0; n <= 12; ++n) EXPECT_EQ(config()[n], 0x100 + n) << n;
  // The registers missing from the file keep their earlier values; they are neither zeroed nor set
  // to defaults.
  for (int n = 13; n < kRegisterCount; ++n) EXPECT_EQ(config()[n], before[n]) << n;
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_TRUE(Contains(surface.Messages()[0].text, "14 of the 34")) << surface.Messages()[0].text;
}

TEST_F(PanelEngineTest, AFileWithoutItsPartNumberLineLoadsCompletelyWithoutAWord) {
  Settle();
  SettingsValues values;
  // Words with the run bit (Reg27 bit 1) clear, as the stopped motor has it.
  for (int n = 0; n < kRegisterCount; ++n) values.config[n] = 0x100 + 4 * n;
  const std::string whole = FormatSettingsFile(values);
  const std::string path = (TempFolder("no_part_line") / "no_part.rst").string();
  // Cutting just past the first newline drops the first line and nothing else.
  std::ofstream(path, std::ios::binary) << whole.substr(whole.find('\n') + 1);

  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  // Loading keeps the motor's present run state, so a file word with the run bit set would not
  // come back unchanged. Register 27 holds 0x100 + 108 = 0x16C here, with bit 1 clear, and so
  // matches exactly.
  for (int n = 0; n < kRegisterCount; ++n) EXPECT_EQ(config()[n], 0x100 + 4 * n) << n;
  EXPECT_TRUE(surface.Messages().empty());
}

TEST_F(PanelEngineTest, AFileWithNoPolePairsLeavesNppAloneAndTheRpmLabelsUnavailable) {
  Settle();
  SettingsValues values;
  LoadDefaults(values.config, values.npp);
  values.npp = 0;
  const std::string path = (TempFolder("npp_zero") / "npp0.rst").string();
  std::ofstream(path, std::ios::binary) << FormatSettingsFile(values);

  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  // The list index is the count less one, so 0 pole pairs becomes -1, which is no selection. The
  // tick after it reads that list again and must leave the 0 alone.
  EXPECT_EQ(surface.SelectedIndex(control::kPolePairsList), -1);
  engine.PollingCycle();
  // The qualified name is needed because the local variable hides the fixture's method.
  EXPECT_EQ(EngineRig::values().npp, 0);
  // The rpm labels divide by the pole pair count and have no value when it is 0. The Hz label does
  // not use the count, so it still shows its number.
  EXPECT_EQ(surface.Text(control::kUnderspeedRpm), "---");
  EXPECT_EQ(surface.Text(control::kOverspeedRpm), "---");
  EXPECT_EQ(surface.Text(control::kUnderspeedHz), "5.6 Hz");
}

// ---- Integer entries -----------------------------------------------------------------

struct EntryCase {
  const char* name;
  bool shunt;  // Data Acquisition SET (else Automatic Tuning SET)
  const char* typed;
  // The value held after SET, which can differ from what is shown: the text comes from the low
  // bits of the value, as the out-of-range rows demonstrate.
  std::int32_t value;
  const char* shown;
  const char* message;  // "" for none
};

class IntegerEntry : public PanelEngineTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(IntegerEntry, SetTakesValidatesAndShowsTheValue) {
  const EntryCase& c = GetParam();
  Start();
  const ControlId edit = c.shunt ? control::kShuntEdit : control::kMaxSpeedEdit;
  const ControlId set = c.shunt ? control::kSetShuntButton : control::kSetMaxSpeedButton;
  const ControlId shown = c.shunt ? control::kShuntShown : control::kMaxSpeedShown;
  surface.SetText(edit, c.typed);
  engine.OnClick(set);

  // Both entries go through the same steps and differ in where the result is kept: the shunt among
  // the saved values, the speed in the engine itself.
  EXPECT_EQ(c.shunt ? values().rShunt : engine.maxSpeed(), c.value);
  EXPECT_EQ(surface.Text(shown), c.shown);
  if (*c.message) {
    ASSERT_EQ(surface.Messages().size(), 1u);
    EXPECT_EQ(surface.Messages()[0].text, c.message);
    // The message belongs to the window that holds the edit, so it appears over the entry it is
    // about.
    EXPECT_EQ(surface.Messages()[0].ownerDialog, edit.dialog);
  } else {
    EXPECT_TRUE(surface.Messages().empty());
  }
}

constexpr const char* kShuntRange = "Enter an integer between 0 and 10000.";
constexpr const char* kSpeedRange = "Enter an integer between 0 and 1000000.";

// Text that is no integer keeps the old value. An integer outside the range but within 32 bits is
// held and still reported, while 99999999999 exceeds 2147483647 and is refused with the range
// message. The shunt is shown from its low 16 bits, so -1 reads 65535; the speed from its low 20
// bits, so 2000000 - 1048576 reads 951424. Shunts below 100 are padded to three digits.
INSTANTIATE_TEST_SUITE_P(
    Edits, IntegerEntry,
    ::testing::Values(EntryCase{"Shunt5", true, "5", 5, "005", ""},
                      EntryCase{"ShuntWithBlanks", true, " 42 ", 42, "042", ""},
                      EntryCase{"ShuntText", true, "abc", 10, "010", "Enter an integer."},
                      EntryCase{"ShuntEmpty", true, "", 10, "010", "Enter an integer."},
                      EntryCase{"ShuntFraction", true, "4.7", 10, "010", "Enter an integer."},
                      EntryCase{"ShuntAboveRangeIsHeld", true, "20000", 20000, "20000", kShuntRange},
                      EntryCase{"ShuntNegativeIsHeld", true, "-1", -1, "65535", kShuntRange},
                      EntryCase{"ShuntBeyond32Bits", true, "99999999999", 10, "010", kShuntRange},
                      EntryCase{"Speed3000", false, "3000", 3000, "3000", ""},
                      EntryCase{"SpeedAboveRangeIsHeld", false, "2000000", 2000000, "951424", kSpeedRange},
                      EntryCase{"SpeedText", false, "fast", 0, "0", "Enter an integer."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelEngineTest, ATakenShuntReachesTheEditAtTheNextRefresh) {
  Settle();
  surface.SetText(control::kShuntEdit, "5");
  engine.OnClick(control::kSetShuntButton);
  // The edit box is an input until SET is clicked, and a refresh writes the taken value back over
  // it. The 7 is therefore lost and both fields show 005.
  surface.SetText(control::kShuntEdit, "7");  // typed but not taken
  engine.PollingCycle();
  EXPECT_EQ(surface.Text(control::kShuntEdit), "005");
  EXPECT_EQ(surface.Text(control::kShuntShown), "005");
}

// ---- Automatic tuning ------------------------------------------------------------------

class TuningTest : public PanelEngineTest {
 protected:
  // The speed counts only once its SET button is clicked, while the three lists are just selected
  // and read when tuning starts. Indices count from 0, so 3 means 4 pole pairs and 9 means 10 %.
  void EnterInputs(const char* speed, int polePairIndex, int accelIndex, int periodIndex) {
    surface.SetText(control::kMaxSpeedEdit, speed);
    engine.OnClick(control::kSetMaxSpeedButton);
    surface.SelectIndex(control::kTuningPolePairsList, polePairIndex);
    surface.SelectIndex(control::kTuningAccelerationList, accelIndex);
    surface.SelectIndex(control::kTuningPwmPeriodList, periodIndex);
  }
};

TEST_F(TuningTest, TheWorkedExampleIsStoredShownAndSentByTheNextTick) {
  Settle();
  EnterInputs("3000", 3, 9, 0);  // 3000 rpm, 4 pole pairs, 10 %, period entry 0
  surface.QueueAnswer(true);
  engine.OnClick(control::kStartTuningButton);

  ASSERT_EQ(surface.Questions().size(), 1u);
  EXPECT_EQ(surface.Questions()[0].caption, "Automatic Tuning");
  EXPECT_EQ(surface.Questions()[0].text,
            "Are the parameters configured correctly? note that during the tuning the parameters "
            "related to control operation may change");
  const std::pair<const char*, std::uint32_t> kStored[] = {
      {"PW", 0},  {"SGL", 2}, {"SG", 5},  {"SR", 1},  {"CPT", 7}, {"CIT", 5}, {"CP", 7},
      {"CI", 5},  {"SF2", 4}, {"STS", 1}, {"SFS", 3}, {"SF1", 0}, {"SD1", 2}, {"SD2", 3},
      {"SL", 0},  {"SH", 7},  {"BW", 3},  {"DV", 0},  {"STM", 0}, {"HT", 10}, {"HD", 1},
      {"HR", 0},  {"DI", 500}, {"BF", 1}, {"DIL", 0}, {"VIL", 15}};
  // Each code is checked in the image and on its page, because tuning must update both. A list
  // left at its old index would be read by the next pass and would overwrite the tuned value.
  for (const auto& [name, code] : kStored) {
    EXPECT_EQ(F(name).Get(config()), code) << name;
    EXPECT_EQ(surface.SelectedIndex(control::OfField(name)), static_cast<int>(code)) << name;
  }
  // BS is kept out of the table because its list position is not its code: choice 6 has to be
  // translated first.
  EXPECT_EQ(F("BS").Get(config()), static_cast<std::uint32_t>(BsCodeForChoice(6)));
  EXPECT_EQ(values().npp, 4);
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPwmPeriodList), 0);
  EXPECT_FALSE(engine.tuningRequested());
  // It says what it changed, field by field.
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_EQ(surface.Messages()[0].caption, "Automatic Tuning");
  EXPECT_NE(surface.Messages()[0].text.find("Acceleration Limit (SGL): 38.3 Hz \u2192 19.1 Hz"), std::string::npos) << surface.Messages()[0].text;
  // Tuning changes the image without writing to the board; the tick below does the sending. DI
  // then sits in bits 1 to 10 of register 30, which the shift by 1 and the mask 0x3FF pick out.
  for (const SentFrame& f : FramesOf(events)) EXPECT_NE(f.command, FrameCommand::kWriteLive) << f;

  engine.PollingCycle();
  EXPECT_EQ((board.Register(30) >> 1) & 0x3FF, 500u);
  EXPECT_EQ(F("SG").Read(static_cast<std::int32_t>(board.Register(21))), 5u);
}

struct RefusalCase {
  const char* name;
  const char* speed;
  // An index of -1 leaves the list without a selection.
  int polePairIndex;
  int accelIndex;
  bool answerYes;
  bool refusalShown;
};

class TuningRefusal : public TuningTest, public ::testing::WithParamInterface<RefusalCase> {};

// The three rows with a missing input answer yes, so it is the input and not the answer that stops
// them, and the user is told. Answering no is the user's own choice and ends without a message.
// Image and pole pairs stay the same either way.
TEST_P(TuningRefusal, ChangesNothing) {
  const RefusalCase& c = GetParam();
  Settle();
  EnterInputs(c.speed, c.polePairIndex, c.accelIndex, 0);
  const Config before = config();
  surface.QueueAnswer(c.answerYes);
  engine.OnClick(control::kStartTuningButton);

  EXPECT_EQ(config(), before);
  EXPECT_EQ(values().npp, 4);
  EXPECT_FALSE(engine.tuningRequested());
  ASSERT_EQ(surface.Messages().size(), c.refusalShown ? 1u : 0u);
  if (c.refusalShown) {
    EXPECT_EQ(surface.Messages()[0].caption, "Automatic Tuning");
    EXPECT_FALSE(surface.Messages()[0].text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TuningRefusal,
    ::testing::Values(RefusalCase{"NoPolePairs", "3000", -1, 9, true, true},
                      RefusalCase{"NoAcceleration", "3000", 3, -1, true, true},
                      RefusalCase{"NoSpeed", "0", 3, 9, true, true},
                      RefusalCase{"AnsweredNo", "3000", 3, 9, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A settings file carries the run bit as it was when saved; loading it keeps
// the motor as it is, in both directions.
TEST_F(PanelEngineTest, LoadingAFileNeverStartsOrStopsTheMotor) {
  Settle();
  for (const bool running : {false, true}) {
    // The motor is toggled only when it is not yet in the state this round needs, since the same
    // button both starts and stops it. The tick passes the change on to the board.
    if (F("RUN").Get(config()) != (running ? 1u : 0u)) {
      engine.OnClick(control::kRunButton);
      engine.PollingCycle();
    }
    SettingsValues values;
    LoadDefaults(values.config, values.npp);
    // The file carries the opposite of the motor's present state, so a load that copied the bit
    // would start or stop it. SG is set to 6 to show that the other fields are not held back with
    // it.
    F("RUN").Set(values.config, running ? 0 : 1);
    F("SG").Set(values.config, 6);
    const std::string path = (TempFolder("run_bit") / "run.rst").string();
    std::ofstream(path, std::ios::binary) << FormatSettingsFile(values);

    surface.QueueOpenFileName(path);
    engine.OnClick(control::kLoadButton);
    engine.PollingCycle();
    EXPECT_EQ(F("RUN").Read(static_cast<std::int32_t>(board.Register(27))), running ? 1u : 0u) << running;
    EXPECT_EQ(F("SG").Read(static_cast<std::int32_t>(board.Register(21))), 6u) << "the rest is loaded";
    EXPECT_EQ(surface.Text(control::kRunButton), running ? "STOP" : "RUN");
  }
}

}  // namespace
}  // namespace motavik::testing
