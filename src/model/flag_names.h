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
  int control;  // the main window's text that shows it
};

/// A diagnostic flag: its text and bit.
struct DiagnosticFlagName {
  std::string_view text;
  int bit;
  int control;  // the main window's text that shows it
};

inline constexpr std::array<StatusFlagName, 13> kStatusFlagNames = {{
    {"FF", 15, false, 1111},
    {"POR", 14, false, 1112},
    {"SE", 13, false, 1113},
    {"VPU", 12, false, 1114},
    {"WD", 9, true, 1115},
    {"LOS", 8, true, 1116},
    {"OT", 7, true, 1117},
    {"TW", 6, true, 1118},
    {"VSU", 5, true, 1119},
    {"VRU", 4, true, 1120},
    {"VLU", 3, true, 1121},
    {"BU", 2, true, 1122},
    {"VO", 1, true, 1123},
}};

inline constexpr std::array<DiagnosticFlagName, 10> kDiagnosticFlagNames = {{
    {"OSR", 10, 1137},
    {"BA", 9, 1138},
    {"BB", 8, 1139},
    {"BC", 7, 1140},
    {"AH", 6, 1141},
    {"AL", 5, 1142},
    {"BH", 4, 1143},
    {"BL", 3, 1153},
    {"CH", 2, 1144},
    {"CL", 1, 1145},
}};

/// Status bit 11: the chip is limiting the current.
inline constexpr int kCurrentLimitingBit = 11;

/// Register whose bits mask the maskable status flags.
inline constexpr int kStatusMaskRegister = 28;

/// Whether `bit` is set in `word`.
constexpr bool FlagSet(std::int32_t word, int bit) {
  return ((static_cast<std::uint32_t>(word) >> bit) & 1u) != 0;
}

}  // namespace motavik
