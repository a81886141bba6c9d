// FNV-1a over the raw bits of rendered samples: the change detectors hash their output with it,
// so any change to the arithmetic shows as a new value.
#pragma once

#include <cstdint>
#include <cstring>

namespace bass::testing {

constexpr uint64_t kFnv1aBasis = 0xcbf29ce484222325ull;

// hash extended by the eight bytes of value, in memory order.
inline uint64_t fnv1a(uint64_t hash, double value) {
  unsigned char bytes[sizeof(double)];
  std::memcpy(bytes, &value, sizeof bytes);
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace bass::testing
