// The settings file: 34 text lines holding Config[0..30], RShunt and Npp in
// hexadecimal, CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "model/register_model.h"
#include "files/whole_file.h"

namespace motavik {

/// The values a settings file carries.
struct SettingsValues {
  Config config{};        // slots 0..30 are saved; slot 31 never
  std::int32_t rShunt = kDefaultRShunt;
  std::int32_t npp = kDefaultPolePairs;
};

inline constexpr int kSettingsValueCount = 34;  // part number line counts as one match

/// Larger files are refused by LoadSettingsFile (a settings file is < 1 KiB).
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{4} << 20;  // 4 MiB

/// The whole file text, byte-exact (CR LF line ends, "%.3X " values).
std::string FormatSettingsFile(const SettingsValues& values);

/// Result of reading a settings text.
struct SettingsParseResult {
  /// How many of the 33 values (31 registers, RShunt, Npp) were taken.
  int valuesTaken = 0;
  /// Whether the part-number line matched.
  bool partNumberMatched = false;
  /// The registers whose values were taken: bit n for Config[n] (n 0..30).
  std::uint32_t registersTaken = 0;
};

/// Applies the text to `values` with the reader's matching rules: each of
/// the 34 expected lines is matched in order where the previous match
/// stopped; blanks and line ends match any run of white space; a value is
/// taken at once; a failed match leaves its value and stops at the first
/// character that does not fit. Values not matched keep what they held.
/// The writer ends every line: text after the last line end (CR or LF) is
/// a cut line and is not read, so a number cut short gives nothing.
/// A value is hexadecimal in either case after optional white space, an
/// optional sign and an optional 0x; it is stored as the number modulo 2^32
/// (negated modulo 2^32 after '-'), so overlong numbers keep their low 32
/// bits. Bounded: never reads past the text. A short text simply leaves the
/// later values unmatched; the result tells how many were taken.
SettingsParseResult ParseSettingsText(std::string_view text, SettingsValues& values);

/// Writes the settings file with SaveTextFile, a symbolic link followed.
FileResult SaveSettingsFile(const std::string& path, const SettingsValues& values);

/// Reads the whole of `stream` into `text` (at most kMaxSettingsFileBytes;
/// more is refused); `name` names it in messages. On failure `text` is left
/// as it was.
FileResult ReadSettingsText(std::FILE* stream, const std::string& name, std::string& text);

/// Opens `path` once and reads it whole, as ReadSettingsText: a pipe or a
/// FIFO as well (the command line's load takes one).
FileResult ReadSettingsFileText(const std::string& path, std::string& text);

/// Reads the whole file (at most a few megabytes; larger files are refused)
/// and applies it with ParseSettingsText. On failure nothing changes. Only a
/// regular file is read: anything else (a FIFO, a folder, a device) is
/// refused without waiting, and a device is not even opened.
FileResult LoadSettingsFile(const std::string& path, SettingsValues& values,
                            SettingsParseResult* parse = nullptr);

}  // namespace motavik
