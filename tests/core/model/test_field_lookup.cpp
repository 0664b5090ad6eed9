// Finding fields and codes from typed text, and comparing register images
// field by field: what the command line's set, get, diff and load --dry-run
// rest on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/config_diff.h"
#include "model/field_entries.h"
#include "model/field_lookup.h"

using namespace motavik;

namespace {

TEST(FieldLookup, NamesMatchInAnyLetterCaseAndNothingElse) {
  const struct {
    const char* typed;
    const char* found;  // nullptr: none
  } cases[] = {
      {"SG", "SG"}, {"sg", "SG"}, {"Sgl", "SGL"}, {"mask_wd", "MASK_WD"}, {"di", "DI"},
      {"SG ", nullptr}, {"S", nullptr}, {"", nullptr}, {"Npp", nullptr},  // Npp is no chip field
  };
  for (const auto& c : cases) {
    const Field* f = FindFieldIgnoringCase(c.typed);
    if (!c.found) {
      EXPECT_EQ(f, nullptr) << c.typed;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.typed;
    EXPECT_EQ(f->name, c.found);
  }
  // No two fields share a name ignoring case, or the look-up would guess.
  std::set<std::string> lower;
  for (const Field& f : FieldCatalogue()) {
    std::string name(f.name);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(lower.insert(name).second) << f.name;
  }
}

TEST(FieldLookup, EntryTextsMatchExactlyFirstThenIgnoringCaseAndBlanks) {
  const std::vector<std::string> entries = {" 1 ", "Fast", "FAST", "Slow", "Twice", "Twice", " 11 ",
                                            "100 ns", "1000 ns", "1 1", "Go on", "go  on"};
  using Codes = std::vector<std::uint32_t>;
  const struct {
    const char* typed;
    std::optional<std::uint32_t> code;
    Codes candidates;
  } cases[] = {
      {"1", 0, {}},            // blanks around the entry ignored
      {"  11\t", 6, {}},       // and around the text
      {"Fast", 1, {}},         // the exact text wins over "FAST"
      {"FAST", 2, {}},
      {"fast", std::nullopt, {1, 2}},  // both ignoring case: ask which
      {"slow", 3, {}},
      {"Twice", std::nullopt, {4, 5}},  // identical texts: ask which
      {"Never", std::nullopt, {}},
      {"", std::nullopt, {}},
      {"  ", std::nullopt, {}},
      {"1000ns", 8, {}},       // blanks inside ignored when nothing closer matched
      {"100NS", 7, {}},
      {"1 0 0 0 n s", 8, {}},
      {"1000 n", std::nullopt, {}},  // no prefixes
      {"11", 6, {}},           // " 11 " matched with blanks around before "1 1" inside
      {"1 1", 9, {}},
      {"goon", std::nullopt, {10, 11}},  // two entries alike without blanks: ask which
      {"go  on", 11, {}},
  };
  for (const auto& c : cases) {
    const EntryMatch m = MatchEntryText(entries, entries.size(), c.typed);
    EXPECT_EQ(m.code, c.code) << c.typed;
    EXPECT_EQ(m.candidates, c.candidates) << c.typed;
  }
  // Only the field's codes count: entries past `count` are not matched.
  EXPECT_EQ(MatchEntryText(entries, 3, "Slow").code, std::nullopt);
}

TEST(FieldLookup, EveryEntryOfTheRealListsFindsItsCodeOrAsksAmongIdenticalTexts) {
  for (const FieldEntries& e : AllFieldEntries()) {
    const Field* field = FindField(e.field);
    if (!field) continue;  // the pole-pair list
    for (std::size_t i = 0; i < e.entries.size(); ++i) {
      const EntryMatch m = MatchEntryText(e.entries, field->CodeCount(), e.entries[i]);
      if (m.code) {
        EXPECT_EQ(*m.code, i) << e.field << " " << e.entries[i];
        continue;
      }
      ASSERT_GE(m.candidates.size(), 2u) << e.field << " " << e.entries[i];
      for (std::uint32_t c : m.candidates) EXPECT_EQ(TrimBlanks(e.entries[c]), TrimBlanks(e.entries[i]));
    }
  }
}

TEST(ConfigDiff, ReportsFieldsThatDifferAndBitsNoFieldNames) {
  Config a{};
  for (int n = 0; n < kRegisterCount; ++n) a[n] = RegisterDefaults[n];
  EXPECT_TRUE(DiffConfigs(a, a).empty());

  Config b = a;
  FieldByName("SG").Set(b, 9);
  FieldByName("CM").Set(b, 3);
  b[2] |= 0x180;       // bits 7 and 8 of Reg2: no field's
  b[5] |= 0x1;         // bit 0: no data bit, never sent
  b[31] = 0x3FF;       // the spare slot: never sent
  b[21] |= 0x10000;    // beyond the data bits
  const ConfigDifferences d = DiffConfigs(a, b);
  ASSERT_EQ(d.fields.size(), 2u);
  EXPECT_EQ(d.fields[0].field->name, "SG");  // catalogue order: Reg21 before Reg25
  EXPECT_EQ(d.fields[0].from, FieldByName("SG").defaultCode);
  EXPECT_EQ(d.fields[0].to, 9u);
  EXPECT_EQ(d.fields[1].field->name, "CM");
  ASSERT_EQ(d.unnamedBits.size(), 1u);
  EXPECT_EQ(d.unnamedBits[0].reg, 2);
  EXPECT_EQ(d.unnamedBits[0].bits, 0x180u);

  // The fields and the unnamed bits together cover every data bit once.
  for (int n = 0; n < kRegisterCount; ++n) {
    std::uint32_t covered = 0;
    for (const Field& f : FieldCatalogue())
      if (f.reg == n) {
        EXPECT_EQ(covered & f.mask & static_cast<std::uint32_t>(DataMask(n)), 0u) << f.name;
        covered |= f.mask;
      }
    EXPECT_EQ(FieldBitsOf(n), covered & static_cast<std::uint32_t>(DataMask(n))) << n;
  }
}

}  // namespace
