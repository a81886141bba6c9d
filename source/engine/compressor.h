// Stereo-linked peak compressor whose "mix" blends the gain itself.
#pragma once

#include <algorithm>
#include <cmath>

namespace bass {

struct CompressorState {
  double envelope = 0.0;
  double gain = 1.0;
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
                             double sampleRate) {
  const double pk = std::max(std::fabs(left), std::fabs(right));
  const double t = pk > s.envelope ? p.attackMs : p.releaseMs;
  const double c = std::exp(-1.0 / (t * sampleRate * 0.001));
  s.envelope = (1.0 - c) * pk + c * s.envelope;
  const double thr = std::pow(10.0, p.thresholdDb / 20.0);
  const double gain = s.envelope > thr ? std::pow(s.envelope / thr, 1.0 / p.ratio - 1.0) : 1.0;
  s.gain += (gain - s.gain) * 0.01;
  return 1.0 + (s.gain - 1.0) * p.mixPercent / 100.0;
}

}  // namespace bass
