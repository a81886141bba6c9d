// Stereo width with the mono-below crossover, then output gain, DC blocker and tanh limiter.
#pragma once

#include <cmath>
#include <cstring>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"

namespace bass {

// Pole of the two one-pole filters that keep the side signal out of the low end.
inline double monoBelowCoefficient(double monoBelowHz, double sampleRate) {
  return std::exp(-kTwoPi * monoBelowHz / sampleRate);
}

// Mid/side width of one frame; the side signal passes two one-pole high-passes at the mono-below
// frequency (memories l1, l2), whose pole is monoBelowCoefficient.
inline void applyWidth(double& l1, double& l2, double& left, double& right, double pole, double widthPercent) {
  const double mid = (left + right) / 2.0;
  const double side = (left - right) / 2.0;
  l1 += (1.0 - pole) * (side - l1);
  l2 += (1.0 - pole) * (l1 - l2);
  const double sideOut = (side - 2.0 * l1 + l2) * widthPercent / 100.0;
  left = mid + sideOut;
  right = mid - sideOut;
}

// The width stage: the crossover's memories and the coefficient of its frequency.
struct Width {
  double l1 = 0.0;
  double l2 = 0.0;
  Memo monoBelow;
  double sampleRate = 48000.0;

  void prepare(double rate) {
    sampleRate = rate;
    monoBelow = Memo{};
    reset();
  }

  void reset() { l1 = l2 = 0.0; }

  // The crossover's pole for a mono-below frequency.
  double pole(double monoBelowHz) {
    const double rate = sampleRate;
    return monoBelow(monoBelowHz, [rate](double hz) { return monoBelowCoefficient(hz, rate); });
  }

  // A run in place, as applyWidth frame by frame: the crossover's memories go through the run
  // on their own, and what each frame computes from its own values alone is done for the whole
  // run before and after them, four frames at a time where the machine can.
  void process(double crossoverPole, double widthPercent, double* left, double* right, int n, int tick = 0) {
    double s[2] = {l1, l2};
    if (n == 1) {
      applyWidth(s[0], s[1], left[0], right[0], crossoverPole, widthPercent);
    } else {
      double side[kMaxRun];
      double first[kMaxRun];
      double second[kMaxRun];
      for (int i = 0; i < n; ++i) side[i] = (left[i] - right[i]) / 2.0;
      const double step = 1.0 - crossoverPole;
      double a = s[0];
      double b = s[1];
      runAcrossTick(
          n, tick,
          [&](int i) {
            a += step * (side[i] - a);
            b += step * (a - b);
            first[i] = a;
            second[i] = b;
          },
          [&] {
            double memories[2] = {a, b};
            flushIfQuiet(memories, 2);
            a = memories[0];
            b = memories[1];
          });
      s[0] = a;
      s[1] = b;
      for (int i = 0; i < n; ++i) {
        const double mid = (left[i] + right[i]) / 2.0;
        const double sideOut = (side[i] - 2.0 * first[i] + second[i]) * widthPercent / 100.0;
        left[i] = mid + sideOut;
        right[i] = mid - sideOut;
      }
    }
    l1 = s[0];
    l2 = s[1];
  }

  bool silent() const { return l1 == 0.0 && l2 == 0.0; }

  void flushQuiet() {
    double memories[2] = {l1, l2};
    flushIfQuiet(memories, 2);
    l1 = memories[0];
    l2 = memories[1];
  }
};

inline double dcBlockerCoefficient(double sampleRate) { return std::exp(-kTwoPi * 8.0 / sampleRate); }

// Gain and 8 Hz DC blocker (cd is dcBlockerCoefficient of the rate), for one channel (double) or
// both in lanes (Lanes) with the blocker's memories previousInput, previousOutput; the tanh
// limiter follows on what this returns.
template <typename T>
inline T blockDc(T& previousInput, T& previousOutput, T signal, double gain, double cd) {
  const T x = signal * gain;
  const T y = x - previousInput + cd * previousOutput;
  previousInput = x;
  previousOutput = y;
  return y;
}

// The output stage: the DC blocker's memories, the coefficient of the output gain and the
// blocker's of the rate.
struct OutputStage {
  double previousInput[2] = {0, 0};
  double previousOutput[2] = {0, 0};
  Memo outputGain;
  double blockerPole = 0.0;

  void prepare(double sampleRate) {
    blockerPole = dcBlockerCoefficient(sampleRate);
    outputGain = Memo{};
    reset();
  }

  void reset() {
    for (int c = 0; c < 2; ++c) previousInput[c] = previousOutput[c] = 0.0;
  }

  // The linear gain of "Output" in dB.
  double gain(double db) {
    return outputGain(db, [](double x) { return std::pow(10.0, x / 20.0); });
  }

  // A run in place: each frame scaled by its pump gain, then gain, blocker and limiter. The
  // blocker runs over the whole run first, both channels in lanes, so that the limiter's tanh
  // takes every value of the run (two even in a run of one frame) at once, in the form kForm of
  // the caller's code path (lanes.h).
  template <LaneForm kForm = LaneForm::Shared>
  void process(const double* pumpGains, double gain, double* left, double* right, int n, int tick = 0) {
    const double cd = blockerPole;
    Lanes input = {previousInput[0], previousInput[1]};
    Lanes output = {previousOutput[0], previousOutput[1]};
    double blocked[2 * kMaxRun];  // each frame's blocker output, left and right
    runAcrossTick(
        n, tick,
        [&](int i) {
          const Lanes y = blockDc(input, output, Lanes{left[i], right[i]} * pumpGains[i], gain, cd);
          std::memcpy(&blocked[2 * i], &y, sizeof y);
        },
        [&] {
          const double memories[4] = {input[0], input[1], output[0], output[1]};
          if (allQuiet(memories, 4)) input = output = broadcast(0.0);
        });
    math::tanhEach<kForm>(blocked, blocked, 2 * n);
    for (int i = 0; i < n; ++i) {
      left[i] = blocked[2 * i];
      right[i] = blocked[2 * i + 1];
    }
    for (int c = 0; c < 2; ++c) {
      previousInput[c] = input[c];
      previousOutput[c] = output[c];
    }
  }

  bool silent() const { return allZero(previousInput, 2) && allZero(previousOutput, 2); }

  // The blocker's memories become exact zero once they are quiet.
  void flushQuiet() {
    if (allQuiet(previousInput, 2) && allQuiet(previousOutput, 2)) reset();
  }
};

// The output stage's run of one frame: the limiter's tanh of both channels in one pair of lanes,
// which for two values costs less than the scalar calls that tanhEach takes for them.
inline void processOutputFrame(OutputStage& stage, double pumpGain, double gain, double* left, double* right) {
  Lanes input = {stage.previousInput[0], stage.previousInput[1]};
  Lanes output = {stage.previousOutput[0], stage.previousOutput[1]};
  const Lanes y = math::tanh(blockDc(input, output, Lanes{left[0], right[0]} * pumpGain, gain, stage.blockerPole));
  left[0] = y[0];
  right[0] = y[1];
  for (int c = 0; c < 2; ++c) {
    stage.previousInput[c] = input[c];
    stage.previousOutput[c] = output[c];
  }
}

}  // namespace bass
