// The chart's files under faults: an export saved atomically and a recording
// written a line at a time, on a full file system, a file size limit, a full
// device, a folder this user may not write, a symbolic link, a folder and a
// pipe. Each row runs in a process of its own (where it mounts a small file
// system, lowers its file size limit or becomes an unprivileged user) and
// checks the message and the file afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "files/whole_file.h"
#include "files/recording_file.h"

using namespace motavik;
namespace fs = std::filesystem;

namespace {

using Report = std::map<std::string, std::string>;

constexpr uid_t kNobody = 65534;
/// A row of a recording, about as long as the panel's.
const std::string kRow(150, 'r');
const std::string kOldContent = "the picture exported before";

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Temporaries(const fs::path& dir) {
  int n = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) n += e.path().extension() == ".tmp";
  return n;
}

/// Records rows into `file` until one fails (at most `most`): what the
/// recording leaves behind.
Report RecordUntilFull(const fs::path& file, int most = 100000) {
  Report r;
  RecordingFile recording;
  const FileResult opened = recording.Open(file.string());
  if (!opened.ok) {
    r["record"] = opened.error;
    return r;
  }
  int rows = 0;
  for (; rows < most; ++rows) {
    const FileResult written = recording.AppendLine(kRow);
    if (!written.ok) {
      r["record"] = written.error;
      break;
    }
  }
  recording.Close();
  r["rows"] = std::to_string(rows);
  if (fs::is_regular_file(file)) {
    const std::string text = Contents(file);
    r["whole rows"] = text.size() == static_cast<std::size_t>(rows) * (kRow.size() + 1) &&
                              (text.empty() || text.back() == '\n')
                          ? "yes"
                          : "no: " + std::to_string(text.size()) + " bytes";
  }
  return r;
}

/// Exports `bytes` over `file`, which holds kOldContent (when `old`).
Report ExportOver(const fs::path& file, std::size_t bytes, bool old = true) {
  Report r;
  if (old) std::ofstream(file, std::ios::binary) << kOldContent;
  const FileResult saved = SaveTextFile(file.string(), std::string(bytes, 'p'));
  r["export"] = saved.ok ? "saved" : saved.error;
  if (fs::is_regular_file(file)) {
    const std::string text = Contents(file);
    r["file"] = text == kOldContent ? "old" : text.size() == bytes ? "new" : "broken";
  } else {
    r["file"] = "none";
  }
  r["temporaries"] = std::to_string(Temporaries(file.parent_path()));
  return r;
}

Report Merge(Report a, const Report& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// ---- Rows ---------------------------------------------------------------------------

/// A file system of 64 KiB, in a mount namespace of the row's own.
Report FullFileSystem(const fs::path& dir) {
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return {{"skip", "no mount namespace here"}};
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    return {{"skip", "cannot mount a small file system here"}};
  }
  const Report exported = ExportOver(dir / "chart.png", 200 * 1024);
  Report recorded = RecordUntilFull(dir / "run.csv");
  // How many rows fit depends on the file system's pages: hundreds.
  recorded["rows"] = std::stoi(recorded["rows"]) > 100 ? "hundreds" : recorded["rows"];
  ::umount(dir.c_str());
  return Merge(exported, recorded);
}

/// A file size limit of 1000 bytes: a row cut by it, a picture that does
/// not fit under it.
Report FileSizeLimit(const fs::path& dir) {
  std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
  const rlimit limit{1000, 1000};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return {{"skip", "cannot limit the file size"}};
  return Merge(ExportOver(dir / "chart.png", 5000), RecordUntilFull(dir / "run.csv"));
}

Report FullDevice(const fs::path&) {
  Report r = Merge(ExportOver("/dev/full", 100, false), RecordUntilFull("/dev/full"));
  r["temporaries"] = std::to_string(Temporaries("/dev"));
  struct stat device {};
  r["device"] = ::lstat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode) ? "kept" : "gone";
  r.erase("file");
  return r;
}

/// A folder this user may not write into; the row runs as an unprivileged
/// user where it starts privileged.
Report ReadOnlyFolder(const fs::path& dir) {
  const fs::path folder = dir / "locked";
  fs::create_directory(folder);
  ::chmod(dir.c_str(), 0755);
  ::chmod(folder.c_str(), 0555);
  if (::geteuid() == 0 && ::setuid(kNobody) != 0) return {{"skip", "cannot become an unprivileged user"}};
  Report exported = ExportOver(folder / "chart.png", 100, false);
  return Merge(exported, RecordUntilFull(folder / "run.csv"));
}

/// A file this user may not write, in a folder it may: refused as the
/// shell's > refuses it, not replaced by a rename.
Report ReadOnlyFile(const fs::path& dir) {
  const fs::path file = dir / "chart.png";
  std::ofstream(file, std::ios::binary) << kOldContent;
  ::chmod(file.c_str(), 0444);
  ::chmod(dir.c_str(), 0777);
  if (::geteuid() == 0 && ::setuid(kNobody) != 0) return {{"skip", "cannot become an unprivileged user"}};
  return ExportOver(file, 100, false);
}

/// A symbolic link to a file: the file is replaced, the link stays a link.
Report Link(const fs::path& dir) {
  const fs::path target = dir / "target.png";
  fs::create_symlink("target.png", dir / "link.png");
  std::ofstream(target, std::ios::binary) << kOldContent;
  Report r = ExportOver(dir / "link.png", 100, false);
  r["link"] = fs::is_symlink(dir / "link.png") && fs::read_symlink(dir / "link.png") == "target.png" ? "kept"
                                                                                                      : "replaced";
  fs::create_symlink("target.csv", dir / "link.csv");
  const Report recorded = RecordUntilFull(dir / "link.csv", 3);
  r["record"] = "rows " + recorded.at("rows");
  r["target rows"] = std::to_string(Contents(dir / "target.csv").size() / (kRow.size() + 1));
  return r;
}

Report DanglingLink(const fs::path& dir) {
  fs::create_symlink("new.png", dir / "link.png");
  Report r = ExportOver(dir / "link.png", 100, false);
  r["target"] = Contents(dir / "new.png").size() == 100 ? "created" : "missing";
  return r;
}

Report Folder(const fs::path& dir) {
  fs::create_directory(dir / "chart.png");
  Report r = ExportOver(dir / "chart.png", 100, false);
  r.erase("file");
  return Merge(r, RecordUntilFull(dir / "chart.png"));
}

/// A pipe nobody reads: refused at once, never waited on.
Report Pipe(const fs::path& dir) {
  ::mkfifo((dir / "fifo").c_str(), 0600);
  Report r = ExportOver(dir / "fifo", 100, false);
  r.erase("file");
  return Merge(r, RecordUntilFull(dir / "fifo"));
}

// ---- The table -------------------------------------------------------------------------

struct FileFault {
  const char* name;
  Report (*scenario)(const fs::path& dir);
  Report expected;
};

void PrintTo(const FileFault& c, std::ostream* os) { *os << c.name; }

/// Runs `scenario` in a child process in a fresh folder; its report comes
/// back through a pipe. The child is given a few seconds, then ended.
fs::path RowFolder() { return fs::temp_directory_path() / ("q7215-files-" + std::to_string(::getpid())); }

Report RunInChild(Report (*scenario)(const fs::path&)) {
  const fs::path dir = RowFolder();
  fs::remove_all(dir);
  fs::create_directories(dir);
  int pipe[2];
  if (::pipe(pipe) != 0) return {{"error", "no pipe"}};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    ::alarm(10);  // a row that would block fails instead of hanging the suite
    std::string text;
    for (const auto& [key, value] : scenario(dir)) text += key + "=" + value + "\n";
    const ssize_t written = ::write(pipe[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::error_code ignored;
  fs::permissions(dir / "locked", fs::perms::owner_all, ignored);
  fs::remove_all(dir, ignored);
  Report report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find('=');
    report[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report["child"] = "failed";
  return report;
}

class ChartFileFaults : public ::testing::TestWithParam<FileFault> {};

TEST_P(ChartFileFaults, SayWhyAndLeaveTheFileWhole) {
  const Report report = RunInChild(GetParam().scenario);
  if (report.count("skip")) GTEST_SKIP() << report.at("skip");
  Report expected;
  for (auto [key, value] : GetParam().expected) {
    if (const std::size_t at = value.find("DIR"); at != std::string::npos) value.replace(at, 3, RowFolder().string());
    expected[key] = value;
  }
  EXPECT_EQ(report, expected);
}

const std::string kNoSpace = "No space left on device";

INSTANTIATE_TEST_SUITE_P(
    Rows, ChartFileFaults,
    ::testing::Values(
        FileFault{"FullFileSystem", FullFileSystem,
                  {{"export", "cannot save to DIR/chart.png: " + kNoSpace},
                   {"file", "old"}, {"temporaries", "0"}, {"record", kNoSpace}, {"rows", "hundreds"},
                   {"whole rows", "yes"}}},
        FileFault{"FileSizeLimit", FileSizeLimit,
                  {{"export", "cannot save to DIR/chart.png: File too large"},
                   {"file", "old"}, {"temporaries", "0"}, {"record", "File too large"}, {"rows", "6"},
                   {"whole rows", "yes"}}},
        FileFault{"FullDevice", FullDevice,
                  {{"export", "cannot save to /dev/full: it is a device, not a regular file"},
                   {"temporaries", "0"}, {"record", kNoSpace}, {"rows", "0"}, {"device", "kept"}}},
        FileFault{"ReadOnlyFolder", ReadOnlyFolder,
                  {{"export", "cannot save to DIR/locked/chart.png: Permission denied"},
                   {"file", "none"}, {"temporaries", "0"}, {"record", "Permission denied"}}},
        FileFault{"ReadOnlyFile", ReadOnlyFile,
                  {{"export", "cannot save to DIR/chart.png: Permission denied"},
                   {"file", "old"}, {"temporaries", "0"}}},
        FileFault{"Link", Link,
                  {{"export", "saved"}, {"file", "new"}, {"temporaries", "0"}, {"link", "kept"},
                   {"record", "rows 3"}, {"target rows", "3"}}},
        FileFault{"DanglingLink", DanglingLink,
                  {{"export", "saved"}, {"file", "new"}, {"temporaries", "0"}, {"target", "created"}}},
        FileFault{"Folder", Folder,
                  {{"export", "cannot save to DIR/chart.png: it is a folder, not a regular file"},
                   {"temporaries", "0"}, {"record", "it is a folder, not a file"}}},
        FileFault{"Pipe", Pipe,
                  {{"export", "cannot save to DIR/fifo: it is a pipe, not a regular file"},
                   {"temporaries", "0"}, {"record", "it is a pipe, not a file"}}}),
    [](const ::testing::TestParamInfo<FileFault>& info) { return std::string(info.param.name); });

}  // namespace
