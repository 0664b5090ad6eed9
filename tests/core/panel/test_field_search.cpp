// Finding a setting by its abbreviation, caption, an entry of its list, its
// register or a word of its tool tip, exact abbreviations first; and the
// field's tool tip, which names its chip default by entry text and code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "panel/field_search.h"

namespace motavik::testing {
namespace {

struct SearchCase {
  const char* name;
  const char* query;
  const char* first;  // the field of the first hit
  FieldMatch match;   // how it matched
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

const SearchCase kSearchCases[] = {
    {"Abbreviation", "DT", "DT", FieldMatch::kAbbreviation},
    {"AbbreviationInAnyCase", "sg", "SG", FieldMatch::kAbbreviation},
    {"AbbreviationBeforeItsLongerNames", "SG", "SG", FieldMatch::kAbbreviation},
    {"Caption", "dead time", "DT", FieldMatch::kCaption},
    {"CaptionWithBlanksAround", "  Current Limit Ref ", "VIL", FieldMatch::kCaption},
    {"Register", "Reg2", "DT", FieldMatch::kRegister},
    {"RegisterSpelledApart", "reg 21", "SGL", FieldMatch::kRegister},
    {"EntryText", "1600ns", "DT", FieldMatch::kEntry},
    {"TooltipWord", "Bridge", "DT", FieldMatch::kTooltip},
    {"PolePairs", "npp", "Npp", FieldMatch::kAbbreviation},
    {"PolePairsByCaption", "pole pairs", "Npp", FieldMatch::kCaption},
};

class FieldSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FieldSearch, FindsTheFieldFirst) {
  const std::vector<FieldHit> hits = FindFields(GetParam().query);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().field, GetParam().first);
  EXPECT_EQ(hits.front().match, GetParam().match);
  EXPECT_TRUE(std::ranges::is_sorted(hits, {}, &FieldHit::match)) << "the best matches first";
  EXPECT_EQ(hits.front().control, control::OfField(GetParam().first));
}

INSTANTIATE_TEST_SUITE_P(Queries, FieldSearch, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldSearchOf, ARegisterFindsOnlyItsFieldsAndAnAbbreviationItsLongerNamesNext) {
  for (const FieldHit& hit : FindFields("Reg21")) EXPECT_EQ(FieldByName(hit.field).reg, 21) << hit.field;
  const std::vector<FieldHit> sg = FindFields("SG");
  ASSERT_GE(sg.size(), 2u);
  EXPECT_EQ(sg[1].field, "SGL");
  EXPECT_EQ(sg[1].match, FieldMatch::kAbbreviationPrefix);
  EXPECT_TRUE(FindFields("").empty());
  EXPECT_TRUE(FindFields("   ").empty());
  EXPECT_TRUE(FindFields("no such setting").empty());
}

// Typed out, every field a list or check box shows is the first hit of its
// own abbreviation: the keyboard reaches each of them. A hit names the
// window that holds it.
TEST(FieldSearchOf, EveryBoundFieldIsTheFirstHitOfItsAbbreviation) {
  int reached = 0;
  for (const Control& c : AllControls()) {
    if ((c.role != Role::kList && c.role != Role::kCheckBox) || c.field.empty() || c.view) continue;
    const std::vector<FieldHit> hits = FindFields(c.field);
    ASSERT_FALSE(hits.empty()) << c.field;
    EXPECT_EQ(hits.front().control, c.id) << c.field;
    ++reached;
  }
  EXPECT_GT(reached, 0);
  EXPECT_EQ(FindFields("DT").front().text, "Dead Time (DT) \u2014 Bridge PWM");
  EXPECT_EQ(FindFields("MASK_WD").front().text.substr(FindFields("MASK_WD").front().text.rfind(' ') + 1), "window");
}

TEST(FieldTooltip, NamesTheRegisterBitsAndTheChipDefaultByEntryAndCode) {
  EXPECT_EQ(FieldTooltipText("DT"), "Dead Time (DT)\nReg2: Bridge, bits 1 to 6 (mask 0x07e)\nChip default: 1600 ns (code 32)");
  EXPECT_NE(FieldTooltipText("Npp").find("Default: 4"), std::string::npos);
  EXPECT_EQ(FieldTooltipText("nothing"), "");
}

}  // namespace
}  // namespace motavik::testing
