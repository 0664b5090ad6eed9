// The panel's configuration compared with a file or the defaults (the rows
// of DiffConfigs, as `q7215ctl diff` compares), a row taken or all of them
// as an edit (undoable, the run bit never taken); the configuration exported
// for firmware byte for byte as `q7215ctl export` writes it; presets saved
// and listed by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/engine_rig.h"
#include "model/config_diff.h"
#include "panel/presets.h"
#include "panel/panel_view.h"
#include "services/config_export.h"
#include "files/settings_file.h"

namespace motavik::testing {
namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

std::string Temp(const std::string& name) { return (std::filesystem::path(::testing::TempDir()) / name).string(); }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CompareTest : public PanelEngineTest {
 protected:
  void Choose(std::string_view field, int code) {
    surface.SelectIndex(control::OfField(field), code);
    engine.OnSelectionChange(control::OfField(field));
  }
  const ComparisonView& Shown() {
    EXPECT_TRUE(surface.View().comparison);
    return *surface.View().comparison;
  }
};

TEST_F(CompareTest, WithDefaultsShowsEachFieldThatDiffersAndTakesOneRowAsAnEdit) {
  Settle();
  engine.OnClick(control::kLoadDefaultButton);
  Choose("DT", 20);
  Choose("SG", 3);
  engine.CompareWithDefaults();
  ASSERT_EQ(Shown().rows.size(), 2u);
  EXPECT_EQ(Shown().otherName, "Defaults");
  EXPECT_EQ(Shown().rows[0], (CompareRow{"Dead Time (DT)", "Reg2", "1000 ns", "1600 ns"}));
  EXPECT_EQ(Shown().rows[1].field, "Gain (SG)");

  engine.TakeCompared(0);
  EXPECT_EQ(ChipField(board, "DT"), 32u);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("DT")), 32);
  ASSERT_EQ(Shown().rows.size(), 1u) << "the row taken differs no more";
  EXPECT_EQ(surface.View().undoLabel, "&Undo Dead Time 1000 ns \u2192 1600 ns");
  engine.Undo();
  EXPECT_EQ(ChipField(board, "DT"), 20u);
  EXPECT_EQ(Shown().rows.size(), 2u);

  engine.TakeAllCompared();
  EXPECT_TRUE(Shown().rows.empty());
  EXPECT_EQ(ChipField(board, "SG"), F("SG").defaultCode);
  EXPECT_EQ(surface.View().undoLabel, "&Undo Load all");
  engine.CloseComparison();
  EXPECT_FALSE(surface.View().comparison);
}

// A file compared is the file as a load applies it; its rows are those of
// the comparison q7215ctl diff makes, and a file saved with the motor
// running neither shows the run bit nor starts the motor when all is taken.
TEST_F(CompareTest, WithAFileShowsTheRowsOfDiffConfigsAndNeverTakesTheRunBit) {
  Settle();
  SettingsValues file{config(), 10, 4};
  F("DT").Set(file.config, 20);
  F("HT").Set(file.config, 3);
  F("RUN").Set(file.config, 1);
  file.config[2] |= 0x180;  // bits no field names
  const std::string path = Temp("compared.rst");
  ASSERT_TRUE(SaveSettingsFile(path, file).ok);
  surface.QueueOpenFileName(path);
  engine.CompareWithFile();
  Config expected = file.config;
  F("RUN").Set(expected, F("RUN").Get(config()));
  const ConfigDifferences d = DiffConfigs(config(), expected);
  ASSERT_EQ(Shown().rows.size(), d.fields.size() + d.unnamedBits.size());
  EXPECT_EQ(Shown().otherName, "File compared.rst");
  for (const CompareRow& row : Shown().rows) EXPECT_EQ(row.field.find("(RUN)"), std::string::npos);
  EXPECT_EQ(Shown().rows.back().reg, "Reg2");

  engine.TakeAllCompared();
  engine.PollingCycle();
  EXPECT_EQ(ChipField(board, "DT"), 20u);
  EXPECT_EQ(ChipField(board, "HT"), 3u);
  EXPECT_EQ(board.Register(2) & 0x180, 0x180u);
  EXPECT_EQ(ChipField(board, "RUN"), 0u) << "the motor does not start";
  EXPECT_TRUE(Shown().rows.empty());
}

struct ExportCase {
  const char* name;
  const char* file;
  bool json;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportForFirmware : public CompareTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportForFirmware, WritesTheBytesOfTheCommandLinesExport) {
  Settle();
  Choose("DT", 20);
  const std::string path = Temp(GetParam().file);
  surface.QueueSaveFileName(path);
  engine.ExportForFirmware();
  const std::string expected = GetParam().json ? services::ConfigJsonText(config(), values().rShunt, values().npp)
                                               : services::ConfigCHeader(config(), values().rShunt, values().npp);
  EXPECT_EQ(Contents(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportForFirmware,
                         ::testing::Values(ExportCase{"CHeader", "firmware.h", false},
                                           ExportCase{"Json", "firmware.json", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presets, AreListedByNameAndSavedOnlyUnderAPlainName) {
  const std::string folder = Temp("presets");
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(ListPresets(folder).empty()) << "no folder yet";
  std::string problem;
  for (const char* refused : {"", "  ", "../up", "a/b", "a\\b", ".."}) {
    EXPECT_FALSE(PresetPath(folder, refused, &problem)) << refused;
    EXPECT_FALSE(problem.empty());
  }
  const std::optional<std::string> fan = PresetPath(folder, " Fan 12 V ", &problem);
  ASSERT_TRUE(fan);
  EXPECT_EQ(std::filesystem::path(*fan).filename(), "Fan 12 V.rst");
  ASSERT_TRUE(SaveSettingsFile(*fan, {}).ok);
  ASSERT_TRUE(SaveSettingsFile(*PresetPath(folder, "Alpha", &problem), {}).ok);
  std::ofstream(std::filesystem::path(folder) / "notes.txt") << "not a preset";
  const std::vector<Preset> presets = ListPresets(folder);
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, "Alpha");
  EXPECT_EQ(presets[1].name, "Fan 12 V");
  EXPECT_EQ(presets[1].path, *fan);
}

// A preset saved is the file last saved; loaded, it is a load.
TEST_F(CompareTest, APresetSavesAndLoadsAsASettingsFile) {
  Settle();
  Choose("DT", 20);
  std::string problem;
  const std::string path = *PresetPath(Temp("presets2"), "Pump", &problem);
  engine.SaveSettingsTo(path);
  EXPECT_FALSE(surface.View().title.starts_with("*"));
  Choose("DT", 25);
  EXPECT_TRUE(surface.View().title.starts_with("*"));
  engine.LoadSettingsFrom(path);
  EXPECT_EQ(ChipField(board, "DT"), 20u);
  EXPECT_FALSE(surface.View().title.starts_with("*"));
  EXPECT_EQ(surface.View().undoLabel, "&Undo Load");
}

}  // namespace
}  // namespace motavik::testing
