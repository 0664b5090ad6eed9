#include "files/settings_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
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
  // The writer ends every line: a last line without its line end was cut
  // (a copy or a save that stopped), and a number cut there would load as
  // another number. It is not read.
  const std::size_t lastEnd = text.find_last_of("\r\n");
  text = lastEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastEnd + 1);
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

FileResult SaveSettingsFile(const std::string& path, const SettingsValues& values) {
  return SaveTextFile(path, FormatSettingsFile(values));
}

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
  // until someone wrote into it, and opening a device may act on it.
  const WholeFileRead file = ReadRegularFile(path, kMaxSettingsFileBytes);
  switch (file.outcome) {
    case WholeFileOutcome::kRead:
      break;
    case WholeFileOutcome::kCannotOpen:
      return FileResult{false, "cannot open " + path + ": " + file.reason};
    case WholeFileOutcome::kNotRegular:
      return FileResult{false, "cannot load " + path + ": it is " + file.reason + ", not a regular file"};
    case WholeFileOutcome::kTooLarge:
      return FileResult{false, "cannot load " + path + ": larger than 4 MiB, not a settings file"};
    case WholeFileOutcome::kCannotRead:
      return FileResult{false, "cannot read " + path + ": " + file.reason};
  }
  const SettingsParseResult result = ParseSettingsText(file.text, values);
  if (parse) *parse = result;
  return FileResult{true, {}};
}

}  // namespace motavik
