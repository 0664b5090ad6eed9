// Finding a setting by what a person remembers of it: its abbreviation
// ("DT"), its caption ("dead time"), an entry of its list ("1000 ns"), its
// register ("Reg2") or a word of its tool tip; and each field's tool tip,
// which says where it lives and its chip default by entry text and code.
// Exact abbreviations come first. A hit names the control that shows the
// field and the window that holds it, so that the panel can show it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "panel/control_id.h"

namespace motavik {

/// The tool tip of a field's control: caption and abbreviation, register,
/// bits and mask, and the chip's default ("Chip default: 1600 ns (code
/// 32)"); the pole pairs say they are the panel's own value. Empty for a
/// name that is no field.
std::string FieldTooltipText(std::string_view field);

/// How a query matched a field, best first.
enum class FieldMatch {
  kAbbreviation,        // the abbreviation itself, letter case ignored
  kAbbreviationPrefix,  // the abbreviation starts with it
  kCaption,             // the caption holds it
  kRegister,            // "Reg2": a field of that register
  kEntry,               // an entry text of its list holds it
  kTooltip,             // every word of it starts a word of the tool tip
};

struct FieldHit {
  std::string field;    // the abbreviation ("DT", "Npp")
  std::string caption;  // "Dead Time"
  ControlId control;    // the list or check box bound to it
  FieldMatch match;
  /// "Dead Time (DT) — Bridge PWM": as a list of hits shows it.
  std::string text;
};

/// Every field a control is bound to that `query` matches, the best match
/// first, then in the order of the control table. Blanks around the query
/// are ignored; an empty query finds nothing.
std::vector<FieldHit> FindFields(std::string_view query);

}  // namespace motavik
