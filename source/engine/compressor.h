// Stereo-linked peak compressor whose "mix" blends the gain itself.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/mathfunctions.h"

namespace bass {

// The detector's memory.
struct CompressorState {
  double envelope = 0.0;
  double gain = 1.0;
};

// Coefficients kept from the previous sample; valid for one sample rate.
struct CompressorCache {
  Memo attack;
  Memo release;
  Memo threshold;
};

struct CompressorSettings {
  double thresholdDb;
  double ratio;
  double attackMs;
  double releaseMs;
  double mixPercent;
};

// Returns the gain to apply to both channels of this sample.
inline double compressorGain(CompressorState& s, const CompressorSettings& p, double left, double right,
                             double sampleRate, CompressorCache& cache) {
  const double peak = std::max(std::fabs(left), std::fabs(right));
  const auto coefficient = [sampleRate](double ms) { return std::exp(-1.0 / (ms * sampleRate * 0.001)); };
  const double pole =
      peak > s.envelope ? cache.attack(p.attackMs, coefficient) : cache.release(p.releaseMs, coefficient);
  s.envelope = (1.0 - pole) * peak + pole * s.envelope;
  const double threshold = cache.threshold(p.thresholdDb, [](double db) { return std::pow(10.0, db / 20.0); });
  const double gain = s.envelope > threshold ? math::pow(s.envelope / threshold, 1.0 / p.ratio - 1.0) : 1.0;
  s.gain += (gain - s.gain) * 0.01;
  return 1.0 + (s.gain - 1.0) * p.mixPercent / 100.0;
}

// The compressor: its detector, the coefficients of its parameters and its rate.
struct Compressor {
  double envelope = 0.0;
  double gain = 1.0;
  CompressorCache cache;
  double sampleRate = 48000.0;

  void prepare(double rate) {
    sampleRate = rate;
    cache = CompressorCache{};
    reset();
  }

  void reset() {
    envelope = 0.0;
    gain = 1.0;
  }

  // A run in place, each frame's gain applied to both channels. The cache changes only when a
  // parameter moves, so it is used where it is kept.
  void process(const CompressorSettings& p, double* left, double* right, int n) {
    CompressorState s{envelope, gain};
    const double rate = sampleRate;
    for (int i = 0; i < n; ++i) {
      const double g = compressorGain(s, p, left[i], right[i], rate, cache);
      left[i] *= g;
      right[i] *= g;
    }
    envelope = s.envelope;
    gain = s.gain;
  }

  // The envelope becomes exact zero once below kSilentLevel, far below any threshold.
  void flushQuiet() {
    if (std::fabs(envelope) < kSilentLevel) envelope = 0.0;
  }

  bool silent() const { return envelope == 0.0; }

  // What n frames of silence change once the envelope is zero: the gain glides toward 1 as in
  // process, which it stops doing once a step no longer moves it.
  void advanceSilent(int n) {
    double g = gain;
    for (int i = 0; i < n; ++i) {
      const double next = g + (1.0 - g) * 0.01;
      if (next == g) break;
      g = next;
    }
    gain = g;
  }
};

}  // namespace bass
