#include "panel/integer_edit.h"

#include "panel/action_context.h"
#include "readbacks/number_text.h"

namespace motavik {

std::string IntegerRangeMessage(std::int32_t low, std::int32_t high) {
  return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

bool TakeIntegerEdit(ControlSurface& surface, ControlId edit, std::int32_t low, std::int32_t high,
                     std::int32_t& value) {
  const TypedInteger typed = ParseTypedInteger(surface.Text(edit));
  if (!typed.isInteger) {
    surface.ShowMessage(edit.dialog, kNotAnInteger, action_text::kPanelCaption);
    return false;
  }
  // An integer outside the range is still taken, as the edit box takes it;
  // one too large for 32 bits cannot be held and leaves the value as it was.
  if (typed.value) value = *typed.value;
  if (!typed.value || *typed.value < low || *typed.value > high) {
    surface.ShowMessage(edit.dialog, IntegerRangeMessage(low, high), action_text::kPanelCaption);
    return false;
  }
  return true;
}

}  // namespace motavik
