#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace motavik {

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit
constexpr int kTemporaryAttempts = 100;
/// At most this many bytes of the file's name go into the temporary's, so
/// that a name near the file system's limit still gets a temporary.
constexpr std::size_t kTemporaryNameStem = 64;

FileResult Failure(const std::string& what, int error) {
  return FileResult{false, what + ": " + std::generic_category().message(error)};
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::string KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The entry a save of `path` replaces: the end of the symbolic links it
// names, or the name a dangling link points to. False with `error` set when
// the links cannot be followed.
bool FollowLinks(std::filesystem::path& path, int& error) {
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
      error = errno;
      return error == ENOENT;  // a name to create
    }
    if (!S_ISLNK(entry.st_mode)) return true;
    std::error_code failed;
    const std::filesystem::path next = std::filesystem::read_symlink(path, failed);
    if (failed) {
      error = failed.value();
      return false;
    }
    path = next.is_absolute() ? next : FolderOf(path) / next;
  }
  error = ELOOP;
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The first bytes of `name`, not cutting a UTF-8 sequence in two.
std::string Stem(const std::string& name) {
  if (name.size() <= kTemporaryNameStem) return name;
  std::size_t end = kTemporaryNameStem;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// A new file beside `target`, created exclusively so that no other file is
// touched: ".<name>.<pid>.<n>.tmp".
int CreateTemporaryBeside(const std::filesystem::path& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = Stem(target.filename().string());
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary = (FolderOf(target) / ("." + stem + "." + std::to_string(::getpid()) + "." +
                                     std::to_string(counter++) + ".tmp"))
                    .string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes a completed rename durable; a failure here loses nothing that is
// already in place, so it is not reported.
void SyncFolderOf(const std::filesystem::path& target) {
  const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileResult SaveFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) return FileResult{false, "cannot save: no file name"};
  struct stat existing {};
  const bool replaces = ::stat(path.c_str(), &existing) == 0;
  if (replaces && !S_ISREG(existing.st_mode)) {
    return FileResult{false, "cannot save to " + path + ": it is " + KindOfFile(existing.st_mode) +
                                 ", not a regular file"};
  }
  if (!replaces && errno != ENOENT) return Failure("cannot save to " + path, errno);
  // A file this user may not write is refused, as the shell's > refuses it,
  // however writable its folder.
  if (replaces && ::access(path.c_str(), W_OK) != 0) return Failure("cannot save to " + path, errno);
  std::filesystem::path target = path;
  int error = 0;
  if (!FollowLinks(target, error) && error != ENOENT) return Failure("cannot save to " + path, error);

  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return Failure("cannot save to " + path, errno);
  const auto fail = [&](int reason) {
    ::unlink(temporary.c_str());
    return Failure("cannot save to " + path, reason);
  };
  if (replaces) ::fchmod(fd, existing.st_mode & 07777);
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    const int reason = errno;
    ::close(fd);
    return fail(reason);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  SyncFolderOf(target);
  return FileResult{true, {}};
}

}  // namespace motavik
