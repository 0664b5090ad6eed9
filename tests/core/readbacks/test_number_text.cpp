// Numbers as texts: the decimal integer a user types into an edit box, and
// upper-case hexadecimal of a given width.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "readbacks/number_text.h"

namespace motavik {
namespace {

struct TypedCase {
  const char* name;
  const char* text;
  bool isInteger;
  std::optional<std::int32_t> value;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedIntegerTable : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedIntegerTable, ReadsWhatAnEditBoxTakes) {
  const TypedCase& c = GetParam();
  const TypedInteger typed = ParseTypedInteger(c.text);
  EXPECT_EQ(typed.isInteger, c.isInteger) << '"' << c.text << '"';
  EXPECT_EQ(typed.value, c.value) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedIntegerTable,
    ::testing::Values(TypedCase{"Plain", "3000", true, 3000},
                      TypedCase{"Zero", "0", true, 0},
                      TypedCase{"BlanksAround", " \t42\r\n", true, 42},
                      TypedCase{"PlusSign", "+7", true, 7},
                      TypedCase{"MinusSign", "-1", true, -1},
                      TypedCase{"LeadingZeros", "0007", true, 7},
                      TypedCase{"Largest", "2147483647", true, 2147483647},
                      TypedCase{"Smallest", "-2147483648", true, -2147483647 - 1},
                      TypedCase{"OneAboveLargest", "2147483648", true, std::nullopt},
                      TypedCase{"OneBelowSmallest", "-2147483649", true, std::nullopt},
                      TypedCase{"ManyDigits", "99999999999999999999999", true, std::nullopt},
                      TypedCase{"Empty", "", false, std::nullopt},
                      TypedCase{"BlanksOnly", "   ", false, std::nullopt},
                      TypedCase{"SignOnly", "-", false, std::nullopt},
                      TypedCase{"Fraction", "4.7", false, std::nullopt},
                      TypedCase{"Words", "fast", false, std::nullopt},
                      TypedCase{"BlankInside", "12 34", false, std::nullopt},
                      TypedCase{"TwoSigns", "--5", false, std::nullopt},
                      TypedCase{"Hexadecimal", "0x10", false, std::nullopt},
                      TypedCase{"UnitAfter", "3000rpm", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpperHex, ZeroFillsToTheWidthAndNeverCuts) {
  EXPECT_EQ(UpperHex(0x64C1, 8), "000064C1");
  EXPECT_EQ(UpperHex(0, 8), "00000000");
  EXPECT_EQ(UpperHex(0xABCDEF12u, 8), "ABCDEF12");
  EXPECT_EQ(UpperHex(0x4C, 3), "04C");
  EXPECT_EQ(UpperHex(0x12345, 3), "12345");
}

}  // namespace
}  // namespace motavik
