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

}  // namespace bass
