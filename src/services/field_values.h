// Register fields as the faces name them and show them: a name in any
// letter case (an unknown one answered with the close names), a value as a
// code or an entry text, and a field's value as "NAME=code (entry text)" or
// as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/field_catalogue.h"
#include "services/notices.h"

namespace motavik::services {

/// The JSON the services write: an object's fields in the order they are
/// set ("name" first), not sorted.
using Json = nlohmann::ordered_json;

/// The field `name` names, letter case ignored; nothing, with a
/// kUnknownField notice naming close names, when there is none.
const Field* FindFieldOrExplain(Notices& notices, const std::string& name);

/// A value for `field`: a pure number (decimal or 0x hexadecimal, blanks
/// around it ignored) is a code unless `asText`; anything else is matched
/// against the entry texts (blanks around and letter case ignored, an exact
/// match first, blanks inside ignored last). Nothing, with a kBadValue
/// notice, when it names no code or several.
std::optional<std::uint32_t> ParseFieldValue(Notices& notices, const Field& field, const std::string& value,
                                             bool asText);

/// The entry text of `code` without the blanks around it; nothing for a
/// field that no list shows.
std::optional<std::string> EntryText(const Field& field, std::uint32_t code);

/// "NAME=code (entry text)", or "NAME=code" for a field without a list.
std::string Describe(const Field& field, std::uint32_t code);

/// One field edit of set: the field and the code it is to hold.
struct FieldEdit {
  const Field* field;
  std::uint32_t code;
};

/// The edits of "FIELD=VALUE ..." (or the two words "FIELD VALUE"), each
/// checked; nothing, with a notice, on the first that is wrong or on a
/// field named twice.
std::optional<std::vector<FieldEdit>> ParseFieldEdits(Notices& notices, const std::vector<std::string>& args,
                                                      bool asText);

/// The edits of (field name, value) pairs, each checked as ParseFieldEdits
/// checks them.
std::optional<std::vector<FieldEdit>> CheckFieldEdits(Notices& notices,
                                                      const std::vector<std::pair<std::string, std::string>>& pairs,
                                                      bool asText);

/// A pure number, decimal or 0x hexadecimal, of 32 bits. False on anything
/// else.
bool ParseValue(const std::string& text, std::uint32_t& value);

}  // namespace motavik::services
