// The settings file: its text, byte for byte, read back with the reader's
// matching rules; and saving and loading files, as every system does it.
// (The POSIX systems' own promises: test_settings_file_posix.cpp; Windows':
// test_settings_file_win32.cpp.)
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "settings_file_cases.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::settings_test;

namespace {

// The file's lines, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// ---- Text format -----------------------------------------------------------

TEST(SettingsText, DefaultConfigurationBytes) {
  SettingsValues v;
  LoadDefaults(v.config, v.npp);
  const std::vector<std::string> lines = Lines(FormatSettingsFile(v));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSettingsValueCount));
  EXPECT_EQ(lines[0], "The part number is: Q7215 \r\n");
  EXPECT_EQ(lines[1], "Config[0]  is: 04C \r\n");
  EXPECT_EQ(lines[2], "Config[1]  is: 000 \r\n");
  EXPECT_EQ(lines[7], "Config[6]  is: 0FE \r\n");
  EXPECT_EQ(lines[10], "Config[9]  is: 000 \r\n");
  EXPECT_EQ(lines[11], "Config[10] is: 000 \r\n");
  EXPECT_EQ(lines[12], "Config[11] is: 0EE \r\n");
  EXPECT_EQ(lines[31], "Config[30] is: 000 \r\n");
  EXPECT_EQ(lines[32], "RShunt is: 00A \r\n");
  EXPECT_EQ(lines[33], "Npp is: 004 \r\n");
}

TEST(SettingsText, WholeStoredIntegersAreWritten) {
  const std::vector<std::string> lines = Lines(FormatSettingsFile(Saved()));
  EXPECT_EQ(lines[3], "Config[2]  is: 12345 \r\n");
  EXPECT_EQ(lines[4], "Config[3]  is: FFFFFFFF \r\n");
  EXPECT_EQ(lines[5], "Config[4]  is: 80000000 \r\n");
  EXPECT_EQ(lines[6], "Config[5]  is: 7FFFFFFF \r\n");
  EXPECT_EQ(lines[33], "Npp is: FFFFFFE0 \r\n");
}

TEST(SettingsText, WrittenTextReadsBackCompletely) {
  SettingsValues loaded = Before();
  const SettingsParseResult r = ParseSettingsText(FormatSettingsFile(Saved()), loaded);
  EXPECT_TRUE(r.partNumberMatched);
  EXPECT_EQ(r.valuesTaken, kValues);
  for (int i = 0; i < kValues; ++i) EXPECT_EQ(ValueAt(loaded, i), ValueAt(Saved(), i)) << i;
  EXPECT_EQ(loaded.config[31], Before().config[31]);  // the spare slot is not in the file
}

// A damaged text and the values it must still deliver: values [0, loadedUpTo)
// are taken from the file except `skipped`; all others keep their previous
// value. `override` then names one value that reads differently.
struct DamageCase {
  const char* name;
  std::string (*damage)(std::string text);
  int loadedUpTo;
  int skipped;
  bool partNumber;
  int overrideIndex = -1;
  std::int32_t overrideValue = 0;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string DropLine(std::string text, std::size_t line) {
  std::vector<std::string> lines = Lines(text);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
  return Join(lines);
}

std::string KeepLines(std::string text, std::size_t count) {
  std::vector<std::string> lines = Lines(text);
  lines.resize(count);
  return Join(lines);
}

std::string LowerCase(std::string text) {
  // Only the values: every label keeps its letters.
  std::vector<std::string> lines = Lines(text);
  for (std::string& l : lines) {
    for (std::size_t i = l.find(": ") + 2; i < l.size(); ++i)
      l[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(l[i])));
  }
  return Join(lines);
}

// clang-format off
const DamageCase kDamageCases[] = {
  {"intact", [](std::string t) { return t; }, kValues, -1, true},
  {"no first line", [](std::string t) { return DropLine(t, 0); }, kValues, -1, false},
  {"missing Config[30]", [](std::string t) { return DropLine(t, 31); }, kValues, 30, true},
  {"one blank before is: at Config[3]",
   [](std::string t) { return Replace(t, "Config[3]  is:", "Config[3] is:"); }, kValues, -1, true},
  {"LF line ends, tabs, no blanks",
   [](std::string t) {
     t = Replace(t, "Config[7]  is: ", "Config[7]\tis:");
     std::string out;
     for (char c : t) if (c != '\r') out += c;
     return out;
   }, kValues, -1, true},
  {"lower-case digits", LowerCase, kValues, -1, true},
  {"ends after Config[12]",
   [](std::string t) { return KeepLines(t, 14); }, 13, -1, true},
  // The writer ends every line: a number cut with its line gives nothing,
  // and so does a last line whose end was cut off.
  {"ends inside the Config[12] value",
   [](std::string t) { return t.substr(0, t.find("Config[13]") - 4); }, 12, -1, true},
  {"last line without its line end",
   [](std::string t) { return t.substr(0, t.size() - 2); }, kValues - 1, -1, true},
  {"last line cut between its CR and LF",
   [](std::string t) { return t.substr(0, t.size() - 1); }, kValues, -1, true},
  {"non-hex value at Config[5]",
   [](std::string t) { return Replace(t, "Config[5]  is: 7FFFFFFF", "Config[5]  is: zz"); }, 5, -1, true},
  {"minus sign without digits at Config[5]",
   [](std::string t) { return Replace(t, "Config[5]  is: 7FFFFFFF", "Config[5]  is: -z"); }, 5, -1, true},
  {"another register number at Config[8]",
   [](std::string t) { return Replace(t, "Config[8] ", "Config[18]"); }, 8, -1, true},
  {"another part number",
   [](std::string t) { return Replace(t, "Q7215", "X9999-B"); }, kValues, -1, true},
  {"value with sign and 0x prefix",
   [](std::string t) { return Replace(t, "RShunt is: FACE", "RShunt is: -0x10"); }, kValues, -1, true,
   kRShuntIndex, -16},
  {"value longer than 32 bits keeps the low 32 bits",
   [](std::string t) { return Replace(t, "Config[0]  is: A0B", "Config[0]  is: 123456789AB"); },
   kValues, -1, true, 0, 0x456789AB},
  {"empty text", [](std::string) { return std::string(); }, 0, -1, false},
  {"binary junk",
   [](std::string) {
     static const char junk[] = "\x00\xff\x13\x80\xfe junk\r\n\x01" "Config[0]  is: 1";
     return std::string(junk, sizeof junk - 1);
   }, 0, -1, false},
};
// clang-format on

TEST(SettingsText, DamagedTextsLoadWhatTheyCan) {
  const SettingsValues saved = Saved();
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    SettingsValues loaded = Before();
    const SettingsParseResult r = ParseSettingsText(c.damage(FormatSettingsFile(saved)), loaded);
    int expectedTaken = 0;
    for (int i = 0; i < kValues; ++i) {
      const bool fromFile = i < c.loadedUpTo && i != c.skipped;
      expectedTaken += fromFile ? 1 : 0;
      std::int32_t expected = ValueAt(fromFile ? saved : Before(), i);
      if (i == c.overrideIndex) expected = c.overrideValue;
      EXPECT_EQ(ValueAt(loaded, i), expected) << "value " << i;
    }
    EXPECT_EQ(r.valuesTaken, expectedTaken);
    EXPECT_EQ(r.partNumberMatched, c.partNumber);
    EXPECT_EQ(loaded.config[31], Before().config[31]);
  }
}

// ---- Files -----------------------------------------------------------------

TEST_F(SettingsFileTest, SaveThenLoadRestoresEveryValue) {
  const fs::path path = dir_ / "Q7215Demo_1.rst";
  const FileResult saved = SaveSettingsFile(path.string(), Saved());
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Saved()));
  EXPECT_EQ(Names(), std::vector<std::string>{"Q7215Demo_1.rst"});

  SettingsValues loaded = Before();
  SettingsParseResult parse;
  const FileResult load = LoadSettingsFile(path.string(), loaded, &parse);
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(parse.valuesTaken, kValues);
  for (int i = 0; i < kValues; ++i) EXPECT_EQ(ValueAt(loaded, i), ValueAt(Saved(), i)) << i;

  // Saving again replaces the file.
  ASSERT_TRUE(SaveSettingsFile(path.string(), Before()).ok);
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Before()));
  EXPECT_EQ(Names(), std::vector<std::string>{"Q7215Demo_1.rst"});
}

// Names are UTF-8 wherever they come from; the system gets them in its own
// form (UTF-16 on Windows).
TEST_F(SettingsFileTest, ANameInAnyScriptIsSavedAndLoaded) {
  const fs::path path = dir_ / u8"Motor \u00d8 \u00fcber \u03a9 \u6a21\u578b.rst";
  const std::u8string name = path.u8string();
  const std::string utf8(name.begin(), name.end());
  const FileResult saved = SaveSettingsFile(utf8, Saved());
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Saved()));
  SettingsValues loaded = Before();
  ASSERT_TRUE(LoadSettingsFile(utf8, loaded).ok);
  EXPECT_EQ(loaded.rShunt, Saved().rShunt);
  EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFileAndGivesAReason) {
  const fs::path missingFolder = dir_ / "missing" / "new.rst";
  const std::vector<std::string> before = Names();
  ExpectFailedSaveKeptEverything(SaveSettingsFile(missingFolder.string(), Saved()), missingFolder, before, Names(),
                                 nullptr, kOldText);
}

TEST_F(SettingsFileTest, SaveRefusesAFolder) {
  const fs::path path = dir_ / "folder.rst";
  fs::create_directory(path);
  WriteAll(path / "inside", kOldText);
  const FileResult r = SaveSettingsFile(path.string(), Saved());
  ExpectRefusedAsNoRegularFile(r, path, "a folder", fs::file_type::directory);
  EXPECT_EQ(ReadAll(path / "inside"), kOldText);
}

TEST_F(SettingsFileTest, FailedLoadChangesNothing) {
  const fs::path big = dir_ / "big.rst";
  WriteAll(big, FormatSettingsFile(Saved()) + std::string(kMaxSettingsFileBytes, ' '));
  const fs::path cases[] = {dir_ / "absent.rst", big, dir_};
  for (const fs::path& path : cases) {
    SCOPED_TRACE(path.string());
    SettingsValues loaded = Before();
    SettingsParseResult parse;
    parse.valuesTaken = -1;
    const FileResult r = LoadSettingsFile(path.string(), loaded, &parse);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(path.string()), std::string::npos) << r.error;
    EXPECT_EQ(parse.valuesTaken, -1);
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(ValueAt(loaded, i), ValueAt(Before(), i)) << i;
  }
}

TEST_F(SettingsFileTest, LoadAcceptsAFileOfExactlyTheLimit) {
  const fs::path path = dir_ / "padded.rst";
  std::string text = FormatSettingsFile(Saved());
  text.resize(kMaxSettingsFileBytes, ' ');
  WriteAll(path, text);
  SettingsValues loaded = Before();
  const FileResult r = LoadSettingsFile(path.string(), loaded);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(loaded.npp, Saved().npp);
}

}  // namespace
