// Numbers and texts: a number printed with a C printf format into a string of
// whatever length it needs (the one way the tools turn values into texts),
// a count with its noun, and the decimal integer a user typed into an edit
// box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace motavik {

inline std::string FormatNumber(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

/// `value` in upper-case hexadecimal, zero-filled to at least `digits` digits
/// (printf's "%.8X" for 8).
std::string UpperHex(std::uint32_t value, int digits);

/// "1 bit", "5 bits": a count with its noun, singular for one.
inline std::string CountOf(std::uint64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

/// What an integer edit box holds.
struct TypedInteger {
  bool isInteger = false;             // blanks, an optional sign, decimal digits, blanks
  std::optional<std::int32_t> value;  // nothing when it does not fit 32 bits
};

/// Reads a typed decimal integer as an edit box takes it: blanks around it
/// are ignored, a sign may lead, nothing else may stand beside the digits.
TypedInteger ParseTypedInteger(std::string_view text);

}  // namespace motavik
