// The readback table as the windows read it: both texts of each readback,
// paired by index in table order; the range each readback can read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "readbacks/readbacks.h"

using namespace motavik;

namespace {

/// A readback word whose ten data bits are `data`.
constexpr std::int32_t Word(std::int32_t data) { return data << 1; }

TEST(Readbacks, ShownTextsPairTheMainWindowCountWithThePhysicalValue) {
  Config config{};
  for (int r = 0; r < kRegisterCount; ++r) config[r] = RegisterDefaults[r];
  FieldByName("SR").Set(config, 1);
  FieldByName("MIT").Set(config, 2);
  BoardWords words{};
  // Bit 10 of the diagnostic word is the speed's eleventh bit, and no other
  // readback's.
  words[slot::kDiagnostic] = 0x0400;
  const std::int32_t data[] = {1000, 512, 250, 700, 512, 1023, 20};
  for (std::size_t k = 0; k < std::size(data); ++k) words[k + 1] = Word(data[k]);

  const struct {
    Readback id;
    const char* hex;
    const char* physical;
  } kExpected[] = {
      {Readback::kSpeed, "0x7E8", " 6072.0"},      {Readback::kCurrent, "0x200", " 9.01"},
      {Readback::kVoltage, "0x0FA", " 13.2"},      {Readback::kTemperature, "0x2BC", " 52.0"},
      {Readback::kDemand, "0x200", " 50.0"},       {Readback::kDuty, "0x3FF", " 100.0"},
      {Readback::kPhaseAdvance, "0x014", " 14.0"},
  };
  const auto shown = ShownReadbacks(words, config, 4, 10);
  const auto hex = MainReadbackHexTexts(words);
  const ReadbackTexts physical = FormatReadbacks(ComputeReadbacks(words, config, 4, 10));
  for (const auto& e : kExpected) {
    const auto i = static_cast<std::size_t>(e.id);
    EXPECT_EQ(shown[i].hex, e.hex) << i;
    EXPECT_EQ(shown[i].physical, e.physical) << i;
    EXPECT_EQ(shown[i].hex, hex[i]) << i;
    EXPECT_EQ(shown[i].physical, physical[e.id]) << i;
  }

  // Unavailable values show as such beside their count.
  const auto unavailable = ShownReadbacks(words, config, 0x0100, 0);
  EXPECT_EQ(unavailable[0].hex, "0x7E8");
  EXPECT_EQ(unavailable[0].physical, "---");
  EXPECT_EQ(unavailable[1].physical, "---");
}

// Every value a conversion gives, at any count, any code of the register
// fields the conversions read and any pole pairs and resistor a recording can
// carry, lies inside its readback's range, and the range's ends are reached.
TEST(Readbacks, RangeHoldsEveryValueAConversionGives) {
  const Field& step = FieldByName("SR");
  const Field& gain = FieldByName("MIT");
  const Field& phaseMode = FieldByName("PAM");
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const ReadbackRange range = RangeOfReadback(q.id);
    double least = range.greatest, greatest = range.least;
    for (const std::int32_t npp : {1, 4, 50, 255}) {
      for (const std::int32_t rShunt : {1, 10, 10000, 2147483647}) {
        for (std::uint32_t sr = 0; sr < step.CodeCount(); ++sr) {
          for (std::uint32_t mit = 0; mit < gain.CodeCount(); ++mit) {
            for (std::uint32_t pam = 0; pam < phaseMode.CodeCount(); ++pam) {
              Config config{};
              step.Set(config, sr);
              gain.Set(config, mit);
              phaseMode.Set(config, pam);
              for (std::uint32_t count = 0; count <= (0x3FFu | q.diagnosticBits); ++count) {
                const std::optional<double> value = q.convert(count, ReadbackFacts{config, npp, rShunt});
                if (!value) continue;
                ASSERT_GE(*value, range.least) << q.csvColumn << ", count " << count;
                ASSERT_LE(*value, range.greatest) << q.csvColumn << ", count " << count;
                least = std::min(least, *value);
                greatest = std::max(greatest, *value);
              }
            }
          }
        }
      }
    }
    EXPECT_EQ(least, range.least) << q.csvColumn;
    EXPECT_EQ(greatest, range.greatest) << q.csvColumn;
  }
}

}  // namespace
