/*
 * Supplies the texts of the panel's drop-down lists and loads them into the controls. ListEntries
 * looks first in a small table of lists with texts of their own, then falls back to the field the
 * control shows. FillOptionLists asks it about every control and skips those that get nullptr.
 */
#include "panel/option_tables.h"

#include <string_view>

#include "model/field_entries.h"
#include "panel/control_surface.h"
#include "panel/controls.h"

namespace motavik {
namespace {

struct OwnEntries {
  ControlId list;
  std::vector<std::string> entries;
};

std::vector<OwnEntries> BuildOwnEntries() {
  return {
      // The Sense Amp Gain list shows MIT as the amplifier's gain, code for code.
      {control::kSenseAmpGainList, {"2.5", "  5", " 10", " 20"}},
      {control::kTuningPolePairsList,
       MakeEntries({PolePairField::kListEntries, 1.0, 1, 0.0, "%.0f"})},
      {control::kTuningAccelerationList, MakeEntries({40, 1.0, 1, 0.0, "%.0f%% of max speed"})},
  };
}

// Built on the first call and kept until the program ends, so the pointers ListEntries hands out
// into it stay valid.
const std::vector<OwnEntries>& AllOwnEntries() {
  static const std::vector<OwnEntries> entries = BuildOwnEntries();
  return entries;
}

}  // namespace

const std::vector<std::string>* ListEntries(ControlId list) {
  const Control* c = FindControl(list);
  if (!c || c->role != Role::kList) return nullptr;
  for (const OwnEntries& own : AllOwnEntries())
    if (own.list == list) return &own.entries;
  return EntriesOfField(c->field);
}

void FillOptionLists(ControlSurface& surface) {
  for (const Control& c : AllControls()) {
    const std::vector<std::string>* entries = ListEntries(c.id);
    if (!entries) continue;
    for (const std::string& entry : *entries) surface.AppendEntry(c.id, entry);
  }
}

}  // namespace motavik
