// The settings file's promises on POSIX systems: a save that fails half-way
// keeps the old file; symbolic links are followed; pipes and devices are
// refused; a replaced file keeps its owner and mode; a stop signal leaves no
// temporary behind.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings_file_cases.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::settings_test;

namespace {

using SettingsFilePosixTest = SettingsFileTest;

// Makes writes past a few bytes fail, as a full disk would.
class WriteLimit {
 public:
  WriteLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~WriteLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(SettingsFilePosixTest, FailedWriteKeepsTheOldFileAndGivesAReason) {
  enum class Fault { kWriteFails, kReadOnlyFolder };
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"write fails as on a full disk", Fault::kWriteFails},
      {"folder is read-only", Fault::kReadOnlyFolder},
  };
  const fs::path target = dir_ / "kept.rst";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault == Fault::kReadOnlyFolder && ::geteuid() == 0) continue;  // root writes anyway
    WriteAll(target, kOldText);
    const std::vector<std::string> before = Names();

    FileResult r;
    if (c.fault == Fault::kWriteFails) {
      WriteLimit limit;
      r = SaveSettingsFile(target.string(), Saved());
    } else {
      fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
      r = SaveSettingsFile(target.string(), Saved());
      fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    }
    ExpectFailedSaveKeptEverything(r, target, before, Names(), &target, kOldText);
  }
}

TEST_F(SettingsFilePosixTest, AReplacedFileKeepsItsPermissions) {
  const fs::path path = dir_ / "Q7215Demo_1.rst";
  WriteAll(path, kOldText);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveSettingsFile(path.string(), Before()).ok);
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Before()));
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// ---- Where a save writes -----------------------------------------------------

TEST_F(SettingsFilePosixTest, SaveReplacesTheFileALinkEndsAt) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it points to
    std::string saved;    // the path given to the save
    std::string written;  // the file that must hold the new text
  };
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
  const std::string& oldText = kOldText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    WriteAll(dir_ / "real.rst", oldText);
    WriteAll(dir_ / "sub/real.rst", oldText);
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir_ / link);

    const FileResult r = SaveSettingsFile((dir_ / c.saved).string(), Saved());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadAll(dir_ / c.written), FormatSettingsFile(Saved()));
    for (const auto& [link, to] : c.links) {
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

TEST_F(SettingsFilePosixTest, SaveRefusesAPipeOrADeviceOrALinkToThem) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* kind;
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a pipe"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "a device"},
      {"a link to a folder", [](const fs::path& p) { fs::create_symlink(p.parent_path(), p); }, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "target.rst";
    fs::remove_all(path);
    c.make(path);
    const fs::file_status before = fs::symlink_status(path);

    ExpectRefusedAsNoRegularFile(SaveSettingsFile(path.string(), Saved()), path, c.kind, before.type());
    fs::remove_all(path);
  }
}

TEST_F(SettingsFilePosixTest, AReplacedFileKeepsItsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another owner";
  const fs::path path = dir_ / "theirs.rst";
  WriteAll(path, "old");
  constexpr uid_t kOwner = 4321;
  constexpr gid_t kGroup = 4322;
  ASSERT_EQ(::chown(path.c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  const FileResult r = SaveSettingsFile(path.string(), Saved());
  ASSERT_TRUE(r.ok) << r.error;
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, kOwner);
  EXPECT_EQ(after.st_gid, kGroup);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(path), FormatSettingsFile(Saved()));
}

// A child saves over and over; the moment another file (the temporary)
// appears in the folder it gets SIGTERM. It must end by that signal, leaving the file whole
// (old or new) and no temporary behind.
TEST_F(SettingsFilePosixTest, AStopSignalDuringASaveLeavesNoTemporary) {
  const fs::path path = dir_ / "saved.rst";
  ASSERT_TRUE(SaveSettingsFile(path.string(), Before()).ok);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (bool flip = false;; flip = !flip) (void)SaveSettingsFile(path.string(), flip ? Before() : Saved());
  }
  bool seen = false;
  alignas(inotify_event) char events[4096];
  while (!seen) {
    const ssize_t n = ::read(watch, events, sizeof events);
    ASSERT_GT(n, 0);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && std::string(e->name) != "saved.rst") seen = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(watch);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended by the signal, status " << status;
  EXPECT_EQ(Names(), std::vector<std::string>{"saved.rst"}) << "no temporary left behind";
  const std::string text = ReadAll(path);
  EXPECT_TRUE(text == FormatSettingsFile(Before()) || text == FormatSettingsFile(Saved())) << text;
}

}  // namespace
