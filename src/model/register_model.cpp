#include "model/register_model.h"

#include <bit>

namespace motavik {

void LoadDefaults(Config& config, std::int32_t& npp) {
  config = kDefaultConfig;
  npp = kDefaultPolePairs;
}

std::string RegisterList(std::uint32_t registers) {
  const int count = std::popcount(registers);
  std::string list;
  int named = 0;
  for (int n = 0; n < 32; ++n) {
    if (((registers >> n) & 1u) == 0) continue;
    ++named;
    // Testing for the first name before the last keeps a lone register free of " and ".
    list += (named == 1 ? "" : named == count ? " and " : ", ") + std::string("Reg") + std::to_string(n);
  }
  return list;
}

}  // namespace motavik
