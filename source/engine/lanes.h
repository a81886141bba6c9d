// Two doubles processed as one: the left and right channel of a stage that treats both alike.
// Each lane gets exactly the IEEE operation the scalar code would do, so a stage computed in
// lanes gives the same bits as the same stage computed channel by channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

inline bool anyLane(LaneMask mask) { return (mask[0] | mask[1]) != 0; }
inline bool allLanes(LaneMask mask) { return (mask[0] & mask[1]) != 0; }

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
  const LaneMask both = lowHalf(mask) & highHalf(mask);
  return (both[0] & both[1]) < 0;
}

inline Quad magnitude(Quad x) { return lanesFromBits(laneBits(x) & ~QuadMask{kSignBit, kSignBit, kSignBit, kSignBit}); }

inline Quad copySign(Quad m, Quad s) {
  const QuadMask sign = QuadMask{kSignBit, kSignBit, kSignBit, kSignBit};
  return lanesFromBits((laneBits(m) & ~sign) | (laneBits(s) & sign));
}

// Where a < b and where a <= b, for a non-negative or NaN (a NaN is neither) and b a non-negative
// number. Two doubles compare as such. Without AVX, GCC would compare four doubles one by one, so
// four go through arithmetic that splits into halves: a - b is negative exactly where a < b (no
// rounding takes a difference across zero, and a positive NaN stays one), for a finite b;
// belowInSign leaves that in the sign bit only, for allSigned. For atMost, non-negative doubles
// order as their bit patterns do and a NaN's lie above every number's.
inline LaneMask below(Lanes a, double b) { return a < b; }
inline LaneMask atMost(Lanes a, double b) { return a <= b; }
inline QuadMask belowInSign(Quad a, double b) { return laneBits(a - b); }
inline QuadMask below(Quad a, double b) { return belowInSign(a, b) >> 63; }
inline QuadMask atMost(Quad a, double b) { return (laneBits(a) - (laneBits(broadcastQuad(b)) + 1)) >> 63; }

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
