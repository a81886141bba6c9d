// Pump ducker: a gain target from the quarter-note grid or from the sidechain detector.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/mathfunctions.h"

namespace bass {

enum PumpMode { kPumpOff = 0, kPumpSync = 1, kPumpExternal = 2 };

// The detector's envelope and the smoothed gain.
struct PumpState {
  double sidechainEnvelope = 0.0;
  double gain = 1.0;
};

struct PumpSettings {
  int mode;
  double depthPercent;
  double recoveryPercent;
  double curve;
  double thresholdDb;
  double attackMs;
  double releaseMs;
};

// Detector coefficients kept from the previous sample; valid for one sample rate.
struct PumpCache {
  Memo2 recovery;  // the recovery curve, which rests at 1 for the rest of each beat
  Memo attack;
  Memo release;
  Memo threshold;
};

// Gain target of this sample; updates the sidechain envelope in "EXTERNAL SC" mode only.
inline double pumpTarget(const PumpSettings& p, double songPosition, double sidechainLevel,
                         double& sidechainEnvelope, double sampleRate, PumpCache& cache) {
  if (p.mode == kPumpSync) {
    const double f = songPosition - std::floor(songPosition);
    const double x = cache.recovery(std::min(f / (p.recoveryPercent / 100.0), 1.0), p.curve,
                                    [](double base, double curve) { return math::pow(base, curve); });
    return 1.0 - (p.depthPercent / 100.0) * (1.0 - x);
  }
  if (p.mode == kPumpExternal) {
    const auto coefficient = [sampleRate](double t) { return std::exp(-1.0 / (t * 0.001 * sampleRate)); };
    const double c = sidechainLevel > sidechainEnvelope ? cache.attack(p.attackMs, coefficient)
                                                        : cache.release(p.releaseMs, coefficient);
    sidechainEnvelope = (1.0 - c) * sidechainLevel + c * sidechainEnvelope;
    double r = sidechainEnvelope / cache.threshold(p.thresholdDb, [](double db) { return std::pow(10.0, db / 20.0); });
    r = std::max(0.0, std::min(1.0, r));
    return 1.0 - (p.depthPercent / 100.0) * r;
  }
  return 1.0;
}

inline double pumpTarget(const PumpSettings& p, double songPosition, double sidechainLevel,
                         double& sidechainEnvelope, double sampleRate) {
  PumpCache cache;
  return pumpTarget(p, songPosition, sidechainLevel, sidechainEnvelope, sampleRate, cache);
}

// The pump's gain for each frame of a run, smoothed toward the targets with the one-pole
// coefficient `smoothing`. The cache is used where it is kept, as it seldom changes.
inline void pumpGains(PumpState& memory, PumpCache& cache, const PumpSettings& p, double smoothing,
                      const double* songPositions, const double* sidechainLevels, double sampleRate, double* gains,
                      int n) {
  double envelope = memory.sidechainEnvelope;
  double gain = memory.gain;
  for (int i = 0; i < n; ++i) {
    const double target = pumpTarget(p, songPositions[i], sidechainLevels[i], envelope, sampleRate, cache);
    gain += smoothing * (target - gain);
    gains[i] = gain;
  }
  memory.sidechainEnvelope = envelope;
  memory.gain = gain;
}

}  // namespace bass
