// What the settings file tests share: the values a file carries, the file's
// bytes, and a fresh folder of their own for each test of files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/settings_file.h"

namespace motavik::settings_test {

namespace fs = std::filesystem;

inline constexpr int kRShuntIndex = kRegisterCount;   // value line 32 of the file
inline constexpr int kNppIndex = kRegisterCount + 1;  // value line 33 of the file
inline constexpr int kValues = kRegisterCount + 2;

inline std::int32_t ValueAt(const SettingsValues& v, int index) {
  if (index == kRShuntIndex) return v.rShunt;
  if (index == kNppIndex) return v.npp;
  return v.config[static_cast<std::size_t>(index)];
}

// Values a file carries: letters among the digits, some above 0xFFF, some negative.
inline SettingsValues Saved() {
  SettingsValues v;
  for (int r = 0; r < kConfigSlots; ++r) v.config[static_cast<std::size_t>(r)] = 0xA0B + 0x111 * r;
  v.config[1] = 0;
  v.config[2] = 0x12345;
  v.config[3] = -1;
  v.config[4] = INT32_MIN;
  v.config[5] = INT32_MAX;
  v.config[31] = 0x7777;  // never saved
  v.rShunt = 0xFACE;
  v.npp = -0x20;
  return v;
}

// What the variables held before a load.
inline SettingsValues Before() {
  SettingsValues v;
  v.config.fill(0x5A5);
  v.rShunt = 0x3C;
  v.npp = 0x2B;
  return v;
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}


// A fresh folder in the system's temporary folder, removed afterwards with
// all it holds.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("settings_file_test." + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  // Names in the folder, to see that a failed save leaves no temporary behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Entries under `folder`, at any depth, whose name ends ".tmp".
inline std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().ends_with(".tmp")) found.push_back(e.path().string());
  return found;
}

// A save that failed: it names the path and gives a reason, leaves no
// temporary behind (the folder holds what it held), and leaves `kept`, when
// given, with `oldText`.
inline void ExpectFailedSaveKeptEverything(const FileResult& r, const fs::path& target,
                                           const std::vector<std::string>& namesBefore,
                                           const std::vector<std::string>& namesAfter, const fs::path* kept,
                                           const std::string& oldText) {
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(target.string()), std::string::npos) << r.error;
  EXPECT_GT(r.error.size(), target.string().size() + 2) << "no reason: " << r.error;
  EXPECT_EQ(namesAfter, namesBefore);  // no temporary left behind
  if (kept) {
    EXPECT_EQ(ReadAll(*kept), oldText);
  }
}

// A save refused because the path names `kind` ("a folder", "a pipe"),
// which is left as it was.
inline void ExpectRefusedAsNoRegularFile(const FileResult& r, const fs::path& path, const std::string& kind,
                                         fs::file_type before) {
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(path.string()), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("it is " + kind + ", not a regular file"), std::string::npos) << r.error;
  EXPECT_EQ(fs::symlink_status(path).type(), before) << "left as it was";
  EXPECT_EQ(Temporaries(path.parent_path()), std::vector<std::string>{});
}

inline const std::string kOldText = "The part number is: Q7215 \r\nold content\r\n";

}  // namespace motavik::settings_test
