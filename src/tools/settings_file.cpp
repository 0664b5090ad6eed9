#include "tools/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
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

// A new file beside `target`, created exclusively so that no other file is
// ever touched: ".<name>.tmp<pid>.<n>".
int CreateTemporaryBeside(const std::filesystem::path& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + target.filename().string() + ".tmp" +
                             std::to_string(::getpid()) + "." + std::to_string(counter++);
    tempPath = (folder / name).string();
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes a completed rename durable; a failure here loses nothing that is
// already in place, so it is not reported.
void SyncFolderOf(const std::filesystem::path& target) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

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
    result.valuesTaken += ScanFormat(in, format, &ValueSlot(values, index), unusedWord);
  }
  return result;
}

FileResult SaveSettingsFile(const std::string& path, const SettingsValues& values) {
  const std::filesystem::path target(path);
  std::string tempPath;
  const int fd = CreateTemporaryBeside(target, tempPath);
  if (fd < 0) return Failure("cannot create a temporary file beside " + path, errno);

  // A replaced file keeps its permissions.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  const std::string text = FormatSettingsFile(values);
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(tempPath.c_str());
    return Failure("cannot write " + path, error);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    return Failure("cannot write " + path, error);
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    return Failure("cannot replace " + path, error);
  }
  SyncFolderOf(target);
  return FileResult{true, {}};
}

FileResult LoadSettingsFile(const std::string& path, SettingsValues& values,
                            SettingsParseResult* parse) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Failure("cannot open " + path, errno);

  // Read one byte past the limit to tell a full-size file from a larger one.
  std::string text;
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while (text.size() <= kMaxSettingsFileBytes &&
         (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    text.append(chunk.data(), n);
  const bool readFailed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);

  if (readFailed) return Failure("cannot read " + path, error);
  if (text.size() > kMaxSettingsFileBytes)
    return FileResult{false, "cannot load " + path + ": larger than 4 MiB, not a settings file"};

  const SettingsParseResult result = ParseSettingsText(text, values);
  if (parse) *parse = result;
  return FileResult{true, {}};
}

}  // namespace motavik
