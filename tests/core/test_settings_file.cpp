/*
 * Checks that a settings file is written, read back and replaced without losing data. The text
 * tests turn a set of values into text, sometimes damage it, and parse it over a second set that
 * differs in every slot, so a value that was not taken shows up. The file tests run the same round
 * trip through a folder of their own, with saves and loads that must fail. After a save they look
 * at three things: the bytes of the target, the names in the folder, and the links, owner or mode
 * around it. Saved() and Before() supply the new and the old state throughout.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/settings_file.h"

using namespace motavik;
namespace fs = std::filesystem;

namespace {

// In this numbering index 31 is the shunt value, not config[31]. Tests that care about the spare
// array slot must look at config[31] directly.
constexpr int kRShuntIndex = kRegisterCount;   // value line 32 of the file
constexpr int kNppIndex = kRegisterCount + 1;  // value line 33 of the file
constexpr int kValues = kRegisterCount + 2;

std::int32_t ValueAt(const SettingsValues& v, int index) {
  if (index == kRShuntIndex) return v.rShunt;
  if (index == kNppIndex) return v.npp;
  return v.config[static_cast<std::size_t>(index)];
}

// Values a file carries: letters among the digits, some above 0xFFF, some negative.
SettingsValues Saved() {
  SettingsValues v;
  // Fills the spare slot too. Slot 12, for example, gets 0xA0B + 0xCCC = 0x16D7, which a damage
  // case below relies on. No value set here equals the one Before() holds at the same place.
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
SettingsValues Before() {
  // These values must stay different from Saved() in every position, or a load that skipped a
  // value would go unnoticed.
  SettingsValues v;
  v.config.fill(0x5A5);
  v.rShunt = 0x3C;
  v.npp = 0x2B;
  return v;
}

// The file's lines, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each piece runs up to and including its '\n', so a '\r' stays in front of it and
  // Join(Lines(t)) gives t back unchanged.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  // Text after the last '\n' becomes a final line without a line end; empty text gives no lines at
  // all.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// Reads the raw bytes, line ends included. A file that cannot be opened reads as empty text, so a
// comparison with expected content still fails.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& text) {
  // The stream is a temporary object, so it is flushed and closed at the end of this statement and
  // the file is complete when the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

// ---- Text format -----------------------------------------------------------

TEST(SettingsText, DefaultConfigurationBytes) {
  SettingsValues v;
  // LoadDefaults is given only the registers and npp. The 00A expected for RShunt below is
  // therefore the value a new SettingsValues starts with.
  LoadDefaults(v.config, v.npp);
  const std::vector<std::string> lines = Lines(FormatSettingsFile(v));
  // Has to be an ASSERT: the fixed indexes below would run past the vector if lines were absent.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSettingsValueCount));
  EXPECT_EQ(lines[0], "The part number is: Q7215 \r\n");
  // Values are padded with zeros to three upper-case digits and followed by a blank. One-digit
  // registers get a second blank after the bracket, which lines them up with Config[10] and above.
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
  // Three digits is a minimum width, not a limit: larger values are written whole, and negative
  // ones as their 32-bit pattern, so -0x20 becomes FFFFFFE0.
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
  // Includes the negative values: FFFFFFFF has to come back as -1 and 80000000 as INT32_MIN, so
  // the parser must accept the full unsigned range of 32 bits.
  for (int i = 0; i < kValues; ++i) EXPECT_EQ(ValueAt(loaded, i), ValueAt(Saved(), i)) << i;
  EXPECT_EQ(loaded.config[31], Before().config[31]);  // the spare slot is not in the file
}

// A damaged text and the values it must still deliver: values [0, loadedUpTo)
// are taken from the file except `skipped`; all others keep their previous
// value. `override` then names one value that reads differently.
struct DamageCase {
  const char* name;
  // A plain function pointer, so the table can hold lambdas without captures as well as LowerCase
  // itself.
  std::string (*damage)(std::string text);
  // An index one past the last value taken, in the numbering of ValueAt: 13 means Config[0] to
  // Config[12].
  int loadedUpTo;
  // -1 skips nothing. A skipped value is also left out of the expected count.
  int skipped;
  bool partNumber;
  // -1 overrides nothing. An overridden value still counts as taken; only the number expected for
  // it changes.
  int overrideIndex = -1;
  std::int32_t overrideValue = 0;
};

// Changes the first match only. A missing match is reported as a failure, because the case would
// otherwise run on undamaged text and test nothing.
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
  // Must not be asked for more lines than there are, since resize would then add empty strings.
  // Keeping 14 leaves the part number and Config[0] to Config[12].
  lines.resize(count);
  return Join(lines);
}

std::string LowerCase(std::string text) {
  // Only the values: every label keeps its letters.
  std::vector<std::string> lines = Lines(text);
  for (std::string& l : lines) {
    // Starts behind the first ": ", so each line has to contain one. The part number is lowered as
    // well, and its line must still be recognised.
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
     // The replacement also swallows the blank behind the colon, so the digits follow "is:"
     // directly.
     t = Replace(t, "Config[7]  is: ", "Config[7]\tis:");
     std::string out;
     for (char c : t) if (c != '\r') out += c;
     return out;
   }, kValues, -1, true},
  {"lower-case digits", LowerCase, kValues, -1, true},
  {"ends after Config[12]",
   [](std::string t) { return KeepLines(t, 14); }, 13, -1, true},
  {"ends inside the Config[12] value",
   [](std::string t) { return t.substr(0, t.find("Config[13]") - 4); }, 13, -1, true,
   12, static_cast<std::int32_t>(0xA0B + 0x111 * 12) >> 4},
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
     // The literal is split after \x01 because a hex escape takes every hex digit that follows,
     // and the C of Config is one. Although a Config[0] label is in there, no value may be taken.
     static const char junk[] = "\x00\xff\x13\x80\xfe junk\r\n\x01" "Config[0]  is: 1";
     // The length is passed explicitly since the first byte is zero, and building from the bare
     // pointer would give an empty string. The 1 taken off is the closing zero.
     return std::string(junk, sizeof junk - 1);
   }, 0, -1, false},
};
// clang-format on

TEST(SettingsText, DamagedTextsLoadWhatTheyCan) {
  const SettingsValues saved = Saved();
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    SettingsValues loaded = Before();
    // Every case starts from freshly formatted text and fresh old values, so no damage carries
    // over to the next one.
    const SettingsParseResult r = ParseSettingsText(c.damage(FormatSettingsFile(saved)), loaded);
    int expectedTaken = 0;
    for (int i = 0; i < kValues; ++i) {
      // With Config[30] missing, for example, 30 is left out but RShunt and Npp behind it are
      // still expected, giving 32 values taken.
      const bool fromFile = i < c.loadedUpTo && i != c.skipped;
      expectedTaken += fromFile ? 1 : 0;
      std::int32_t expected = ValueAt(fromFile ? saved : Before(), i);
      // Comes after the normal choice so that it wins. With the text cut inside Config[12], 16D7
      // loses its last digit and reads as 0x16D.
      if (i == c.overrideIndex) expected = c.overrideValue;
      EXPECT_EQ(ValueAt(loaded, i), expected) << "value " << i;
    }
    EXPECT_EQ(r.valuesTaken, expectedTaken);
    EXPECT_EQ(r.partNumberMatched, c.partNumber);
    EXPECT_EQ(loaded.config[31], Before().config[31]);
  }
}

// ---- Files -----------------------------------------------------------------

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "settings_file_test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in the buffer, so it needs a writable
    // string, and dir_ may be set only afterwards. If this assertion fails, the test body does not
    // run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner write access back first, because a folder left read-only by a test that
    // ended early could not be emptied.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  // Names in the folder, to see that a failed save leaves no temporary behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes two listings comparable with ==.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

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

  // Saving again replaces the file and keeps its permissions.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveSettingsFile(path.string(), Before()).ok);
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Before()));
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Makes writes past a few bytes fail, as a full disk would.
class WriteLimit {
 public:
  WriteLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Goes before the limit is lowered: by default SIGXFSZ ends the process, while with the signal
    // ignored the write just returns an error.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    // Lowers only the soft limit, so the destructor may raise it again without privileges. A
    // settings file is far longer than 64 bytes, so the write cannot complete.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~WriteLimit() {
    // The limit is lifted before the old signal handling returns, the reverse of the constructor,
    // so the low limit is never in force with the signal's default action.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFileAndGivesAReason) {
  enum class Fault { kNoFolder, kTargetIsFolder, kWriteFails, kReadOnlyFolder };
  struct Case {
    const char* name;
    Fault fault;
    fs::path target;
  };
  const std::string oldText = "The part number is: Q7215 \r\nold content\r\n";
  const Case cases[] = {
      {"folder does not exist", Fault::kNoFolder, dir_ / "missing" / "new.rst"},
      {"target is a folder", Fault::kTargetIsFolder, dir_ / "folder.rst"},
      {"write fails as on a full disk", Fault::kWriteFails, dir_ / "kept.rst"},
      {"folder is read-only", Fault::kReadOnlyFolder, dir_ / "kept.rst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault == Fault::kReadOnlyFolder && ::geteuid() == 0) continue;  // root writes anyway
    // What must survive: an existing file, or the folder's content.
    const fs::path kept = c.fault == Fault::kTargetIsFolder ? c.target / "inside" : c.target;
    if (c.fault == Fault::kTargetIsFolder) fs::create_directory(c.target);
    if (c.fault != Fault::kNoFolder) WriteAll(kept, oldText);
    // Taken after the setup of the case, since the folder still holds what earlier cases put
    // there.
    const std::vector<std::string> before = Names();

    FileResult r;
    if (c.fault == Fault::kWriteFails) {
      // The limit applies to the whole process, test output to a file included. This block
      // therefore covers the save alone, and the checks run after it is lifted.
      WriteLimit limit;
      r = SaveSettingsFile(c.target.string(), Saved());
    } else if (c.fault == Fault::kReadOnlyFolder) {
      // The file itself stays writable; only creating or renaming entries in the folder is barred.
      // A save that overwrote the file in place would succeed here and fail the test.
      fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
      r = SaveSettingsFile(c.target.string(), Saved());
      fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    } else {
      r = SaveSettingsFile(c.target.string(), Saved());
    }

    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.target.string()), std::string::npos) << r.error;
    // The 2 leaves room for a separator such as ": ", so there must be some text beyond the path.
    EXPECT_GT(r.error.size(), c.target.string().size() + 2) << "no reason: " << r.error;
    EXPECT_EQ(Names(), before);  // no temporary left behind
    if (c.fault != Fault::kNoFolder) {
      EXPECT_EQ(ReadAll(kept), oldText);
    }
  }
}

// ---- Where a save writes -----------------------------------------------------

// Entries under `folder`, at any depth, whose name ends ".tmp".
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().ends_with(".tmp")) found.push_back(e.path().string());
  return found;
}

TEST_F(SettingsFileTest, SaveReplacesTheFileALinkEndsAt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
    std::string saved;    // the path given to the save
    std::string written;  // the file that must hold the new text
  };
  // At 255 bytes there is no room for a suffix: a temporary named by appending to the target's
  // name could not be created.
  const std::string longName = std::string(251, 'n') + ".rst";  // 255 bytes: the limit of a name
  const Case cases[] = {
      {"link to a file", {{"link.rst", "real.rst"}}, "link.rst", "real.rst"},
      {"relative link into a folder", {{"link.rst", "sub/real.rst"}}, "link.rst", "sub/real.rst"},
      {"absolute link", {{"link.rst", (dir_ / "sub/real.rst").string()}}, "link.rst", "sub/real.rst"},
      {"chain of links", {{"a.rst", "b.rst"}, {"b.rst", "sub/real.rst"}}, "a.rst", "sub/real.rst"},
      {"link into a folder that links back", {{"sub/up.rst", "../real.rst"}}, "sub/up.rst", "real.rst"},
      {"dangling link: its target is created", {{"link.rst", "sub/new.rst"}}, "link.rst", "sub/new.rst"},
      {"a name at the limit", {}, longName, longName},
  };
  const std::string oldText = "The part number is: Q7215 \r\nold content\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a rebuilt folder, as links and files of the previous one would change where a
    // save ends up.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    WriteAll(dir_ / "real.rst", oldText);
    // Both possible targets exist with old text, so a save that resolves a link wrongly shows up
    // as a change in the other file.
    WriteAll(dir_ / "sub/real.rst", oldText);
    // The target text is stored as given and need not exist yet. A relative one counts from the
    // link's own folder: sub/up.rst with ../real.rst leads to real.rst at the top.
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir_ / link);

    const FileResult r = SaveSettingsFile((dir_ / c.saved).string(), Saved());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadAll(dir_ / c.written), FormatSettingsFile(Saved()));
    for (const auto& [link, to] : c.links) {
      // Guards against a save that renames its temporary over the link, which would leave a
      // regular file there and the real target old.
      EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link << " is still a link";
      EXPECT_EQ(fs::read_symlink(dir_ / link).string(), to);
    }
    for (const char* other : {"real.rst", "sub/real.rst"}) {
      if (dir_ / other == dir_ / c.written) continue;
      EXPECT_EQ(ReadAll(dir_ / other), oldText) << other << " is left alone";
    }
    EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
  }
}

TEST_F(SettingsFileTest, SaveRefusesAPathThatIsNotARegularFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // Carries its article, because it is put straight into the expected message: "it is a pipe,
    // not a regular file".
    const char* kind;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a pipe"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "a device"},
      {"a link to a folder", [](const fs::path& p) { fs::create_symlink(p.parent_path(), p); }, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "target.rst";
    fs::remove_all(path);
    c.make(path);
    // Looks at the path itself without following a link, so a link replaced by a regular file
    // would count as a change.
    const fs::file_status before = fs::symlink_status(path);

    const FileResult r = SaveSettingsFile(path.string(), Saved());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(path.string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(std::string("it is ") + c.kind + ", not a regular file"), std::string::npos) << r.error;
    EXPECT_EQ(fs::symlink_status(path).type(), before.type()) << "left as it was";
    // One case has a link back to this very folder. The recursive walk does not follow links by
    // default, so it still ends.
    EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
    // Removes a link, not what it points to, so the device and the folder behind the links stay
    // untouched.
    fs::remove_all(path);
  }
}

TEST_F(SettingsFileTest, AReplacedFileKeepsItsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another owner";
  const fs::path path = dir_ / "theirs.rst";
  WriteAll(path, "old");
  constexpr uid_t kOwner = 4321;
  constexpr gid_t kGroup = 4322;
  // A file newly created by the superuser would belong to the superuser, so finding these ids
  // afterwards shows that the save carried the ownership over.
  ASSERT_EQ(::chown(path.c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  const FileResult r = SaveSettingsFile(path.string(), Saved());
  ASSERT_TRUE(r.ok) << r.error;
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, kOwner);
  EXPECT_EQ(after.st_gid, kGroup);
  // The mask drops the file type bits and keeps the permission and set-id bits, so extra bits
  // would be noticed too.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Saved()));
}

// A child saves over and over; the moment another file (the temporary)
// appears in the folder it gets SIGTERM. It must end by that signal, leaving the file whole
// (old or new) and no temporary behind.
TEST_F(SettingsFileTest, AStopSignalDuringASaveLeavesNoTemporary) {
  const fs::path path = dir_ / "saved.rst";
  // The target has to exist before the watch starts; from then on, a created entry with another
  // name means a save is under way.
  ASSERT_TRUE(SaveSettingsFile(path.string(), Before()).ok);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Set up before the fork, so not even the child's first temporary can be missed. A rename into
  // place is reported as a move, not as a creation.
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Never leaves the loop, so the child cannot run on into the parent's checks. It alternates
    // the two texts, which is why either is accepted at the end.
    for (bool flip = false;; flip = !flip) (void)SaveSettingsFile(path.string(), flip ? Before() : Saved());
  }
  bool seen = false;
  alignas(inotify_event) char events[4096];
  while (!seen) {
    // Blocks until something is created and may deliver several events at once, hence the inner
    // loop.
    const ssize_t n = ::read(watch, events, sizeof events);
    ASSERT_GT(n, 0);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      // The name is padded with zero bytes up to len, and building the string stops at the first
      // of them.
      if (e->len > 0 && std::string(e->name) != "saved.rst") seen = true;
      // Records vary in size: the fixed part plus len bytes of name. Stepping by the fixed part
      // alone would land inside the name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::kill(child, SIGTERM);
  int status = 0;
  // The folder may be examined only once the child is gone, since until then it could still be
  // saving or cleaning up.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(watch);

  // A child that tidied up and then exited normally would fail here: it has to be ended by SIGTERM
  // itself.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended by the signal, status " << status;
  EXPECT_EQ(Names(), std::vector<std::string>{"saved.rst"}) << "no temporary left behind";
  const std::string text = ReadAll(path);
  EXPECT_TRUE(text == FormatSettingsFile(Before()) || text == FormatSettingsFile(Saved())) << text;
}

TEST_F(SettingsFileTest, FailedLoadChangesNothing) {
  const fs::path big = dir_ / "big.rst";
  // Begins with a complete valid text, so its size is the only reason to refuse it. It exceeds the
  // limit by the length of that text.
  WriteAll(big, FormatSettingsFile(Saved()) + std::string(kMaxSettingsFileBytes, ' '));
  const fs::path cases[] = {dir_ / "absent.rst", big, dir_};
  for (const fs::path& path : cases) {
    SCOPED_TRACE(path.string());
    SettingsValues loaded = Before();
    SettingsParseResult parse;
    // A count no parse can give, so any write to the result by a failed load is seen.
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
  // Pads with blanks to the exact limit, which also requires the parser to tolerate blanks after
  // the last value.
  text.resize(kMaxSettingsFileBytes, ' ');
  WriteAll(path, text);
  SettingsValues loaded = Before();
  const FileResult r = LoadSettingsFile(path.string(), loaded);
  ASSERT_TRUE(r.ok) << r.error;
  // Npp is the last value in the file, so it arrives only if everything before it was read.
  EXPECT_EQ(loaded.npp, Saved().npp);
}

}  // namespace
