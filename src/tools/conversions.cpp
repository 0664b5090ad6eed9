#include "tools/conversions.h"

#include <cstdio>

#include "model/field_catalogue.h"
#include "tools/fp_rounding.h"

namespace motavik {
namespace {

/// Speed step in Hz per SR code; codes past the table use the last entry.
constexpr std::array<double, 6> kSpeedSteps = {0.1, 0.2, 0.4, 0.8, 1.6, 3.2};

/// Sense-amplifier gain per MIT code (integer gains; code 0 is 2).
constexpr std::array<double, 4> kSenseGain = {2, 5, 10, 20};
/// Sense-amplifier threshold in volts per MIT code ("200mV" .. " 25mV").
constexpr std::array<double, 4> kSenseThresholdV = {0.2, 0.1, 0.05, 0.025};

constexpr std::uint32_t kCurrentModeCm = 2;       // CM entry "Current"
constexpr std::uint32_t kManualPhaseAdvancePam = 0;  // PAM entry "Manual"
constexpr std::uint32_t kPhaseAdvanceFullScale = 63;
constexpr double kManualFullScaleDeg = 60.0;

/// The ten data bits of a readback word: (w >> 1) AND 0x3FF.
constexpr std::uint32_t Data(std::int32_t word) {
  return (static_cast<std::uint32_t>(word) >> 1) & 0x3FFu;
}

/// The 11-bit speed count: bit 10 of the diagnostic word over the ten data
/// bits of the speed word.
constexpr std::uint32_t SpeedCount(const BoardWords& words) {
  return (static_cast<std::uint32_t>(words[slot::kDiagnostic]) & 0x400u) |
         Data(words[slot::kSpeed]);
}

std::uint32_t Code(const Config& config, std::string_view field) {
  return FieldByName(field).Get(config);
}

/// printf of one value into a string of whatever length it needs.
std::string Format(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string FormatHex(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%.3X", value);
  return buf;
}

std::string FormatOrUnavailable(const char* format, double value, bool valid) {
  return valid ? Format(format, value) : std::string(kUnavailable);
}

/// Percent of the ten-bit full scale: (d / 1023.0) * 100.0.
double PercentOfFullScale(std::uint32_t data) { return (data / 1023.0) * 100.0; }

}  // namespace

double SpeedStep(std::uint32_t srCode) {
  return kSpeedSteps[srCode < kSpeedSteps.size() ? srCode : kSpeedSteps.size() - 1];
}

PhysicalReadbacks ComputeReadbacks(const BoardWords& words, const Config& config,
                                   std::int32_t npp, std::int32_t rShunt) {
  PhysicalReadbacks r;

  const std::int32_t polePairs = PolePairField::Count(npp);
  r.speedValid = polePairs != 0;
  if (r.speedValid) {
    const double step = SpeedStep(Code(config, "SR"));
    r.speedRpm = ((SpeedCount(words) * step) * 60.0) / polePairs;
  }

  r.currentValid = rShunt != 0;
  if (r.currentValid) {
    const double gain = kSenseGain[Code(config, "MIT")];
    r.currentA = (Data(words[2]) * 1.8 * 1000.0) / ((gain * 1023.0) * rShunt);
  }

  r.voltageV = Data(words[3]) * 0.0528;
  r.temperatureC = 367.7 - RoundedToDouble(Data(words[4]) * 0.451);
  r.demandPct = PercentOfFullScale(Data(words[5]));
  r.dutyPct = PercentOfFullScale(Data(words[6]));

  const std::uint32_t p = Data(words[7]);
  r.phaseAdvanceDeg = (p == kPhaseAdvanceFullScale && Code(config, "PAM") == kManualPhaseAdvancePam)
                          ? kManualFullScaleDeg
                          : p * 0.7;
  return r;
}

ReadbackTexts FormatReadbacks(const PhysicalReadbacks& r) {
  return ReadbackTexts{
      .speed = FormatOrUnavailable(" %3.1lf", r.speedRpm, r.speedValid),
      .current = FormatOrUnavailable(" %3.2lf", r.currentA, r.currentValid),
      .voltage = Format(" %3.1lf", r.voltageV),
      .temperature = Format(" %3.1lf", r.temperatureC),
      .demand = Format(" %3.1lf", r.demandPct),
      .duty = Format(" %3.1lf", r.dutyPct),
      .phaseAdvance = Format(" %3.1lf", r.phaseAdvanceDeg),
  };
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
  return limit ? Format(" %1.3lf A", *limit) : std::string(kUnavailable);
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
  labels.underspeedHz = Format("%2.1lf Hz", underHz);
  labels.overspeedHz = Format("%2.1lf Hz", overHz);
  labels.underspeedRpm =
      rpmValid ? Format("%2.0lf rpm", (r * 8.0 * sl) * 60.0 / p) : std::string(kUnavailable);
  labels.overspeedRpm = rpmValid ? Format("%2.1lf rpm", 60.0 * ((sh * 128.0 + 127.0) * r) / p)
                                 : std::string(kUnavailable);
  labels.pwmPeriod = Format("%2.2lf us", RoundedToDouble(Code(config, "PW") * 0.8) + periodOffsetUs);
  return labels;
}

std::array<std::string, 7> MainReadbackHexTexts(const BoardWords& words) {
  std::array<std::string, 7> texts;
  texts[0] = FormatHex(SpeedCount(words));
  for (std::size_t i = 1; i < texts.size(); ++i) texts[i] = FormatHex(Data(words[i + 1]));
  return texts;
}

}  // namespace motavik
