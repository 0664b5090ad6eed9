#include "readbacks/readbacks.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "model/field_catalogue.h"
#include "readbacks/conversions.h"
#include "readbacks/fp_rounding.h"
#include "readbacks/number_text.h"

namespace motavik {
namespace {

/// Sense-amplifier gain per MIT code (integer gains; code 0 is 2).
constexpr std::array<double, 4> kSenseGain = {2, 5, 10, 20};

constexpr std::uint32_t kManualPhaseAdvancePam = 0;  // PAM entry "Manual"
constexpr std::uint32_t kPhaseAdvanceFullScale = 63;
constexpr double kManualFullScaleDeg = 60.0;

/// The register settings the conversions read.
constexpr std::string_view kSpeedStepSetting = "SR";
constexpr std::string_view kSenseGainSetting = "MIT";
constexpr std::string_view kPhaseModeSetting = "PAM";
constexpr std::array kSettingsRead = {kSpeedStepSetting, kSenseGainSetting, kPhaseModeSetting};

std::uint32_t Code(const Config& config, std::string_view field) {
  return FieldByName(field).Get(config);
}

}  // namespace

// ---- The conversions, one per readback ---------------------------------------

namespace readback_conversions {

std::optional<double> SpeedRpm(std::uint32_t count, const ReadbackFacts& f) {
  const std::int32_t polePairs = PolePairField::Count(f.npp);
  if (polePairs == 0) return std::nullopt;
  const double step = SpeedStep(Code(f.config, kSpeedStepSetting));
  return ((count * step) * 60.0) / polePairs;
}

std::optional<double> SupplyCurrentAmps(std::uint32_t count, const ReadbackFacts& f) {
  if (f.rShunt == 0) return std::nullopt;
  const double gain = kSenseGain[Code(f.config, kSenseGainSetting)];
  return (count * 1.8 * 1000.0) / ((gain * 1023.0) * f.rShunt);
}

std::optional<double> SupplyVoltage(std::uint32_t count, const ReadbackFacts&) {
  return count * 0.0528;
}

std::optional<double> ChipTemperatureC(std::uint32_t count, const ReadbackFacts&) {
  return 367.7 - RoundedToDouble(count * 0.451);
}

std::optional<double> PercentOfFullScale(std::uint32_t count, const ReadbackFacts&) {
  return (count / 1023.0) * 100.0;
}

std::optional<double> PhaseAdvanceDeg(std::uint32_t count, const ReadbackFacts& f) {
  if (count == kPhaseAdvanceFullScale && Code(f.config, kPhaseModeSetting) == kManualPhaseAdvancePam) {
    return kManualFullScaleDeg;
  }
  return count * 0.7;
}

}  // namespace readback_conversions

namespace {

using readback_rows::kReadbacks;

std::string FormatHex(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%.3X", value);
  return buf;
}

}  // namespace

namespace {

// Every conversion grows or shrinks with its count, its pole pairs and its
// resistor, so its ends lie at the ends of those; the settings it reads are
// tried in every combination.
ReadbackRange RangeOf(const ReadbackQuantity& q) {
  constexpr std::int32_t kFewestPolePairs = 1, kMostPolePairs = 0xFF;
  constexpr std::int32_t kLeastResistor = 1, kGreatestResistor = std::numeric_limits<std::int32_t>::max();
  const std::uint32_t fullScale = 0x3FFu | q.diagnosticBits;
  std::uint32_t combinations = 1;
  for (const std::string_view name : kSettingsRead) combinations *= FieldByName(name).CodeCount();
  ReadbackRange range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (std::uint32_t combination = 0; combination < combinations; ++combination) {
    Config config{};
    std::uint32_t rest = combination;
    for (const std::string_view name : kSettingsRead) {
      const Field& field = FieldByName(name);
      field.Set(config, rest % field.CodeCount());
      rest /= field.CodeCount();
    }
    for (const std::int32_t npp : {kFewestPolePairs, kMostPolePairs}) {
      for (const std::int32_t rShunt : {kLeastResistor, kGreatestResistor}) {
        for (const std::uint32_t count : {0u, fullScale}) {
          const std::optional<double> value = q.convert(count, ReadbackFacts{config, npp, rShunt});
          if (!value) continue;
          range.least = std::min(range.least, *value);
          range.greatest = std::max(range.greatest, *value);
        }
      }
    }
  }
  return range;
}

}  // namespace

ReadbackRange RangeOfReadback(Readback id) {
  static const PerReadback<ReadbackRange> ranges = [] {
    PerReadback<ReadbackRange> r;
    for (const ReadbackQuantity& q : kReadbacks) r[q.id] = RangeOf(q);
    return r;
  }();
  return ranges[id];
}

std::string SeriesName(const ReadbackQuantity& q) {
  return std::string(q.name) + " (" + std::string(q.unit) + ")";
}

std::uint32_t ReadbackCount(const ReadbackQuantity& q, const BoardWords& words) {
  const auto word = [&words](int slot) {
    return static_cast<std::uint32_t>(words[static_cast<std::size_t>(slot)]);
  };
  // The ten data bits of a readback word: (w >> 1) AND 0x3FF.
  return (word(slot::kDiagnostic) & q.diagnosticBits) | ((word(q.slot) >> 1) & 0x3FFu);
}

PhysicalReadbacks ComputeReadbacks(const BoardWords& words, const Config& config,
                                   std::int32_t npp, std::int32_t rShunt) {
  const ReadbackFacts facts{config, npp, rShunt};
  PhysicalReadbacks r;
  for (const ReadbackQuantity& q : kReadbacks) r[q.id] = q.convert(ReadbackCount(q, words), facts);
  return r;
}

ReadbackTexts FormatReadbacks(const PhysicalReadbacks& r) {
  ReadbackTexts texts;
  for (const ReadbackQuantity& q : kReadbacks) {
    const std::optional<double>& value = r[q.id];
    texts[q.id] = value ? FormatNumber(q.displayFormat, *value) : std::string(kUnavailable);
  }
  return texts;
}

std::array<std::string, kReadbackCount> MainReadbackHexTexts(const BoardWords& words) {
  std::array<std::string, kReadbackCount> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = FormatHex(ReadbackCount(kReadbacks[i], words));
  return texts;
}

std::array<ShownReadback, kReadbackCount> ShownReadbacks(const BoardWords& words, const Config& config,
                                                         std::int32_t npp, std::int32_t rShunt) {
  const std::array<std::string, kReadbackCount> hex = MainReadbackHexTexts(words);
  const ReadbackTexts physical = FormatReadbacks(ComputeReadbacks(words, config, npp, rShunt));
  std::array<ShownReadback, kReadbackCount> shown;
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = {hex[i], physical.values[i]};
  return shown;
}

}  // namespace motavik
