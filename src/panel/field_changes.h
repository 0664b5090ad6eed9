// The fields a change of the register image changed, and how the panel
// words them: "Gain (SG): 11 → 13" in a report, "Dead Time 1600 ns → 1000 ns"
// as the name of an edit, a field's code as its list's entry text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_catalogue.h"
#include "model/register_model.h"

namespace motavik {

/// A field whose code differs between two images.
struct FieldChange {
  const Field* field;
  std::uint32_t before;
  std::uint32_t after;
};

/// The fields of the catalogue whose codes differ from `before` to `after`,
/// in catalogue order (the field differences of DiffConfigs).
std::vector<FieldChange> ChangedFields(const Config& before, const Config& after);

/// A code as the field's list shows it ("1600 ns"), the code in digits for a
/// field without a list or a code past its entries.
std::string CodeText(const Field& field, std::uint32_t code);

/// "Gain (SG): 11 → 13", with the entries of the field's list where it has
/// them, its codes otherwise.
std::string FieldChangeText(const FieldChange& change);

/// The changes one per line; past `maxLines`, "... and N more".
std::string FieldChangesText(const std::vector<FieldChange>& changes, std::size_t maxLines);

/// "Dead Time 1600 ns → 1000 ns": the field's caption and the entries it
/// went from and to, as an edit is named in the Edit menu.
std::string FieldEditName(const FieldChange& change);

}  // namespace motavik
