// An edit box that takes a decimal integer within a range, as the panel's SET
// buttons take the sense resistor and the maximum speed: "Enter an integer."
// for text that is none, the range message for an integer outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "panel/control_surface.h"

namespace motavik {

inline constexpr std::string_view kNotAnInteger = "Enter an integer.";

/// "Enter an integer between low and high."
std::string IntegerRangeMessage(std::int32_t low, std::int32_t high);

/// Takes the text of `edit` into `value`. Text that is no integer leaves
/// `value` alone and says "Enter an integer."; an integer outside [low, high]
/// is held all the same when it fits 32 bits, and the range message is
/// shown. Messages go to the edit's window. True when the value was taken
/// within its range.
bool TakeIntegerEdit(ControlSurface& surface, ControlId edit, std::int32_t low, std::int32_t high,
                     std::int32_t& value);

}  // namespace motavik
