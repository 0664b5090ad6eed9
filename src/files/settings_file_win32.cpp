// The settings file's opener on Windows: as the POSIX one, it reads a file
// or a pipe whole (the command line's load takes one); a folder or a device
// is refused. Names are UTF-8 and reach the system as UTF-16. The writer is
// the whole-file save of every system (whole_file_win32.cpp).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "files/settings_file.h"
#include "winport/win32_text.h"

namespace motavik {
namespace {

FileResult SystemFailure(const std::string& what, DWORD error) {
  return FileResult{false, what + ": " + win32::SystemErrorText(error)};
}

}  // namespace

// Opens a file or a pipe for reading; a folder or a device is refused, as no
// settings file.
FileResult ReadSettingsFileText(const std::string& path, std::string& text) {
  const std::wstring wide = win32::Wide(path);
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemFailure("cannot open " + path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD type = ::GetFileType(h);
  const bool folder = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder || (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE)) {
    ::CloseHandle(h);
    return FileResult{false, "cannot open " + path + ": it is " + (folder ? "a folder" : win32::FileTypeName(type)) +
                                 ", not a settings file"};
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  std::FILE* file = fd >= 0 ? ::_fdopen(fd, "rb") : nullptr;
  if (!file) {
    if (fd >= 0) ::_close(fd); else ::CloseHandle(h);
    return FileResult{false, "cannot open " + path + ": out of file descriptors"};
  }
  const FileResult r = ReadSettingsText(file, path, text);
  std::fclose(file);
  return r;
}

}  // namespace motavik
