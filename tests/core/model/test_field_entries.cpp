// The entry texts of every field's list: one entry per code, and the texts
// themselves at the ends and at the exceptions of every generated list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/field_catalogue.h"
#include "model/field_entries.h"

using namespace motavik;

namespace {

// Checks the texts shown for each field's codes, where a text's position in its list is the code
// it stands for. The first test holds the structure: one list per field, found by name, with as
// many entries as the field has codes. The second goes through a table of field, index and
// expected text, looking each list up by name and comparing whole strings. A list that gained,
// lost or moved an entry would give wrong texts for the codes after it.
TEST(FieldEntries, EveryFieldHasOneEntryPerCode) {
  std::set<std::string_view> seen;
  for (const FieldEntries& e : AllFieldEntries()) {
    EXPECT_TRUE(seen.insert(e.field).second) << "two lists for " << e.field;
    // Compares addresses, not contents: the look-up has to return the very list held in the table.
    EXPECT_EQ(EntriesOfField(e.field), &e.entries) << e.field;
    // Pole pairs are not a field of the catalogue, so FindField could not supply a code count; the
    // list is measured against its own constant instead.
    if (e.field == PolePairField::name) {
      EXPECT_EQ(e.entries.size(), static_cast<std::size_t>(PolePairField::kListEntries));
      continue;
    }
    const Field* f = FindField(e.field);
    // Has to stop the test here, because the next line dereferences `f`.
    ASSERT_NE(f, nullptr) << "entries for an unknown field " << e.field;
    EXPECT_EQ(e.entries.size(), f->CodeCount()) << f->name;
  }
  EXPECT_EQ(EntriesOfField("DI")->size(), 1024u);
  // Fields that no list shows have no entries.
  for (const char* name : {"RUN", "MASK_WD", "DSR", ""})
    EXPECT_EQ(EntriesOfField(name), nullptr) << name;
}

struct EntryCase {
  const char* field;
  // The code as well as the position. DT steps by 50 ns, so 63 gives 3150 ns, but codes 0 and 1
  // are held at the 100 ns of code 2. The last codes of BW and PA leave their steps: PA 62 is 62 x
  // 0.7 = 43.4 deg, while 63 reads 60.0 deg instead of 44.1.
  std::size_t index;
  // Blanks are part of the expected text and differ between lists, even within one: STS starts
  // with "10 ms" and goes on with " 20 ms". Tidying them here would make the comparison fail.
  const char* text;
};

// clang-format off
const EntryCase kEntryCases[] = {
  // Bridge PWM
  {"DT", 0, "100 ns"}, {"DT", 1, "100 ns"},
  {"DT", 2, "100 ns"}, {"DT", 3, "150 ns"},
  {"DT", 62, "3100 ns"}, {"DT", 63, "3150 ns"},
  {"PW", 0, "20.10 | 20.05 us"}, {"PW", 1, "20.90 | 20.85 us"},
  {"PW", 62, "69.70 | 69.65 us"}, {"PW", 63, "70.50 | 70.45 us"},
  {"TRS", 0, " 0 ns"}, {"TRS", 1, "50 ns"},
  {"TRS", 14, "700 ns"}, {"TRS", 15, "750 ns"},
  {"TFS", 0, " 0 ns"}, {"TFS", 15, "750 ns"},
  {"IR1", 1, "   - 5mA"}, {"IR2", 1, " - 5mA"},
  {"IR1", 15, "   -75mA"}, {"IR2", 15, " -75mA"},
  {"IF1", 0, "Disabled"}, {"IF1", 1, "    5 mA"},
  {"IF1", 14, "   70 mA"}, {"IF1", 15, "   75 mA"},
  {"IF2", 0, "Disabled"}, {"IF2", 1, "    5 mA"},
  {"IF2", 14, "   70 mA"}, {"IF2", 15, "   75 mA"},
  {"OBT", 0, "1000 ns"}, {"OBT", 3, "1000 ns"},
  {"OBT", 4, "1200 ns"},
  {"OBT", 30, "6400 ns"}, {"OBT", 31, "6600 ns"},
  {"VIL", 0, " 1/16"}, {"VIL", 1, " 2/16"},
  {"VIL", 14, "15/16"}, {"VIL", 15, "16/16"},
  // Speed Control
  {"SGL", 0, "6.3 Hz"}, {"SGL", 1, "12.7 Hz"},
  {"SGL", 30, "198.3 Hz"}, {"SGL", 31, "204.7 Hz"},
  {"SG", 0, " 1 "}, {"SG", 1, " 3 "},
  {"SG", 14, "29 "}, {"SG", 15, "31 "},
  {"SL", 0, " 0 x SR"}, {"SL", 1, " 8 x SR"},
  {"SL", 14, "112 x SR"}, {"SL", 15, "120 x SR"},
  {"SH", 0, "127 x SR"}, {"SH", 1, "255 x SR"},
  {"SH", 14, "1919 x SR"}, {"SH", 15, "2047 x SR"},
  // Motor Commutation
  {"BW", 0, "1.4 deg"}, {"BW", 1, "2.8 deg"},
  {"BW", 30, "43.4 deg"}, {"BW", 31, "60.0 deg"},
  {"PA", 0, "0.0 deg"}, {"PA", 1, "0.7 deg"},
  {"PA", 62, "43.4 deg"}, {"PA", 63, "60.0 deg"},
  // Motor Control
  {"WMF", 0, "0.4 Hz"}, {"WMF", 1, "3.6 Hz"},
  {"WMF", 6, "19.6 Hz"}, {"WMF", 7, "22.8 Hz"},
  {"WBD", 0, "6.25 %"}, {"WBD", 1, "12.50 %"},
  {"WBD", 14, "93.75 %"}, {"WBD", 15, "100.00 %"},
  {"SD1", 0, "6.25 %"}, {"SD1", 15, "100.00 %"},
  {"SD2", 0, "6.25 %"}, {"SD2", 15, "100.00 %"},
  {"HT", 0, "0.00 s"}, {"HT", 1, "0.20 s"},
  {"HT", 14, "2.80 s"}, {"HT", 15, "3.00 s"},
  {"HD", 0, "3.125 %"}, {"HD", 1, "6.250 %"},
  {"HD", 30, "96.875 %"}, {"HD", 31, "100.000 %"},
  {"SF1", 0, "0.5 Hz"}, {"SF1", 1, "1.0 Hz"},
  {"SF1", 14, "7.5 Hz"}, {"SF1", 15, "8.0 Hz"},
  {"SF2", 0, "10.0 Hz"}, {"SF2", 1, "12.5 Hz"},
  {"SF2", 14, "45.0 Hz"}, {"SF2", 15, "47.5 Hz"},
  {"STS", 0, "10 ms"}, {"STS", 1, " 20 ms"},
  {"STS", 14, "280 ms"}, {"STS", 15, "300 ms"},
  {"KM", 0, "0.30"}, {"KM", 1, "0.35"},
  {"KM", 14, "1.00"}, {"KM", 15, "1.05"},
  {"STM", 0, "Disabled"}, {"WIN", 0, "Disabled"},
  {"BRK", 0, "Disabled"},
  // System
  {"WM", 0, " 1 ms"}, {"WM", 1, " 3 ms"},
  {"WM", 30, "61 ms"}, {"WM", 31, "63 ms"},
  {"WC", 0, " 0"}, {"WC", 1, " 1"},
  {"WC", 14, "14"}, {"WC", 15, "15"},
  {"WW", 0, "10 ms"}, {"WW", 1, "20 ms"},
  {"WW", 30, "310 ms"}, {"WW", 31, "320 ms"},
  {"DIL", 0, "Enabled"}, {"DIL", 1, "Disabled"},
  // Diagnostic
  {"VT", 0, "0.00 V"}, {"VT", 1, "0.05 V"},
  {"VT", 62, "3.10 V"}, {"VT", 63, "3.15 V"},
  {"VQT", 0, "0.00 us"}, {"VQT", 1, "0.05 us"},
  {"VQT", 62, "3.10 us"}, {"VQT", 63, "3.15 us"},
  // Main window
  {"DI", 0, " 0"}, {"DI", 1, " 1"},
  {"DI", 9, " 9"}, {"DI", 10, "10"},
  {"DI", 1022, "1022"}, {"DI", 1023, "1023"},
  {"RBS", 7, "Applied ph adv"},
  // Hidden NVM list of the register display
  {"SAV", 0, "00"}, {"SAV", 3, "11"},
  // Data Acquisition: pole pairs padded
  {"Npp", 0, " 1"}, {"Npp", 1, " 2"},
  {"Npp", 3, " 4"},
  {"Npp", 48, "49"}, {"Npp", 49, "50"},
};
// clang-format on

TEST(FieldEntries, EntryTexts) {
  for (const EntryCase& c : kEntryCases) {
    const std::vector<std::string>* entries = EntriesOfField(c.field);
    // This check and the next guard the access below them. If either fails, the test ends and the
    // rows after it go unchecked, whereas a wrong text is reported and the loop carries on.
    ASSERT_NE(entries, nullptr) << c.field;
    ASSERT_LT(c.index, entries->size()) << c.field;
    EXPECT_EQ((*entries)[c.index], c.text) << c.field << " [" << c.index << "]";
  }
}

}  // namespace
