#include "services/field_values.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "model/field_entries.h"
#include "model/field_lookup.h"
#include "readbacks/number_text.h"

namespace motavik::services {
namespace {

// Folds ASCII letters only and does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// Edit distance of two names, letter case ignored.
std::size_t NameDistance(std::string_view a, std::string_view b) {
  // One row of the edit table is kept: after pass i, row[j] is the distance between the first i
  // letters of `a` and the first j of `b`. For "KP" and "KI" the row goes 0 1 2, then 1 0 1, then
  // 2 1 1, so the distance is 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      const std::size_t above = row[j];
      const std::size_t substitute = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

/// Field names within one edit of `name` (two for names longer than three
/// letters), or starting with it (two letters or more), closest first.
std::string CloseFieldNames(std::string_view name) {
  constexpr std::size_t kShortName = 3;
  constexpr std::size_t kMinPrefix = 2;
  // Two edits would turn any two-letter name into any other, so short names get only one.
  const std::size_t maxDistance = name.size() > kShortName ? 2 : 1;
  std::vector<std::pair<std::size_t, std::string_view>> close;
  for (const Field& f : FieldCatalogue()) {
    const std::size_t d = NameDistance(name, f.name);
    const bool prefix = name.size() >= kMinPrefix && StartsWithIgnoringCase(f.name, name);
    // A prefix ranks as 0 whatever its distance: "ab" is four edits from "abcdef", yet that name
    // would come before one that is a single edit away.
    if (d <= maxDistance || prefix) close.emplace_back(prefix ? 0 : d, f.name);
  }
  // The stable sort keeps catalogue order among names of equal rank.
  std::stable_sort(close.begin(), close.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::string names;
  for (const auto& c : close) names += (names.empty() ? "" : " ") + std::string(c.second);
  return names;
}

std::string AllFieldNames() {
  std::string names;
  for (const Field& f : FieldCatalogue()) names += (names.empty() ? "" : " ") + std::string(f.name);
  return names;
}

/// "code \"text\"" of each code, for a message.
std::string Entries(const Field& field, const std::vector<std::uint32_t>& codes) {
  std::string text;
  for (std::uint32_t code : codes)
    text += (text.empty() ? "" : ", ") + std::to_string(code) + " \"" + EntryText(field, code).value_or("") + "\"";
  return text;
}

/// A few entry texts of the field, for a message.
std::string SomeEntries(const Field& field) {
  constexpr std::size_t kShown = 12;
  const auto* entries = EntriesOfField(field.name);
  std::string text;
  // A field without a list yields an empty string, not an error.
  for (std::size_t i = 0; entries && i < entries->size() && i < kShown; ++i)
    text += (i ? ", \"" : "\"") + std::string(TrimBlanks((*entries)[i])) + "\"";
  if (entries && entries->size() > kShown) text += ", ...";
  return text;
}

void Refuse(Notices& notices, Problem problem, const std::string& text) { notices.Tell({problem, text, {}, 0}); }

}  // namespace

// The whole text must be a number: "0x1F4" gives 500 and "010" gives 10, while "12a", "0x" and
// anything over 32 bits fail. Use `value` only on true, since "12a" has already stored 12 when it
// is refused.
bool ParseValue(const std::string& text, std::uint32_t& value) {
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // Tested after the prefix is removed, so "0x-1" is refused as "-1" is.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  return ec == std::errc{} && end == digits.data() + digits.size();
}

const Field* FindFieldOrExplain(Notices& notices, const std::string& name) {
  if (const Field* f = FindFieldIgnoringCase(name)) return f;
  const std::string close = CloseFieldNames(name);
  Refuse(notices, Problem::kUnknownField,
         "unknown field '" + name + "'; " + (close.empty() ? "fields: " + AllFieldNames() : "close names: " + close));
  return nullptr;
}

std::optional<std::string> EntryText(const Field& field, std::uint32_t code) {
  const auto* entries = EntriesOfField(field.name);
  // The code is the position in the list. A list may be shorter than the field's range of codes,
  // so a valid code can still have no text.
  if (!entries || code >= entries->size()) return std::nullopt;
  return std::string(TrimBlanks((*entries)[code]));
}

std::string Describe(const Field& field, std::uint32_t code) {
  std::string line = std::string(field.name) + "=" + std::to_string(code);
  if (const auto text = EntryText(field, code)) line += " (" + *text + ")";
  return line;
}

std::optional<std::uint32_t> ParseFieldValue(Notices& notices, const Field& field, const std::string& value,
                                             bool asText) {
  const std::string name(field.name);
  const std::uint32_t last = field.CodeCount() - 1;
  std::uint32_t code = 0;
  if (!asText && ParseValue(std::string(TrimBlanks(value)), code)) {
    if (code <= last) return code;
    Refuse(notices, Problem::kBadValue, "code " + value + " is outside 0.." + std::to_string(last) + " for " + name + " (" +
                            CountOf(field.Width(), "bit", "bits") + ")");
    return std::nullopt;
  }
  const auto* entries = EntriesOfField(field.name);
  if (!entries) {
    Refuse(notices, Problem::kBadValue, name + " has no entry texts; give a code 0.." + std::to_string(last));
    return std::nullopt;
  }
  const EntryMatch match = MatchEntryText(*entries, field.CodeCount(), value);
  if (match.code) return match.code;
  if (!match.candidates.empty()) {
    Refuse(notices, Problem::kBadValue, "'" + value + "' names several entries of " + name + ": " +
                            Entries(field, match.candidates) + "; give the code");
    return std::nullopt;
  }
  Refuse(notices, Problem::kBadValue, "'" + value + "' is not an entry of " + name + " (entries: " + SomeEntries(field) +
                          "; or give a code 0.." + std::to_string(last) + ")");
  return std::nullopt;
}

std::optional<std::vector<FieldEdit>> ParseFieldEdits(Notices& notices, const std::vector<std::string>& args,
                                                      bool asText) {
  // "FIELD VALUE", the form of one field: two words, neither with '='.
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto hasEquals = [](const std::string& a) { return a.find('=') != std::string::npos; };
  // Two arguments without '=' are one field and its value. If either has an '=', both are read as
  // FIELD=VALUE, so "A=1 2" is refused at "2".
  if (args.size() == 2 && !hasEquals(args[0]) && !hasEquals(args[1])) {
    pairs.emplace_back(args[0], args[1]);
  } else {
    for (const std::string& arg : args) {
      // Splits at the first '=', so "A=x=y" gives the value "x=y". "A=" passes with an empty
      // value, which is judged later with the field's entries; "=1" is refused for want of a name.
      const std::size_t eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) {
        Refuse(notices, Problem::kBadValue, "expects FIELD=VALUE ... (or FIELD VALUE), not '" + arg + "'");
        return std::nullopt;
      }
      pairs.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    }
  }
  return CheckFieldEdits(notices, pairs, asText);
}

std::optional<std::vector<FieldEdit>> CheckFieldEdits(Notices& notices,
                                                      const std::vector<std::pair<std::string, std::string>>& pairs,
                                                      bool asText) {
  // No pairs at all gives an empty list, which is not the nullopt of a failure.
  std::vector<FieldEdit> edits;
  for (const auto& [name, value] : pairs) {
    const Field* field = FindFieldOrExplain(notices, name);
    if (!field) return std::nullopt;
    // Compares the field found, not the name typed, so the same field given in two letter cases is
    // still caught.
    if (std::any_of(edits.begin(), edits.end(), [&](const FieldEdit& e) { return e.field == field; })) {
      Refuse(notices, Problem::kBadValue, std::string(field->name) + " is given twice");
      return std::nullopt;
    }
    const std::optional<std::uint32_t> code = ParseFieldValue(notices, *field, value, asText);
    if (!code) return std::nullopt;
    edits.push_back({field, *code});
  }
  return edits;
}

}  // namespace motavik::services
