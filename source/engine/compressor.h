// Stereo-linked peak compressor whose "mix" blends the gain itself.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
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

// The detector's peak envelope after a sample of peak `peak`, with the poles of attack and
// release; the gain does not feed back into it.
inline double compressorEnvelope(double envelope, double peak, double attackPole, double releasePole) {
  const double pole = peak > envelope ? attackPole : releasePole;
  return (1.0 - pole) * peak + pole * envelope;
}

// The exponent of the envelope's ratio to the threshold that gives the gain above the threshold.
inline double compressorExponent(const CompressorSettings& p) { return 1.0 / p.ratio - 1.0; }

// The smoothed gain after a sample whose static gain is `target`, and what of it "mix" applies.
inline double smoothCompressorGain(double& smoothed, double target, const CompressorSettings& p) {
  smoothed += (target - smoothed) * 0.01;
  return 1.0 + (smoothed - 1.0) * p.mixPercent / 100.0;
}

inline double compressorPole(double ms, double sampleRate) { return std::exp(-1.0 / (ms * sampleRate * 0.001)); }
inline double compressorThreshold(double db) { return std::pow(10.0, db / 20.0); }

// Returns the gain to apply to both channels of this sample.
inline double compressorGain(CompressorState& s, const CompressorSettings& p, double left, double right,
                             double sampleRate, CompressorCache& cache) {
  const double peak = std::max(std::fabs(left), std::fabs(right));
  const auto coefficient = [sampleRate](double ms) { return compressorPole(ms, sampleRate); };
  const double pole =
      peak > s.envelope ? cache.attack(p.attackMs, coefficient) : cache.release(p.releaseMs, coefficient);
  s.envelope = compressorEnvelope(s.envelope, peak, pole, pole);
  const double threshold = cache.threshold(p.thresholdDb, compressorThreshold);
  const double gain = s.envelope > threshold ? math::pow(s.envelope / threshold, compressorExponent(p)) : 1.0;
  return smoothCompressorGain(s.gain, gain, p);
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

  // Each frame's gain of a run that `source` makes into gains, which no channel takes here:
  // source(frame, flush, n) hands the run's frames in order to frame(i, Lanes), so that the
  // detector follows an earlier stage's pass over the run instead of a pass of its own, and calls
  // flush() at a control tick inside the run, which flushes the envelope as flushQuiet does.
  // The envelope goes over the whole run first, then the powers of the frames above the
  // threshold are evaluated at once. The cache changes only when a parameter moves, so it is
  // used where it is kept.
  template <typename Source>
  void gainsAfter(const CompressorSettings& settings, double* gains, int n, Source&& source) {
    const CompressorSettings p = settings;  // a local, which the stores into gains cannot alias
    const double rate = sampleRate;
    const auto coefficient = [rate](double ms) { return compressorPole(ms, rate); };
    const double attackPole = cache.attack(p.attackMs, coefficient);
    const double releasePole = cache.release(p.releaseMs, coefficient);
    const double threshold = cache.threshold(p.thresholdDb, compressorThreshold);
    const double exponent = compressorExponent(p);
    double e = envelope;
    double targets[kMaxRun];  // each frame's static gain
    double ratios[kMaxRun];   // envelope over threshold, of the frames above it
    double exponents[kMaxRun];
    int above[kMaxRun];  // those frames
    int m = 0;
    source(
        [&](int i, Lanes x) {
          e = compressorEnvelope(e, std::max(std::fabs(x[0]), std::fabs(x[1])), attackPole, releasePole);
          if (e > threshold) {
            ratios[m] = e / threshold;
            exponents[m] = exponent;
            above[m++] = i;
          }
        },
        [&e] {
          if (std::fabs(e) < kSilentLevel) e = 0.0;
        },
        n);
    envelope = e;
    if (m > 0) math::powEach(ratios, exponents, ratios, m);
    // Mostly either every frame of a run is above the threshold or none is.
    const double* const target = m == n ? ratios : targets;
    if (m < n) {
      for (int i = 0; i < n; ++i) targets[i] = 1.0;
      for (int j = 0; j < m; ++j) targets[above[j]] = ratios[j];
    }
    double smoothed = gain;
    for (int i = 0; i < n; ++i) {
      gains[i] = smoothCompressorGain(smoothed, target[i], p);
    }
    gain = smoothed;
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

// A frame of the compressor in two parts, so that its power can share a group with another
// stage's: the envelope, and whether it lies above the threshold, with the power's base and
// exponent ...
inline bool compressorFrameRatio(Compressor& compressor, const CompressorSettings& p, double left, double right,
                                 double& ratio, double& exponent) {
  const double rate = compressor.sampleRate;
  const auto coefficient = [rate](double ms) { return compressorPole(ms, rate); };
  const double attackPole = compressor.cache.attack(p.attackMs, coefficient);
  const double releasePole = compressor.cache.release(p.releaseMs, coefficient);
  const double threshold = compressor.cache.threshold(p.thresholdDb, compressorThreshold);
  const double e = compressorEnvelope(compressor.envelope, std::max(std::fabs(left), std::fabs(right)), attackPole,
                                      releasePole);
  compressor.envelope = e;
  if (!(e > threshold)) return false;
  ratio = e / threshold;
  exponent = compressorExponent(p);
  return true;
}

// ... then the frame's static gain (the power, or 1 at or below the threshold) glided and applied,
// as process does for a run of one.
inline void applyCompressorFrame(Compressor& compressor, const CompressorSettings& p, double target, double* left,
                                 double* right) {
  const double g = smoothCompressorGain(compressor.gain, target, p);
  left[0] *= g;
  right[0] *= g;
}

}  // namespace bass
