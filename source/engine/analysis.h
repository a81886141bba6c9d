// Output meter and 12-band spectrum of the returned frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp.h"
#include "engine/lanes.h"

namespace bass {

constexpr int kSpectrumBands = 12;

// Two bands per vector: every lane computes exactly what scalar code would.
constexpr int kBandPairs = kSpectrumBands / 2;

// Frames between two updates of the band levels.
constexpr int kSpectrumInterval = 128;

struct SpectrumAnalyser {
  Lanes y1[kBandPairs] = {};
  Lanes y2[kBandPairs] = {};
  Lanes energy[kBandPairs] = {};
  double bands[kSpectrumBands] = {};  // spectrumBands, 0..1
  int32_t counter = 0;                // frames since the band levels were last updated
  // Mono frames not yet run through the resonators. Nothing reads the resonators between two
  // updates of the band levels, so the frames wait and then run together, which keeps the
  // resonators in registers however short the blocks are.
  double pending[kSpectrumInterval] = {};
  int32_t pendingCount = 0;
  // Resonator coefficients, computed once for the rate they belong to.
  double coefficientRate = 0.0;
  Lanes feedback1[kBandPairs] = {};  // 2 r cos(w)
  Lanes feedback2[kBandPairs] = {};  // r^2
  Lanes gain[kBandPairs] = {};       // 1 - r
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
    a.feedback1[i / 2][i % 2] = 2.0 * r * cs;
    a.feedback2[i / 2][i % 2] = r * r;
    a.gain[i / 2][i % 2] = 1.0 - r;
  }
  a.coefficientRate = analysisSampleRate;
}

// Runs the pending frames through the resonators.
inline void runResonators(SpectrumAnalyser& a) {
  for (int j = 0; j < a.pendingCount; ++j) {
    const Lanes mono = {a.pending[j], a.pending[j]};
    for (int i = 0; i < kBandPairs; ++i) {
      const Lanes y = a.feedback1[i] * a.y1[i] - a.feedback2[i] * a.y2[i] + mono;
      const Lanes band = a.gain[i] * (y - a.y2[i]);
      a.y2[i] = a.y1[i];
      a.y1[i] = y;
      a.energy[i] += (band * band - a.energy[i]) * 0.002;
    }
  }
  a.pendingCount = 0;
}

// Takes n frames; every 128th frame turns the energies into band levels.
inline void analyseBlock(SpectrumAnalyser& a, const double* left, const double* right, int n,
                         double analysisSampleRate) {
  if (a.coefficientRate != analysisSampleRate) {
    runResonators(a);  // the frames so far belong to the old rate
    computeAnalyserCoefficients(a, analysisSampleRate);
  }
  for (int j = 0; j < n; ++j) {
    a.pending[a.pendingCount++] = (left[j] + right[j]) / 2.0;
    if (++a.counter < kSpectrumInterval) continue;
    runResonators(a);
    a.counter = 0;
    for (int i = 0; i < kSpectrumBands; ++i) {
      const double v = (10.0 * std::log10(a.energy[i / 2][i % 2] + 1e-14) + 72.0) / 72.0;
      a.bands[i] = std::max(0.0, std::min(1.0, v));
    }
  }
}

inline void analyseFrame(SpectrumAnalyser& a, double left, double right, double analysisSampleRate) {
  analyseBlock(a, &left, &right, 1, analysisSampleRate);
}

// Clears the measurement; the coefficients stay.
inline void clearAnalyser(SpectrumAnalyser& a) {
  for (int i = 0; i < kBandPairs; ++i) a.y1[i] = a.y2[i] = a.energy[i] = Lanes{0.0, 0.0};
  for (double& band : a.bands) band = 0.0;
  a.counter = 0;
  a.pendingCount = 0;
}

// What the processor reports of the returned frames: the output meter and the spectrum.
struct Analysis {
  double outputMeter = 0.0;
  SpectrumAnalyser analyser;
  double sampleRate = 48000.0;  // the rate the analyser's coefficients are for
};

// Meter and spectrum of n returned frames.
inline void analyse(Analysis& a, const double* left, const double* right, int n) {
  for (int i = 0; i < n; ++i) updateOutputMeter(a.outputMeter, left[i], right[i]);
  analyseBlock(a.analyser, left, right, n, a.sampleRate);
}

inline void clearAnalysis(Analysis& a) {
  clearAnalyser(a.analyser);
  a.outputMeter = 0.0;
}

}  // namespace bass
