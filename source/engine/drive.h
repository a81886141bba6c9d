// Drive stage: gain, saturation curve, compensation, warmth blend, dry/wet mix and the
// anti-alias low-pass before the two oversampled sub-steps are averaged.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"

namespace bass {

enum Saturation { kAnalog = 0, kTape = 1, kTube = 2, kHard = 3 };

// The warmth and anti-alias memories: of one channel (double) or of both, one per lane (Lanes).
template <typename T>
struct DriveMemory {
  T warmth = T{};
  T antiAlias = T{};
};
using DriveLanes = DriveMemory<Lanes>;

// Per-sample settings of the drive stage, shared by both channels and both sub-steps.
struct DriveSettings {
  double gain;                 // linear
  double compensationDivisor;  // sqrt(G), or 1 when compensation is off
  int character;
  double warmthCoefficient;  // one-pole coefficient of the warmth low-pass
  double warmthAmount;       // "Warmth" / 100
  double mix;                // "Drive mix" / 100
  double antiAliasCoefficient;  // one-pole coefficient of the anti-alias low-pass
};

// The curve for one channel (double) or both (Lanes).
template <typename T>
inline T saturate(int character, T y) {
  switch (character) {
    case kTape: return 1.1 * math::tanh(0.8 * y);
    case kTube: return 0.9 * (math::tanh(y + 0.2) - 0.197375320224904);
    case kHard: return y / (1.0 + magnitude(y));
    default: return math::tanh(y);
  }
}

// Results kept from the previous sample; valid for one sample rate.
struct DriveCache {
  Memo gain;
  Memo warmth;
  Memo antiAlias;
};

inline DriveSettings driveSettings(double transform, double transformDriveDb, double driveDb, int character,
                                   bool compensate, double warmthPercent, double mixPercent, double sampleRate,
                                   DriveCache& cache) {
  DriveSettings s;
  s.gain = cache.gain(transform * transformDriveDb + driveDb, [](double db) { return std::pow(10.0, db / 20.0); });
  s.compensationDivisor = compensate ? std::sqrt(s.gain) : 1.0;
  s.character = character;
  const double warmthHz = std::min(16000.0 - 130.0 * warmthPercent, 0.4 * sampleRate);
  s.warmthCoefficient =
      cache.warmth(warmthHz, [sampleRate](double f) { return 1.0 - std::exp(-kTwoPi * f / (2.0 * sampleRate)); });
  s.warmthAmount = warmthPercent / 100.0;
  s.mix = mixPercent / 100.0;
  s.antiAliasCoefficient =
      cache.antiAlias(sampleRate, [](double sr) { return 1.0 - std::exp(-kTwoPi * 0.35 * sr / (2.0 * sr)); });
  return s;
}

// The curve of n values of both channels, each times the gain: the tanh curves in one array call,
// in the form kForm of the caller's code path.
template <LaneForm kForm = LaneForm::Shared>
inline void saturateEach(int character, double gain, const Lanes* in, Lanes* out, int n) {
  if (character == kHard) {
    for (int m = 0; m < n; ++m) out[m] = saturate(kHard, gain * in[m]);
    return;
  }
  // Channel c of value m at 2 m + c.
  double x[4 * kMaxRun];
  for (int m = 0; m < n; ++m) {
    const Lanes y = gain * in[m];
    const Lanes argument = character == kTape ? 0.8 * y : character == kTube ? y + 0.2 : y;
    x[2 * m] = argument[0];
    x[2 * m + 1] = argument[1];
  }
  math::tanhEach<kForm>(x, x, 2 * n);
  for (int m = 0; m < n; ++m) {
    const Lanes t = {x[2 * m], x[2 * m + 1]};
    out[m] = character == kTape ? 1.1 * t : character == kTube ? 0.9 * (t - 0.197375320224904) : t;
  }
}

// The rest of a sub-step after the curve, for one channel (double) or both (Lanes): x is the
// stage's input, y its saturated value. Returns the anti-aliased value (the caller adds half of it).
template <typename T>
inline T blendDrive(DriveMemory<T>& state, const DriveSettings& s, T x, T y) {
  if (s.compensationDivisor != 1.0) y = y / s.compensationDivisor;
  state.warmth += s.warmthCoefficient * (y - state.warmth);
  y = y + (state.warmth - y) * s.warmthAmount;
  const T z = x + (y - x) * s.mix;
  state.antiAlias += s.antiAliasCoefficient * (z - state.antiAlias);
  return state.antiAlias;
}

// One sub-step for one channel (double) or both (Lanes): returns the anti-aliased value (the
// caller adds half of it).
template <typename T>
inline T processDrive(DriveMemory<T>& state, const DriveSettings& s, T x) {
  return blendDrive(state, s, x, saturate(s.character, s.gain * x));
}

// Both channels over a run: oversampled[2 i + step] are sample i's filtered sub-steps, out[i]
// the mean of their two anti-aliased values. The curve is off the warmth's and the anti-alias
// filter's recurrences, so the whole run's curve values come first.
template <LaneForm kForm = LaneForm::Shared>
inline void processDrive(DriveLanes& memory, const DriveSettings& s, const Lanes* oversampled, Lanes* out, int n) {
  Lanes saturated[2 * kMaxRun];
  saturateEach<kForm>(s.character, s.gain, oversampled, saturated, 2 * n);
  DriveLanes state = memory;
  for (int i = 0; i < n; ++i) {
    Lanes sum = broadcast(0.0);
#pragma GCC unroll 2
    for (int step = 0; step < 2; ++step)
      sum += blendDrive(state, s, oversampled[2 * i + step], saturated[2 * i + step]) / 2.0;
    out[i] = sum;
  }
  memory = state;
}

}  // namespace bass
