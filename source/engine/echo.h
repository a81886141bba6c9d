// Tempo-synchronised echo with a gliding delay time, damping and stereo or ping-pong feedback.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/delayline.h"
#include "engine/dsp.h"

namespace bass {

struct EchoState {
  double time = 24000.0;  // smoothed delay in samples
  double lowCut[2] = {0, 0};
  double damping[2] = {0, 0};
};

// Glides the echo time toward the division's length at the current tempo.
inline double advanceEchoTime(EchoState& s, double tempo, double beatLengthQuarters, double sampleRate) {
  double seconds = 60.0 / tempo * beatLengthQuarters;
  seconds = std::min(std::max(seconds, 0.001), 8.0);
  const double target = seconds * sampleRate;
  s.time += (target - s.time) * 0.0005;
  return std::max(1.0, s.time);
}

// Damping of the repeats: a one-pole low-pass at 7 kHz (or 0.4 of the rate below 17.5 kHz).
inline double echoDampingCoefficient(double sampleRate) {
  return std::exp(-kTwoPi * std::min(0.4 * sampleRate, 7000.0) / sampleRate);
}

// Processes one frame: fed[] are the signals above the low cut; returns the echo outputs q[].
// cd is echoDampingCoefficient of the rate.
inline void processEcho(EchoState& s, DelayLine lines[2], const double fed[2], double d, bool pingPong,
                        double feedbackPercent, double cd, double q[2]) {
  for (int c = 0; c < 2; ++c) {
    const double read = readDelayLine(lines[c], std::min(d, static_cast<double>(delayLineSize(lines[c]) - 2)));
    s.damping[c] += (1.0 - cd) * (read - s.damping[c]);
    q[c] = s.damping[c];
  }
  const double F = pingPong ? 0.0 : 1.0;
  const double fb = feedbackPercent / 100.0;
  writeDelayLine(lines[0], (q[0] * F + q[1] * (1.0 - F)) * fb + fed[0]);
  writeDelayLine(lines[1], (q[1] * F + q[0] * (1.0 - F)) * fb + fed[1] * F);
}

}  // namespace bass
