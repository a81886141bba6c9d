// Output meter and 12-band spectrum of the returned frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/codepath.h"
#include "engine/dsp.h"
#include "engine/lanes.h"

namespace bass {

constexpr int kSpectrumBands = 12;

// Four bands per vector: one register on the AVX2 path, two on the baseline. Every lane
// computes exactly what scalar code would.
using BandQuad = double __attribute__((vector_size(32)));
constexpr int kBandQuads = kSpectrumBands / 4;

// Frames between two updates of the band levels.
constexpr int kSpectrumInterval = 128;

struct SpectrumAnalyser {
  double y1[kSpectrumBands] = {};
  double y2[kSpectrumBands] = {};
  double energy[kSpectrumBands] = {};
  double bands[kSpectrumBands] = {};  // spectrumBands, 0..1
  int32_t counter = 0;                // frames since the band levels were last updated
  // Mono frames not yet run through the resonators. Nothing reads the resonators between two
  // updates of the band levels, so the frames wait and then run together, which keeps the
  // resonators in registers however short the blocks are.
  double pending[kSpectrumInterval] = {};
  int32_t pendingCount = 0;
  // Set when no frame waits and every resonator memory is exactly zero: silent frames then
  // change nothing but the counter.
  bool silent = true;
  // Whether the resonators run four bands per vector (on the AVX2 path) or two: both give the
  // same bits, each is the faster on its path.
  bool quadVectors = chooseCodePath() == CodePath::Avx2;
  // Resonator coefficients, computed once for the rate they belong to.
  double coefficientRate = 0.0;
  double feedback1[kSpectrumBands] = {};  // 2 r cos(w)
  double feedback2[kSpectrumBands] = {};  // r^2
  double gain[kSpectrumBands] = {};       // 1 - r
};

// By reference: a 32-byte vector passed by value would have another calling convention on
// each code path.
inline void loadBands(BandQuad& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void storeBands(double* p, const BandQuad& v) { std::memcpy(p, &v, sizeof v); }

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

// The same resonators two bands per vector, for the baseline path, whose registers hold two
// doubles: four-band vectors would live in memory there.
inline void runResonatorPairs(SpectrumAnalyser& a) {
  const int n = a.pendingCount;
  Lanes y1[kSpectrumBands / 2], y2[kSpectrumBands / 2], energy[kSpectrumBands / 2];
  for (int q = 0; q < kSpectrumBands / 2; ++q) {
    std::memcpy(&y1[q], a.y1 + 2 * q, sizeof(Lanes));
    std::memcpy(&y2[q], a.y2 + 2 * q, sizeof(Lanes));
    std::memcpy(&energy[q], a.energy + 2 * q, sizeof(Lanes));
  }
  for (int j = 0; j < n; ++j) {
    const Lanes mono = {a.pending[j], a.pending[j]};
#pragma GCC unroll 6
    for (int q = 0; q < kSpectrumBands / 2; ++q) {
      Lanes f1, f2, g;
      std::memcpy(&f1, a.feedback1 + 2 * q, sizeof(Lanes));
      std::memcpy(&f2, a.feedback2 + 2 * q, sizeof(Lanes));
      std::memcpy(&g, a.gain + 2 * q, sizeof(Lanes));
      const Lanes y = f1 * y1[q] - f2 * y2[q] + mono;
      const Lanes band = g * (y - y2[q]);
      y2[q] = y1[q];
      y1[q] = y;
      energy[q] += (band * band - energy[q]) * 0.002;
    }
  }
  for (int q = 0; q < kSpectrumBands / 2; ++q) {
    std::memcpy(a.y1 + 2 * q, &y1[q], sizeof(Lanes));
    std::memcpy(a.y2 + 2 * q, &y2[q], sizeof(Lanes));
    std::memcpy(a.energy + 2 * q, &energy[q], sizeof(Lanes));
  }
  a.pendingCount = 0;
}

// Runs the pending frames through the resonators, all twelve bands of a frame at once.
inline void runResonators(SpectrumAnalyser& a) {
  const int n = a.pendingCount;
  if (n == 0) return;
  if (!a.quadVectors) {
    runResonatorPairs(a);
    return;
  }
  BandQuad y1[kBandQuads], y2[kBandQuads], energy[kBandQuads], f1[kBandQuads], f2[kBandQuads], g[kBandQuads];
  for (int q = 0; q < kBandQuads; ++q) {
    loadBands(y1[q], a.y1 + 4 * q);
    loadBands(y2[q], a.y2 + 4 * q);
    loadBands(energy[q], a.energy + 4 * q);
    loadBands(f1[q], a.feedback1 + 4 * q);
    loadBands(f2[q], a.feedback2 + 4 * q);
    loadBands(g[q], a.gain + 4 * q);
  }
  for (int j = 0; j < n; ++j) {
    const double m = a.pending[j];
    const BandQuad mono = {m, m, m, m};
#pragma GCC unroll 3
    for (int q = 0; q < kBandQuads; ++q) {
      const BandQuad y = f1[q] * y1[q] - f2[q] * y2[q] + mono;
      const BandQuad band = g[q] * (y - y2[q]);
      y2[q] = y1[q];
      y1[q] = y;
      energy[q] += (band * band - energy[q]) * 0.002;
    }
  }
  for (int q = 0; q < kBandQuads; ++q) {
    storeBands(a.y1 + 4 * q, y1[q]);
    storeBands(a.y2 + 4 * q, y2[q]);
    storeBands(a.energy + 4 * q, energy[q]);
  }
  a.pendingCount = 0;
}

// The band levels of the energies, then the resonators' quiet memories become exact zero: a
// resonator once both its memories are quieter than kSilentLevel, an energy once it is.
inline void updateBandLevels(SpectrumAnalyser& a) {
  for (int i = 0; i < kSpectrumBands; ++i) {
    const double x = a.energy[i] + 1e-14;
    // Below 1e-8 the level is under -80 dB, far below the floor of -72 dB: no logarithm needed.
    const double v = x < 1e-8 ? -1.0 : (10.0 * std::log10(x) + 72.0) / 72.0;
    a.bands[i] = std::max(0.0, std::min(1.0, v));
    if (std::fabs(a.y1[i]) < kSilentLevel && std::fabs(a.y2[i]) < kSilentLevel) a.y1[i] = a.y2[i] = 0.0;
    if (std::fabs(a.energy[i]) < kSilentLevel) a.energy[i] = 0.0;
  }
}

// True when every resonator memory is exactly zero.
inline bool resonatorsSilent(const SpectrumAnalyser& a) {
  return allZero(a.y1, kSpectrumBands) && allZero(a.y2, kSpectrumBands) && allZero(a.energy, kSpectrumBands);
}

// Takes the frames from first to last into the pending frames; the frame that completes an
// interval turns the energies into band levels. At most kSpectrumInterval - counter frames.
inline void takeFrames(SpectrumAnalyser& a, const double* left, const double* right, int n) {
  double* const pending = a.pending + a.pendingCount;
  for (int j = 0; j < n; ++j) pending[j] = (left[j] + right[j]) / 2.0;
  a.pendingCount += n;
  a.counter += n;
  a.silent = false;
  if (a.counter < kSpectrumInterval) return;
  runResonators(a);
  a.counter = 0;
  updateBandLevels(a);
}

// Takes n frames; every 128th frame turns the energies into band levels.
inline void analyseBlock(SpectrumAnalyser& a, const double* left, const double* right, int n,
                         double analysisSampleRate) {
  if (a.coefficientRate != analysisSampleRate) {
    runResonators(a);  // the frames so far belong to the old rate
    computeAnalyserCoefficients(a, analysisSampleRate);
  }
  for (int j = 0; j < n;) {
    const int m = std::min(n - j, kSpectrumInterval - a.counter);
    takeFrames(a, left + j, right + j, m);
    j += m;
  }
}

inline void analyseFrame(SpectrumAnalyser& a, double left, double right, double analysisSampleRate) {
  analyseBlock(a, &left, &right, 1, analysisSampleRate);
}

// Clears the measurement; the coefficients stay.
inline void clearAnalyser(SpectrumAnalyser& a) {
  for (int i = 0; i < kSpectrumBands; ++i) a.y1[i] = a.y2[i] = a.energy[i] = 0.0;
  for (double& band : a.bands) band = 0.0;
  a.counter = 0;
  a.pendingCount = 0;
  a.silent = true;
}

// What the processor reports of the returned frames: the output meter and the spectrum.
struct Analysis {
  double outputMeter = 0.0;
  SpectrumAnalyser analyser;
  double sampleRate = 48000.0;  // the rate the analyser's coefficients are for
};

// Meter and spectrum of n returned frames. Silent frames into a silent analysis only advance the
// counter, which leaves every value the same as running them would: the meter and the
// resonators stay exactly zero, and so do the band levels at an update.
inline void analyse(Analysis& a, const double* left, const double* right, int n) {
  SpectrumAnalyser& s = a.analyser;
  if (s.coefficientRate != a.sampleRate) {
    runResonators(s);  // the frames so far belong to the old rate
    computeAnalyserCoefficients(s, a.sampleRate);
  }
  if (a.outputMeter == 0.0 && silentFrames(left, right, n)) {
    if (!s.silent) {
      runResonators(s);  // nothing reads the resonators before the next update: they may run now
      s.silent = resonatorsSilent(s);
    }
    if (s.silent) {
      s.counter += n;
      if (s.counter >= kSpectrumInterval) {
        s.counter %= kSpectrumInterval;
        for (double& band : s.bands) band = 0.0;
      }
      return;
    }
  }
  // The meter and the resonators up to each update of the band levels, where a quiet meter
  // becomes exact zero.
  double meter = a.outputMeter;
  if (n == 1) {  // a run of one frame, as 1-sample blocks give, without the loops' set-up
    updateOutputMeter(meter, left[0], right[0]);
    s.pending[s.pendingCount++] = (left[0] + right[0]) / 2.0;
    s.silent = false;
    if (++s.counter == kSpectrumInterval) {
      runResonators(s);
      s.counter = 0;
      updateBandLevels(s);
      if (meter < kSilentLevel) meter = 0.0;
    }
    a.outputMeter = meter;
    return;
  }
  for (int j = 0; j < n;) {
    const int m = std::min(n - j, kSpectrumInterval - s.counter);
    for (int i = j; i < j + m; ++i) updateOutputMeter(meter, left[i], right[i]);
    takeFrames(s, left + j, right + j, m);
    if (s.counter == 0 && meter < kSilentLevel) meter = 0.0;
    j += m;
  }
  a.outputMeter = meter;
}

inline void clearAnalysis(Analysis& a) {
  clearAnalyser(a.analyser);
  a.outputMeter = 0.0;
}

}  // namespace bass
