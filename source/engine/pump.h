// Pump ducker: a gain target from the quarter-note grid or from the sidechain detector.
#pragma once

#include <algorithm>
#include <cmath>

namespace bass {

enum PumpMode { kPumpOff = 0, kPumpSync = 1, kPumpExternal = 2 };

struct PumpSettings {
  int mode;
  double depthPercent;
  double recoveryPercent;
  double curve;
  double thresholdDb;
  double attackMs;
  double releaseMs;
};

// Gain target of this sample; updates the sidechain envelope in "EXTERNAL SC" mode only.
inline double pumpTarget(const PumpSettings& p, double songPosition, double sidechainLevel,
                         double& sidechainEnvelope, double sampleRate) {
  if (p.mode == kPumpSync) {
    const double f = songPosition - std::floor(songPosition);
    const double x = std::pow(std::min(f / (p.recoveryPercent / 100.0), 1.0), p.curve);
    return 1.0 - (p.depthPercent / 100.0) * (1.0 - x);
  }
  if (p.mode == kPumpExternal) {
    const double t = sidechainLevel > sidechainEnvelope ? p.attackMs : p.releaseMs;
    const double c = std::exp(-1.0 / (t * 0.001 * sampleRate));
    sidechainEnvelope = (1.0 - c) * sidechainLevel + c * sidechainEnvelope;
    double r = sidechainEnvelope / std::pow(10.0, p.thresholdDb / 20.0);
    r = std::max(0.0, std::min(1.0, r));
    return 1.0 - (p.depthPercent / 100.0) * r;
  }
  return 1.0;
}

}  // namespace bass
