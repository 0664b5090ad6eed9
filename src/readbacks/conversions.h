// Register fields converted into physical units and into the texts the panel
// shows: the speed step, the current limit of the Data Acquisition window and
// the derived labels of the Speed Control and Bridge PWM pages. The seven
// readbacks have their own table (readbacks.h).
//
// All arithmetic is IEEE double precision in the order the formulas are
// written; texts are C printf formats. A quantity that would divide by zero
// (no pole pairs, no sense resistor) is reported unavailable and shown as
// kUnavailable instead of a meaningless number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/register_model.h"

namespace motavik {

/// Step in Hz of one speed count for an SR code: 0.1, 0.2, 0.4, 0.8, 1.6 for
/// codes 0..4, then 3.2 for 5, 6 and 7 (and any larger code).
double SpeedStep(std::uint32_t srCode);

/// Text shown where a value cannot be computed.
inline constexpr std::string_view kUnavailable = "---";

/// Current limit in A implied by CM, MIT, VIL and DI (Reg30) with the sense
/// resistor `rShunt` in milliohm; nothing when rShunt == 0.
std::optional<double> CurrentLimitAmps(const Config& config, std::int32_t rShunt);

/// " %1.3lf A" of the current limit, or kUnavailable.
std::string CurrentLimitText(const Config& config, std::int32_t rShunt);

/// Labels derived from the register image: texts 1163, 1164, 1165, 1166 of
/// Speed Control and 1084 of Bridge PWM.
struct DerivedLabels {
  std::string underspeedHz, overspeedHz, underspeedRpm, overspeedRpm, pwmPeriod;
};
/// The rpm labels are kUnavailable when the pole-pair count (npp & 0xFF) is 0.
DerivedLabels ComputeDerivedLabels(const Config& config, std::int32_t npp);

}  // namespace motavik
