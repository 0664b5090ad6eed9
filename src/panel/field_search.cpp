#include "panel/field_search.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "model/field_catalogue.h"
#include "model/field_entries.h"
#include "model/field_lookup.h"
#include "panel/controls.h"
#include "panel/field_changes.h"

namespace motavik {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

/// Lower case, blanks dropped: "1000ns" finds "1000 ns".
std::string Squeezed(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

/// The words of a text, in lower case: its runs of letters and digits.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

/// The register a query such as "Reg2" or "reg 21" names.
std::optional<int> RegisterNamed(std::string_view query) {
  const std::string q = Squeezed(query);
  if (!q.starts_with("reg") || q.size() == 3 || q.size() > 5) return std::nullopt;
  int n = 0;
  for (std::size_t i = 3; i < q.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(q[i]))) return std::nullopt;
    n = n * 10 + (q[i] - '0');
  }
  return n < kRegisterCount ? std::optional(n) : std::nullopt;
}

std::string BitsText(const Field& f) {
  const unsigned high = f.shift + f.Width() - 1;
  return f.Width() == 1 ? "bit " + std::to_string(f.shift)
                        : "bits " + std::to_string(f.shift) + " to " + std::to_string(high);
}

/// "Number of pole pairs": the pole pairs' label without its padding and
/// abbreviation.
std::string PolePairCaption() {
  std::string_view label = PolePairField::label;
  label = label.substr(0, label.find('('));
  return std::string(TrimBlanks(label));
}

/// The caption of the button that shows `dialog`; "Main window" for the
/// main window's own controls.
std::string WindowName(int dialog) {
  for (const Control& c : AllControls())
    if (c.action == Action::kToggleWindow && c.toggles == dialog) return std::string(c.startText);
  return "Main window";
}

struct Searched {
  std::string field;
  std::string caption;
  ControlId control;
  int reg = -1;  // none for the pole pairs
};

/// Every field a list or check box is bound to, in the order of the table.
const std::vector<Searched>& SearchedFields() {
  static const std::vector<Searched> fields = [] {
    std::vector<Searched> out;
    for (const Control& c : AllControls()) {
      if ((c.role != Role::kList && c.role != Role::kCheckBox) || c.field.empty() || c.view) continue;
      if (c.field == PolePairField::name) {
        out.push_back({std::string(c.field), PolePairCaption(), c.id});
      } else if (IsFieldName(c.field)) {
        const Field& f = FieldByName(c.field);
        out.push_back({std::string(f.name), std::string(f.label), c.id, f.reg});
      }
    }
    return out;
  }();
  return fields;
}

std::optional<FieldMatch> Match(const Searched& s, std::string_view query) {
  const std::string q = Lower(query);
  const std::string name = Lower(s.field);
  if (name == q) return FieldMatch::kAbbreviation;
  if (name.starts_with(q)) return FieldMatch::kAbbreviationPrefix;
  if (Squeezed(s.caption).find(Squeezed(q)) != std::string::npos) return FieldMatch::kCaption;
  if (const std::optional<int> reg = RegisterNamed(query)) {
    if (*reg == s.reg) return FieldMatch::kRegister;
    return std::nullopt;  // a register named is no other field's word
  }
  if (const std::vector<std::string>* entries = EntriesOfField(s.field)) {
    const std::string wanted = Squeezed(q);
    for (const std::string& e : *entries)
      if (Squeezed(e).find(wanted) != std::string::npos) return FieldMatch::kEntry;
  }
  const std::vector<std::string> tip = Words(FieldTooltipText(s.field));
  const std::vector<std::string> asked = Words(q);
  const bool all = !asked.empty() && std::ranges::all_of(asked, [&](const std::string& a) {
    return std::ranges::any_of(tip, [&](const std::string& w) { return w.starts_with(a); });
  });
  if (all) return FieldMatch::kTooltip;
  return std::nullopt;
}

}  // namespace

std::string FieldTooltipText(std::string_view field) {
  if (field == PolePairField::name)
    return "Number of pole pairs (Npp): the panel's own value, not a chip register. The readbacks in rpm use "
           "it; it is saved in the settings file.\nDefault: " +
           std::to_string(PolePairField::defaultValue);
  if (!IsFieldName(field)) return {};
  const Field& f = FieldByName(field);
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%03x", f.mask);
  return std::string(f.label) + " (" + std::string(f.name) + ")\n" +
         std::string(RegisterLabels[static_cast<std::size_t>(f.reg)]) + ", " + BitsText(f) + " (mask " + mask +
         ")\nChip default: " + CodeText(f, f.defaultCode) + " (code " + std::to_string(f.defaultCode) + ")";
}

std::vector<FieldHit> FindFields(std::string_view query) {
  query = TrimBlanks(query);
  std::vector<FieldHit> hits;
  if (query.empty()) return hits;
  for (const Searched& s : SearchedFields()) {
    const std::optional<FieldMatch> match = Match(s, query);
    if (!match) continue;
    hits.push_back({s.field, s.caption, s.control, *match,
                    s.caption + " (" + s.field + ") \u2014 " + WindowName(s.control.dialog)});
  }
  std::ranges::stable_sort(hits, {}, &FieldHit::match);
  return hits;
}

}  // namespace motavik
