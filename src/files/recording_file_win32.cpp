// The recording file on Windows, with the promises of the POSIX one: each
// line reaches the system whole as it is written, and a line that cannot be
// written whole is taken back, so the file ends with its last whole line.
// A folder or a pipe is refused; the bytes go out as they are (binary mode:
// a line end stays LF). Names are UTF-8 and reach the system as UTF-16.
#include "files/recording_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "winport/win32_text.h"

namespace motavik {

namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

FileResult RecordingFile::Open(const std::string& path) {
  Close();
  const std::wstring wide = win32::Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {false, "it is a folder, not a file"};
  const int fd = ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) return {false, Reason(errno)};
  if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) == FILE_TYPE_PIPE) {
    ::_close(fd);
    return {false, "it is a pipe, not a file"};
  }
  fd_ = fd;
  path_ = path;
  size_ = 0;
  return {true, {}};
}

namespace recording_io {

long WriteSome(int fd, const char* data, std::size_t size, int& error) {
  const int n = ::_write(fd, data, static_cast<unsigned>(size));
  if (n < 0) error = errno;
  return n;
}

void CutBack(int fd, std::int64_t size) {
  if (::_chsize_s(fd, size) == 0) ::_lseeki64(fd, size, SEEK_SET);
}

}  // namespace recording_io

void RecordingFile::Close() {
  if (fd_ < 0) return;
  ::_close(fd_);
  fd_ = -1;
}

}  // namespace motavik
