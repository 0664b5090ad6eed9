// The settings file and the defaults through the panel's buttons: Save and
// Load with their dialogs, partial and foreign files, the run bit a file
// carries, the name the save dialog proposes, and Load Default.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/field_catalogue.h"
#include "files/settings_file.h"
#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

/// A fresh, empty folder for one test's files.
std::filesystem::path TempFolder(const std::string& name) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("panel_engine_" + name);
  // The folder name is fixed, so files of an earlier run, or of an earlier round in the same test,
  // may still be there. They go first, or a check that a file exists could pass on an old one.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(PanelEngineTest, LoadDefaultShowsAndSendsTheDefaults) {
  // Set before Settle, so the panel reads a word unlike the defaults and Load Default has
  // something to change.
  board.SetRegister(21, 0x3FE);
  Settle();
  engine.OnClick(control::kLoadDefaultButton);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SG")), 5);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SGL")), 5);
  // SG sits in bits 1 to 4: 0x0AA >> 1 is 0x55, whose low four bits give 5, and the remaining
  // 0x0A0 is 5 << 5, the 5 of SGL. No tick runs after the click, so the click itself has sent the
  // word.
  EXPECT_EQ(board.Register(21), 0x0AAu);
  EXPECT_EQ(surface.Text(control::RegisterLabel(21)), "0x 0AA");
}

// ---- Settings file ----------------------------------------------------------------

TEST_F(PanelEngineTest, SaveThenLoadRestoresEveryValue) {
  Settle();
  const std::filesystem::path cwd = std::filesystem::current_path();
  surface.SelectIndex(control::OfField("SG"), 9);
  engine.OnSelectionChange(control::OfField("SG"));
  surface.SelectIndex(control::kPolePairsList, 6);
  engine.OnSelectionChange(control::kPolePairsList);
  surface.SetText(control::kShuntEdit, "47");
  engine.OnClick(control::kSetShuntButton);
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
  EXPECT_EQ(save.initialName.find('*'), std::string::npos) << save.initialName;
  EXPECT_TRUE(save.confirmOverwrite);
  EXPECT_EQ(save.startFolder, cwd.string());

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
  // TempFolder makes "save_fails" but not "missing" below it, so the file has no folder to be
  // created in and the save must fail on any platform.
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
  engine.OnClick(control::kSaveButton);  // nothing queued: cancelled
  engine.OnClick(control::kLoadButton);
  EXPECT_EQ(config(), before);
  EXPECT_TRUE(surface.Messages().empty());
  EXPECT_TRUE(FramesOf(events).empty());
}

TEST_F(PanelEngineTest, AFileThatCannotBeOpenedChangesNothing) {
  Settle();
  const Config before = config();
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
  SettingsValues values;
  // Each register gets its own value, so a line that lands in the wrong register shows up.
  for (int n = 0; n < kRegisterCount; ++n) values.config[n] = 0x100 + n;
  std::istringstream whole(FormatSettingsFile(values));
  std::string partial, line;
  // Fourteen lines are the part number line and Config[0] to Config[12], 1 + 13, which is the 14
  // the message must name.
  for (int i = 0; i < 14 && std::getline(whole, line); ++i) partial += line + "\n";  // up to Config[12]
  const std::string path = (TempFolder("partial") / "partial.rst").string();
  std::ofstream(path, std::ios::binary) << partial;
  const Config before = config();

  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  for (int n = 0; n <= 12; ++n) EXPECT_EQ(config()[n], 0x100 + n) << n;
  // Registers the file does not reach keep the image's words; they are neither zeroed nor set to
  // defaults.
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
  // Cuts through the first newline, which drops just the part number line. Binary mode keeps the
  // line ends as FormatSettingsFile wrote them.
  std::ofstream(path, std::ios::binary) << whole.substr(whole.find('\n') + 1);

  surface.QueueOpenFileName(path);
  engine.OnClick(control::kLoadButton);
  // Reg27 is why the values go up in fours: 0x100 + 108 is 0x16C with bit 1 clear, while 0x100 +
  // 27 would be 0x11B with it set. A load keeps the motor's own run bit, so that word would not
  // come back equal.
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
  EXPECT_EQ(surface.SelectedIndex(control::kPolePairsList), -1);
  engine.PollingCycle();
  EXPECT_EQ(EngineRig::values().npp, 0);
  EXPECT_EQ(surface.Text(control::kUnderspeedRpm), "---");
  EXPECT_EQ(surface.Text(control::kOverspeedRpm), "---");
  EXPECT_EQ(surface.Text(control::kUnderspeedHz), "5.6 Hz");
}

// ---- The save dialog's name ---------------------------------------------------------------------

TEST_F(PanelEngineTest, TheSaveDialogProposesTheDateAndTime) {
  Settle();
  WallTime wall{};
  // The wall clock is captured by reference, so the time assigned to wall further down is the one
  // the click sees. The steady clock stands still.
  engine.setClock(PanelClock{[] { return SteadyTime{}; }, [&wall] { return wall; }});
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 11 is December.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 17;
  local.tm_hour = 14;
  local.tm_min = 30;
  // A negative value lets mktime work out daylight saving itself, so 14:30 stays 14:30 local time
  // in whatever time zone the test runs.
  local.tm_isdst = -1;
  wall = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // The dialog is cancelled: the request with its proposed name is still recorded, but no file is
  // written.
  surface.QueueSaveFileName(std::nullopt);
  engine.OnClick(control::kSaveButton);
  ASSERT_EQ(surface.SaveRequests().size(), 1u);
  EXPECT_EQ(surface.SaveRequests()[0].initialName, "Q7215Demo_2026-12-17_1430");
  EXPECT_EQ(surface.SaveRequests()[0].defaultExtension, "rst");
}

// A settings file carries the run bit as it was when saved; loading it keeps
// the motor as it is, in both directions.
TEST_F(PanelEngineTest, LoadingAFileNeverStartsOrStopsTheMotor) {
  Settle();
  for (const bool running : {false, true}) {
    // The button toggles, so it is pressed only when the state differs from the wanted one: not in
    // the first round, where the motor is stopped, and once in the second. The tick then sends the
    // bit to the chip.
    if (F("RUN").Get(config()) != (running ? 1u : 0u)) {
      engine.OnClick(control::kRunButton);
      engine.PollingCycle();
    }
    SettingsValues values;
    LoadDefaults(values.config, values.npp);
    // The file carries the opposite of the motor's state, so a load that took its bit would start
    // or stop the motor.
    F("RUN").Set(values.config, running ? 0 : 1);
    // Differs from the default 5, so the check on SG shows that the file's word arrived and not
    // just the defaults.
    F("SG").Set(values.config, 6);
    const std::string path = (TempFolder("run_bit") / "run.rst").string();
    std::ofstream(path, std::ios::binary) << FormatSettingsFile(values);

    surface.QueueOpenFileName(path);
    engine.OnClick(control::kLoadButton);
    // The load may leave work for the next tick, so one runs before the chip is checked; a run bit
    // sent late would be caught too.
    engine.PollingCycle();
    EXPECT_EQ(F("RUN").Read(static_cast<std::int32_t>(board.Register(27))), running ? 1u : 0u) << running;
    EXPECT_EQ(F("SG").Read(static_cast<std::int32_t>(board.Register(21))), 6u) << "the rest is loaded";
    EXPECT_EQ(surface.Text(control::kRunButton), running ? "STOP" : "RUN");
  }
}

}  // namespace
}  // namespace motavik::testing
