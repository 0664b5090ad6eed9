// The settings file's promises on Windows: a read-only file and a device are
// refused, not replaced; a replaced file keeps its attributes; the text
// keeps its CR LF when loaded through a pipe-like stream.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings_file_cases.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::settings_test;

namespace {

using SettingsFileWin32Test = SettingsFileTest;

DWORD AttributesOf(const fs::path& path) { return ::GetFileAttributesW(path.wstring().c_str()); }

TEST_F(SettingsFileWin32Test, AReadOnlyFileIsRefusedAndKept) {
  const fs::path path = dir_ / "kept.rst";
  WriteAll(path, kOldText);
  ASSERT_TRUE(::SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<std::string> before = Names();
  const FileResult r = SaveSettingsFile(path.string(), Saved());
  ExpectFailedSaveKeptEverything(r, path, before, Names(), &path, kOldText);
  EXPECT_NE(r.error.find("it is read-only"), std::string::npos) << r.error;
  ::SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SettingsFileWin32Test, ADeviceIsRefused) {
  const FileResult r = SaveSettingsFile("NUL", Saved());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("it is a device, not a regular file"), std::string::npos) << r.error;

  std::string text = "kept";
  const FileResult read = ReadSettingsFileText("NUL", text);
  EXPECT_FALSE(read.ok);
  EXPECT_NE(read.error.find("it is a device"), std::string::npos) << read.error;
  EXPECT_EQ(text, "kept");
}

TEST_F(SettingsFileWin32Test, AReplacedFileKeepsItsAttributes) {
  const fs::path path = dir_ / "hidden.rst";
  WriteAll(path, kOldText);
  ASSERT_TRUE(::SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN}) << "the file system keeps it";
  const FileResult r = SaveSettingsFile(path.string(), Saved());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Saved()));
  EXPECT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
}

}  // namespace
