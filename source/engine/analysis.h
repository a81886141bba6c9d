// Output meter and 12-band spectrum of the returned frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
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
  // Resonator coefficients, computed once for the rate they belong to.
  double coefficientRate = 0.0;
  double feedback1[kSpectrumBands] = {};  // 2 r cos(w)
  double feedback2[kSpectrumBands] = {};  // r^2
  double gain[kSpectrumBands] = {};       // 1 - r
};

inline double spectrumBandFrequency(int band, double analysisSampleRate) {
  return std::min(25.0 * std::pow(2.0, 0.8 * band), 0.44 * analysisSampleRate);
}

inline void updateOutputMeter(double& meter, double left, double right) {
  meter = std::max(std::max(0.999 * meter, std::fabs(left)), std::fabs(right));
}

inline void computeAnalyserCoefficients(SpectrumAnalyser& a, double analysisSampleRate) {
  for (int i = 0; i < kSpectrumBands; ++i) {
    const double fc = spectrumBandFrequency(i, analysisSampleRate);
    const double r = std::exp(-kTwoPi * fc * 0.25 / analysisSampleRate);
    const double cs = std::cos(kTwoPi * fc / analysisSampleRate);
    a.feedback1[i] = 2.0 * r * cs;
    a.feedback2[i] = r * r;
    a.gain[i] = 1.0 - r;
  }
  a.coefficientRate = analysisSampleRate;
}

// Runs n frames through the resonators; every 128th frame turns the energies into band levels.
inline void analyseBlock(SpectrumAnalyser& a, const double* left, const double* right, int n,
                         double analysisSampleRate) {
  if (a.coefficientRate != analysisSampleRate) computeAnalyserCoefficients(a, analysisSampleRate);
  // The resonators run two bands at a time on local copies, which the frames cannot alias; each
  // lane computes exactly what the scalar code would.
  using Pair = double __attribute__((vector_size(16)));
  constexpr int kPairs = kSpectrumBands / 2;
  Pair y1[kPairs];
  Pair y2[kPairs];
  Pair energy[kPairs];
  Pair feedback1[kPairs];
  Pair feedback2[kPairs];
  Pair gain[kPairs];
  std::memcpy(y1, a.y1, sizeof y1);
  std::memcpy(y2, a.y2, sizeof y2);
  std::memcpy(energy, a.energy, sizeof energy);
  std::memcpy(feedback1, a.feedback1, sizeof feedback1);
  std::memcpy(feedback2, a.feedback2, sizeof feedback2);
  std::memcpy(gain, a.gain, sizeof gain);
  int start = 0;
  while (start < n) {
    // Up to and including the next frame that updates the band levels.
    const int length = std::min(n - start, 128 - a.counter);
    for (int j = start; j < start + length; ++j) {
      const double m = (left[j] + right[j]) / 2.0;
      const Pair mono = {m, m};
      for (int i = 0; i < kPairs; ++i) {
        const Pair y = feedback1[i] * y1[i] - feedback2[i] * y2[i] + mono;
        const Pair band = gain[i] * (y - y2[i]);
        y2[i] = y1[i];
        y1[i] = y;
        energy[i] += (band * band - energy[i]) * 0.002;
      }
    }
    std::memcpy(a.energy, energy, sizeof energy);
    if (a.counter + length - 1 == 127) {
      a.counter = 0;
      for (int i = 0; i < kSpectrumBands; ++i) {
        const double v = (10.0 * std::log10(a.energy[i] + 1e-14) + 72.0) / 72.0;
        a.bands[i] = std::max(0.0, std::min(1.0, v));
      }
    } else {
      a.counter += length;
    }
    start += length;
  }
  std::memcpy(a.y1, y1, sizeof y1);
  std::memcpy(a.y2, y2, sizeof y2);
}

inline void analyseFrame(SpectrumAnalyser& a, double left, double right, double analysisSampleRate) {
  analyseBlock(a, &left, &right, 1, analysisSampleRate);
}

// Clears the measurement; the coefficients stay.
inline void clearAnalyser(SpectrumAnalyser& a) {
  for (int i = 0; i < kSpectrumBands; ++i) a.y1[i] = a.y2[i] = a.energy[i] = a.bands[i] = 0.0;
  a.counter = 0;
}

}  // namespace bass
