// Finding a field and one of its codes from what a person types: a field
// name in any letter case, an entry text of the field's list with blanks
// around it and letters in any case. Shared by the command line's set, get
// and diff; the panel picks entries by position and needs none of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/field_catalogue.h"

namespace motavik {

/// The text without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);

/// Whether two texts are equal when letter case is ignored (ASCII).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// The field named `name`: the exact name first, else the one name equal
/// ignoring letter case ("sg", "Mask_Wd"). nullptr when there is none.
const Field* FindFieldIgnoringCase(std::string_view name);

/// How a typed text matched the entry texts of a list.
struct EntryMatch {
  /// The code of the one entry the text names; empty when it names none or
  /// several.
  std::optional<std::uint32_t> code;
  /// The codes of every entry the text names, when it names more than one
  /// (identical texts, as "Speed" at codes 0 and 1 of CM): the caller asks
  /// for one of them instead of guessing.
  std::vector<std::uint32_t> candidates;
};

/// Matches `text` against the first `count` of `entries`, in three rounds,
/// blanks around both sides ignored: letter case counting first, then
/// ignoring letter case, then ignoring letter case and the blanks inside too
/// ("1000ns" is "1000 ns"). The first round that finds an entry decides: one
/// entry found is the code, several are candidates. An empty text names
/// nothing.
EntryMatch MatchEntryText(const std::vector<std::string>& entries, std::size_t count, std::string_view text);

}  // namespace motavik
