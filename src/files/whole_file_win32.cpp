// Whole files on Windows, with the promises of the POSIX ones: a save writes
// a temporary file beside the target, through to the disk, and puts it in
// the target's place in one step (ReplaceFileW or MoveFileExW), so a failed
// save never destroys the old file and no temporary is left behind; the
// bytes go out as they are (CR LF stays CR LF); a folder, a device, a pipe
// or a read-only file is refused, not replaced. A read takes a regular file
// only. Names are UTF-8 and reach the system as UTF-16.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "files/whole_file.h"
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

FileResult FindSaveTarget(const std::string& path, LinkAtPath links, SaveTarget& target) {
  target.path = win32::Wide(path);
  if (links == LinkAtPath::kRefuse) {
    const DWORD here = ::GetFileAttributesW(target.path.c_str());
    if (here != INVALID_FILE_ATTRIBUTES && (here & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return Refused(path, "it is a symbolic link, not a regular file");
  }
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
    return Refused(path, std::string("it is ") + win32::FileTypeName(type) + ", not a regular file");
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


FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

WholeFileRead Outcome(WholeFileOutcome outcome, std::string reason) {
  WholeFileRead r;
  r.outcome = outcome;
  r.reason = std::move(reason);
  return r;
}

}  // namespace

FileResult SaveTextFile(const std::string& path, std::string_view text, LinkAtPath links, FileIdentity* written) {
  const std::string failed = "cannot save to " + path;
  SaveTarget target;
  if (FileResult r = FindSaveTarget(path, links, target); !r.ok) return r;

  std::wstring tempPath;
  DWORD error = 0;
  Handle temp = CreateTemporaryBeside(target.path, tempPath, error);
  if (!temp.valid()) return SystemFailure(failed, error);

  BY_HANDLE_FILE_INFORMATION made{};
  if (!WriteAll(temp.get(), text) || !::FlushFileBuffers(temp.get()) ||
      !::GetFileInformationByHandle(temp.get(), &made))
    return SystemFailure(failed, ::GetLastError());  // closing removes it
  FILE_DISPOSITION_INFO keep{FALSE};
  if (!::SetFileInformationByHandle(temp.get(), FileDispositionInfo, &keep, sizeof keep))
    return SystemFailure(failed, ::GetLastError());
  if (!temp.Close()) {
    error = ::GetLastError();
    ::DeleteFileW(tempPath.c_str());
    return SystemFailure(failed, error);
  }
  if (!PutInPlace(tempPath, target)) {
    error = ::GetLastError();
    ::DeleteFileW(tempPath.c_str());
    return SystemFailure(failed, error);
  }
  if (written) *written = IdentityOf(made);  // a rename keeps the file's identity
  return FileResult{true, {}};
}

bool RemoveFileIfUnchanged(const std::string& path, const FileIdentity& identity, std::string_view text) {
  const std::wstring wide = win32::Wide(path);
  bool same = false;
  {
    // The entry itself, not what a link at the path points to.
    Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    same = ::GetFileType(h.get()) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h.get(), &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           IdentityOf(info) == identity &&
           ((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) == text.size();
    if (same) {
      std::string held(text.size() + 1, '\0');
      DWORD got = 0;
      same = ::ReadFile(h.get(), held.data(), static_cast<DWORD>(held.size()), &got, nullptr) &&
             got == text.size() && std::string_view(held.data(), got) == text;
    }
  }
  return same && ::DeleteFileW(wide.c_str()) != 0;
}

WholeFileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  const std::wstring wide = win32::Wide(path);
  // The kind is checked before the open where the name tells it (a folder),
  // and again on what was opened (a device or a pipe).
  WIN32_FILE_ATTRIBUTE_DATA found{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &found))
    return Outcome(WholeFileOutcome::kCannotOpen, win32::SystemErrorText(::GetLastError()));
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Outcome(WholeFileOutcome::kNotRegular, "a folder");
  Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return Outcome(WholeFileOutcome::kCannotOpen, win32::SystemErrorText(::GetLastError()));
  if (const DWORD type = ::GetFileType(h.get()); type != FILE_TYPE_DISK)
    return Outcome(WholeFileOutcome::kNotRegular, win32::FileTypeName(type));
  // One byte past the limit tells a full-size file from a larger one.
  std::string text;
  char chunk[65536];
  while (text.size() <= maxBytes) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, maxBytes + 1 - text.size()));
    if (!::ReadFile(h.get(), chunk, want, &got, nullptr))
      return Outcome(WholeFileOutcome::kCannotRead, win32::SystemErrorText(::GetLastError()));
    if (got == 0) break;
    text.append(chunk, got);
  }
  if (text.size() > maxBytes) return Outcome(WholeFileOutcome::kTooLarge, {});
  WholeFileRead r = Outcome(WholeFileOutcome::kRead, {});
  r.text = std::move(text);
  return r;
}

}  // namespace motavik
