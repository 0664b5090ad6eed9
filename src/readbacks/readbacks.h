// The seven readbacks of the board, one row each: motor speed, average supply
// current, supply voltage, chip temperature, demand input, applied bridge peak
// duty cycle and applied phase advance. A row says which board word the value
// comes from, how it is converted into physical units, and how the panel, the
// chart, the recording and the command line name and show it. Everything that
// lists the readbacks walks this table, in its order.
//
// All arithmetic is IEEE double precision in the order the formulas are
// written; texts are C printf formats. A quantity that would divide by zero
// (no pole pairs, no sense resistor) is unavailable: its value is empty and
// its text is kUnavailable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/register_model.h"

namespace motavik {

/// The readbacks, in the order of the table (and of the windows that list them).
enum class Readback : std::size_t {
  kSpeed,
  kCurrent,
  kVoltage,
  kTemperature,
  kDemand,
  kDuty,
  kPhaseAdvance,
};
inline constexpr std::size_t kReadbackCount = 7;

/// One thing per readback, indexed by Readback.
template <typename T>
struct PerReadback {
  std::array<T, kReadbackCount> values{};

  T& operator[](Readback id) { return values[static_cast<std::size_t>(id)]; }
  const T& operator[](Readback id) const { return values[static_cast<std::size_t>(id)]; }
  bool operator==(const PerReadback&) const = default;
};

/// The readbacks in physical units; empty where a value cannot be computed.
using PhysicalReadbacks = PerReadback<std::optional<double>>;
/// The texts of the readbacks in physical units, without unit.
using ReadbackTexts = PerReadback<std::string>;

/// What the conversions take besides the readback's count: the register image
/// (SR, MIT, PAM), the pole-pair word (only bits 0..7 count) and the sense
/// resistor in milliohm.
struct ReadbackFacts {
  const Config& config;
  std::int32_t npp;
  std::int32_t rShunt;
};

/// A readback's value in physical units from its count; empty when it cannot
/// be computed.
using ReadbackConversion = std::optional<double> (*)(std::uint32_t count, const ReadbackFacts& facts);

/// One row of the table.
struct ReadbackQuantity {
  Readback id;

  // Where the value comes from.
  int slot;  // BoardWords slot of its word: address 32 + slot
  /// Bits of the diagnostic word (slot 0) put over the ten data bits
  /// (bits 1..10) of its word to make its count: bit 10 for the speed.
  std::uint32_t diagnosticBits;
  ReadbackConversion convert;

  // The panel.
  std::string_view mainLabel;         // "Motor Speed": beside its count on the main window
  std::string_view acquisitionLabel;  // "Motor Speed ": beside its value on Data Acquisition
  int wordControl;                    // the id of the main window's text of its count
  int valueControl;                   // the id of Data Acquisition's text of its value
  std::string_view unit;              // "rpm": after its value, on every window and line
  const char* displayFormat;          // " %3.1lf": its value on Data Acquisition

  // The chart.
  std::string_view name;  // "Speed"; the line is named "Speed (rpm)"
  /// Quantities with the same scale share one value axis (demand and duty,
  /// both percent of full scale).
  int scale;
  /// Of its line, 0xRRGGBB: the Okabe-Ito colours, distinct for colour-blind
  /// readers; the chart darkens or lightens it to stand out on its background.
  std::uint32_t colour;
  bool shownAtStart;     // its line is drawn when the chart opens
  /// The least span of its value axis, in its unit, so that a steady value
  /// (a standing motor) is not blown up into noise.
  double minimumAxisSpan;

  // The command line's monitor and the recording.
  std::string_view monitorName;  // "speed": before its value in a monitor line
  std::string_view csvColumn;    // "speed_rpm"
  const char* csvFormat;         // "%.1f": every digit a readback step can produce
};

/// The conversions of the table (readbacks.cpp).
namespace readback_conversions {
/// rpm: count times the speed step of SR, per second into per minute, over the
/// pole pairs; none without pole pairs.
std::optional<double> SpeedRpm(std::uint32_t count, const ReadbackFacts& f);
/// A: the sense voltage (1.8 V full scale) over the gain of MIT and the sense
/// resistor; none without a resistor.
std::optional<double> SupplyCurrentAmps(std::uint32_t count, const ReadbackFacts& f);
std::optional<double> SupplyVoltage(std::uint32_t count, const ReadbackFacts& f);
std::optional<double> ChipTemperatureC(std::uint32_t count, const ReadbackFacts& f);
/// Percent of the ten-bit full scale: (count / 1023.0) * 100.0.
std::optional<double> PercentOfFullScale(std::uint32_t count, const ReadbackFacts& f);
/// Electrical degrees, 0.7 per count; the full scale reads 60 in manual mode.
std::optional<double> PhaseAdvanceDeg(std::uint32_t count, const ReadbackFacts& f);
}  // namespace readback_conversions

/// The diagnostic word's bit that is the speed's eleventh bit.
inline constexpr std::uint32_t kDiagnosticSpeedBit = 0x400u;

namespace readback_rows {
using namespace readback_conversions;

// clang-format off
inline constexpr std::array<ReadbackQuantity, kReadbackCount> kReadbacks = {{
//  id                       slot diag.bits           conversion
//  main label              acquisition label                 word  value  unit   display
//  chart name       scale colour    shown  span  monitor name     CSV column           CSV format
    {Readback::kSpeed,        1, kDiagnosticSpeedBit, SpeedRpm,
     "Motor Speed",         "Motor Speed ",                   1110, 1110,  "rpm", " %3.1lf",
     "Speed",         0,   0x56b4e9, true,  100,  "speed",         "speed_rpm",         "%.1f"},
    {Readback::kCurrent,      2, 0,                   SupplyCurrentAmps,
     "Avg Supply Current",  "Average Supply Current",         1146, 1146,  "A",   " %3.2lf",
     "Current",       1,   0x009e73, true,  0.1,  "current",       "current_A",         "%.3f"},
    {Readback::kVoltage,      3, 0,                   SupplyVoltage,
     "Supply Voltage",      "Supply Voltage",                 1147, 1147,  "V",   " %3.1lf",
     "Voltage",       2,   0xf0e442, false, 1,    "voltage",       "voltage_V",         "%.4f"},
    {Readback::kTemperature,  4, 0,                   ChipTemperatureC,
     "Chip Temperature",    "Chip Temparature",               1148, 1148,  "deg", " %3.1lf",
     "Temperature",   3,   0xcc79a7, false, 5,    "temperature",   "temperature_deg",   "%.3f"},
    {Readback::kDemand,       5, 0,                   PercentOfFullScale,
     "Demand Input",        "Demand Input",                   1149, 1149,  "%",   " %3.1lf",
     "Demand",        4,   0x0072b2, true,  10,   "demand",        "demand_pct",        "%.2f"},
    {Readback::kDuty,         6, 0,                   PercentOfFullScale,
     "Bridge Peak D Cycle", "Applied Bridge Peak duty Cycle", 1150, 1160,  "%",   " %3.1lf",
     "Duty",          4,   0xd55e00, true,  10,   "duty",          "duty_pct",          "%.2f"},
    {Readback::kPhaseAdvance, 7, 0,                   PhaseAdvanceDeg,
     "Phase Advance",       "Applied Phase Advance",          1151, 1161,  "deg", " %3.1lf",
     "Phase advance", 5,   0x000000, false, 5,    "phase advance", "phase_advance_deg", "%.1f"},
}};
// clang-format on

// The table is indexed by Readback.
static_assert([] {
  for (std::size_t i = 0; i < kReadbacks.size(); ++i) {
    if (kReadbacks[i].id != static_cast<Readback>(i)) return false;
  }
  return true;
}());

}  // namespace readback_rows

/// The whole table, in the order of Readback.
constexpr const std::array<ReadbackQuantity, kReadbackCount>& ReadbackQuantities() {
  return readback_rows::kReadbacks;
}
constexpr const ReadbackQuantity& QuantityOf(Readback id) {
  return readback_rows::kReadbacks[static_cast<std::size_t>(id)];
}

/// The least and the greatest value a readback can have.
struct ReadbackRange {
  double least;
  double greatest;
};
/// What the readback's conversion gives over every count, every register
/// setting it reads, any pole-pair count and any sense resistor.
ReadbackRange RangeOfReadback(Readback id);

/// "Speed (rpm)": the chart's name of the quantity, with its unit.
std::string SeriesName(const ReadbackQuantity& q);

/// The count of `q` in `words`: the ten data bits of its word, with the
/// diagnostic bits of its row over them.
std::uint32_t ReadbackCount(const ReadbackQuantity& q, const BoardWords& words);

/// Converts the readbacks of BoardWords slots 0..7 with SR, MIT and PAM of
/// `config`, the pole-pair word `npp` and the sense resistor `rShunt` in
/// milliohm.
PhysicalReadbacks ComputeReadbacks(const BoardWords& words, const Config& config,
                                   std::int32_t npp, std::int32_t rShunt);

/// The texts of the Data Acquisition window, each in its display format;
/// kUnavailable for a value that is not available.
ReadbackTexts FormatReadbacks(const PhysicalReadbacks& r);

/// "0x%.3X" of the seven counts, as the main window shows them, in table order.
std::array<std::string, kReadbackCount> MainReadbackHexTexts(const BoardWords& words);

/// What one readback shows: its count on the main window and its value in
/// physical units on the Data Acquisition window.
struct ShownReadback {
  std::string hex;       // "0x1F4"
  std::string physical;  // " 3000.0" or kUnavailable
};

/// Both texts of every readback, in table order.
std::array<ShownReadback, kReadbackCount> ShownReadbacks(const BoardWords& words, const Config& config,
                                                         std::int32_t npp, std::int32_t rShunt);

}  // namespace motavik
