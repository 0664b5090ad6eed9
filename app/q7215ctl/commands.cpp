#include "commands.h"

namespace motavik::cli {

std::vector<const Command*>& Commands() {
  static std::vector<const Command*> all;
  return all;
}

const Command* FindCommand(const std::string& name) {
  for (const Command* c : Commands())
    if (name == c->name) return c;
  return nullptr;
}

}  // namespace motavik::cli
