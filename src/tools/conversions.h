// Readback words and register fields converted into physical units and into
// the texts the panel shows: motor speed, supply current, voltage, chip
// temperature, demand, duty cycle and phase advance of the Data Acquisition
// window, the current limit, the derived labels of the Speed Control and
// Bridge PWM pages, and the raw hexadecimal readbacks of the main window.
//
// All arithmetic is IEEE double precision in the order the formulas are
// written; texts are C printf formats. A quantity that would divide by zero
// (no pole pairs, no sense resistor) is reported unavailable and shown as
// kUnavailable instead of a meaningless number.
#pragma once

#include <array>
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

/// The seven readbacks in physical units. NaN-free: the flags say what is
/// available.
struct PhysicalReadbacks {
  double speedRpm = 0;     // rpm
  bool speedValid = false;  // false when Npp & 0xFF == 0
  double currentA = 0;     // A
  bool currentValid = false;  // false when RShunt == 0
  double voltageV = 0;         // V
  double temperatureC = 0;     // degrees Celsius
  double demandPct = 0;        // percent of full scale
  double dutyPct = 0;          // percent
  double phaseAdvanceDeg = 0;  // electrical degrees
};

/// Converts BoardWords slots 0..7 with SR, MIT and PAM of `config`, the
/// pole-pair word `npp` (bits 0..7) and the sense resistor `rShunt` in
/// milliohm.
PhysicalReadbacks ComputeReadbacks(const BoardWords& words, const Config& config,
                                   std::int32_t npp, std::int32_t rShunt);

/// The texts of the Data Acquisition window, without unit (" %3.1lf",
/// current " %3.2lf"); kUnavailable for a value that is not available.
struct ReadbackTexts {
  std::string speed, current, voltage, temperature, demand, duty, phaseAdvance;
};
ReadbackTexts FormatReadbacks(const PhysicalReadbacks& r);

/// Current limit in A implied by CM, MIT, VIL and DI (Reg30) with the sense
/// resistor `rShunt` in milliohm; nothing when rShunt == 0.
std::optional<double> CurrentLimitAmps(const Config& config, std::int32_t rShunt);

/// " %1.3lf A" of the current limit, or kUnavailable.
std::string CurrentLimitText(const Config& config, std::int32_t rShunt);

/// Labels derived from the register image: the under- and overspeed texts of
/// Speed Control and the PWM period of Bridge PWM.
struct DerivedLabels {
  std::string underspeedHz, overspeedHz, underspeedRpm, overspeedRpm, pwmPeriod;
};
/// The rpm labels are kUnavailable when the pole-pair count (npp & 0xFF) is 0.
DerivedLabels ComputeDerivedLabels(const Config& config, std::int32_t npp);

/// "0x%.3X" of the seven raw readback values of the main window, in the order
/// speed (with bit 10 from the diagnostic word), current, voltage,
/// temperature, demand, duty, phase advance.
std::array<std::string, 7> MainReadbackHexTexts(const BoardWords& words);

}  // namespace motavik
