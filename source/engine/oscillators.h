// Oscillator layers and sub oscillator: free-running phases, five waveforms, glide.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"

namespace bass {

enum Waveform { kSine = 0, kSaw = 1, kPulse = 2, kTriangle = 3, kFm = 4 };

// Phase increment at the doubled rate, with every oscillator capped at 18 % of the sample rate.
inline double phaseIncrement(double frequency, double sampleRate) {
  return std::min(frequency, 0.18 * sampleRate) / (2.0 * sampleRate);
}

// Keeps the phase in 0..1. Steps are below one cycle, so a wrap subtracts exactly floor(phase).
// Wraps into [0, 1): by one turn in the usual case, by the floor for anything else (NaN stays).
inline void wrapPhase(double& phase) {
  if (phase < 1.0 && phase >= 0.0) return;
  if (phase < 2.0 && phase >= 1.0) {
    phase -= 1.0;
  } else {
    phase -= std::floor(phase);
  }
}

inline void advancePhase(double& phase, double dt) {
  phase += dt;
  wrapPhase(phase);
}

// Both channels' phases at once.
inline void advancePhases(Lanes& phase, Lanes dt) {
  phase += dt;
  if (allLanes(both(phase < 1.0, phase >= 0.0))) return;
  for (int c = 0; c < 2; ++c) {
    double p = phase[c];
    wrapPhase(p);
    phase[c] = p;
  }
}

// Two-sample polynomial correction of a unit step at phase 0.
inline double stepResidual(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return 2.0 * x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + 2.0 * x + 1.0;
  }
  return 0.0;
}

// The residuals of both lanes: zero unless a lane is within one step of a jump.
inline Lanes stepResiduals(Lanes t, Lanes dt) {
  if (!anyLane(either(t < dt, t > 1.0 - dt))) return broadcast(0.0);
  return Lanes{stepResidual(t[0], dt[0]), stepResidual(t[1], dt[1])};
}

// The three-harmonic rounded triangle shared by "TRIANGLE" and the sub's "SOFT TRI".
inline double softTriangle(double p) {
  return 0.82 * (math::sin(kTwoPi * p) - math::sin(3.0 * kTwoPi * p) / 9.0 + math::sin(5.0 * kTwoPi * p) / 25.0);
}

inline double oscillatorValue(int waveform, double p, double dt) {
  switch (waveform) {
    case kSine: return math::sin(kTwoPi * p);
    case kSaw: return (2.0 * p - 1.0) - stepResidual(p, dt);
    case kPulse: {
      const double shifted = p + 0.5;
      // shifted - floor(shifted), without the floor in [0, 2).
      const double q = shifted < 1.0 && shifted >= 0.0   ? shifted
                       : shifted < 2.0 && shifted >= 1.0 ? shifted - 1.0
                                                         : shifted - std::floor(shifted);
      return (p < 0.5 ? 1.0 : -1.0) + stepResidual(p, dt) - stepResidual(q, dt);
    }
    case kTriangle: return softTriangle(p);
    default: return math::sin(kTwoPi * p + 0.8 * math::sin(2.0 * kTwoPi * p));
  }
}

// Both channels of a layer: saw and pulse in lanes, the sine-based shapes lane by lane.
inline Lanes oscillatorValues(int waveform, Lanes p, Lanes dt) {
  if (waveform == kSaw) return (2.0 * p - 1.0) - stepResiduals(p, dt);
  if (waveform == kPulse) {
    const Lanes shifted = p + 0.5;
    const LaneMask firstTurn = both(shifted < 1.0, shifted >= 0.0);
    const LaneMask secondTurn = both(shifted < 2.0, shifted >= 1.0);
    if (allLanes(either(firstTurn, secondTurn))) {
      const Lanes q = select(firstTurn, shifted, shifted - 1.0);
      return (select(p < 0.5, broadcast(1.0), broadcast(-1.0)) + stepResiduals(p, dt)) - stepResiduals(q, dt);
    }
  }
  return Lanes{oscillatorValue(waveform, p[0], dt[0]), oscillatorValue(waveform, p[1], dt[1])};
}

inline double subOscillatorValue(bool softTri, double p) { return softTri ? softTriangle(p) : math::sin(kTwoPi * p); }

// The most values of one waveform that a run asks for at once: a layer's two channels at both
// sub-steps of kMaxRun samples.
constexpr int kMaxOscillatorValues = 4 * kMaxRun;

// The waveforms computed from sines: all but the saw and the pulse.
inline bool sineBasedWaveform(int waveform) { return waveform != kSaw && waveform != kPulse; }

// softTriangle at n <= kMaxOscillatorValues phases, its 3 n sines in one array call. kForm, here
// and below: the form of the math for the caller's code path (lanes.h).
template <LaneForm kForm = LaneForm::Shared>
inline void softTriangles(const double* p, double* out, int n) {
  if (n <= 0) return;
  // The angles of the first, third and fifth harmonic, n of each.
  constexpr double kHarmonicTurns[3] = {kTwoPi, 3.0 * kTwoPi, 5.0 * kTwoPi};
  double sines[3 * kMaxOscillatorValues];
  for (int h = 0; h < 3; ++h) {
    for (int i = 0; i < n; ++i) sines[h * n + i] = kHarmonicTurns[h] * p[i];
  }
  math::sinEach<kForm>(sines, sines, 3 * n);
  for (int i = 0; i < n; ++i) out[i] = 0.82 * (sines[i] - sines[n + i] / 9.0 + sines[2 * n + i] / 25.0);
}

// oscillatorValue of a sine-based waveform at n <= kMaxOscillatorValues phases, in array calls.
template <LaneForm kForm = LaneForm::Shared>
inline void sineWaveformValues(int waveform, const double* p, double* out, int n) {
  if (waveform == kSine) {
    for (int i = 0; i < n; ++i) out[i] = kTwoPi * p[i];
    math::sinEach<kForm>(out, out, n);
  } else if (waveform == kTriangle) {
    softTriangles<kForm>(p, out, n);
  } else {
    double modulator[kMaxOscillatorValues];
    for (int i = 0; i < n; ++i) modulator[i] = 2.0 * kTwoPi * p[i];
    math::sinEach<kForm>(modulator, modulator, n);
    for (int i = 0; i < n; ++i) out[i] = kTwoPi * p[i] + 0.8 * modulator[i];
    math::sinEach<kForm>(out, out, n);
  }
}

// The sub's phases over a run, at both sub-steps of each sample: phases[2 i + step].
inline void advanceSubPhases(double& phaseMemory, const double* steps, double* phases, int n) {
  double phase = phaseMemory;
  for (int i = 0; i < n; ++i) {
    for (int step = 0; step < 2; ++step) {
      advancePhase(phase, steps[i]);
      phases[2 * i + step] = phase;
    }
  }
  phaseMemory = phase;
}

// A sample of the sub from its values at the two sub-steps: their mean, as renderSub takes it.
inline double subFromSines(const double* values) {
  double sum = 0.0;
  sum += values[0] / 2.0;
  sum += values[1] / 2.0;
  return sum;
}

// The sub at the doubled rate, the mean of its two sub-steps per sample: first the phases, then
// the run's sines in one go.
template <LaneForm kForm = LaneForm::Shared>
inline void renderSub(double& phaseMemory, bool softTri, const double* steps, double* out, int n) {
  if (n < 1) return;
  double values[2 * kMaxRun];
  advanceSubPhases(phaseMemory, steps, values, n);
  sineWaveformValues<kForm>(softTri ? kTriangle : kSine, values, values, 2 * n);
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    sum += values[2 * i] / 2.0;
    sum += values[2 * i + 1] / 2.0;
    out[i] = sum;
  }
}

// One-pole glide in Hz; a glide under 0.01 ms jumps.
inline double glideCoefficient(double glideMs, double sampleRate) {
  return glideMs < 0.01 ? 1.0 : 1.0 - std::exp(-1.0 / (glideMs * 0.001 * sampleRate));
}

}  // namespace bass
