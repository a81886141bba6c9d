// Trapezoidal state-variable filter (two integrators, zero-delay feedback), run at the doubled rate.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"

namespace bass {

enum FilterMode { kLowPass = 0, kBandPass = 1, kHighPass = 2 };

// The two integrator memories: of one channel (double) or of both, one per lane (Lanes).
template <typename T>
struct FilterMemory {
  T ic1 = T{};
  T ic2 = T{};
};
using FilterLanes = FilterMemory<Lanes>;

struct FilterCoefficients {
  double g;  // integrator gain, tan(pi fc / (2 fs))
  double k;  // damping, 2 - 2 resonance in effect (1.414 at none)
  double a;  // 1 / (1 + g (g + k)), the zero-delay loop's solution
};

// The integrators' gain for a cutoff, limited to 0.8 of the base rate (the filter runs at twice
// it): the tan of this angle.
inline double filterGainAngle(double cutoff, double sampleRate) {
  return kPi * std::min(cutoff, 0.8 * sampleRate) / (2.0 * sampleRate);
}

inline double filterGain(double cutoff, double sampleRate) { return math::tan(filterGainAngle(cutoff, sampleRate)); }

// The same for n cutoffs, in one array call.
inline void filterGains(const double* cutoffs, double sampleRate, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = filterGainAngle(cutoffs[i], sampleRate);
  math::tanEach(out, out, n);
}

inline FilterCoefficients filterCoefficientsForGain(double g, double resonancePercent) {
  FilterCoefficients c;
  c.g = g;
  c.k = 1.414 - 1.25 * (resonancePercent / 100.0);
  c.a = 1.0 / (1.0 + c.g * (c.g + c.k));
  return c;
}

// One step for a channel (double) or for both (Lanes).
template <typename T>
inline T processFilter(FilterMemory<T>& s, const FilterCoefficients& c, T x, int mode) {
  const T band = (c.g * (x - s.ic2) + s.ic1) * c.a;
  const T low = c.g * band + s.ic2;
  s.ic1 = 2.0 * band - s.ic1;
  s.ic2 = 2.0 * low - s.ic2;
  if (mode == kLowPass) return low;
  if (mode == kBandPass) return c.k * band;
  return x - c.k * band - low;
}

}  // namespace bass
