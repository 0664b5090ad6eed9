// Facts about the motor that the chip does not report and the user gives as
// whole numbers: the values each may take and the one it has until the user
// gives it. The panel's edits and lists and q7215ctl's options take them from
// here.
#pragma once

#include <cstdint>

#include "model/field_catalogue.h"
#include "model/register_model.h"

namespace motavik::motor {

struct FactRange {
  std::int32_t min;
  std::int32_t max;
  std::int32_t byDefault;
};

/// Pole pairs: the entries of the Npp list.
inline constexpr FactRange kPolePairs{1, PolePairField::kListEntries, kDefaultPolePairs};

/// Current-sense resistor in milliohm; 0 leaves the current unavailable.
inline constexpr FactRange kSenseResistorMilliohm{0, 10000, kDefaultRShunt};

/// Maximum motor speed in rpm, as the tuning window's edit takes it; the
/// tuning itself needs more than 0.
inline constexpr FactRange kMaxSpeedRpm{0, 1000000, 0};

}  // namespace motavik::motor
