#include "panel/field_changes.h"

#include "model/config_diff.h"
#include "model/field_entries.h"

namespace motavik {
namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

constexpr std::string_view kArrow = " \u2192 ";

}  // namespace

std::string CodeText(const Field& f, std::uint32_t code) {
  if (const std::vector<std::string>* entries = EntriesOfField(f.name); entries && code < entries->size())
    return Trimmed((*entries)[code]);
  return std::to_string(code);
}

std::vector<FieldChange> ChangedFields(const Config& before, const Config& after) {
  std::vector<FieldChange> changes;
  for (const FieldDifference& d : DiffConfigs(before, after).fields) changes.push_back({d.field, d.from, d.to});
  return changes;
}

std::string FieldChangeText(const FieldChange& change) {
  const Field& f = *change.field;
  const std::string abbreviation = "(" + std::string(f.name) + ")";
  // A label that names its field already ("Demand Input (DI):") keeps its
  // own abbreviation, without its colon.
  std::string name(f.label);
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  if (!name.ends_with(abbreviation)) name += " " + abbreviation;
  return name + ": " + CodeText(f, change.before) + std::string(kArrow) + CodeText(f, change.after);
}

std::string FieldChangesText(const std::vector<FieldChange>& changes, std::size_t maxLines) {
  std::string text;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i == maxLines) {
      text += "... and " + std::to_string(changes.size() - maxLines) + " more\n";
      break;
    }
    text += FieldChangeText(changes[i]) + "\n";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::string FieldEditName(const FieldChange& change) {
  const Field& f = *change.field;
  return std::string(f.label) + " " + CodeText(f, change.before) + std::string(kArrow) +
         CodeText(f, change.after);
}

}  // namespace motavik
