// The field catalogue: every named run of bits inside the register words and
// who writes it. Binding, tuning, the RUN button, the non-volatile write and
// the command line find their fields here and nowhere else; which control of
// the panel shows a field is the panel's control table's business.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/register_model.h"

namespace motavik {

/// Who writes a field (bit set).
enum FieldWriter : unsigned {
  kWrittenByPage = 1u << 0,     // copied from/to its list by the binding passes
  kWrittenByTuning = 1u << 1,   // also set by automatic tuning
  kWrittenByRun = 1u << 2,      // the RUN button
  kWrittenByNvm = 1u << 3,      // the non-volatile write sequence
  kWrittenByMaskBox = 1u << 4,  // a mask check box of the main window
};

struct Field {
  std::string_view name;   // abbreviation as the pages show it (or a descriptive name)
  int reg;                 // register number 0..30
  unsigned shift;          // lowest bit
  std::uint32_t mask;      // bits occupied, already shifted
  std::uint32_t defaultCode;
  std::string_view label;  // label beside the field's control
  unsigned writers;        // FieldWriter bits

  /// Number of bits of the code (10 for DI, whose mask also covers bit 0).
  constexpr unsigned Width() const {
    std::uint32_t m = CodeMask();
    unsigned w = 0;
    while (m) { w += m & 1u; m >>= 1; }
    return w;
  }
  /// Mask of the code after shifting: (mask >> shift).
  constexpr std::uint32_t CodeMask() const { return mask >> shift; }
  /// Number of codes: 2^width.
  constexpr std::uint32_t CodeCount() const { return CodeMask() + 1; }

  /// The field's code in a word: (word >> shift) AND (mask >> shift).
  constexpr std::uint32_t Read(std::int32_t word) const {
    return (static_cast<std::uint32_t>(word) >> shift) & CodeMask();
  }
  /// The field update of this field.
  constexpr std::int32_t Update(std::int32_t word, std::int64_t code) const {
    return FieldUpdate(word, shift, mask, code);
  }
  constexpr std::uint32_t Get(const Config& c) const { return Read(c[reg]); }
  constexpr void Set(Config& c, std::int64_t code) const { c[reg] = Update(c[reg], code); }
};

namespace field_table {
inline constexpr unsigned P = kWrittenByPage;
inline constexpr unsigned PT = kWrittenByPage | kWrittenByTuning;
inline constexpr unsigned R = kWrittenByRun;
inline constexpr unsigned N = kWrittenByNvm;
inline constexpr unsigned M = kWrittenByMaskBox;

// The catalogue, by register and from the highest bit down. It is a constant
// here so that other tables can check their field names while compiling.
// clang-format off
inline constexpr std::array kFields = std::to_array<Field>({
//   name       reg sh mask   def  label                         writers
    {"MOD",       0, 9, 0x200,  0, "Modulation Mode",           P},
    {"PMD",       0, 7, 0x080,  0, "PWM Mode",                  P},
    {"PW",        0, 1, 0x07E, 38, "PWM Fixed Period",          PT},
    {"DP",        1, 7, 0x380,  0, "PWM Dither Freq Step",      P},
    {"DD",        1, 5, 0x060,  0, "PWM Dither Dwell Time",     P},
    {"DS",        1, 1, 0x01E,  0, "PWM Dither Step Count",     P},
    {"DT",        2, 1, 0x07E, 32, "Dead Time",                 P},
    {"IR1",       3, 5, 0x1E0,  0, "Turn-On Current 1",         P},
    {"IR2",       3, 1, 0x01E,  0, "Turn-On Current 2",         P},
    {"IF1",       4, 5, 0x1E0,  0, "Turn-Off Current 1",        P},
    {"IF2",       4, 1, 0x01E,  0, "Turn-Off Current 2",        P},
    {"TRS",       5, 5, 0x1E0,  0, "Turn-On Time",              P},
    {"TFS",       5, 1, 0x01E,  0, "Turn Off Time",             P},
    {"OBT",       6, 5, 0x3E0,  7, "Current Limit Blk Time",    P},
    {"VIL",       6, 1, 0x01E, 15, "Current Limit Ref",         PT},
    {"MIT",       7, 8, 0x300,  0, "SenseAmp Max Thresh",       P},
    {"VT",        7, 1, 0x07E, 31, "VDS OV Threshold",          P},
    {"VDQ",       8, 8, 0x100,  0, "VDS Qualifier Mode",        P},
    {"VQT",       8, 1, 0x07E, 63, "VDS Qualify Time",          P},
    {"WM",        9, 1, 0x03E,  0, "WD Min Time",               P},
    {"WC",       10, 6, 0x3C0,  0, "WD Cycle Count",            P},
    {"WW",       10, 1, 0x03E,  0, "WD Window Time",            P},
    {"CP",       11, 5, 0x1E0,  7, "Controller Prop Gain",      PT},
    {"CI",       11, 1, 0x01E,  7, "Controller Int Gain",       PT},
    {"CPT",      12, 5, 0x1E0,  0, "Controller Prop Gain",      PT},
    {"CIT",      12, 1, 0x01E,  0, "Controller Int Gain",       PT},
    {"BW",       13, 1, 0x03E,  4, "BEMF Window",               PT},
    {"BS",       14, 5, 0x060,  0, "BEMF Sampling",             PT},
    {"BF",       14, 1, 0x01E,  1, "WM BEMF Filter Time",       PT},
    {"HT",       15, 6, 0x3C0,  1, "Align Time",                PT},
    {"HD",       15, 1, 0x03E,  5, "Peak Align Duty",           PT},
    {"STM",      16, 9, 0x200,  0, "Start Coast Mode",          PT},
    {"RSC",      16, 8, 0x100,  0, "Restart Control",           P},
    {"KM",       16, 3, 0x078,  7, "Motor Constant",            P},
    {"HR",       16, 1, 0x006,  0, "Align Duty Rise",           PT},
    {"WIN",      17, 8, 0x100,  0, "Windmill Mode",             P},
    {"WMF",      17, 5, 0x0E0,  2, "Windmill Min Det Freq",     P},
    {"WBD",      17, 1, 0x01E,  7, "Windmill Duty Cycle",       P},
    {"SF2",      18, 5, 0x1E0,  7, "Final Freq",                PT},
    {"SF1",      18, 1, 0x01E,  7, "Initial Freq",              PT},
    {"SD2",      19, 5, 0x1E0,  7, "Final Duty",                PT},
    {"SD1",      19, 1, 0x01E,  7, "Initial Duty",              PT},
    {"STS",      20, 5, 0x1E0,  4, "Step Time",                 PT},
    {"SFS",      20, 1, 0x01E,  7, "Frequency Step",            PT},
    {"SGL",      21, 5, 0x3E0,  5, "Acceleration Limit",        PT},
    {"SG",       21, 1, 0x01E,  5, "Gain",                      PT},
    {"DV",       22, 8, 0x300,  1, "Voltage Compensation",      PT},
    {"DF",       22, 6, 0x0C0,  0, "Deceleration Factor",       P},
    {"SR",       22, 1, 0x00E,  0, "Resolution",                PT},
    {"SL",       23, 5, 0x1E0,  7, "Underspeed Thresh",         PT},
    {"SH",       23, 1, 0x01E,  7, "Over Speed Thresh",         PT},
    {"SAV",      24, 8, 0x300,  0, "Write NVM (SAV)",           N},
    {"ESF",      25, 9, 0x200,  1, "Enable Stop on Fail",       P},
    {"VLR",      25, 8, 0x100,  0, "Logic Reg Voltage",         P},
    {"VRG",      25, 7, 0x080,  1, "Gate Drive Reg",            P},
    {"OPM",      25, 6, 0x040,  0, "Operating Mode",            P},
    {"LWK",      25, 5, 0x020,  0, "Wake Mode",                 P},
    {"IPI",      25, 4, 0x010,  0, "PWM Sense",                 P},
    {"DIL",      25, 3, 0x008,  0, "Current Limit",             PT},
    {"CM",       25, 1, 0x006,  0, "Motor Control Mode",        P},
    {"PAM",      26, 9, 0x200,  0, "Phase Adv Mode",            P},
    {"KIP",      26, 7, 0x180,  0, "Control Gain",              P},
    {"PA",       26, 1, 0x07E,  0, "Phase Advance",             P},
    {"LEN",      27, 8, 0x100,  0, "LIN Enable",                P},
    {"GTS",      27, 7, 0x080,  0, "Go To Sleep",               P},
    {"OVM",      27, 5, 0x060,  0, "Overmodulation",            P},
    {"DRM",      27, 4, 0x010,  0, "Drive Mode",                P},
    {"BRK",      27, 3, 0x008,  0, "Brake Function",            P},
    {"DIR",      27, 2, 0x004,  0, "Rotation Direction",        P},
    {"RUN",      27, 1, 0x002,  0, "run bit",                   R},
    {"MASK_WD",  28, 9, 0x200,  0, "mask of WD",                M},
    {"MASK_LOS", 28, 8, 0x100,  0, "mask of LOS",               M},
    {"MASK_OT",  28, 7, 0x080,  0, "mask of OT",                M},
    {"MASK_TW",  28, 6, 0x040,  0, "mask of TW",                M},
    {"MASK_VSU", 28, 5, 0x020,  0, "mask of VSU",               M},
    {"MASK_VRU", 28, 4, 0x010,  0, "mask of VRU",               M},
    {"MASK_VLU", 28, 3, 0x008,  0, "mask of VLU",               M},
    {"MASK_BU",  28, 2, 0x004,  0, "mask of BU",                M},
    {"MASK_VO",  28, 1, 0x002,  0, "mask of VO",                M},
    {"DGS",      29, 8, 0x300,  0, "Diag Output",               P},
    {"DSR",      29, 7, 0x080,  0, "Disable Serial Reset",      N},
    {"LBR",      29, 5, 0x020,  0, "LIN Baud Rate",             P},
    {"CKS",      29, 4, 0x010,  0, "SDO Output",                P},
    {"RBS",      29, 1, 0x00E,  0, "Select Data Out (RBS)",     P},
    {"DI",       30, 1, 0x7FF,  0, "Demand Input (DI):",        PT},
});
// clang-format on
}  // namespace field_table

/// The whole catalogue, by register and from the highest bit down.
constexpr std::span<const Field> FieldCatalogue() { return field_table::kFields; }

/// Look-up by name ("SG", "DI", "RUN", "MASK_WD", ...); nullptr when unknown.
constexpr const Field* FindField(std::string_view name) {
  for (const Field& f : field_table::kFields)
    if (f.name == name) return &f;
  return nullptr;
}

/// Look-up that must succeed (names known at compile time).
const Field& FieldByName(std::string_view name);

/// A field of the catalogue found while compiling: a name that no field has
/// is no constant expression, so a misspelt name does not compile.
consteval const Field& CatalogueField(std::string_view name) {
  for (const Field& f : field_table::kFields)
    if (f.name == name) return f;
  throw "no field of the catalogue has this name";
}

// The fields the code names itself (the run bit, the memory's fields, the
// ones the readbacks' conversions, the tuning and the demand hang on).
inline constexpr const Field& kRunField = CatalogueField("RUN");
inline constexpr const Field& kSavField = CatalogueField("SAV");
inline constexpr const Field& kDsrField = CatalogueField("DSR");
inline constexpr const Field& kMitField = CatalogueField("MIT");
inline constexpr const Field& kPwField = CatalogueField("PW");
inline constexpr const Field& kCmField = CatalogueField("CM");
inline constexpr const Field& kDiField = CatalogueField("DI");

/// The pole-pair pseudo-field: Npp bits 0..7, shown by a list whose entry
/// index is the number of pole pairs - 1.
struct PolePairField {
  static constexpr std::string_view name = "Npp";
  static constexpr std::string_view label = "Number of pole pairs               (Npp)";
  static constexpr std::int32_t defaultValue = kDefaultPolePairs;
  static constexpr int kListEntries = 50;
  static constexpr std::int32_t Count(std::int32_t npp) { return npp & 0xFF; }
  /// Npp after a list selection: (Npp AND 0xFF00) OR ((index + 1) AND 0xFF).
  static constexpr std::int32_t FromIndex(std::int32_t npp, int index) {
    return (npp & 0xFF00) | ((index + 1) & 0xFF);
  }
  static constexpr int ToIndex(std::int32_t npp) { return Count(npp) - 1; }
};

/// Whether `name` is a field of the catalogue or the pole-pair pseudo-field.
constexpr bool IsFieldName(std::string_view name) {
  if (name == PolePairField::name) return true;
  // Compares names only: a pointer compared at compile time trips the
  // undefined-behaviour sanitizer's checks in a constant expression.
  for (const Field& f : field_table::kFields)
    if (f.name == name) return true;
  return false;
}

}  // namespace motavik
