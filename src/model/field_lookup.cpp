#include "model/field_lookup.h"

#include <algorithm>
#include <string>

namespace motavik {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

using TextsEqual = bool (*)(std::string_view, std::string_view);

bool Equal(std::string_view a, std::string_view b) { return a == b; }

bool Blank(char c) { return c == ' ' || c == '\t'; }

/// Equal ignoring letter case and every blank, inside the texts too:
/// "1000ns" is "1000 ns".
bool EqualIgnoringCaseAndBlanks(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && Blank(a[i])) ++i;
    while (j < b.size() && Blank(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (Lower(a[i]) != Lower(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

const Field* FindFieldIgnoringCase(std::string_view name) {
  if (const Field* exact = FindField(name)) return exact;
  for (const Field& f : FieldCatalogue())
    if (EqualIgnoringCase(f.name, name)) return &f;
  return nullptr;
}

EntryMatch MatchEntryText(const std::vector<std::string>& entries, std::size_t count, std::string_view text) {
  const std::string_view wanted = TrimBlanks(text);
  const std::size_t n = std::min(count, entries.size());
  // Each round is looser than the one before; a text that names several
  // entries in the first round that finds any is refused, never guessed.
  for (const TextsEqual equal :
       {TextsEqual{Equal}, TextsEqual{EqualIgnoringCase}, TextsEqual{EqualIgnoringCaseAndBlanks}}) {
    if (wanted.empty()) break;
    std::vector<std::uint32_t> found;
    for (std::size_t i = 0; i < n; ++i)
      if (equal(TrimBlanks(entries[i]), wanted)) found.push_back(static_cast<std::uint32_t>(i));
    if (found.size() == 1) return {found.front(), {}};
    if (!found.empty()) return {std::nullopt, std::move(found)};
  }
  return {};
}

}  // namespace motavik
