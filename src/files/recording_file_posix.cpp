#include "files/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace motavik {

namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

/// What `mode` is when a recording may not be written to it; empty when it may.
std::string RefusedKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return {};
}

}  // namespace

FileResult RecordingFile::Open(const std::string& path) {
  Close();
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (const std::string kind = RefusedKind(existing.st_mode); !kind.empty()) {
      return {false, "it is " + kind + ", not a file"};
    }
  }
  // Not blocking: a device that cannot take a line at once fails the write
  // instead of stopping the panel.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {false, Reason(errno)};
  fd_ = fd;
  path_ = path;
  size_ = 0;
  return {true, {}};
}

namespace recording_io {

long WriteSome(int fd, const char* data, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

void CutBack(int fd, std::int64_t size) {
  if (::ftruncate(fd, size) == 0) ::lseek(fd, size, SEEK_SET);
}

}  // namespace recording_io

void RecordingFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace motavik
