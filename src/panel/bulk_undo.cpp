/*
 * Keep takes a snapshot of the register words and panel values before a bulk change, and Restore
 * puts it back into the image once, as a user edit. There is a single slot: another Keep replaces
 * the snapshot and Restore empties it. The text functions turn the field differences that Restore
 * reports into readable lines.
 */
#include "panel/bulk_undo.h"

#include "model/field_entries.h"

namespace motavik {
namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string CodeText(const Field& f, std::uint32_t code) {
  // A code past the end of the field's list, or a field with no list, is shown as a plain number.
  if (const std::vector<std::string>* entries = EntriesOfField(f.name); entries && code < entries->size())
    return Trimmed((*entries)[code]);
  return std::to_string(code);
}

}  // namespace

std::string_view BulkChangeName(BulkChange change) {
  switch (change) {
    case BulkChange::kLoad: return "Load";
    case BulkChange::kLoadDefault: return "Load Default";
    case BulkChange::kUpdateGuiToIc: return "Update GUI >> IC";
    case BulkChange::kTuning: return "Automatic Tuning";
  }
  return "";
}

std::vector<FieldChange> ChangedFields(const Config& before, const Config& after) {
  std::vector<FieldChange> changes;
  for (const Field& f : FieldCatalogue()) {
    const std::uint32_t was = f.Get(before);
    const std::uint32_t now = f.Get(after);
    if (was != now) changes.push_back({&f, was, now});
  }
  return changes;
}

std::string FieldChangeText(const FieldChange& change) {
  const Field& f = *change.field;
  const std::string abbreviation = "(" + std::string(f.name) + ")";
  std::string name(f.label);
  // A label already ending in "(SG)" stays as it is; "Gain" becomes "Gain (SG)".
  if (!name.ends_with(abbreviation)) name += " " + abbreviation;
  return name + ": " + CodeText(f, change.before) +
         " \u2192 " + CodeText(f, change.after);
}

std::string FieldChangesText(const std::vector<FieldChange>& changes, std::size_t maxLines) {
  std::string text;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // With 5 changes and maxLines 3, three lines are followed by "... and 2 more"; exactly 3
    // changes get no such line.
    if (i == maxLines) {
      text += "... and " + std::to_string(changes.size() - maxLines) + " more\n";
      break;
    }
    text += FieldChangeText(changes[i]) + "\n";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

void BulkUndo::Keep(BulkChange change, const BoardState& s, const PanelValues& v) {
  change_ = change;
  values_ = v;
  for (int n = 0; n < kRegisterCount; ++n) {
    auto& word = words_[static_cast<std::size_t>(n)];
    // For this change the words worth keeping are the chip's own, about to be overwritten, so they
    // come from configWritten and not from the image.
    if (change == BulkChange::kUpdateGuiToIc)
      word = s.ChipKnown(n) ? std::optional(s.configWritten[n]) : std::nullopt;
    else
      word = s.Sendable(n) ? std::optional(s.config[n]) : std::nullopt;
  }
}

std::optional<BulkUndo::Restored> BulkUndo::Restore(BoardState& s, PanelValues& v) {
  if (!change_) return std::nullopt;
  // Both this copy and the chip's Reg27 are taken before the loop overwrites the image.
  const Config before = s.config;
  const std::int32_t chipReg27 = ChipReg27(s);
  for (int n = 0; n < kRegisterCount; ++n) {
    const auto& word = words_[static_cast<std::size_t>(n)];
    if (!word) continue;  // a word from nowhere is never put back
    s.config[n] = *word;
  }
  s.MarkUserChange(before);
  // The kept word is known whole (the chip's or the user's), so it may be
  // sent even where the chip's word is unknown now; Reg27 but its run bit,
  // which stays the chip's.
  for (int n = 0; n < kRegisterCount; ++n)
    if (s.config[n] != before[n] && !s.ChipKnown(n)) s.userBits[n] = 0xFFFFFFFFu;
  // This follows the loop, which may have put back an old run bit, and precedes ChangedFields, so
  // the report describes the final image.
  KeepChipRunBit(BulkSource::kUndo, s, chipReg27);
  v.npp = values_.npp;
  v.rShunt = values_.rShunt;
  // The kept change is copied out before the reset below empties it.
  Restored restored{*change_, ChangedFields(before, s.config)};
  change_.reset();
  words_ = {};
  return restored;
}

}  // namespace motavik
