// The entry texts of every field's list: entry i stands for code i of the
// field (for the pole-pair pseudo-field, for i + 1 pole pairs). Plain texts,
// with no word of which control shows them: the panel fills its lists from
// here, the command line names codes by them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace motavik {

/// A list of texts computed from the entry index: entry i shows
/// v(i) = scale * (i + indexOffset) + offset, computed in double precision and
/// written with `format` (one double conversion). Indices exceptFrom..exceptTo
/// show exceptText instead.
struct NumberedEntries {
  int count;
  double scale;
  int indexOffset;
  double offset;
  const char* format;
  int exceptFrom = 0;
  int exceptTo = -1;  // no exception when below exceptFrom
  const char* exceptText = "";
};

/// The texts of a numbered list, in index order.
std::vector<std::string> MakeEntries(const NumberedEntries& rule);

struct FieldEntries {
  std::string_view field;  // catalogue name, or "Npp"
  std::vector<std::string> entries;
};

/// The entry texts of every field that a list shows, computed once
/// (thread-safe static).
std::span<const FieldEntries> AllFieldEntries();

/// The entry texts of `field`'s list; nullptr when no list shows that field.
const std::vector<std::string>* EntriesOfField(std::string_view field);

}  // namespace motavik
