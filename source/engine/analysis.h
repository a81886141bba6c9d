// Output meter and 12-band spectrum of the returned frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp.h"

namespace bass {

constexpr int kSpectrumBands = 12;

struct SpectrumAnalyser {
  double y1[kSpectrumBands] = {};
  double y2[kSpectrumBands] = {};
  double energy[kSpectrumBands] = {};
  double bands[kSpectrumBands] = {};  // spectrumBands, 0..1
  int32_t counter = 0;
};

inline double spectrumBandFrequency(int band, double analysisSampleRate) {
  return std::min(25.0 * std::pow(2.0, 0.8 * band), 0.44 * analysisSampleRate);
}

inline void updateOutputMeter(double& meter, double left, double right) {
  meter = std::max(std::max(0.999 * meter, std::fabs(left)), std::fabs(right));
}

inline void analyseFrame(SpectrumAnalyser& a, double left, double right, double analysisSampleRate) {
  const double m = (left + right) / 2.0;
  for (int i = 0; i < kSpectrumBands; ++i) {
    const double fc = spectrumBandFrequency(i, analysisSampleRate);
    const double r = std::exp(-kTwoPi * fc * 0.25 / analysisSampleRate);
    const double cs = std::cos(kTwoPi * fc / analysisSampleRate);
    const double y = 2.0 * r * cs * a.y1[i] - r * r * a.y2[i] + m;
    const double band = (1.0 - r) * (y - a.y2[i]);
    a.y2[i] = a.y1[i];
    a.y1[i] = y;
    a.energy[i] += (band * band - a.energy[i]) * 0.002;
  }
  if (a.counter == 127) {
    a.counter = 0;
    for (int i = 0; i < kSpectrumBands; ++i) {
      const double v = (10.0 * std::log10(a.energy[i] + 1e-14) + 72.0) / 72.0;
      a.bands[i] = std::max(0.0, std::min(1.0, v));
    }
  } else {
    ++a.counter;
  }
}

inline void clearAnalyser(SpectrumAnalyser& a) { a = SpectrumAnalyser{}; }

}  // namespace bass
