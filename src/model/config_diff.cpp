/*
 * Compares two register images first by catalogue field, then by register for data bits outside
 * the fields, which keeps a field's change out of the second list.
 */
#include "model/config_diff.h"

namespace motavik {

std::uint32_t FieldBitsOf(int reg) {
  std::uint32_t bits = 0;
  for (const Field& f : FieldCatalogue())
    if (f.reg == reg) bits |= f.mask;
  return bits & static_cast<std::uint32_t>(DataMask(reg));
}

ConfigDifferences DiffConfigs(const Config& from, const Config& to) {
  ConfigDifferences d;
  for (const Field& f : FieldCatalogue()) {
    const std::uint32_t a = f.Get(from), b = f.Get(to);
    if (a != b) d.fields.push_back({&f, a, b});
  }
  for (int reg = 0; reg < kRegisterCount; ++reg) {
    const auto data = static_cast<std::uint32_t>(DataMask(reg));
    const std::uint32_t a = static_cast<std::uint32_t>(from[reg]) & data;
    const std::uint32_t b = static_cast<std::uint32_t>(to[reg]) & data;
    // Reg2's only field covers 0x07E, so words 0x000 and 0x082 leave 0x080 here.
    const std::uint32_t unnamed = (a ^ b) & ~FieldBitsOf(reg);
    if (unnamed != 0) d.unnamedBits.push_back({reg, unnamed, a, b});
  }
  return d;
}

}  // namespace motavik
