// The arithmetic of every numeric module: single-precision storage, extended intermediates.
//
// Every formula is written in Extended, in the order of evaluation it is given in, and its result
// goes through Store() exactly once. Store() rounds to Single and turns a result that does not fit
// into the "Overflow" report; Div() turns a division of a non-zero number by zero into the
// "Division by zero" report, as the floating-point unit of the original machine did.
#pragma once

#include <cfloat>
#include <cmath>
#include <source_location>

#include "base/fatal_error.h"

namespace zk {

static_assert(LDBL_MANT_DIG == 64, "the results need a 64-bit significand for intermediates");
static_assert(FLT_MANT_DIG == 24, "storage is IEEE single precision");

using Single = float;
using Extended = long double;

// The single-precision constant 0.1 (0.100000001490116...), not the decimal 0.1.
inline constexpr Single kOneTenth = 0.1f;

// 2^128 - 2^103: values from here on round to infinity (the tie goes to the even neighbour).
inline constexpr Extended kSingleOverflowEdge =
    340282366920938463463374607431768211456.0L - 10141204801825835211973625643008.0L;

// Rounds an extended result once, to single precision, as every assignment does.
inline Single Store(Extended value, std::source_location where = std::source_location::current()) {
  if (std::isnan(value) || std::fabs(value) >= kSingleOverflowEdge) {
    FatalError("Overflow", where);
  }
  return static_cast<Single>(value);
}

// A quotient with the checks of the floating-point unit: n / 0 is "Division by zero" for n != 0,
// 0 / 0 an invalid operation ("Overflow").
inline Extended Div(Extended numerator, Extended denominator,
                    std::source_location where = std::source_location::current()) {
  if (denominator == 0) {
    FatalError(numerator != 0 ? "Division by zero" : "Overflow", where);
  }
  return numerator / denominator;
}

// Widens a stored value for use in a formula; spelled out so formulas read as written.
inline constexpr Extended X(Single value) {
  return static_cast<Extended>(value);
}
inline constexpr Extended X(int value) {
  return static_cast<Extended>(value);
}

}  // namespace zk
