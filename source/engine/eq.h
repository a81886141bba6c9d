// Four-band EQ: biquad sections (transposed direct form II) with cookbook shelf and peak designs.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "params/paramtable.h"

namespace bass {

struct EqBand {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double z1 = 0.0;
  double z2 = 0.0;
};

enum EqBandType { kLowShelf, kPeak, kHighShelf };

// Sets a section's coefficients, keeping its state. In the cookbook's names: A is the amplitude
// of half the gain, w the centre's angle per sample, cs and sn its cosine and sine, alpha the
// bandwidth term; each set is normalised by its a0.
inline void designEqBand(EqBand& band, EqBandType type, double gainDb, double frequency, double q,
                         double sampleRate) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const double f = std::min(std::max(frequency, 10.0), 0.44 * sampleRate);
  const double w = kTwoPi * f / sampleRate;
  const double cs = std::cos(w);
  const double sn = std::sin(w);
  if (type == kPeak) {
    const double alpha = sn / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    band.b0 = (1.0 + alpha * A) / a0;
    band.b1 = -2.0 * cs / a0;
    band.b2 = (1.0 - alpha * A) / a0;
    band.a1 = -2.0 * cs / a0;
    band.a2 = (1.0 - alpha / A) / a0;
    return;
  }
  const double alpha = sn * 0.70710678118;
  const double beta = 2.0 * std::sqrt(A) * alpha;
  if (type == kLowShelf) {
    const double a0 = (A + 1.0) + (A - 1.0) * cs + beta;
    band.b0 = A * ((A + 1.0) - (A - 1.0) * cs + beta) / a0;
    band.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs) / a0;
    band.b2 = A * ((A + 1.0) - (A - 1.0) * cs - beta) / a0;
    band.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs) / a0;
    band.a2 = ((A + 1.0) + (A - 1.0) * cs - beta) / a0;
  } else {
    const double a0 = (A + 1.0) - (A - 1.0) * cs + beta;
    band.b0 = A * ((A + 1.0) + (A - 1.0) * cs + beta) / a0;
    band.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs) / a0;
    band.b2 = A * ((A + 1.0) + (A - 1.0) * cs - beta) / a0;
    band.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs) / a0;
    band.a2 = ((A + 1.0) - (A - 1.0) * cs - beta) / a0;
  }
}

// One section with the coefficients of c (an EqBand, or EqLaneCoefficients) on the memories z1,
// z2: one channel (double) or both channels in lanes (Lanes).
template <typename T, typename Coefficients>
inline T processEqSection(const Coefficients& c, T& z1, T& z2, T x) {
  const T y = c.b0 * x + z1;
  z1 = c.b1 * x - c.a1 * y + z2;
  z2 = c.b2 * x - c.a2 * y;
  return y;
}

// A section's coefficients in both lanes, as a run takes them.
struct EqLaneCoefficients {
  Lanes b0, b1, b2, a1, a2;
};

// Samples between two designs of the EQ from its parameters: the engine's control rate, at
// which the quiet memories of a tail are also set to silence.
constexpr int kEqDesignInterval = 32;

// The four sections' designs from the plain parameter values (indexed by parameter ID) at a
// rate: what the sound's EQ runs and the editor's graph draws. The shelves' slope is fixed.
inline void designEqBands(EqBand bands[4], const double* v, double sampleRate) {
  designEqBand(bands[0], kLowShelf, v[kLowShelfGain], v[kLowShelfFrequency], 0.0, sampleRate);
  designEqBand(bands[1], kPeak, v[kLowMidGain], v[kLowMidFrequency], v[kLowMidQ], sampleRate);
  designEqBand(bands[2], kPeak, v[kHighMidGain], v[kHighMidFrequency], v[kHighMidQ], sampleRate);
  designEqBand(bands[3], kHighShelf, v[kHighShelfGain], v[kHighShelfFrequency], 0.0, sampleRate);
}

// The four sections in series for both channels: one set of coefficients (the sections' own
// memories stay unused), each channel's memories in a lane.
struct Eq {
  EqBand bands[4];  // low shelf, low mid, high mid, high shelf
  Lanes z1[4] = {};
  Lanes z2[4] = {};
  double sampleRate = 48000.0;
  // The EQ parameters and rate the sections were last designed from (NaN: never designed).
  double designedFrom[11] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};

  // A new rate: the next design runs whatever the parameters; the memories are cleared.
  void prepare(double rate) {
    sampleRate = rate;
    for (double& input : designedFrom) input = NAN;
    reset();
  }

  void reset() {
    for (int band = 0; band < 4; ++band) z1[band] = z2[band] = broadcast(0.0);
  }

  // Designs the sections from the plain parameter values, unless none of the EQ's moved.
  void design(const double* v) {
    const double inputs[11] = {v[kLowShelfGain],  v[kLowShelfFrequency], v[kLowMidGain],       v[kLowMidFrequency],
                               v[kLowMidQ],       v[kHighMidGain],       v[kHighMidFrequency], v[kHighMidQ],
                               v[kHighShelfGain], v[kHighShelfFrequency], sampleRate};
    bool same = true;
    for (int i = 0; i < 11; ++i) same = same && inputs[i] == designedFrom[i];
    if (same) return;
    for (int i = 0; i < 11; ++i) designedFrom[i] = inputs[i];
    designEqBands(bands, v, sampleRate);
  }

  // A run through the sections in place; `enabled` (0 or 1) blends them in or out, and they
  // keep filtering either way.
  // The coefficients and memories are locals, which the stores into the channels cannot alias.
  void process(double enabled, double* left, double* right, int n) {
    process(enabled, left, right, n, [](int, Lanes) {}, 0, [] {});
  }

  // The same, each frame's output also handed to `frame` (index, both channels) as it is made,
  // with the control tick at frame tick (0: none): the memories are flushed as flushQuiet does
  // and atTick() runs before that frame.
  template <typename Frame, typename AtTick>
  void process(double enabled, double* left, double* right, int n, Frame&& frame, int tick, AtTick&& atTick) {
    Lanes z1Run[4];
    Lanes z2Run[4];
    EqLaneCoefficients c[4];
    for (int band = 0; band < 4; ++band) {
      z1Run[band] = z1[band];
      z2Run[band] = z2[band];
      const EqBand& b = bands[band];
      c[band] = {broadcast(b.b0), broadcast(b.b1), broadcast(b.b2), broadcast(b.a1), broadcast(b.a2)};
    }
    const Lanes blend = broadcast(enabled);
    runAcrossTick(
        n, tick,
        [&](int i) {
          const Lanes x = {left[i], right[i]};
          Lanes y = x;
          for (int band = 0; band < 4; ++band) y = processEqSection(c[band], z1Run[band], z2Run[band], y);
          const Lanes out = x + (y - x) * blend;
          left[i] = out[0];
          right[i] = out[1];
          frame(i, out);
        },
        [&] {
          flushQuiet(z1Run, z2Run);
          atTick();
        });
    for (int band = 0; band < 4; ++band) {
      z1[band] = z1Run[band];
      z2[band] = z2Run[band];
    }
  }

  bool silent() const {
    bool zero = true;
    for (int band = 0; band < 4; ++band) {
      for (int c = 0; c < 2; ++c) zero = zero && z1[band][c] == 0.0 && z2[band][c] == 0.0;
    }
    return zero;
  }

  // Clears the memories once all of them are quiet.
  void flushQuiet() { flushQuiet(z1, z2); }

  // Whether a design from these values would leave the sections as they are.
  bool designedFor(const double* v) const {
    const double inputs[11] = {v[kLowShelfGain],  v[kLowShelfFrequency], v[kLowMidGain],       v[kLowMidFrequency],
                               v[kLowMidQ],       v[kHighMidGain],       v[kHighMidFrequency], v[kHighMidQ],
                               v[kHighShelfGain], v[kHighShelfFrequency], sampleRate};
    bool same = true;
    for (int i = 0; i < 11; ++i) same = same && inputs[i] == designedFrom[i];
    return same;
  }

 private:
  static void flushQuiet(Lanes z1s[4], Lanes z2s[4]) {
    bool quiet = true;
    for (int band = 0; band < 4; ++band) {
      for (int c = 0; c < 2; ++c) {
        const double memories[2] = {z1s[band][c], z2s[band][c]};
        quiet = quiet && allQuiet(memories, 2);
      }
    }
    if (!quiet) return;
    for (int band = 0; band < 4; ++band) z1s[band] = z2s[band] = broadcast(0.0);
  }
};

}  // namespace bass
