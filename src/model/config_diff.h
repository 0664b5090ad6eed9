// The differences between two register images, field by field: what a load
// would change on the chip, or how two settings files differ. Bits that no
// field names (as bits 7 and 8 of Reg2) are reported per register, so that
// no difference a write would carry goes unseen.
#pragma once

#include <cstdint>
#include <vector>

#include "model/field_catalogue.h"
#include "model/register_model.h"

namespace motavik {

struct FieldDifference {
  const Field* field;
  std::uint32_t from;
  std::uint32_t to;
};

/// A register whose data bits outside every field differ.
struct UnnamedBitsDifference {
  int reg;
  std::uint32_t bits;  // the data bits that differ and no field covers
  std::uint32_t from;  // the two words' data bits
  std::uint32_t to;
};

struct ConfigDifferences {
  std::vector<FieldDifference> fields;  // in catalogue order
  std::vector<UnnamedBitsDifference> unnamedBits;  // by register
  bool empty() const { return fields.empty() && unnamedBits.empty(); }
};

/// The data bits of `reg` that some field of the catalogue covers.
std::uint32_t FieldBitsOf(int reg);

/// Compares the data bits (DataMask) of Reg0..Reg30 of `from` and `to`: the
/// register words a write would send, as the chip stores them.
ConfigDifferences DiffConfigs(const Config& from, const Config& to);

}  // namespace motavik
