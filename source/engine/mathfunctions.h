// The transcendental functions the engine evaluates per sample, written once for every platform:
// inline, free of rounding-mode switches and the same bits on Linux and Windows (whose C library
// computes them in x87 long double, several times slower). Over the ranges the engine feeds them
// each stays within a few units in the last place of the exact value; the tests measure how many.
// Arguments outside a function's fast range (huge, infinite, NaN, results near under- or
// overflow) go to the C library, so every input still gets the standard answer.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/lanes.h"

namespace bass::math {

namespace detail {

// Nearest integer of |x| < 2^51 in the default rounding mode, as a double (or two).
template <typename T>
inline T roundToInteger(T x) {
  constexpr double kShift = 0x1.8p52;
  return (x + kShift) - kShift;
}

// 2^k for an integer k in -1022..1023.
inline double powerOfTwo(int k) {
  const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

// ln 2 in two parts: k * kLn2High is exact for |k| < 2^32.
constexpr double kLn2High = 0x1.62e42p-1;
constexpr double kLn2Low = 4.7493250390316726e-07;
constexpr double kInverseLn2 = 1.4426950408889634;

// e^r - 1 for |r| <= 0.35: the Taylor series to r^13 (its tail summed in Estrin's scheme, which
// keeps the chain of dependent operations short), with r itself added last.
template <typename T>
inline T expm1Reduced(T r) {
  const T r2 = r * r;
  const T r4 = r2 * r2;
  const T r8 = r4 * r4;
  const T q0 = (1.0 / 2 + r * (1.0 / 6)) + r2 * (1.0 / 24 + r * (1.0 / 120));
  const T q1 = (1.0 / 720 + r * (1.0 / 5040)) + r2 * (1.0 / 40320 + r * (1.0 / 362880));
  const T q2 = (1.0 / 3628800 + r * (1.0 / 39916800)) + r2 * (1.0 / 479001600 + r * (1.0 / 6227020800.0));
  return r + r2 * ((q0 + r4 * q1) + r8 * q2);
}

// e^y - 1 for |y| < 700.
inline double expm1(double y) {
  if (std::fabs(y) <= 0.34657359027997264) return expm1Reduced(y);
  const double k = roundToInteger(y * kInverseLn2);
  const double r = (y - k * kLn2High) - k * kLn2Low;
  const double scale = powerOfTwo(static_cast<int>(k));
  return (scale - 1.0) + scale * expm1Reduced(r);
}

// 2^k for integral k in -1022..1023 in each lane: k + 1023 lands in the low mantissa bits of
// k + 1023 + 1.5 * 2^52, and from there in the exponent field.
inline Lanes powerOfTwo(Lanes k) {
  const Lanes shifted = (k + 1023.0) + 0x1.8p52;
  return lanesFromBits(laneBits(shifted) << 52);
}

// e^y - 1 for |y| < 700 in each lane; the small lanes take the series directly, as above.
inline Lanes expm1(Lanes y) {
  const LaneMask small = magnitude(y) <= 0.34657359027997264;
  const Lanes k = select(small, broadcast(0.0), roundToInteger(y * kInverseLn2));
  const Lanes r = (y - k * kLn2High) - k * kLn2Low;
  const Lanes scale = powerOfTwo(k);
  const Lanes series = expm1Reduced(r);
  return select(small, series, (scale - 1.0) + scale * series);
}

// pi/2 in three parts: the first two have 33 bits, so n times them is exact for |n| < 2^20.
constexpr double kPiOver2Part1 = 0x1.921fb544p+0;
constexpr double kPiOver2Part2 = 0x1.0b4611a6p-34;
constexpr double kPiOver2Part3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0.6366197723675814;

// x = n pi/2 + (high + low) with |high| <= pi/4 (barely more); quadrant is n mod 4.
struct QuarterTurns {
  double high;
  double low;
  int quadrant;
};

inline QuarterTurns reduceQuarterTurns(double x) {
  const double n = roundToInteger(x * kTwoOverPi);
  const double a = x - n * kPiOver2Part1;  // exact
  const double w = n * kPiOver2Part2;      // exact
  const double high = a - w;
  const double back = high - a;  // the rounding error of a - w, recovered exactly
  const double error = (a - (high - back)) - (w + back);
  return {high, error - n * kPiOver2Part3, static_cast<int>(static_cast<int64_t>(n) & 3)};
}

// sin(h + l) for |h| <= pi/4 and |l| tiny: the Taylor series to h^17, summed in Estrin's scheme.
inline double sinKernel(double h, double l) {
  const double z = h * h;
  const double z2 = z * z;
  const double s = ((-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880))) +
                   z2 * z2 * ((-1.0 / 39916800 + z * (1.0 / 6227020800.0)) +
                              z2 * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)));
  return h + (h * z * s + l * (1.0 - 0.5 * z));
}

// cos(h + l) for |h| <= pi/4 and |l| tiny: the Taylor series to h^16; 1 - h^2/2 is summed with
// its rounding error carried.
inline double cosKernel(double h, double l) {
  const double z = h * h;
  const double z2 = z * z;
  const double c = ((1.0 / 24 + z * (-1.0 / 720)) + z2 * (1.0 / 40320 + z * (-1.0 / 3628800))) +
                   z2 * z2 * ((1.0 / 479001600 + z * (-1.0 / 87178291200.0)) + z2 * (1.0 / 20922789888000.0));
  const double half = 0.5 * z;
  const double w = 1.0 - half;
  return w + (((1.0 - w) - half) + (z2 * c - h * l));
}

// Fast range of the periodic functions: below 2^19 quarter turns the reduction is exact.
constexpr double kTrigonometricLimit = 8.0e5;

// log2 of m in [sqrt(1/2), sqrt(2)], through log m = 2 atanh(s) with s = (m - 1) / (m + 1).
inline double log2Reduced(double m) {
  const double f = m - 1.0;  // exact
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double g0 = (1.0 / 3 + z * (1.0 / 5)) + z2 * (1.0 / 7 + z * (1.0 / 9));
  const double g1 = (1.0 / 11 + z * (1.0 / 13)) + z2 * (1.0 / 15 + z * (1.0 / 17));
  const double g2 = (1.0 / 19 + z * (1.0 / 21)) + z2 * (1.0 / 23);
  const double series = z * ((g0 + z4 * g1) + z4 * z4 * g2);
  constexpr double kTwoOverLn2 = 2.8853900817779268;
  return kTwoOverLn2 * s + kTwoOverLn2 * (s * series);
}

// The upper 26 bits of x: their product with an integer below 2^11 is exact.
inline double upperHalf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= ~((uint64_t{1} << 27) - 1);
  double result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

// 2^f for |f| <= 0.5: the Taylor series of e^(f ln 2) to the 13th power, in Estrin's scheme.
inline double exp2Reduced(double f) {
  const double f2 = f * f;
  const double f4 = f2 * f2;
  const double e0 = (0x1.62e42fefa39efp-1 + f * 0x1.ebfbdff82c58fp-3) + f2 * (0x1.c6b08d704a0c0p-5 + f * 0x1.3b2ab6fba4e77p-7);
  const double e1 = (0x1.5d87fe78a6731p-10 + f * 0x1.430912f86c787p-13) + f2 * (0x1.ffcbfc588b0c7p-17 + f * 0x1.62c0223a5c824p-20);
  const double e2 = (0x1.b5253d395e7c4p-24 + f * 0x1.e4cf5158b8ecap-28) + f2 * (0x1.e8cac7351bb25p-32 + f * 0x1.c3bd650fc2986p-36);
  return 1.0 + f * ((e0 + f4 * e1) + f4 * f4 * (e2 + f4 * 0x1.816193166d0f9p-40));
}

}  // namespace detail

inline double tanh(double x) {
  const double a = std::fabs(x);
  if (!(a < 22.0)) return a >= 22.0 ? std::copysign(1.0, x) : x;  // 1 - tanh(22) is below half an ulp
  if (a < 0x1p-27) return x;
  if (a >= 1.0) return std::copysign(1.0 - 2.0 / (detail::expm1(2.0 * a) + 2.0), x);
  const double e = detail::expm1(-2.0 * a);
  return std::copysign(-e / (e + 2.0), x);
}

// tanh in each lane, with every branch of the scalar tanh taken as a selection.
inline Lanes tanh(Lanes x) {
  const Lanes a = magnitude(x);
  const LaneMask tiny = a < 0x1p-27;
  if (allLanes(tiny)) return x;  // silence, as in a decaying tail
  const LaneMask upper = a >= 1.0;
  const Lanes e = detail::expm1(select(upper, 2.0 * a, -2.0 * a));
  const Lanes q = select(upper, broadcast(2.0), -e) / (e + 2.0);
  Lanes result = copySign(select(upper, 1.0 - q, q), x);
  result = select(tiny, x, result);
  return select(a < 22.0, result, select(a >= 22.0, copySign(broadcast(1.0), x), x));
}

inline double sin(double x) {
  if (!(std::fabs(x) < detail::kTrigonometricLimit)) return std::sin(x);
  if (std::fabs(x) < 0x1p-26) return x;
  const detail::QuarterTurns t = detail::reduceQuarterTurns(x);
  switch (t.quadrant) {
    case 0: return detail::sinKernel(t.high, t.low);
    case 1: return detail::cosKernel(t.high, t.low);
    case 2: return -detail::sinKernel(t.high, t.low);
    default: return -detail::cosKernel(t.high, t.low);
  }
}

inline double cos(double x) {
  if (!(std::fabs(x) < detail::kTrigonometricLimit)) return std::cos(x);
  const detail::QuarterTurns t = detail::reduceQuarterTurns(x);
  switch (t.quadrant) {
    case 0: return detail::cosKernel(t.high, t.low);
    case 1: return -detail::sinKernel(t.high, t.low);
    case 2: return -detail::cosKernel(t.high, t.low);
    default: return detail::sinKernel(t.high, t.low);
  }
}

inline double tan(double x) {
  if (!(std::fabs(x) < detail::kTrigonometricLimit)) return std::tan(x);
  if (std::fabs(x) < 0x1p-27) return x;
  const detail::QuarterTurns t = detail::reduceQuarterTurns(x);
  const double s = detail::sinKernel(t.high, t.low);
  const double c = detail::cosKernel(t.high, t.low);
  return (t.quadrant & 1) ? -c / s : s / c;
}

// 2^e.
inline double exp2(double e) {
  if (!(std::fabs(e) < 1000.0)) return std::exp2(e);
  const double k = detail::roundToInteger(e);
  return detail::exp2Reduced(e - k) * detail::powerOfTwo(static_cast<int>(k));
}

// x^y for x > 0, as 2^(y log2 x): the exponent's integer part y * E is carried exactly, so the
// error grows with |y| but not with how far x is from 1.
inline double pow(double x, double y) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);  // sign and exponent
  if (biased <= 0 || biased >= 0x7ff || !(std::fabs(y) < 64.0)) return std::pow(x, y);
  // x = 2^E * m with m in [sqrt(1/2), sqrt(2)).
  int exponent = biased - 1023;
  bits = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52);
  double m;
  std::memcpy(&m, &bits, sizeof m);
  if (m >= 1.4142135623730951) {
    m *= 0.5;
    ++exponent;
  }
  const double e = static_cast<double>(exponent);
  const double yHigh = detail::upperHalf(y);
  const double whole = yHigh * e;               // exact
  const double rest = (y - yHigh) * e;          // exact
  const double fractionPart = y * detail::log2Reduced(m);
  const double total = whole + rest + fractionPart;
  if (!(std::fabs(total) < 1000.0)) return std::pow(x, y);
  const double k = detail::roundToInteger(total);
  const double fraction = ((whole - k) + rest) + fractionPart;
  return detail::exp2Reduced(fraction) * detail::powerOfTwo(static_cast<int>(k));
}

// The same functions over arrays: out[i] = f(x[i]) for i < n, with the bits of the calls one by
// one. A stage gathers its arguments for a run (or for one frame) and calls these once, so that
// several values can be evaluated at a time. out may be x.
inline void sinEach(const double* x, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = sin(x[i]);
}
inline void cosEach(const double* x, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = cos(x[i]);
}
inline void tanEach(const double* x, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = tan(x[i]);
}
inline void exp2Each(const double* x, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = exp2(x[i]);
}
inline void tanhEach(const double* x, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = tanh(x[i]);
}
// out[i] = pow(x[i], y[i]).
inline void powEach(const double* x, const double* y, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = pow(x[i], y[i]);
}

}  // namespace bass::math
