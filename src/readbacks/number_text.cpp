#include "readbacks/number_text.h"

#include <algorithm>
#include <limits>

namespace motavik {

std::string UpperHex(std::uint32_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*X", std::clamp(digits, 1, 16), static_cast<unsigned>(value));
  return buf;
}

TypedInteger ParseTypedInteger(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  // Digits beyond what 32 bits hold stop the sum early: it is an integer all
  // the same, only one too large to keep.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t v = 0;
  for (const char c : s) {
    v = v * 10 + (c - '0');
    if (v > kLimit) return {true, std::nullopt};
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return {true, std::nullopt};
  return {true, static_cast<std::int32_t>(v)};
}

}  // namespace motavik
