// The field catalogue: every named run of bits inside the register words, with
// the control that shows it and who writes it. Binding, tuning, the RUN button
// and the non-volatile write find their fields here and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "panel/control_id.h"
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

/// How the field's control shows it.
enum class ControlKind : std::uint8_t {
  kNone,      // no control
  kList,      // drop-down list, index = code
  kCheckBox,  // ticked = 1
  kButton,    // the RUN button
};

struct Field {
  std::string_view name;   // abbreviation as the pages show it (or a descriptive name)
  int reg;                 // register number 0..30
  unsigned shift;          // lowest bit
  std::uint32_t mask;      // bits occupied, already shifted
  std::uint32_t defaultCode;
  std::string_view label;  // label beside the control
  ControlKind kind;
  ControlId control;       // {0,0} when no control shows it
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

/// The whole catalogue, by register and from the highest bit down.
std::span<const Field> FieldCatalogue();

/// Look-up by name ("SG", "DI", "RUN", "MASK_WD", ...); nullptr when unknown.
const Field* FindField(std::string_view name);

/// Look-up by the control that shows the field; nullptr when none.
const Field* FieldForControl(ControlId control);

/// Look-up that must succeed (names known at compile time).
const Field& FieldByName(std::string_view name);

/// The pole-pair pseudo-field: Npp bits 0..7, shown by Data Acquisition list
/// 1158 as index = pole pairs - 1.
struct PolePairField {
  static constexpr std::string_view name = "Npp";
  static constexpr std::string_view label = "Number of pole pairs               (Npp)";
  static constexpr ControlId control{kDataAcquisition, 1158};
  static constexpr std::int32_t defaultValue = kDefaultPolePairs;
  static constexpr int kListEntries = 50;
  static constexpr std::int32_t Count(std::int32_t npp) { return npp & 0xFF; }
  /// Npp after a list selection: (Npp AND 0xFF00) OR ((index + 1) AND 0xFF).
  static constexpr std::int32_t FromIndex(std::int32_t npp, int index) {
    return (npp & 0xFF00) | ((index + 1) & 0xFF);
  }
  static constexpr int ToIndex(std::int32_t npp) { return Count(npp) - 1; }
};

/// Other bound controls that are not fields of their own.
namespace bound {
/// Sense Amp Gain Factor list of Data Acquisition: a second view of MIT.
inline constexpr ControlId kSenseAmpGain{kDataAcquisition, 1162};
/// PWM period list of Automatic Tuning: shows PW, read only by tuning.
inline constexpr ControlId kTuningPwmPeriod{kAutomaticTuning, 1168};
}  // namespace bound

}  // namespace motavik
