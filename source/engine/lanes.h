// Two doubles processed as one: the left and right channel of a stage that treats both alike.
// Each lane gets exactly the IEEE operation the scalar code would do, so a stage computed in
// lanes gives the same bits as the same stage computed channel by channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/codepath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bass {

using Lanes = double __attribute__((vector_size(16)));
using LaneMask = int64_t __attribute__((vector_size(16)));  // all ones where a comparison holds

inline Lanes broadcast(double x) { return Lanes{x, x}; }

inline LaneMask laneBits(Lanes x) {
  LaneMask bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline Lanes lanesFromBits(LaneMask bits) {
  Lanes x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Where mask is set a, elsewhere b.
inline Lanes select(LaneMask mask, Lanes a, Lanes b) {
  return lanesFromBits((mask & laneBits(a)) | (~mask & laneBits(b)));
}

// The sign bits of the two lanes as the low two bits of an int: one instruction, where reading
// the lanes one by one takes several (and on the baseline path a round trip through memory).
inline int signBits(LaneMask mask) {
#if defined(__SSE2__)
  return _mm_movemask_pd(reinterpret_cast<__m128d>(mask));
#else
  return static_cast<int>((static_cast<uint64_t>(mask[0]) >> 63) | ((static_cast<uint64_t>(mask[1]) >> 63) << 1));
#endif
}

// Where both masks hold, and where either does. Written with the processor's own and/or: GCC 12
// without SSE4.1 takes `m & n` of two comparisons as a vector of truth values and rebuilds each
// lane's mask in general registers, about ten instructions for one.
inline LaneMask both(LaneMask a, LaneMask b) {
#if defined(__SSE2__)
  return reinterpret_cast<LaneMask>(_mm_and_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
#else
  return a & b;
#endif
}

inline LaneMask either(LaneMask a, LaneMask b) {
#if defined(__SSE2__)
  return reinterpret_cast<LaneMask>(_mm_or_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
#else
  return a | b;
#endif
}

// For masks of comparisons (each lane all ones or all zeros), whose sign bit is the lane's bit.
inline bool anyLane(LaneMask mask) { return signBits(mask) != 0; }
inline bool allLanes(LaneMask mask) { return signBits(mask) == 3; }

constexpr int64_t kSignBit = INT64_MIN;

// |x| of one value, or of each lane, so templates over both can call one name.
inline double magnitude(double x) { return std::fabs(x); }
inline Lanes magnitude(Lanes x) { return lanesFromBits(laneBits(x) & ~LaneMask{kSignBit, kSignBit}); }

// The magnitude of m with the sign of s.
inline Lanes copySign(Lanes m, Lanes s) {
  const LaneMask sign = LaneMask{kSignBit, kSignBit};
  return lanesFromBits((laneBits(m) & ~sign) | (laneBits(s) & sign));
}

// Four doubles processed as one, for the math over arrays: on the AVX2 path one register, on the
// baseline path two halves of two lanes each. The same helpers as for Lanes, so templates over the
// lane type can call one name.
using Quad = double __attribute__((vector_size(32)));
using QuadMask = int64_t __attribute__((vector_size(32)));

inline Quad broadcastQuad(double x) { return Quad{x, x, x, x}; }

inline QuadMask laneBits(Quad x) {
  QuadMask bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline Quad lanesFromBits(QuadMask bits) {
  Quad x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

inline Quad select(QuadMask mask, Quad a, Quad b) {
  return lanesFromBits((mask & laneBits(a)) | (~mask & laneBits(b)));
}

// bits shifted right by count with zeros shifted in (the machines have no arithmetic shift of
// 64-bit lanes, which GCC would otherwise build from several instructions).
inline QuadMask shiftRightLogical(QuadMask bits, int count) {
  using Unsigned = uint64_t __attribute__((vector_size(32)));
  return (QuadMask)((Unsigned)bits >> count);
}

// The two halves of four lanes.
inline LaneMask lowHalf(QuadMask mask) { return __builtin_shufflevector(mask, mask, 0, 1); }
inline LaneMask highHalf(QuadMask mask) { return __builtin_shufflevector(mask, mask, 2, 3); }

inline bool anyLane(QuadMask mask) { return anyLane(lowHalf(mask) | highHalf(mask)); }
inline bool allLanes(QuadMask mask) { return allLanes(lowHalf(mask) & highHalf(mask)); }

// Whether the sign bit is set in every lane (the other bits do not count).
inline bool allSigned(QuadMask mask) {
  return signBits(lowHalf(mask) & highHalf(mask)) == 3;
}

inline Quad magnitude(Quad x) { return lanesFromBits(laneBits(x) & ~QuadMask{kSignBit, kSignBit, kSignBit, kSignBit}); }

inline Quad copySign(Quad m, Quad s) {
  const QuadMask sign = QuadMask{kSignBit, kSignBit, kSignBit, kSignBit};
  return lanesFromBits((laneBits(m) & ~sign) | (laneBits(s) & sign));
}

// Where a < b and where a <= b, for a non-negative or NaN (a NaN is neither) and b a non-negative
// number. Two doubles compare as such. Without AVX, GCC would compare four doubles one by one, so
// four go through arithmetic that splits into halves: a - b is negative exactly where a < b, for
// a finite b (no rounding takes a difference across zero, and the processor returns a NaN operand
// as it is, so a positive NaN stays positive);
// belowInSign leaves that in the sign bit only, for allSigned. For atMost, non-negative doubles
// order as their bit patterns do and a NaN's lie above every number's.
inline LaneMask below(Lanes a, double b) { return a < b; }
inline LaneMask atMost(Lanes a, double b) { return a <= b; }
inline LaneMask belowInSign(Lanes a, double b) { return laneBits(a - b); }
inline QuadMask belowInSign(Quad a, double b) { return laneBits(a - b); }
inline QuadMask below(Quad a, double b) { return belowInSign(a, b) >> 63; }
inline QuadMask atMost(Quad a, double b) { return (laneBits(a) - (laneBits(broadcastQuad(b)) + 1)) >> 63; }

// Where a >= b, for a as above: a NaN is not.
inline LaneMask atLeast(Lanes a, double b) { return a >= b; }
inline QuadMask atLeast(Quad a, double b) { return ~below(a, b) & atMost(a, __builtin_inf()); }

// The form of a four-lane kernel for its caller's code path: Shared serves both, Baseline is the
// cheaper one on the baseline path (the preprocessor cannot tell the paths apart in an inline
// function, so a caller that knows its path names it). There four lanes are two pairs of lanes
// in any case, and a pair compares natively, where GCC compares four doubles without AVX one by
// one and the four-lane forms go through arithmetic for it. Same results in every form.
enum class LaneForm { Shared, Baseline };

template <CodePath kPath>
inline constexpr LaneForm kLaneForm = kPath == CodePath::Baseline ? LaneForm::Baseline : LaneForm::Shared;

// x in every lane of the lane type V (double, Lanes or Quad).
template <typename V>
inline V broadcastAs(double x);
template <>
inline double broadcastAs<double>(double x) { return x; }
template <>
inline Lanes broadcastAs<Lanes>(double x) { return broadcast(x); }
template <>
inline Quad broadcastAs<Quad>(double x) { return broadcastQuad(x); }

}  // namespace bass
