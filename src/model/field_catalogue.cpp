#include "model/field_catalogue.h"

#include <cstdlib>

namespace motavik {

const Field& FieldByName(std::string_view name) {
  const Field* f = FindField(name);
  if (!f) std::abort();  // a misspelt name in our own code
  return *f;
}

}  // namespace motavik
