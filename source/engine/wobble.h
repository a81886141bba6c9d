// Tempo-locked wobble LFO: its phase comes from the song position, so it follows the host's grid.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/codepath.h"
#include "engine/dsp.h"
#include "engine/mathfunctions.h"

namespace bass {

// Lengths in quarter notes of the 18 note divisions ("1/1" .. "1/96 (1/64 T)").
constexpr double beatLengthTable[18] = {4.0,       3.0,   2.0,       4.0 / 3.0, 1.5,        1.0,
                                        2.0 / 3.0, 0.75,  0.5,       1.0 / 3.0, 0.375,      0.25,
                                        1.0 / 6.0, 0.1875, 0.125,    1.0 / 12.0, 0.0625,    1.0 / 24.0};

inline double beatLength(double division) {
  int index = static_cast<int>(division);
  index = std::max(0, std::min(17, index));
  return beatLengthTable[index];
}

enum WobbleShape { kWobbleSine = 0, kWobbleTriangle = 1, kWobbleRamp = 2, kWobbleSquare = 3 };
enum WobbleTarget { kTargetFilter = 0, kTargetAmplitude = 1, kTargetBoth = 2 };

// Shape value 0..1 at phase f in 0..1.
inline double wobbleShapeValue(int shape, double f) {
  switch (shape) {
    case kWobbleSine: return 0.5 - 0.5 * math::cos(kTwoPi * f);
    case kWobbleTriangle: return 1.0 - std::fabs(2.0 * f - 1.0);
    case kWobbleRamp: return f;
    default: return f >= 0.5 ? 1.0 : 0.0;
  }
}

// Phase within a division of `length` quarters at a song position (also for negative positions), in [0, 1) for
// every finite position. From 2^52 cycles on the quotient holds no fraction any more and can
// overflow, so the position first loses its whole cycles (fmod is exact); below that the plain
// quotient is kept, bit for bit. A quotient just below zero rounds its phase up to 1: that is 0.
inline double wobblePhaseIn(double songPosition, double length) {
  double phi = songPosition / length;
  if (!(std::fabs(phi) < 4503599627370496.0)) phi = std::fmod(songPosition, length) / length;
  const double phase = phi - std::floor(phi);
  return phase < 1.0 ? phase : 0.0;
}

// The same for a note division's index.
inline double wobblePhase(double songPosition, double division) {
  return wobblePhaseIn(songPosition, beatLength(division));
}

// 2 pi times wobblePhaseIn of each of n song positions, four at a time with its bits: the
// quotient, its floor and the phase's wrap of 1 to 0 in lanes; a lane whose quotient is too large
// for the lanes' floor, or not finite, is worked out on its own.
inline void wobbleAngles(const double* songPositions, double length, double* angles, int n) {
  const auto four = [songPositions, length, angles](int i) {
    Quad position;
    std::memcpy(&position, songPositions + i, sizeof position);
    const Quad phi = position / length;
    const Quad phase = phi - math::floorInLanes(phi);
    // phase < 1 (phase is 0 .. 1 in the lanes that count): kept, else 0.
    const QuadMask below1 = QuadMask{} - shiftRightLogical(laneBits(phase - 1.0), 63);
    const Quad angle = kTwoPi * lanesFromBits(laneBits(phase) & below1);
    std::memcpy(angles + i, &angle, sizeof angle);
    if (!allSigned(belowInSign(magnitude(phi), 4503599627370496.0))) {
      for (int lane = 0; lane < 4; ++lane) angles[i + lane] = kTwoPi * wobblePhaseIn(songPositions[i + lane], length);
    }
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) four(i);
  if (i == n) return;
  if (n >= 4) {
    four(n - 4);  // the last four, overlapping the four before
    return;
  }
  for (; i < n; ++i) angles[i] = kTwoPi * wobblePhaseIn(songPositions[i], length);
}

// The sine wobble's smoothed value after a run of n song positions, from `value`, with the
// smoothing coefficient k: the shape and the one pole of the sounding voice, bit for bit.
inline double smoothedSineWobble(double value, double k, double length, const double* songPositions, int n) {
  if (n < 1 || n > kMaxRun) __builtin_unreachable();  // a run's length
  double angles[kMaxRun];
  wobbleAngles(songPositions, length, angles, n);
  math::cosEach<true>(angles, angles, n);  // out of the runs, in a function of its own
  for (int i = 0; i < n; ++i) angles[i] = 0.5 - 0.5 * angles[i];
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) value += k * (angles[i] - value);
  return value;
}

// The same kept out of the runs, so that their code stays as it is, and compiled once for each
// code path: a sleeping voice needs nothing else of the wobble.
using SineWobbleRun = double (*)(double value, double k, double length, const double* songPositions, int n);

[[gnu::noinline]] inline double sineWobbleRun(double value, double k, double length, const double* songPositions,
                                              int n) {
  return smoothedSineWobble(value, k, length, songPositions, n);
}

#if VORNBASS_HAS_AVX2_PATH
[[gnu::noinline, gnu::target("arch=x86-64-v3"), gnu::flatten]] inline double sineWobbleRunAvx2(
    double value, double k, double length, const double* songPositions, int n) {
  return smoothedSineWobble(value, k, length, songPositions, n);
}
#endif

inline SineWobbleRun sineWobbleRunFor(CodePath path) {
#if VORNBASS_HAS_AVX2_PATH
  if (path == CodePath::Avx2) return sineWobbleRunAvx2;
#endif
  (void)path;
  return sineWobbleRun;
}

// The shape's values over a run of song positions; the sine's cosines in one array call
// (kOneKernel as for math::cosEach).
template <bool kOneKernel = false>
inline void wobbleShapeValues(int shape, double division, const double* songPositions, double* out, int n) {
  const double length = beatLength(division);
  if (shape == kWobbleSine) {
    double angles[kMaxRun];
    for (int i = 0; i < n; ++i) angles[i] = kTwoPi * wobblePhaseIn(songPositions[i], length);
    math::cosEach<kOneKernel>(angles, out, n);
    for (int i = 0; i < n; ++i) out[i] = 0.5 - 0.5 * out[i];
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = wobbleShapeValue(shape, wobblePhaseIn(songPositions[i], length));
}

// Depth D from "Transform wobble", the Transform amount and "Wobble depth" (percent values).
inline double wobbleDepth(double transformWobble, double transform, double depthPercent) {
  return std::min((transformWobble * transform + depthPercent) / 100.0, 1.0);
}

}  // namespace bass
