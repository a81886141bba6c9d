// Stereo width with the mono-below crossover, then output gain, DC blocker and tanh limiter.
#pragma once

#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"

namespace bass {

struct WidthState {
  double l1 = 0.0;
  double l2 = 0.0;
};

struct DcBlockerState {
  double previousInput[2] = {0, 0};
  double previousOutput[2] = {0, 0};
};

// Pole of the two one-pole filters that keep the side signal out of the low end.
inline double monoBelowCoefficient(double monoBelowHz, double sampleRate) {
  return std::exp(-kTwoPi * monoBelowHz / sampleRate);
}

// Mid/side width; the side signal passes two one-pole high-passes at the mono-below frequency,
// whose pole is monoBelowCoefficient.
inline void applyWidth(WidthState& s, double& left, double& right, double pole, double widthPercent) {
  const double mid = (left + right) / 2.0;
  const double side = (left - right) / 2.0;
  s.l1 += (1.0 - pole) * (side - s.l1);
  s.l2 += (1.0 - pole) * (s.l1 - s.l2);
  const double sideOut = (side - 2.0 * s.l1 + s.l2) * widthPercent / 100.0;
  left = mid + sideOut;
  right = mid - sideOut;
}

// A run in place.
inline void applyWidth(WidthState& memory, double pole, double widthPercent, double* left, double* right, int n) {
  WidthState s = memory;
  for (int i = 0; i < n; ++i) applyWidth(s, left[i], right[i], pole, widthPercent);
  memory = s;
}

inline double dcBlockerCoefficient(double sampleRate) { return std::exp(-kTwoPi * 8.0 / sampleRate); }

// Gain, 8 Hz DC blocker (cd is dcBlockerCoefficient of the rate) and tanh, for one channel
// (double) or both in lanes (Lanes) with the blocker's memories previousInput, previousOutput.
template <typename T>
inline T outputStage(T& previousInput, T& previousOutput, T signal, double gain, double cd) {
  const T x = signal * gain;
  const T y = x - previousInput + cd * previousOutput;
  previousInput = x;
  previousOutput = y;
  return math::tanh(y);
}

// A run in place: each frame scaled by its pump gain, then gain, blocker and limiter, both
// channels in lanes.
inline void processOutput(DcBlockerState& memory, const double* pumpGains, double gain, double cd, double* left,
                          double* right, int n) {
  Lanes previousInput = {memory.previousInput[0], memory.previousInput[1]};
  Lanes previousOutput = {memory.previousOutput[0], memory.previousOutput[1]};
  for (int i = 0; i < n; ++i) {
    const Lanes out = outputStage(previousInput, previousOutput, Lanes{left[i], right[i]} * pumpGains[i], gain, cd);
    left[i] = out[0];
    right[i] = out[1];
  }
  for (int c = 0; c < 2; ++c) {
    memory.previousInput[c] = previousInput[c];
    memory.previousOutput[c] = previousOutput[c];
  }
}

}  // namespace bass
