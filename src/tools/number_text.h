// A number printed with a C printf format into a string of whatever length
// it needs: the one way the tools turn values into texts.
#pragma once

#include <cstdio>
#include <string>

namespace motavik {

inline std::string FormatNumber(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace motavik
