// The entries of every drop-down list of the panel, keyed by (window,
// control id). Lists bound to a field have one entry per field code, entry i
// standing for code i; the pole-pair lists stand for i + 1 pole pairs.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/control_id.h"

namespace motavik {

class ControlSurface;

struct OptionList {
  ControlId control;
  // Field abbreviation ("PW", "Npp", "SA", ...); "" for the tuning pole-pair
  // and acceleration lists. The tuning period list (138/1168) also names "PW":
  // it shows that field but is never read back into it.
  std::string_view field;
  std::vector<std::string> entries;
};

/// Every list of every window, computed once (thread-safe static).
std::span<const OptionList> AllOptionLists();

/// The list shown by `control`; nullptr when that control is not a list.
const OptionList* FindOptionList(ControlId control);

/// The list bound to a field abbreviation; nullptr when none. For "PW" this
/// is the Bridge PWM page's list, not the tuning window's copy.
const OptionList* OptionListForField(std::string_view field);

/// Appends every entry of every list to its control, in index order. Called
/// once at start-up, before any selection is set.
void FillOptionLists(ControlSurface& surface);

}  // namespace motavik
