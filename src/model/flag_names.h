// Names and bits of the chip's status flags (board address 40, latched copy
// at 43) and diagnostic flags (board address 32, latched copy at 41), in the
// order the main window shows them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace motavik {

/// A status flag: its text and bit. A maskable flag is masked while Reg28
/// has the same bit set. The full name and the meaning explain the flag to a
/// person (a tooltip, `q7215ctl status --verbose`).
struct StatusFlagName {
  std::string_view text;
  int bit;
  bool maskable;
  std::string_view fullName;
  std::string_view meaning;
};

/// A diagnostic flag: its text and bit, its full name and meaning.
struct DiagnosticFlagName {
  std::string_view text;
  int bit;
  std::string_view fullName;
  std::string_view meaning;
};

// clang-format off
inline constexpr std::array<StatusFlagName, 13> kStatusFlagNames = {{
    {"FF",  15, false, "Fault flag",
     "the chip reports a fault: at least one of the flags below is set"},
    {"POR", 14, false, "Power-on reset",
     "the chip was reset (power-up or a supply dip) and reloaded its registers from its non-volatile memory"},
    {"SE",  13, false, "Serial error",
     "a serial transfer to the chip was rejected (wrong length or check bits); the chip ignored it"},
    {"VPU", 12, false, "Pump undervoltage",
     "the charge-pump supply of the high-side gate drives is below its threshold"},
    {"WD",   9, true,  "Watchdog",
     "the watchdog saw its input outside the window set by WM, WW and WC"},
    {"LOS",  8, true,  "Loss of synchronisation",
     "the chip lost track of the rotor: no valid back-EMF zero crossing where one was due"},
    {"OT",   7, true,  "Overtemperature",
     "the chip is above its shut-down temperature; the bridge is switched off"},
    {"TW",   6, true,  "Temperature warning",
     "the chip is above its warning temperature"},
    {"VSU",  5, true,  "Supply undervoltage",
     "the main supply is below its undervoltage threshold"},
    {"VRU",  4, true,  "Gate-drive regulator undervoltage",
     "the gate-drive regulator output (VRG) is below its threshold"},
    {"VLU",  3, true,  "Logic regulator undervoltage",
     "the logic regulator output (VLR) is below its threshold"},
    {"BU",   2, true,  "Bootstrap undervoltage",
     "a high-side bootstrap capacitor is not charged enough (the diagnostic flags BA, BB, BC name the phase)"},
    {"VO",   1, true,  "VDS overvoltage",
     "a bridge transistor's drain-source voltage rose above the VDS threshold (VT) while on: a short or an "
     "overload (the diagnostic flags AH to CL name the transistor)"},
}};
// clang-format on

// clang-format off
inline constexpr std::array<DiagnosticFlagName, 10> kDiagnosticFlagNames = {{
    {"OSR", 10, "Speed over range",
     "the speed count passed its ten bits; the flag is the count's bit 10"},
    {"BA",   9, "Bootstrap undervoltage A", "the bootstrap capacitor of phase A is not charged enough"},
    {"BB",   8, "Bootstrap undervoltage B", "the bootstrap capacitor of phase B is not charged enough"},
    {"BC",   7, "Bootstrap undervoltage C", "the bootstrap capacitor of phase C is not charged enough"},
    {"AH",   6, "VDS fault A high side", "the high-side transistor of phase A exceeded the VDS threshold"},
    {"AL",   5, "VDS fault A low side", "the low-side transistor of phase A exceeded the VDS threshold"},
    {"BH",   4, "VDS fault B high side", "the high-side transistor of phase B exceeded the VDS threshold"},
    {"BL",   3, "VDS fault B low side", "the low-side transistor of phase B exceeded the VDS threshold"},
    {"CH",   2, "VDS fault C high side", "the high-side transistor of phase C exceeded the VDS threshold"},
    {"CL",   1, "VDS fault C low side", "the low-side transistor of phase C exceeded the VDS threshold"},
}};
// clang-format on

/// The current-limiting bit explained, as the flags are.
inline constexpr std::string_view kCurrentLimitingName = "Current limiting";
inline constexpr std::string_view kCurrentLimitingMeaning =
    "the chip is limiting the bridge current at the limit set by VIL and the sense resistor";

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
