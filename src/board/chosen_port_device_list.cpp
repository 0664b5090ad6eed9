/*
 * Keeps the fixed one-port list in step with the choice; an empty path means none.
 */
#include "board/chosen_port_device_list.h"

namespace motavik {

void ChosenPortDeviceList::Choose(std::optional<std::string> path) {
  if (path && path->empty()) path.reset();
  choice_ = std::move(path);
  fixed_ = choice_ ? std::make_unique<FixedPortDeviceList>(*choice_) : nullptr;
}

}  // namespace motavik
