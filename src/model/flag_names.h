// Names and bits of the chip's status flags (board address 40, latched copy
// at 43) and diagnostic flags (board address 32, latched copy at 41), in the
// order the main window shows them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace motavik {

/// A status flag: its text and bit. A maskable flag is masked while Reg28
/// has the same bit set.
struct StatusFlagName {
  std::string_view text;
  int bit;
  bool maskable;
};

/// A diagnostic flag: its text and bit.
struct DiagnosticFlagName {
  std::string_view text;
  int bit;
};

inline constexpr std::array<StatusFlagName, 13> kStatusFlagNames = {{
    {"FF", 15, false},
    {"POR", 14, false},
    {"SE", 13, false},
    {"VPU", 12, false},
    {"WD", 9, true},
    {"LOS", 8, true},
    {"OT", 7, true},
    {"TW", 6, true},
    {"VSU", 5, true},
    {"VRU", 4, true},
    {"VLU", 3, true},
    {"BU", 2, true},
    {"VO", 1, true},
}};

inline constexpr std::array<DiagnosticFlagName, 10> kDiagnosticFlagNames = {{
    {"OSR", 10},
    {"BA", 9},
    {"BB", 8},
    {"BC", 7},
    {"AH", 6},
    {"AL", 5},
    {"BH", 4},
    {"BL", 3},
    {"CH", 2},
    {"CL", 1},
}};

/// Status bit 11: the chip is limiting the current.
inline constexpr int kCurrentLimitingBit = 11;

/// Register whose bits mask the maskable status flags.
inline constexpr int kStatusMaskRegister = 28;

/// Whether `text` names a status or a diagnostic flag.
constexpr bool IsFlagName(std::string_view text) {
  for (const StatusFlagName& f : kStatusFlagNames)
    if (f.text == text) return true;
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    if (f.text == text) return true;
  return false;
}

/// Whether `bit` is set in `word`.
constexpr bool FlagSet(std::int32_t word, int bit) {
  return ((static_cast<std::uint32_t>(word) >> bit) & 1u) != 0;
}

}  // namespace motavik
