#include "readbacks/conversions.h"

#include <array>

#include "model/field_catalogue.h"
#include "readbacks/fp_rounding.h"
#include "readbacks/number_text.h"

namespace motavik {
namespace {

/// Speed step in Hz per SR code; codes past the table use the last entry.
constexpr std::array<double, 6> kSpeedSteps = {0.1, 0.2, 0.4, 0.8, 1.6, 3.2};

/// Sense-amplifier threshold in volts per MIT code ("200mV" .. " 25mV").
constexpr std::array<double, 4> kSenseThresholdV = {0.2, 0.1, 0.05, 0.025};

constexpr std::uint32_t kCurrentModeCm = 2;  // CM entry "Current"

std::uint32_t Code(const Config& config, std::string_view field) {
  return FieldByName(field).Get(config);
}

}  // namespace

double SpeedStep(std::uint32_t srCode) {
  return kSpeedSteps[srCode < kSpeedSteps.size() ? srCode : kSpeedSteps.size() - 1];
}

std::optional<double> CurrentLimitAmps(const Config& config, std::int32_t rShunt) {
  if (rShunt == 0) return std::nullopt;
  const double f = kSenseThresholdV[Code(config, "MIT")];
  if (Code(config, "CM") != kCurrentModeCm) {
    return ((f * ((Code(config, "VIL") + 1.0) / 16.0)) * 1000.0) / rShunt;
  }
  // In current mode the top five bits of the demand (bits 6..10 of Reg30)
  // set the limit in 31 steps of the threshold.
  const std::uint32_t reg30 = static_cast<std::uint32_t>(config[30]);
  const std::uint32_t k = (((reg30 >> 1) & 0x7FFu) >> 5) & 0x1Fu;
  return (((k * f) * 1000.0) / rShunt) / 31.0;
}

std::string CurrentLimitText(const Config& config, std::int32_t rShunt) {
  const std::optional<double> limit = CurrentLimitAmps(config, rShunt);
  return limit ? FormatNumber(" %1.3lf A", *limit) : std::string(kUnavailable);
}

DerivedLabels ComputeDerivedLabels(const Config& config, std::int32_t npp) {
  const double r = SpeedStep(Code(config, "SR"));
  const std::uint32_t sl = Code(config, "SL");
  const std::uint32_t sh = Code(config, "SH");
  const std::int32_t p = PolePairField::Count(npp);
  const bool rpmValid = p != 0;

  const double underHz = r * 8.0 * sl;
  const double overHz = (sh * 128 + 127) * r;  // bracket in integers
  const double periodOffsetUs = Code(config, "PMD") == 0 ? 20.1 : 20.05;

  DerivedLabels labels;
  labels.underspeedHz = FormatNumber("%2.1lf Hz", underHz);
  labels.overspeedHz = FormatNumber("%2.1lf Hz", overHz);
  labels.underspeedRpm =
      rpmValid ? FormatNumber("%2.0lf rpm", (r * 8.0 * sl) * 60.0 / p) : std::string(kUnavailable);
  labels.overspeedRpm = rpmValid ? FormatNumber("%2.1lf rpm", 60.0 * ((sh * 128.0 + 127.0) * r) / p)
                                 : std::string(kUnavailable);
  labels.pwmPeriod = FormatNumber("%2.2lf us", RoundedToDouble(Code(config, "PW") * 0.8) + periodOffsetUs);
  return labels;
}

}  // namespace motavik
