// The settings file's writer and opener on Windows, with the promises of the
// POSIX ones in settings_file.cpp: a save writes a temporary file beside the
// target, through to the disk, and puts it in the target's place in one
// step, so a failed save never destroys the old file and no temporary is
// left behind; the bytes go out as they are (CR LF stays CR LF); a folder,
// a device, a pipe or a read-only file is refused, not replaced. Names are
// UTF-8 and reach the system as UTF-16.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "tools/settings_file.h"
#include "winport/win32_text.h"

namespace motavik {
namespace {

FileResult SystemFailure(const std::string& what, DWORD error) {
  return FileResult{false, what + ": " + win32::SystemErrorText(error)};
}

FileResult Refused(const std::string& path, const std::string& why) {
  return FileResult{false, "cannot save to " + path + ": " + why};
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  bool Close() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// What the entry a path names is, following links: a file (with its final
// path and attributes), absent, or something a save must not replace.
struct SaveTarget {
  bool exists = false;
  std::wstring path;  // the file to replace or create
  DWORD attributes = 0;
};

// Kinds of file that are none, by GetFileType.
const char* KindOfFileType(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR:
      return "a device";
    case FILE_TYPE_PIPE:
      return "a pipe";
    default:
      return "not a regular file";
  }
}

// The final path of an open file, in the form the system gave it
// ("\\?\C:\..."): the file a link or a chain of links ends at.
std::wstring FinalPathOf(HANDLE h, const std::wstring& fallback) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return fallback;
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
  return fallback;
}

FileResult FindSaveTarget(const std::string& path, SaveTarget& target) {
  target.path = win32::Wide(path);
  // Opening for attributes only touches no data, follows links, and opens a
  // folder too (backup semantics), so that it can be told apart.
  Handle h(::CreateFileW(target.path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return FileResult{true, {}};  // a new file
    return SystemFailure("cannot save to " + path, error);
  }
  if (const DWORD type = ::GetFileType(h.get()); type != FILE_TYPE_DISK)
    return Refused(path, std::string("it is ") + KindOfFileType(type) + ", not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return SystemFailure("cannot save to " + path, ::GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Refused(path, "it is a folder, not a regular file");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return Refused(path, "it is read-only");
  target.exists = true;
  target.attributes = info.dwFileAttributes;
  target.path = FinalPathOf(h.get(), target.path);
  return FileResult{true, {}};
}

std::wstring FolderOf(const std::wstring& file) {
  const std::size_t slash = file.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return file.size() >= 2 && file[1] == L':' ? file.substr(0, 2) : L"";
  return file.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& file) {
  const std::size_t slash = file.find_last_of(L"\\/:");
  return slash == std::wstring::npos ? file : file.substr(slash + 1);
}

// At most this many characters of the target's name go into the temporary's
// name, so that a name near the limit still gets a temporary.
constexpr std::size_t kTemporaryNameStem = 64;

// A new file beside `target`, ".<name>.<pid>.<n>.tmp", created exclusively,
// written through to the disk, and marked for deletion: should the program
// end before the file is put in place (Ctrl-C, closing the console, a
// crash), the system removes it as it closes the program's handles.
Handle CreateTemporaryBeside(const std::wstring& target, std::wstring& tempPath, DWORD& error) {
  static std::atomic<unsigned> counter{0};
  const std::wstring stem = NameOf(target).substr(0, kTemporaryNameStem);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = FolderOf(target) + L"." + stem + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
               std::to_wstring(counter++) + L".tmp";
    Handle h(::CreateFileW(tempPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (h.valid()) {
      FILE_DISPOSITION_INFO removeOnClose{TRUE};
      ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &removeOnClose, sizeof removeOnClose);
      return Handle(h.Release());
    }
    error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Handle();
  }
  error = ERROR_FILE_EXISTS;
  return Handle();
}

bool WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

// Puts the finished temporary in the target's place: ReplaceFileW over an
// existing file (which keeps its security and creation time), else a
// rename, both written through. A replaced file keeps its attributes
// (hidden, say), which not every ReplaceFileW carries over.
bool PutInPlace(const std::wstring& tempPath, const SaveTarget& target) {
  const bool replaced =
      target.exists &&
      ::ReplaceFileW(target.path.c_str(), tempPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  if (!replaced &&
      !::MoveFileExW(tempPath.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  if (target.exists && ::GetFileAttributesW(target.path.c_str()) != target.attributes)
    ::SetFileAttributesW(target.path.c_str(), target.attributes);
  return true;
}

}  // namespace

FileResult SaveSettingsFile(const std::string& path, const SettingsValues& values) {
  SaveTarget target;
  if (FileResult r = FindSaveTarget(path, target); !r.ok) return r;

  std::wstring tempPath;
  DWORD error = 0;
  Handle temp = CreateTemporaryBeside(target.path, tempPath, error);
  if (!temp.valid()) return SystemFailure("cannot create a temporary file beside " + path, error);

  const std::string text = FormatSettingsFile(values);
  if (!WriteAll(temp.get(), text) || !::FlushFileBuffers(temp.get()))
    return SystemFailure("cannot write " + path, ::GetLastError());  // closing removes it
  FILE_DISPOSITION_INFO keep{FALSE};
  if (!::SetFileInformationByHandle(temp.get(), FileDispositionInfo, &keep, sizeof keep))
    return SystemFailure("cannot write " + path, ::GetLastError());
  if (!temp.Close()) {
    error = ::GetLastError();
    ::DeleteFileW(tempPath.c_str());
    return SystemFailure("cannot write " + path, error);
  }
  if (!PutInPlace(tempPath, target)) {
    error = ::GetLastError();
    ::DeleteFileW(tempPath.c_str());
    return SystemFailure("cannot replace " + path, error);
  }
  return FileResult{true, {}};
}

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
    return FileResult{false, "cannot open " + path + ": it is " + (folder ? "a folder" : KindOfFileType(type)) +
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
