#include "tools/settings_file.h"

#ifndef _WIN32  // the POSIX writer and opener; Windows' are in settings_file_win32.cpp
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstring>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

namespace motavik {
namespace {

// ---- Line layout -----------------------------------------------------------
//
// Line 1 carries the part number; lines 2..34 carry one value each, written
// as "<label>: %.3X \r\n" and read back as "<label>: %X \n". The labels are
// the one source of both directions.

constexpr std::string_view kPartNumberLine = "The part number is: Q7215 \r\n";
constexpr std::string_view kPartNumberFormat = "The part number is: %s \n";

constexpr int kValueLines = kSettingsValueCount - 1;  // 31 registers, RShunt, Npp
constexpr int kRShuntLine = kRegisterCount;           // value index 31
constexpr int kNppLine = kRegisterCount + 1;          // value index 32

// "Config[0]  is" .. "Config[9]  is" (two blanks), "Config[10] is" .. (one).
std::string ValueLabel(int index) {
  if (index == kRShuntLine) return "RShunt is";
  if (index == kNppLine) return "Npp is";
  return "Config[" + std::to_string(index) + (index < 10 ? "]  is" : "] is");
}

// The variable that value line `index` carries (const or not).
template <class Values>
auto& ValueSlot(Values& values, int index) {
  if (index == kRShuntLine) return values.rShunt;
  if (index == kNppLine) return values.npp;
  return values.config[static_cast<std::size_t>(index)];
}

// ---- Reader: the matching rules of a scanf-style format --------------------

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value of a hexadecimal digit, or -1.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A read position in the text. Every step stops at the first character that
// does not fit and leaves it unread; the end of the text fails any step that
// needs a character.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  bool MatchChar(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // %s: skips white space, then takes one run of non-blank characters.
  bool SkipWord() {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    return pos_ > start;
  }

  // %X: skips white space, takes an optional sign, an optional 0x or 0X
  // after a leading 0, then hexadecimal digits in either case. Digits beyond
  // 32 bits shift out at the top: the value kept is the number modulo 2^32,
  // negated modulo 2^32 after a minus sign. Fails (false) when no digit
  // comes; the sign, if any, stays consumed.
  bool ReadHex(std::uint32_t& value) {
    SkipSpace();
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') {
      negative = Peek() == '-';
      ++pos_;
    }
    bool anyDigit = false;
    std::uint32_t v = 0;
    if (Peek() == '0') {
      ++pos_;
      anyDigit = true;
      if (Peek() == 'x' || Peek() == 'X') ++pos_;
    }
    for (int d = HexDigit(Peek()); d >= 0; d = HexDigit(Peek())) {
      v = (v << 4) | static_cast<std::uint32_t>(d);
      anyDigit = true;
      ++pos_;
    }
    if (!anyDigit) return false;
    value = negative ? 0u - v : v;
    return true;
  }

 private:
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Applies one format to the scanner: white space in the format matches any
// run of white space (also none); %s skips a word; %X stores into `target`
// at once; any other character must be present. The first failing directive
// ends this format. Returns the number of values stored (0 or 1).
int ScanFormat(Scanner& in, std::string_view format, std::int32_t* target, bool& wordMatched) {
  int stored = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char f = format[i];
    if (IsSpace(f)) {
      in.SkipSpace();
      continue;
    }
    if (f == '%' && i + 1 < format.size()) {
      const char conversion = format[++i];
      if (conversion == 's') {
        if (!in.SkipWord()) return stored;
        wordMatched = true;
        continue;
      }
      if (conversion == 'X') {
        std::uint32_t value = 0;
        if (!in.ReadHex(value)) return stored;
        if (target) *target = static_cast<std::int32_t>(value);
        ++stored;
        continue;
      }
    }
    if (!in.MatchChar(f)) return stored;
  }
  return stored;
}

// ---- Writer helpers --------------------------------------------------------

std::string Reason(int error) { return std::generic_category().message(error); }

FileResult Failure(const std::string& what, int error) {
  return FileResult{false, what + ": " + Reason(error)};
}

#ifndef _WIN32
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
#endif  // _WIN32

}  // namespace

std::string FormatSettingsFile(const SettingsValues& values) {
  std::string text(kPartNumberLine);
  for (int index = 0; index < kValueLines; ++index) {
    char value[16];
    std::snprintf(value, sizeof value, "%.3X", static_cast<unsigned>(ValueSlot(values, index)));
    text += ValueLabel(index);
    text += ": ";
    text += value;
    text += " \r\n";
  }
  return text;
}

SettingsParseResult ParseSettingsText(std::string_view text, SettingsValues& values) {
  SettingsParseResult result;
  Scanner in(text);
  ScanFormat(in, kPartNumberFormat, nullptr, result.partNumberMatched);
  for (int index = 0; index < kValueLines; ++index) {
    const std::string format = ValueLabel(index) + ": %X \n";
    bool unusedWord = false;
    const int taken = ScanFormat(in, format, &ValueSlot(values, index), unusedWord);
    result.valuesTaken += taken;
    if (taken != 0 && index < kRShuntLine) result.registersTaken |= 1u << index;
  }
  return result;
}

#ifndef _WIN32
FileResult SaveTextFile(const std::string& path, std::string_view text, LinkAtPath links, FileIdentity* written) {
  std::filesystem::path target;
  std::optional<struct stat> existing;
  if (FileResult r = SaveTarget(path, links, target, existing); !r.ok) return r;

  const std::lock_guard oneSave(saving);
  TemporaryOnStop removedOnStop;
  std::string tempPath;
  const int fd = CreateTemporaryBeside(target, tempPath, removedOnStop);
  if (fd < 0) return Failure("cannot create a temporary file beside " + path, errno);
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
    const FileResult r = fail("cannot write " + path);
    ::close(fd);
    return r;
  }
  if (::close(fd) != 0) return fail("cannot write " + path);
  if (::rename(tempPath.c_str(), target.c_str()) != 0) return fail("cannot replace " + path);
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

FileResult SaveSettingsFile(const std::string& path, const SettingsValues& values) {
  return SaveTextFile(path, FormatSettingsFile(values));
}
#endif  // _WIN32

FileResult ReadSettingsText(std::FILE* stream, const std::string& name, std::string& text) {
  // Read one byte past the limit to tell a full-size file from a larger one.
  std::string read;
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while (read.size() <= kMaxSettingsFileBytes && (n = std::fread(chunk.data(), 1, chunk.size(), stream)) > 0)
    read.append(chunk.data(), n);
  if (std::ferror(stream) != 0) return Failure("cannot read " + name, errno);
  if (read.size() > kMaxSettingsFileBytes)
    return FileResult{false, "cannot load " + name + ": larger than 4 MiB, not a settings file"};
  text = std::move(read);
  return FileResult{true, {}};
}

#ifndef _WIN32
FileResult ReadSettingsFileText(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Failure("cannot open " + path, errno);
  const FileResult r = ReadSettingsText(file, path, text);
  std::fclose(file);
  return r;
}
#endif  // _WIN32

FileResult LoadSettingsFile(const std::string& path, SettingsValues& values,
                            SettingsParseResult* parse) {
  // Only a regular file, and the open never waits: a pipe would block it
  // until someone wrote into it, and opening a device may act on it. The
  // kind is checked before the open, and again on what was opened.
  struct stat found {};
  if (::stat(path.c_str(), &found) != 0) return Failure("cannot open " + path, errno);
  if (!S_ISREG(found.st_mode)) return NotARegularFile("cannot load", path, found.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failure("cannot open " + path, errno);
  if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
    const int error = errno;
    ::close(fd);
    return S_ISREG(found.st_mode) ? Failure("cannot open " + path, error)
                                  : NotARegularFile("cannot load", path, found.st_mode);
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    const int error = errno;
    ::close(fd);
    return Failure("cannot open " + path, error);
  }
  std::string text;
  const FileResult read = ReadSettingsText(file, path, text);
  std::fclose(file);
  if (!read.ok) return read;
  const SettingsParseResult result = ParseSettingsText(text, values);
  if (parse) *parse = result;
  return FileResult{true, {}};
}

}  // namespace motavik
