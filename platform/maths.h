// platform/maths: the few functions of the maths library the programs need, worked out without
// calling it: a program that only converts tunes then never loads libm, which costs more at
// start-up than the whole conversion of a short tune.
//
// Offers, in namespace melodi:
//   round_half_away(x)   x to the nearest integer, a half away from zero: std::llround, for
//                        finite x with |x| < 2^62
//   round_half_even(x)   x to the nearest integer, a half to the even one: std::lrintf in the
//                        default rounding mode, for finite x with |x| < 2^31
//   sine(x)              sin(x) for 0 <= x < 2 pi, in long double, some bits past a double's
//                        precision: as a double within one unit in the last place of std::sin
//                        (which itself strays from the nearest double now and then), as a float
//                        the same
// The roundings are exact: the part below the truncated integer is found without rounding.
#pragma once

#include <cstdint>
#include <numbers>

namespace melodi {

constexpr int64_t round_half_away(double x) {
  const auto whole = static_cast<int64_t>(x); // toward zero
  const double part = x - static_cast<double>(whole);
  if (part >= 0.5) return whole + 1;
  if (part <= -0.5) return whole - 1;
  return whole;
}

constexpr int32_t round_half_even(float x) {
  const auto whole = static_cast<int32_t>(x); // toward zero
  const float part = x - static_cast<float>(whole);
  const int32_t away = part > 0 ? whole + 1 : whole - 1;
  if (part > 0.5f || part < -0.5f) return away;
  if (part == 0.5f || part == -0.5f) return whole % 2 == 0 ? whole : away;
  return whole;
}

namespace maths_detail {

inline constexpr int kSeriesTerms = 13; // the last term is below 10^-25 for |x| <= pi/4

// sin(x) or cos(x) for |x| <= pi/4, by their Taylor series.
constexpr long double series(long double x, bool cosine) {
  long double term = cosine ? 1.0L : x;
  long double sum = term;
  for (int k = cosine ? 1 : 2, n = 1; n < kSeriesTerms; ++n, k += 2) {
    term *= -x * x / (static_cast<long double>(k) * (k + 1));
    sum += term;
  }
  return sum;
}

} // namespace maths_detail

// x is brought to within pi/4 of its nearest quarter turn. The quarter turn is taken as a double
// and the rest of it, so that the remainder is exact where sin(x) is nearly 0.
constexpr long double sine(double x) {
  constexpr double kQuarterTurn = std::numbers::pi / 2;
  constexpr long double kQuarterTurnRest = 6.1232339957367660358688201472918187e-17L;
  const auto quarter = static_cast<int>(x / kQuarterTurn + 0.5);
  const long double rest =
      (static_cast<long double>(x) - quarter * static_cast<long double>(kQuarterTurn)) -
      quarter * kQuarterTurnRest;
  const long double value = maths_detail::series(rest, quarter % 2 == 1);
  return quarter % 4 < 2 ? value : -value;
}

} // namespace melodi
