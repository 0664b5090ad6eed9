// What the board services write for people: the exported C header names
// each register once under its own label, and a refused code counts the
// field's bits in the right number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/told_notices.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/config_export.h"
#include "services/field_values.h"

using namespace motavik;
using namespace motavik::services;

namespace {

using Told = motavik::services_test::ToldNotices;

TEST(ConfigCHeader, NamesEachRegisterOnceByItsLabel) {
  Config config{};
  std::int32_t npp = 0;
  LoadDefaults(config, npp);
  const std::string header = ConfigCHeader(config, 10, npp);
  for (int n = 0; n < kRegisterCount; ++n) {
    const std::string label(RegisterLabels[static_cast<std::size_t>(n)]);
    EXPECT_NE(header.find("/* " + label + "\n"), std::string::npos) << label;
  }
  EXPECT_EQ(header.find("Reg0: Reg0"), std::string::npos) << header.substr(0, 400);
  EXPECT_NE(header.find("/* Reg21: Sleed loop\n *   SGL = 5 ("), std::string::npos) << "its fields under it";
}

struct RefusedCode {
  const char* name;
  const char* field;
  const char* code;
  const char* says;
};

class RefusedCodes : public ::testing::TestWithParam<RefusedCode> {};

TEST_P(RefusedCodes, CountTheBitsInTheRightNumber) {
  Told told;
  const Field& field = FieldByName(GetParam().field);
  EXPECT_FALSE(ParseFieldValue(told, field, GetParam().code, false));
  ASSERT_EQ(told.notices.size(), 1u);
  EXPECT_NE(told.notices[0].text.find(GetParam().says), std::string::npos) << told.notices[0].text;
  EXPECT_EQ(told.notices[0].text.find("(1 bits)"), std::string::npos) << told.notices[0].text;
}

INSTANTIATE_TEST_SUITE_P(Fields, RefusedCodes,
                         ::testing::Values(RefusedCode{"OneBit", "DIR", "2", "outside 0..1 for DIR (1 bit)"},
                                           RefusedCode{"FourBits", "SG", "16", "outside 0..15 for SG (4 bits)"},
                                           RefusedCode{"TenBits", "DI", "1024", "outside 0..1023 for DI (10 bits)"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
