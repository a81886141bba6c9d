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
#include <type_traits>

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

// The coefficients of a polynomial, each in four lanes, read as the polynomial's type: a double
// as the constant it is, a vector whole from memory, as an operand of the arithmetic. Written as
// vector constants, GCC loads each as one double and copies it across the lanes, an instruction
// more at every use; the empty asm hides the table's values, so the two- and four-lane forms read
// the table. The same bits either way. Measured per polynomial: the sine, cosine and exp2 kernels ran
// faster with their constants written out, so only expm1 and log2 read tables.
template <int N>
struct Coefficients {
  alignas(32) double lanes[N][4];
};

template <int N>
constexpr Coefficients<N> coefficients(const double (&c)[N]) {
  Coefficients<N> table{};
  for (int i = 0; i < N; ++i) {
    for (int lane = 0; lane < 4; ++lane) table.lanes[i][lane] = c[i];
  }
  return table;
}

template <typename T, int N>
class CoefficientReader {
 public:
  [[gnu::always_inline]] explicit CoefficientReader(const Coefficients<N>& table) : p_(&table.lanes[0][0]) {
    if constexpr (!std::is_same_v<T, double>) asm("" : "+r"(p_));
  }
  [[gnu::always_inline]] T operator()(int i) const {
    if constexpr (std::is_same_v<T, double>) {
      return p_[4 * i];
    } else {
      T v;
      std::memcpy(&v, __builtin_assume_aligned(p_ + 4 * i, 32), sizeof v);
      return v;
    }
  }

 private:
  const double* p_;
};

// e^r - 1 for |r| <= 0.35: the Taylor series to r^13 (its tail summed in Estrin's scheme, which
// keeps the chain of dependent operations short), with r itself added last.
inline constexpr Coefficients<12> kExpm1Coefficients = coefficients({1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720,
                                                                        1.0 / 5040, 1.0 / 40320, 1.0 / 362880,
                                                                        1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600,
                                                                        1.0 / 6227020800.0});

template <typename T>
[[gnu::always_inline]] inline T expm1Reduced(T r) {
  const CoefficientReader<T, 12> k(kExpm1Coefficients);
  const T r2 = r * r;
  const T r4 = r2 * r2;
  const T r8 = r4 * r4;
  const T q0 = (k(0) + r * k(1)) + r2 * (k(2) + r * k(3));
  const T q1 = (k(4) + r * k(5)) + r2 * (k(6) + r * k(7));
  const T q2 = (k(8) + r * k(9)) + r2 * (k(10) + r * k(11));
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

// The lane forms are written once for Lanes and Quad, and always inlined into a function of each:
// for Lanes into an ordinary inline function, as the stages call it, and for Quad into the array
// forms below, whose vectors would otherwise pass through memory on the baseline path.

// 2^k for integral k in -1022..1023 in each lane: k + 1023 lands in the low mantissa bits of
// k + 1023 + 1.5 * 2^52, and from there in the exponent field.
template <typename V>
[[gnu::always_inline]] inline V powerOfTwoInLanes(V k) {
  const V shifted = (k + 1023.0) + 0x1.8p52;
  return lanesFromBits(laneBits(shifted) << 52);
}
inline Lanes powerOfTwo(Lanes k) { return powerOfTwoInLanes(k); }
[[gnu::always_inline]] inline Quad powerOfTwo(Quad k) { return powerOfTwoInLanes(k); }

// e^y - 1 for |y| < 700 in each lane; the small lanes take the series directly, as above.
inline constexpr Coefficients<5> kExpm1ReductionConstants =
    coefficients({kInverseLn2, kLn2High, kLn2Low, 1.0, 0x1.8p52});

template <typename V>
[[gnu::always_inline]] inline V expm1InLanes(V y) {
  const CoefficientReader<V, 5> c(kExpm1ReductionConstants);
  const auto small = atMost(magnitude(y), 0.34657359027997264);
  const V k = select(small, broadcastAs<V>(0.0), (y * c(0) + c(4)) - c(4));
  const V r = (y - k * c(1)) - k * c(2);
  const V scale = powerOfTwo(k);
  const V series = expm1Reduced(r);
  return select(small, series, (scale - c(3)) + scale * series);
}
inline Lanes expm1(Lanes y) { return expm1InLanes(y); }
[[gnu::always_inline]] inline Quad expm1(Quad y) { return expm1InLanes(y); }

// pi/2 in three parts: the first two have 33 bits, so n times them is exact for |n| < 2^20.
constexpr double kPiOver2Part1 = 0x1.921fb544p+0;
constexpr double kPiOver2Part2 = 0x1.0b4611a6p-34;
constexpr double kPiOver2Part3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0.6366197723675814;

// x = turns pi/2 + (high + low) with |high| <= pi/4 (barely more) and turns integral.
template <typename T>
struct QuarterTurns {
  T high;
  T low;
  T turns;
};

template <typename T>
inline QuarterTurns<T> reduceQuarterTurns(T x) {
  const T n = roundToInteger(x * kTwoOverPi);
  const T a = x - n * kPiOver2Part1;  // exact
  const T w = n * kPiOver2Part2;      // exact
  const T high = a - w;
  const T back = high - a;  // the rounding error of a - w, recovered exactly
  const T error = (a - (high - back)) - (w + back);
  return {high, error - n * kPiOver2Part3, n};
}

// turns mod 4, the quadrant of the reduction.
inline int quadrant(double turns) { return static_cast<int>(static_cast<int64_t>(turns) & 3); }

// The same in each lane: an integral |turns| < 2^51 lands in the low mantissa bits of
// turns + 1.5 * 2^52 as 2^51 + turns.
template <typename V>
inline auto quadrant(V turns) -> decltype(laneBits(turns)) {
  return laneBits(turns + 0x1.8p52) & 3;
}

// sin(h + l) for |h| <= pi/4 and |l| tiny: the Taylor series to h^17, summed in Estrin's scheme.
template <typename T>
inline T sinKernel(T h, T l) {
  const T z = h * h;
  const T z2 = z * z;
  const T s = ((-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880))) +
              z2 * z2 * ((-1.0 / 39916800 + z * (1.0 / 6227020800.0)) +
                         z2 * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)));
  return h + (h * z * s + l * (1.0 - 0.5 * z));
}

// cos(h + l) for |h| <= pi/4 and |l| tiny: the Taylor series to h^16; 1 - h^2/2 is summed with
// its rounding error carried.
template <typename T>
inline T cosKernel(T h, T l) {
  const T z = h * h;
  const T z2 = z * z;
  const T c = ((1.0 / 24 + z * (-1.0 / 720)) + z2 * (1.0 / 40320 + z * (-1.0 / 3628800))) +
              z2 * z2 * ((1.0 / 479001600 + z * (-1.0 / 87178291200.0)) + z2 * (1.0 / 20922789888000.0));
  const T half = 0.5 * z;
  const T w = 1.0 - half;
  return w + (((1.0 - w) - half) + (z2 * c - h * l));
}

// Fast range of the periodic functions: below 2^19 quarter turns the reduction is exact.
constexpr double kTrigonometricLimit = 8.0e5;

// log2 of m in [sqrt(1/2), sqrt(2)], through log m = 2 atanh(s) with s = (m - 1) / (m + 1).
inline constexpr Coefficients<14> kLog2Coefficients =
    coefficients({1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21,
                  1.0 / 23, 1.0, 2.0, 2.8853900817779268 /* 2 / ln 2 */});

template <typename T>
[[gnu::always_inline]] inline T log2Reduced(T m) {
  const CoefficientReader<T, 14> k(kLog2Coefficients);
  const T f = m - k(11);  // exact
  const T s = f / (k(12) + f);
  const T z = s * s;
  const T z2 = z * z;
  const T z4 = z2 * z2;
  const T g0 = (k(0) + z * k(1)) + z2 * (k(2) + z * k(3));
  const T g1 = (k(4) + z * k(5)) + z2 * (k(6) + z * k(7));
  const T g2 = (k(8) + z * k(9)) + z2 * k(10);
  const T series = z * ((g0 + z4 * g1) + z4 * z4 * g2);
  return k(13) * s + k(13) * (s * series);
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

[[gnu::always_inline]] inline Quad upperHalf(Quad x) {
  return lanesFromBits(laneBits(x) & ~((int64_t{1} << 27) - 1));
}

// 2^f for |f| <= 0.5: the Taylor series of e^(f ln 2) to the 13th power, in Estrin's scheme.
template <typename T>
inline T exp2Reduced(T f) {
  const T f2 = f * f;
  const T f4 = f2 * f2;
  const T e0 = (0x1.62e42fefa39efp-1 + f * 0x1.ebfbdff82c58fp-3) + f2 * (0x1.c6b08d704a0c0p-5 + f * 0x1.3b2ab6fba4e77p-7);
  const T e1 = (0x1.5d87fe78a6731p-10 + f * 0x1.430912f86c787p-13) + f2 * (0x1.ffcbfc588b0c7p-17 + f * 0x1.62c0223a5c824p-20);
  const T e2 = (0x1.b5253d395e7c4p-24 + f * 0x1.e4cf5158b8ecap-28) + f2 * (0x1.e8cac7351bb25p-32 + f * 0x1.c3bd650fc2986p-36);
  return 1.0 + f * ((e0 + f4 * e1) + f4 * f4 * (e2 + f4 * 0x1.816193166d0f9p-40));
}

// tanh in each lane, with every branch of the scalar tanh taken as a selection.
template <typename V>
[[gnu::always_inline]] inline V tanhInLanes(V x) {
  const V a = magnitude(x);
  const auto tiny = below(a, 0x1p-27);
  if (allLanes(tiny)) return x;  // silence, as in a decaying tail
  // From 22 on tanh rounds to +-1, which the formula gives exactly at 22: larger magnitudes and
  // infinities take 22's value. A NaN, as a tiny argument, gives x.
  const V clamped = select(below(a, 22.0), a, broadcastAs<V>(22.0));
  const auto lower = below(a, 1.0);
  // expm1 of -2a below 1, of 2a above: a + a is 2a exactly, its sign flipped where lower. As
  // expm1InLanes, without its last selection: in its small lanes k is 0, so the reduced form
  // (1 - 1) + 1 * series is the series itself, but for a series of -0, which only a = 0 gives,
  // and those lanes are tiny.
  const CoefficientReader<V, 5> c(kExpm1ReductionConstants);
  const V twice = clamped + clamped;
  const V y = lanesFromBits(laneBits(twice) ^ (lower & laneBits(broadcastAs<V>(-0.0))));
  const auto small = atMost(twice, 0.34657359027997264);
  const V k = select(small, broadcastAs<V>(0.0), (y * c(0) + c(4)) - c(4));
  const V scale = powerOfTwo(k);
  const V e = (scale - c(3)) + scale * expm1Reduced((y - k * c(1)) - k * c(2));
  const V q = select(lower, -e, broadcastAs<V>(2.0)) / (e + 2.0);
  // Positive outside the lanes that give x, so x's sign is or-ed in.
  const V result = lanesFromBits(laneBits(select(lower, q, 1.0 - q)) | (laneBits(x) & laneBits(broadcastAs<V>(-0.0))));
  if constexpr (std::is_same_v<V, Lanes>) {
    return select(either(tiny, a != a), x, result);
  } else {
    return select(tiny | ~atMost(a, __builtin_inf()), x, result);
  }
}

// cosKernel in the lanes where cosine is set, sinKernel in the others. kOneKernel: when every
// lane needs the same kernel, only that one is evaluated. Neighbouring values of a slowly turning
// phase (a sub oscillator, an LFO, the wobble) nearly always share their quadrant's parity, so
// that saves a kernel per group; but the branches cost registers in the long flattened runs of
// the AVX2 path, so only callers in functions of their own ask for it.
template <bool kOneKernel, typename V, typename M>
[[gnu::always_inline]] inline V kernelWhere(M cosine, const QuarterTurns<V>& t) {
  if constexpr (kOneKernel) {
    if (!anyLane(cosine)) return sinKernel(t.high, t.low);
    if (allLanes(cosine)) return cosKernel(t.high, t.low);
  }
  return select(cosine, cosKernel(t.high, t.low), sinKernel(t.high, t.low));
}

// The periodic functions in each lane, the scalar quadrant switch taken as selections (an odd
// quadrant's mask is -(q & 1), its sign flip (q & 2) moved to the sign bit). fast gets its sign
// bit set in the lanes whose argument is in the fast range (the others' results mean nothing).
template <bool kOneKernel = false, typename V, typename M>
[[gnu::always_inline]] inline V sinInLanes(V x, M& fast) {
  fast = belowInSign(magnitude(x), kTrigonometricLimit);
  const QuarterTurns<V> t = reduceQuarterTurns(x);
  const M q = quadrant(t.turns);
  const V r = kernelWhere<kOneKernel>(-(q & 1), t);
  const V negated = lanesFromBits(laneBits(r) ^ ((q & 2) << 62));  // quadrants 2 and 3
  return select(below(magnitude(x), 0x1p-26), x, negated);
}

template <bool kOneKernel = false, typename V, typename M>
[[gnu::always_inline]] inline V cosInLanes(V x, M& fast) {
  fast = belowInSign(magnitude(x), kTrigonometricLimit);
  const QuarterTurns<V> t = reduceQuarterTurns(x);
  const M q = quadrant(t.turns);
  const V r = kernelWhere<kOneKernel>((q & 1) - 1, t);  // the cosine's kernel in the even quadrants
  return lanesFromBits(laneBits(r) ^ (((q + 1) & 2) << 62));  // quadrants 1 and 2
}

template <typename V, typename M>
[[gnu::always_inline]] inline V tanInLanes(V x, M& fast) {
  fast = belowInSign(magnitude(x), kTrigonometricLimit);
  const QuarterTurns<V> t = reduceQuarterTurns(x);
  const M odd = -(quadrant(t.turns) & 1);
  const V s = sinKernel(t.high, t.low);
  const V c = cosKernel(t.high, t.low);
  return select(below(magnitude(x), 0x1p-27), x, select(odd, -c, s) / select(odd, s, c));
}

template <typename V, typename M>
[[gnu::always_inline]] inline V exp2InLanes(V e, M& fast) {
  fast = belowInSign(magnitude(e), 1000.0);
  const V k = roundToInteger(e);
  return exp2Reduced(e - k) * powerOfTwo(k);
}

// x^y in each lane; fast gets its sign bit set where x is a positive normal number, |y| < 64 and
// the result's exponent stays below 1000 in magnitude, as in the scalar pow.
template <typename V, typename M>
[[gnu::always_inline]] inline V powInLanes(V x, V y, M& fast) {
  const M bits = laneBits(x);
  const V a = magnitude(x);
  const M finite = laneBits(a) - laneBits(broadcastAs<V>(__builtin_inf()));  // in its sign
  fast = ~bits & ~belowInSign(a, 0x1p-1022) & finite & belowInSign(magnitude(y), 64.0);
  // The biased exponent as a double: it lands in the low mantissa bits of 2^52.
  const V biased = lanesFromBits(shiftRightLogical(bits, 52) | 0x4330000000000000) - 0x1p52;
  V m = lanesFromBits((bits & ((int64_t{1} << 52) - 1)) | (int64_t{1023} << 52));
  const M lower = below(m, 1.4142135623730951);
  m = select(lower, m, m * 0.5);
  const V e = select(lower, biased - 1023.0, (biased - 1023.0) + 1.0);
  const V yHigh = upperHalf(y);
  const V whole = yHigh * e;       // exact
  const V rest = (y - yHigh) * e;  // exact
  const V fractionPart = y * log2Reduced(m);
  const V total = whole + rest + fractionPart;
  fast &= belowInSign(magnitude(total), 1000.0);
  const V k = roundToInteger(total);
  const V fraction = ((whole - k) + rest) + fractionPart;
  return exp2Reduced(fraction) * powerOfTwo(k);
}

inline Quad loadQuad(const double* p) {
  Quad v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void storeQuad(double* p, Quad v) { std::memcpy(p, &v, sizeof v); }

// Three values of p in a group, the fourth lane repeating the first.
inline Quad loadThree(const double* p) { return Quad{p[0], p[1], p[2], p[0]}; }

inline void storeThree(double* p, Quad v) {
  p[0] = v[0];
  p[1] = v[1];
  p[2] = v[2];
}

// out[i] = scalar(x[i]) for i < n, four at a time through inLanes (which sets the sign bit of the
// lanes it computes as scalar does); a group with any other lane goes through scalar lane by lane.
// Three values left over form a padded group; one or two cost less one by one. out may be x.
template <typename InLanes, typename Scalar>
inline void eachByQuads(const double* x, double* out, int n, InLanes inLanes, Scalar scalar) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Quad v = loadQuad(x + i);
    QuadMask fast;
    const Quad r = inLanes(v, fast);
    if (allSigned(fast)) {
      storeQuad(out + i, r);
    } else {
      for (int lane = 0; lane < 4; ++lane) out[i + lane] = scalar(v[lane]);
    }
  }
  if (n - i == 3) {
    const Quad v = loadThree(x + i);
    QuadMask fast;
    const Quad r = inLanes(v, fast);
    if (allSigned(fast)) {
      storeThree(out + i, r);
    } else {
      for (int lane = 0; lane < 3; ++lane) out[i + lane] = scalar(v[lane]);
    }
  } else {
    for (; i < n; ++i) out[i] = scalar(x[i]);
  }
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
inline Lanes tanh(Lanes x) { return detail::tanhInLanes(x); }

inline double sin(double x) {
  if (!(std::fabs(x) < detail::kTrigonometricLimit)) return std::sin(x);
  if (std::fabs(x) < 0x1p-26) return x;
  const detail::QuarterTurns<double> t = detail::reduceQuarterTurns(x);
  switch (detail::quadrant(t.turns)) {
    case 0: return detail::sinKernel(t.high, t.low);
    case 1: return detail::cosKernel(t.high, t.low);
    case 2: return -detail::sinKernel(t.high, t.low);
    default: return -detail::cosKernel(t.high, t.low);
  }
}

inline double cos(double x) {
  if (!(std::fabs(x) < detail::kTrigonometricLimit)) return std::cos(x);
  const detail::QuarterTurns<double> t = detail::reduceQuarterTurns(x);
  switch (detail::quadrant(t.turns)) {
    case 0: return detail::cosKernel(t.high, t.low);
    case 1: return -detail::sinKernel(t.high, t.low);
    case 2: return -detail::cosKernel(t.high, t.low);
    default: return detail::sinKernel(t.high, t.low);
  }
}

inline double tan(double x) {
  if (!(std::fabs(x) < detail::kTrigonometricLimit)) return std::tan(x);
  if (std::fabs(x) < 0x1p-27) return x;
  const detail::QuarterTurns<double> t = detail::reduceQuarterTurns(x);
  const double s = detail::sinKernel(t.high, t.low);
  const double c = detail::cosKernel(t.high, t.low);
  return (detail::quadrant(t.turns) & 1) ? -c / s : s / c;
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
// one. A stage gathers its arguments for a run (or for one frame) and calls these once; they
// evaluate four values at a time (two halves of two on the baseline path), and a group with a
// value outside the fast range goes through the calls one by one. out may be x.
template <LaneForm kForm = LaneForm::Shared>
inline void sinEach(const double* x, double* out, int n) {
  detail::eachByQuads(
      x, out, n,
      [](Quad v, QuadMask& fast) {
        if constexpr (kForm == LaneForm::Baseline) {
          LaneMask fastLow;
          LaneMask fastHigh;
          const Lanes low = detail::sinInLanes<true>(Lanes{__builtin_shufflevector(v, v, 0, 1)}, fastLow);
          const Lanes high = detail::sinInLanes<true>(Lanes{__builtin_shufflevector(v, v, 2, 3)}, fastHigh);
          fast = __builtin_shufflevector(fastLow, fastHigh, 0, 1, 2, 3);
          return Quad{__builtin_shufflevector(low, high, 0, 1, 2, 3)};
        } else {
          return detail::sinInLanes(v, fast);
        }
      },
      [](double v) { return sin(v); });
}
// kOneKernel as for kernelWhere.
template <bool kOneKernel = false>
inline void cosEach(const double* x, double* out, int n) {
  detail::eachByQuads(x, out, n, [](Quad v, QuadMask& fast) { return detail::cosInLanes<kOneKernel>(v, fast); },
                      [](double v) { return cos(v); });
}
inline void tanEach(const double* x, double* out, int n) {
  detail::eachByQuads(x, out, n, [](Quad v, QuadMask& fast) { return detail::tanInLanes(v, fast); },
                      [](double v) { return tan(v); });
}
inline void exp2Each(const double* x, double* out, int n) {
  detail::eachByQuads(x, out, n, [](Quad v, QuadMask& fast) { return detail::exp2InLanes(v, fast); },
                      [](double v) { return exp2(v); });
}
// kForm: the kernel's form for the caller's code path (lanes.h); the baseline form takes the
// four values as two pairs.
template <LaneForm kForm = LaneForm::Shared>
inline void tanhEach(const double* x, double* out, int n) {
  detail::eachByQuads(
      x, out, n,
      [](Quad v, QuadMask& fast) {
        fast = QuadMask{-1, -1, -1, -1};  // every input has its answer in lanes
        if constexpr (kForm == LaneForm::Baseline) {
          const Lanes low = detail::tanhInLanes(Lanes{__builtin_shufflevector(v, v, 0, 1)});
          const Lanes high = detail::tanhInLanes(Lanes{__builtin_shufflevector(v, v, 2, 3)});
          return Quad{__builtin_shufflevector(low, high, 0, 1, 2, 3)};
        } else {
          return detail::tanhInLanes(v);
        }
      },
      [](double v) { return tanh(v); });
}
// out[i] = pow(x[i], y[i]); out may be x or y.
inline void powEach(const double* x, const double* y, double* out, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Quad base = detail::loadQuad(x + i);
    const Quad exponent = detail::loadQuad(y + i);
    QuadMask fast;
    const Quad r = detail::powInLanes(base, exponent, fast);
    if (allSigned(fast)) {
      detail::storeQuad(out + i, r);
    } else {
      for (int lane = 0; lane < 4; ++lane) out[i + lane] = pow(base[lane], exponent[lane]);
    }
  }
  if (n - i == 3) {
    const Quad base = detail::loadThree(x + i);
    const Quad exponent = detail::loadThree(y + i);
    QuadMask fast;
    const Quad r = detail::powInLanes(base, exponent, fast);
    if (allSigned(fast)) {
      detail::storeThree(out + i, r);
    } else {
      for (int lane = 0; lane < 3; ++lane) out[i + lane] = pow(base[lane], exponent[lane]);
    }
  } else {
    for (; i < n; ++i) out[i] = pow(x[i], y[i]);
  }
}

// A frame's sines and cosines in one group of four: out[i] = sin(x[i]) for i < sines and
// cos(x[i]) for sines <= i < n, with n <= 4 and the bits of the calls one by one. A cosine is
// the sine's code path with the quadrant moved on by one, without the sine's tiny-argument
// shortcut. Free lanes repeat the first value and its function; a group with a value outside the
// fast range goes through the calls one by one. out may be x.
inline void sinCosGroup(const double* x, int sines, double* out, int n) {
  Quad v;
  QuadMask cosine;  // all ones in the cosine lanes
  for (int lane = 0; lane < 4; ++lane) {
    const int from = lane < n ? lane : 0;
    v[lane] = x[from];
    cosine[lane] = from < sines ? 0 : -1;
  }
  const QuadMask fast = belowInSign(magnitude(v), detail::kTrigonometricLimit);
  if (!allSigned(fast)) {
    for (int i = 0; i < n; ++i) out[i] = i < sines ? sin(x[i]) : cos(x[i]);
    return;
  }
  const detail::QuarterTurns<Quad> t = detail::reduceQuarterTurns(v);
  const QuadMask q = detail::quadrant(t.turns) - cosine;
  const Quad s = detail::sinKernel(t.high, t.low);
  const Quad c = detail::cosKernel(t.high, t.low);
  const Quad r = select(-(q & 1), c, s);
  const Quad negated = lanesFromBits(laneBits(r) ^ ((q & 2) << 62));  // quadrants 2 and 3
  const Quad result = select(below(magnitude(v), 0x1p-26) & ~cosine, v, negated);
  for (int i = 0; i < n; ++i) out[i] = result[i];
}


// A frame's powers in one group of four: out[i] = pow(x[i], y[i]) for i < n <= 4, with the bits of
// the calls one by one; free lanes repeat the first pair, and a group with a pair outside the fast
// range goes through the calls one by one. Two powers cost little more than one this way, where
// powEach takes them one by one. out may be x or y.
inline void powGroup(const double* x, const double* y, double* out, int n) {
  Quad base;
  Quad exponent;
  for (int lane = 0; lane < 4; ++lane) {
    base[lane] = x[lane < n ? lane : 0];
    exponent[lane] = y[lane < n ? lane : 0];
  }
  QuadMask fast;
  const Quad result = detail::powInLanes(base, exponent, fast);
  if (!allSigned(fast)) {
    for (int i = 0; i < n; ++i) out[i] = pow(base[i], exponent[i]);
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = result[i];
}

// floor of each lane, bit for bit, for lanes of magnitude below 2^52 (the others are the caller's:
// those are whole numbers or not finite). The magnitude rounded to a whole number by the shift of
// 2^52, given back its sign, is the nearest whole number r (+-0 for -0 and small values); where it
// lies above x, x - r is negative (an exact difference, never -0), and the floor is r - 1.
inline Quad floorInLanes(Quad x) {
  constexpr double kShift = 0x1p52;
  const Quad r = copySign((magnitude(x) + kShift) - kShift, x);
  const QuadMask above = QuadMask{} - shiftRightLogical(laneBits(x - r), 63);  // all ones where r > x
  return r - lanesFromBits(above & laneBits(broadcastQuad(1.0)));
}

}  // namespace bass::math
