#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

namespace motavik {
namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

FileResult Failure(const std::string& what, int error) {
  return FileResult{false, what + ": " + Reason(error)};
}

// Writes all of `data`, resuming after interrupted or partial writes.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// What a file that is not a regular one is, for the message that refuses it.
std::string KindOfFile(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Follows `path` through symbolic links to the entry a save replaces: the
// file a link chain ends at, or the name a dangling link points to. The
// folders on the way may be links too; rename() follows them itself.
bool FollowLinks(std::filesystem::path& path, int& error) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
      error = errno;
      return error == ENOENT;  // a name to create
    }
    if (!S_ISLNK(entry.st_mode)) return true;
    std::string target(static_cast<std::size_t>(entry.st_size > 0 ? entry.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    target.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(target);
    path = next.is_absolute() ? next : FolderOf(path) / next;
  }
  error = ELOOP;
  return false;
}

FileResult NotARegularFile(const std::string& what, const std::string& path, mode_t mode) {
  return FileResult{false, what + " " + path + ": it is " + KindOfFile(mode) + ", not a regular file"};
}

// An existing file a save replaces must be one this user may write, as the
// shell's > would refuse it (the folder being writable is not enough).
FileResult MayReplace(const std::string& path, const std::filesystem::path& target) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Failure("cannot save to " + path, errno);
  return FileResult{true, {}};
}

// The file a save of `path` writes: `path` itself, or with kFollow the end
// of the links it names. Refuses a path that exists and is not a regular
// file (a folder, a device, a pipe; with kRefuse a symbolic link too):
// renaming over it would replace it instead of writing to it; and a regular
// file this user may not write. `existing` tells whether a file is replaced
// and carries its owner and mode.
FileResult SaveTarget(const std::string& path, LinkAtPath links, std::filesystem::path& target,
                      std::optional<struct stat>& existing) {
  struct stat found {};
  const bool follow = links == LinkAtPath::kFollow;
  if ((follow ? ::stat(path.c_str(), &found) : ::lstat(path.c_str(), &found)) == 0) {
    if (!S_ISREG(found.st_mode)) return NotARegularFile("cannot save to", path, found.st_mode);
    existing = found;
  } else if (errno != ENOENT) {
    return Failure("cannot save to " + path, errno);
  }
  target = path;
  int error = 0;
  if (follow && !FollowLinks(target, error) && error != ENOENT) return Failure("cannot save to " + path, error);
  if (existing) return MayReplace(path, target);
  return FileResult{true, {}};
}

FileIdentity IdentityOf(const struct stat& file) {
  return FileIdentity{static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
}

// At most this many bytes of the target's name go into the temporary's name,
// so that a name near the file system's limit still gets a temporary.
constexpr std::size_t kTemporaryNameStem = 64;

// The first bytes of `name`, not cutting a UTF-8 sequence in two.
std::string Stem(const std::string& name) {
  if (name.size() <= kTemporaryNameStem) return name;
  std::size_t end = kTemporaryNameStem;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Makes a completed rename durable; a failure here loses nothing that is
// already in place, so it is not reported.
void SyncFolderOf(const std::filesystem::path& target) {
  const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// ---- No temporary left behind by a stop signal -------------------------------
//
// While a temporary file exists, SIGINT, SIGTERM and SIGHUP, when they would
// end the program at once (their default action), first remove it. A program
// that handles them itself is left alone: it decides when to stop.

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

char pendingTemporary[PATH_MAX];
volatile std::sig_atomic_t temporaryPending = 0;

extern "C" void RemoveTemporaryThenStop(int signo) {
  if (temporaryPending) ::unlink(pendingTemporary);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signo, &byDefault, nullptr);
  ::raise(signo);  // delivered as the handler returns: the default action
}

// Installs the handler for the signals whose action is the default while it
// lives; Pending names the temporary it removes, before the file is created,
// so that no moment is left when the file exists unknown to the handler.
class TemporaryOnStop {
 public:
  TemporaryOnStop() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction current {};
      if (::sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction removing {};
      removing.sa_handler = RemoveTemporaryThenStop;
      sigemptyset(&removing.sa_mask);
      installed_[i] = ::sigaction(kStopSignals[i], &removing, nullptr) == 0;
    }
  }
  ~TemporaryOnStop() {
    Clear();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
      if (installed_[i]) ::sigaction(kStopSignals[i], &byDefault, nullptr);
  }
  TemporaryOnStop(const TemporaryOnStop&) = delete;
  TemporaryOnStop& operator=(const TemporaryOnStop&) = delete;

  void Pending(const std::string& path) {
    temporaryPending = 0;
    if (path.size() >= sizeof pendingTemporary) return;  // too long to be created anyway
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    temporaryPending = 1;
  }
  void Clear() { temporaryPending = 0; }

 private:
  bool installed_[std::size(kStopSignals)] = {};
};

// A new file beside `target`, created exclusively so that no other file is
// ever touched: ".<name>.<pid>.<n>.tmp", the name cut to its stem. `onStop`
// knows its name before it exists.
int CreateTemporaryBeside(const std::filesystem::path& target, std::string& tempPath, TemporaryOnStop& onStop) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = FolderOf(target);
  const std::string stem = Stem(target.filename().string());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        "." + stem + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    tempPath = (folder / name).string();
    onStop.Pending(tempPath);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    onStop.Clear();
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// One save at a time: the signal handler knows one temporary.
std::mutex saving;
}  // namespace

FileResult SaveTextFile(const std::string& path, std::string_view text, LinkAtPath links, FileIdentity* written) {
  std::filesystem::path target;
  std::optional<struct stat> existing;
  if (FileResult r = SaveTarget(path, links, target, existing); !r.ok) return r;

  const std::lock_guard oneSave(saving);
  TemporaryOnStop removedOnStop;
  std::string tempPath;
  const int fd = CreateTemporaryBeside(target, tempPath, removedOnStop);
  if (fd < 0) return Failure("cannot save to " + path, errno);
  const auto fail = [&](const std::string& what) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    return Failure(what, error);
  };

  // A replaced file keeps its owner where this user may give it, and its
  // permissions (set after the owner: a change of owner clears set-id bits).
  if (existing) {
    (void)::fchown(fd, existing->st_uid, existing->st_gid);
    ::fchmod(fd, existing->st_mode & 07777);
  }

  struct stat made {};
  if (!WriteAll(fd, text) || ::fsync(fd) != 0 || ::fstat(fd, &made) != 0) {
    const FileResult r = fail("cannot save to " + path);
    ::close(fd);
    return r;
  }
  if (::close(fd) != 0) return fail("cannot save to " + path);
  if (::rename(tempPath.c_str(), target.c_str()) != 0) return fail("cannot save to " + path);
  SyncFolderOf(target);
  if (written) *written = IdentityOf(made);  // a rename keeps the file's identity
  return FileResult{true, {}};
}

bool RemoveFileIfUnchanged(const std::string& path, const FileIdentity& identity, std::string_view text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat found {};
  bool same = ::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && IdentityOf(found) == identity &&
              found.st_size == static_cast<off_t>(text.size());
  if (same) {
    std::string held(text.size() + 1, '\0');
    const ssize_t n = ::pread(fd, held.data(), held.size(), 0);
    same = n == static_cast<ssize_t>(text.size()) && std::string_view(held.data(), text.size()) == text;
  }
  ::close(fd);
  return same && ::unlink(path.c_str()) == 0;
}


WholeFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  WholeFileRead r;
  const auto refused = [&](WholeFileOutcome outcome, std::string reason) {
    r.outcome = outcome;
    r.reason = std::move(reason);
    return r;
  };
  // The kind is checked before the open (a device is not even opened) and
  // again on what was opened, which never waits (O_NONBLOCK: a FIFO).
  struct stat found {};
  if (::stat(path.c_str(), &found) != 0) return refused(WholeFileOutcome::kCannotOpen, Reason(errno));
  if (!S_ISREG(found.st_mode)) return refused(WholeFileOutcome::kNotRegular, KindOfFile(found.st_mode));
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refused(WholeFileOutcome::kCannotOpen, Reason(errno));
  if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
    const int error = errno;
    ::close(fd);
    return S_ISREG(found.st_mode) ? refused(WholeFileOutcome::kCannotOpen, Reason(error))
                                  : refused(WholeFileOutcome::kNotRegular, KindOfFile(found.st_mode));
  }
  // Read one byte past the limit to tell a full-size file from a larger
  // one (the size may change between the fstat and the reads).
  std::string text;
  char chunk[65536];
  while (text.size() <= maxBytes) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, maxBytes + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return refused(WholeFileOutcome::kCannotRead, Reason(error));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > maxBytes) return refused(WholeFileOutcome::kTooLarge, {});
  r.outcome = WholeFileOutcome::kRead;
  r.text = std::move(text);
  return r;
}

}  // namespace motavik
