#include <gtest/gtest.h>

#include <set>

#include "model/field_catalogue.h"
#include "model/register_model.h"

using namespace motavik;

namespace {

// Bits of register `reg` covered by some field of the catalogue.
std::uint32_t CoveredBits(int reg) {
  std::uint32_t m = 0;
  for (const Field& f : FieldCatalogue())
    if (f.reg == reg) m |= f.mask;
  return m;
}

TEST(FieldCatalogue, FieldsDoNotOverlapAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (const Field& f : FieldCatalogue()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    for (const Field& g : FieldCatalogue()) {
      if (&f != &g && f.reg == g.reg) {
        EXPECT_EQ(f.mask & g.mask, 0u) << f.name << " " << g.name;
      }
    }
    // Only DI's mask reaches below its shift (bit 0 of Reg30, cleared by its update).
    if (f.name != "DI") {
      EXPECT_EQ((f.mask >> f.shift) << f.shift, f.mask) << f.name;
    }
    EXPECT_EQ(FindField(f.name), &f);
  }
  EXPECT_EQ(FindField("NOPE"), nullptr);
}

TEST(FieldCatalogue, LargestCodesIntoZeroWordsAndZeroIntoFullWords) {
  Config zero{};
  Config ones{};
  for (int r = 0; r < kRegisterCount; ++r) ones[r] = DataMask(r) | 0xF801;  // data bits and extras set
  for (const Field& f : FieldCatalogue()) {
    f.Set(zero, f.CodeMask());
    f.Set(ones, 0);
  }
  for (const Field& f : FieldCatalogue()) EXPECT_EQ(f.Get(zero), f.CodeMask()) << f.name;
  for (int r = 0; r < kRegisterCount; ++r) {
    EXPECT_EQ(static_cast<std::uint32_t>(zero[r]) & ~CoveredBits(r), 0u) << "Reg" << r;
    // Every bit no field covers keeps its value; covered bits are cleared.
    const std::uint32_t before = static_cast<std::uint32_t>(DataMask(r) | 0xF801);
    EXPECT_EQ(static_cast<std::uint32_t>(ones[r]), before & ~CoveredBits(r)) << "Reg" << r;
  }
  // MOD clears bit 9 of Reg0; bit 8 has no field and survives.
  EXPECT_EQ(ones[0] & 0x100, 0x100);
}

TEST(FieldCatalogue, FieldUpdateClearsHighHalfKeepsOtherBits) {
  const Field& pw = FieldByName("PW");
  EXPECT_EQ(pw.Update(static_cast<std::int32_t>(0xABCDFC01u), 1), 0xFC03);
  // A value wider than the field is cut to it.
  EXPECT_EQ(pw.Update(0, 64 + 5), 5 << 1);
}

TEST(FieldCatalogue, DemandInputIsTenBitsOfReg30) {
  const Field& di = FieldByName("DI");
  EXPECT_EQ(di.CodeCount(), 1024u);
  EXPECT_EQ(di.Update(0xF801, 1023), 0xFFFE);  // bits 11..15 kept, bit 0 cleared
  EXPECT_EQ(di.Read(0xF80A), 5u);
  Config c{};
  c[30] = 0x0001;
  di.Set(c, 1023);
  EXPECT_EQ(c[30], 0x7FE);
}

TEST(FieldCatalogue, DefaultWordsDecodeToDefaultColumn) {
  Config c{};
  std::int32_t npp = 0;
  c[31] = 99;
  LoadDefaults(c, npp);
  EXPECT_EQ(npp, 4);
  EXPECT_EQ(c[31], 0);
  for (const Field& f : FieldCatalogue()) EXPECT_EQ(f.Get(c), f.defaultCode) << f.name;
}

}  // namespace
