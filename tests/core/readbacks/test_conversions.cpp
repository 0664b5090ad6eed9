#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "readbacks/conversions.h"
#include "readbacks/readbacks.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"

using namespace motavik;

namespace {

Config Defaults() {
  Config c{};
  for (int r = 0; r < kRegisterCount; ++r) c[r] = RegisterDefaults[r];
  return c;
}

/// A readback word whose ten data bits are `data`.
constexpr std::int32_t Word(std::int32_t data) { return data << 1; }

using FieldCodes = std::vector<std::pair<std::string_view, std::int64_t>>;
using BoardSlots = std::vector<std::pair<int, std::int32_t>>;

// Where a text comes from: a Data Acquisition readback, the current limit,
// or a derived label.
enum class Source { kReadback, kCurrentLimit, kLabel };

struct TextCase {
  const char* name;
  FieldCodes fields;  // codes set on the default registers
  BoardSlots words;   // BoardWords slots set, the others 0
  std::int32_t npp;
  std::int32_t rShunt;
  Source source;
  Readback readback;
  std::string DerivedLabels::*label;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

TextCase ReadbackText(const char* name, FieldCodes fields, BoardSlots words, std::int32_t npp,
                      std::int32_t rShunt, Readback text, const char* expected) {
  return {name, std::move(fields), std::move(words), npp, rShunt, Source::kReadback, text, nullptr,
          expected};
}
TextCase Limit(const char* name, FieldCodes fields, std::int32_t rShunt, const char* expected) {
  return {name, std::move(fields), {}, 4, rShunt, Source::kCurrentLimit, {}, nullptr, expected};
}
TextCase Label(const char* name, FieldCodes fields, std::int32_t npp,
               std::string DerivedLabels::*label, const char* expected) {
  return {name, std::move(fields), {}, npp, 10, Source::kLabel, {}, label, expected};
}

using RB = Readback;
using DL = DerivedLabels;

const TextCase kTextCases[] = {
    ReadbackText("Speed", {{"SR", 1}}, {{1, Word(1000)}}, 4, 10, RB::kSpeed, " 3000.0"),
    ReadbackText("SpeedBit10FromDiagnostic", {{"SR", 0}}, {{0, 0x0400}, {1, Word(1)}}, 2, 10, RB::kSpeed,
                 " 3075.0"),
    ReadbackText("SpeedSr5Step3_2", {{"SR", 5}}, {{1, Word(10)}}, 1, 10, RB::kSpeed, " 1920.0"),
    ReadbackText("SpeedSr7Step3_2", {{"SR", 7}}, {{1, Word(10)}}, 1, 10, RB::kSpeed, " 1920.0"),
    ReadbackText("SpeedNoPolePairs", {{"SR", 1}}, {{1, Word(1000)}}, 0x0300, 10, RB::kSpeed, "---"),
    ReadbackText("CurrentGain10", {{"MIT", 2}}, {{2, Word(512)}}, 4, 10, RB::kCurrent, " 9.01"),
    ReadbackText("CurrentGain2FullScale", {{"MIT", 0}}, {{2, Word(1023)}}, 4, 5, RB::kCurrent,
                 " 180.00"),
    ReadbackText("CurrentNoShunt", {{"MIT", 0}}, {{2, Word(1023)}}, 4, 0, RB::kCurrent, "---"),
    ReadbackText("Voltage", {}, {{3, Word(250)}}, 4, 10, RB::kVoltage, " 13.2"),
    ReadbackText("Temperature", {}, {{4, Word(700)}}, 4, 10, RB::kTemperature, " 52.0"),
    ReadbackText("TemperatureFullScale", {}, {{4, Word(1023)}}, 4, 10, RB::kTemperature, " -93.7"),
    ReadbackText("TemperatureZeroCount", {}, {}, 4, 10, RB::kTemperature, " 367.7"),
    ReadbackText("Demand", {}, {{5, Word(512)}}, 4, 10, RB::kDemand, " 50.0"),
    ReadbackText("Duty", {}, {{6, Word(1023)}}, 4, 10, RB::kDuty, " 100.0"),
    ReadbackText("PhaseAdvance", {}, {{7, Word(20)}}, 4, 10, RB::kPhaseAdvance, " 14.0"),
    ReadbackText("PhaseAdvanceManualFullScale", {{"PAM", 0}}, {{7, Word(63)}}, 4, 10, RB::kPhaseAdvance,
                 " 60.0"),
    ReadbackText("PhaseAdvanceAutoFullScale", {{"PAM", 1}}, {{7, Word(63)}}, 4, 10, RB::kPhaseAdvance,
                 " 44.1"),
    // Bit 0 and bits 11..15 of a readback word are not data.
    ReadbackText("DataBitsOnly", {}, {{3, static_cast<std::int32_t>(0xF801) | Word(250)}}, 4, 10,
                 RB::kVoltage, " 13.2"),

    Limit("VoltageModeFullRef", {{"CM", 0}, {"VIL", 15}, {"MIT", 0}}, 10, " 20.000 A"),
    Limit("VoltageModeHalfRef", {{"CM", 1}, {"VIL", 7}, {"MIT", 1}}, 5, " 10.000 A"),
    Limit("CurrentModeFullDemand", {{"CM", 2}, {"DI", 1023}, {"MIT", 0}}, 10, " 20.000 A"),
    Limit("CurrentModeHalfDemand", {{"CM", 2}, {"DI", 512}, {"MIT", 2}}, 10, " 2.581 A"),
    Limit("NoShunt", {{"CM", 0}}, 0, "---"),
    Limit("CurrentModeNoShunt", {{"CM", 2}, {"DI", 1023}}, 0, "---"),

    Label("DefaultUnderspeedHz", {}, 4, &DL::underspeedHz, "5.6 Hz"),
    Label("DefaultOverspeedHz", {}, 4, &DL::overspeedHz, "102.3 Hz"),
    Label("DefaultUnderspeedRpm", {}, 4, &DL::underspeedRpm, "84 rpm"),
    Label("DefaultOverspeedRpm", {}, 4, &DL::overspeedRpm, "1534.5 rpm"),
    Label("DefaultPwmPeriod", {}, 4, &DL::pwmPeriod, "50.50 us"),
    Label("PwmPeriodModeOne", {{"PMD", 1}}, 4, &DL::pwmPeriod, "50.45 us"),
    Label("PwmPeriodLongest", {{"PW", 63}}, 4, &DL::pwmPeriod, "70.50 us"),
    Label("Sr5UnderspeedHz", {{"SR", 5}}, 4, &DL::underspeedHz, "179.2 Hz"),
    Label("Sr6OverspeedHz", {{"SR", 6}}, 4, &DL::overspeedHz, "3273.6 Hz"),
    Label("Sr7OverspeedRpm", {{"SR", 7}}, 4, &DL::overspeedRpm, "49104.0 rpm"),
    Label("NoPolePairsUnderspeedRpm", {}, 0x0100, &DL::underspeedRpm, "---"),
    Label("NoPolePairsOverspeedRpm", {}, 0, &DL::overspeedRpm, "---"),
    Label("NoPolePairsKeepsHz", {}, 0, &DL::overspeedHz, "102.3 Hz"),
};

class ConversionTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ConversionTexts, ShowsTheExpectedText) {
  const TextCase& c = GetParam();
  Config config = Defaults();
  for (const auto& [name, code] : c.fields) FieldByName(name).Set(config, code);
  BoardWords words{};
  for (const auto& [slotIndex, word] : c.words) words[static_cast<std::size_t>(slotIndex)] = word;

  std::string text;
  switch (c.source) {
    case Source::kReadback:
      text = FormatReadbacks(ComputeReadbacks(words, config, c.npp, c.rShunt))[c.readback];
      break;
    case Source::kCurrentLimit:
      text = CurrentLimitText(config, c.rShunt);
      EXPECT_EQ(CurrentLimitAmps(config, c.rShunt).has_value(), c.rShunt != 0);
      break;
    case Source::kLabel:
      text = ComputeDerivedLabels(config, c.npp).*c.label;
      break;
  }
  EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTexts, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Conversions, SpeedStepDoublesUpTo3_2) {
  const double steps[] = {0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 3.2, 3.2};
  for (std::uint32_t code = 0; code < 8; ++code) EXPECT_EQ(SpeedStep(code), steps[code]) << code;
}

TEST(Conversions, UnavailableValuesAreFlaggedNotComputed) {
  BoardWords words{};
  words[1] = Word(1000);
  words[2] = Word(1023);
  const PhysicalReadbacks r = ComputeReadbacks(words, Defaults(), 0, 0);
  EXPECT_EQ(r[Readback::kSpeed], std::nullopt);
  EXPECT_EQ(r[Readback::kCurrent], std::nullopt);
  EXPECT_EQ(CurrentLimitAmps(Defaults(), 0), std::nullopt);
}

TEST(Conversions, MainReadbackHexTexts) {
  BoardWords words{};
  words[0] = 0x0400;  // diagnostic word: only bit 10 reaches the speed value
  EXPECT_EQ(MainReadbackHexTexts(words)[0], "0x400");

  words[0] = 0x03FF;  // other diagnostic bits do not
  words[1] = 0x0001;  // bit 0 of the speed word is not data
  for (std::size_t s = 2; s <= 7; ++s) words[s] = Word(static_cast<std::int32_t>(s)) | 0xF801;
  const std::array<std::string, 7> expected = {"0x000", "0x002", "0x003", "0x004",
                                               "0x005", "0x006", "0x007"};
  EXPECT_EQ(MainReadbackHexTexts(words), expected);

  words[0] = 0x0400;
  words[1] = 0x07FF;
  EXPECT_EQ(MainReadbackHexTexts(words)[0], "0x7FF");
}

}  // namespace
