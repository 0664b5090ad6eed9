// Names and bits of the chip's status flags (board address 40, latched copy
// at 43) and diagnostic flags (board address 32, latched copy at 41), in the
// order the main window shows them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace motavik {

/// A status flag: its text and bit. A maskable flag is masked while Reg28
/// has the same bit set. `fullName` spells the abbreviation out and
/// `meaning` says, in one sentence, what a report of it tells the user; both
/// feed the panel's tooltips and help and `q7215ctl status --verbose`.
struct StatusFlagName {
  std::string_view text;
  int bit;
  bool maskable;
  std::string_view fullName;
  std::string_view meaning;
};

/// A diagnostic flag: its text, bit, full name and meaning (as above).
struct DiagnosticFlagName {
  std::string_view text;
  int bit;
  std::string_view fullName;
  std::string_view meaning;
};

inline constexpr std::array<StatusFlagName, 13> kStatusFlagNames = {{
    {"FF", 15, false, "Fault flag",
     "The chip reports at least one fault; the other flags say which."},
    {"POR", 14, false, "Power-on reset",
     "The chip has been reset (power applied or restored) since the flags were last cleared; "
     "its registers may hold their non-volatile defaults again."},
    {"SE", 13, false, "Serial error",
     "The chip received a serial frame it rejected (wrong length or parity); the last write may "
     "not have taken effect."},
    {"VPU", 12, false, "Pump undervoltage",
     "The gate-drive charge pump supply is below its threshold."},
    {"WD", 9, true, "Watchdog",
     "The watchdog input was not toggled within the window set by WD Min Time and WD Window "
     "Time (Reg9, Reg10)."},
    {"LOS", 8, true, "Loss of synchronisation",
     "The back-EMF commutation lost track of the rotor (stall, overload or a start-up that did "
     "not catch)."},
    {"OT", 7, true, "Overtemperature",
     "The chip temperature passed its shutdown threshold."},
    {"TW", 6, true, "Temperature warning",
     "The chip temperature passed its warning threshold."},
    {"VSU", 5, true, "Supply undervoltage",
     "The main supply voltage is below its threshold."},
    {"VRU", 4, true, "Gate-drive regulator undervoltage",
     "The gate-drive regulator output (set by Gate Drive Reg, Reg25) is below its threshold."},
    {"VLU", 3, true, "Logic regulator undervoltage",
     "The logic regulator output (set by Logic Reg Voltage, Reg25) is below its threshold."},
    {"BU", 2, true, "Bootstrap undervoltage",
     "A high-side bootstrap capacitor voltage is below its threshold; the diagnostic flags BA, "
     "BB and BC name the phase."},
    {"VO", 1, true, "VDS overvoltage",
     "A bridge MOSFET's drain-source voltage exceeded the VDS OV Threshold (Reg7) while on; the "
     "diagnostic flags AH to CL name the MOSFET."},
}};

inline constexpr std::array<DiagnosticFlagName, 10> kDiagnosticFlagNames = {{
    {"OSR", 10, "Out of speed range",
     "The motor speed left the band set by Underspeed Thresh and Over Speed Thresh (Reg23)."},
    {"BA", 9, "Bootstrap undervoltage, phase A", "The phase A bootstrap capacitor is undercharged."},
    {"BB", 8, "Bootstrap undervoltage, phase B", "The phase B bootstrap capacitor is undercharged."},
    {"BC", 7, "Bootstrap undervoltage, phase C", "The phase C bootstrap capacitor is undercharged."},
    {"AH", 6, "VDS fault, phase A high side",
     "The phase A high-side MOSFET's drain-source voltage exceeded its threshold."},
    {"AL", 5, "VDS fault, phase A low side",
     "The phase A low-side MOSFET's drain-source voltage exceeded its threshold."},
    {"BH", 4, "VDS fault, phase B high side",
     "The phase B high-side MOSFET's drain-source voltage exceeded its threshold."},
    {"BL", 3, "VDS fault, phase B low side",
     "The phase B low-side MOSFET's drain-source voltage exceeded its threshold."},
    {"CH", 2, "VDS fault, phase C high side",
     "The phase C high-side MOSFET's drain-source voltage exceeded its threshold."},
    {"CL", 1, "VDS fault, phase C low side",
     "The phase C low-side MOSFET's drain-source voltage exceeded its threshold."},
}};

/// The current-limiting bit explained, as the flags are.
inline constexpr std::string_view kCurrentLimitingName = "Current limiting";
inline constexpr std::string_view kCurrentLimitingMeaning =
    "The chip is limiting the bridge current at the limit set by Current Limit Ref (VIL) and the "
    "sense resistor.";

/// Status bit 11: the chip is limiting the current.
inline constexpr int kCurrentLimitingBit = 11;

/// Register whose bits mask the maskable status flags.
inline constexpr int kStatusMaskRegister = 28;

/// The status flag whose text is `text`; nullptr when none is.
constexpr const StatusFlagName* FindStatusFlag(std::string_view text) {
  for (const StatusFlagName& f : kStatusFlagNames)
    if (f.text == text) return &f;
  return nullptr;
}

/// The diagnostic flag whose text is `text`; nullptr when none is.
constexpr const DiagnosticFlagName* FindDiagnosticFlag(std::string_view text) {
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    if (f.text == text) return &f;
  return nullptr;
}

/// Whether `text` names a status or a diagnostic flag. Compares texts, not
/// the look-ups' pointers, which the sanitizer build cannot compare at
/// compile time.
constexpr bool IsFlagName(std::string_view text) {
  for (const StatusFlagName& f : kStatusFlagNames)
    if (f.text == text) return true;
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    if (f.text == text) return true;
  return false;
}

/// A flag's full name and meaning, whichever table holds it; empty texts
/// for a text that names no flag.
struct FlagDescription {
  std::string_view fullName;
  std::string_view meaning;
};
constexpr FlagDescription DescribeFlag(std::string_view text) {
  if (const StatusFlagName* f = FindStatusFlag(text)) return {f->fullName, f->meaning};
  if (const DiagnosticFlagName* f = FindDiagnosticFlag(text)) return {f->fullName, f->meaning};
  return {};
}

constexpr bool EveryFlagDescribed() {
  for (const StatusFlagName& f : kStatusFlagNames)
    if (f.fullName.empty() || f.meaning.empty()) return false;
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    if (f.fullName.empty() || f.meaning.empty()) return false;
  return true;
}
static_assert(EveryFlagDescribed(), "every flag needs a full name and a meaning");

/// Whether `bit` is set in `word`.
constexpr bool FlagSet(std::int32_t word, int bit) {
  return ((static_cast<std::uint32_t>(word) >> bit) & 1u) != 0;
}

}  // namespace motavik
