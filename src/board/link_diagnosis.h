// Why no board is accepted, and what the user can do about it: the one
// explanation both faces give (the panel's link tool tip, the command line's
// error messages), built from how the last search, open and link check went.
#pragma once

#include <string>

#include "board/board_link.h"

namespace motavik {

struct LinkDiagnosis {
  bool connected = false;  // a board is accepted now
  std::string summary;     // one sentence: what is the case
  std::string hint;        // what the user can do; empty when nothing helps
};

LinkDiagnosis DiagnoseLink(const BoardLink& link);

}  // namespace motavik
