// The entries of every drop-down list of the panel. A list that shows a field
// has that field's entries (model/field_entries.h), entry i standing for code
// i (for the pole-pair list, i + 1 pole pairs); the lists that show no field's
// texts (Sense Amp Gain, the tuning pole pairs and acceleration) have their
// own, keyed here by the control.
#pragma once

#include <string>
#include <vector>

#include "panel/control_id.h"

namespace motavik {

class ControlSurface;

/// The entry texts of the list `list`, in index order; nullptr when that
/// control is not a list.
const std::vector<std::string>* ListEntries(ControlId list);

/// Appends every entry of every list to its control, in index order. Called
/// once at start-up, before any selection is set.
void FillOptionLists(ControlSurface& surface);

}  // namespace motavik
