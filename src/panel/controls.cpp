#include "panel/controls.h"

#include <cstdio>
#include <cstdlib>

namespace motavik {

const Control& ControlFacts(ControlId id) {
  if (const Control* c = FindControl(id)) return *c;
  std::fprintf(stderr, "motavik: no control %d in window %d\n", id.control, id.dialog);
  std::abort();  // an id that did not come from the table
}

namespace control::detail {

void Missing(std::string_view what) {
  std::fprintf(stderr, "motavik: no control for \"%.*s\"\n", static_cast<int>(what.size()),
               what.data());
  std::abort();  // a misspelt name in our own code
}

}  // namespace control::detail

}  // namespace motavik
