// Rounding of an intermediate result to double precision.
//
// Some results depend on exact ties (a remainder just above a threshold, a
// product just below a bound). A compiler may fuse a multiplication and an
// addition into one instruction that skips the rounding in between; passing
// the product through a volatile double keeps every intermediate rounded the
// same way on every target.
#pragma once

namespace motavik {

inline double RoundedToDouble(double value) {
  volatile double rounded = value;
  return rounded;
}

}  // namespace motavik
