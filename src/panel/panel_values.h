// What the panel holds besides the chip's registers: values the user gives
// that the readbacks, the settings file and tuning need.
#pragma once

#include <cstdint>

#include "model/register_model.h"

namespace motavik {

struct PanelValues {
  std::int32_t npp = kDefaultPolePairs;  // pole pairs (low byte), as the pole-pair list sets it
  std::int32_t rShunt = kDefaultRShunt;  // sense resistor, milliohm
  std::int32_t maxSpeed = 0;             // the motor's maximum speed for tuning, rpm
};

}  // namespace motavik
