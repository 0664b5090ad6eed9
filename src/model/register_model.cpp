#include "model/register_model.h"

namespace motavik {

void LoadDefaults(Config& config, std::int32_t& npp) {
  for (int n = 0; n < kRegisterCount; ++n) config[n] = RegisterDefaults[n];
  config[31] = 0;
  npp = kDefaultPolePairs;
}

}  // namespace motavik
