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
  // Set while the echo's memories are quiet: the lines are too long to scan, so the values
  // written to them that are quieter than kQuietLevel become silence until no louder one is left
  // and the repeats have died out to exact zero. A louder repeat coming round makes the echo loud
  // again at the next check.
  bool fading = false;
};

// Glides the echo time toward the division's length at the current tempo.
inline double advanceEchoTime(EchoState& s, double tempo, double beatLengthQuarters, double sampleRate) {
  double seconds = 60.0 / tempo * beatLengthQuarters;
  seconds = std::min(std::max(seconds, 0.001), 8.0);
  const double target = seconds * sampleRate;
  s.time += (target - s.time) * 0.0005;
  return std::max(1.0, s.time);
}

// Each frame's echo time of a run.
inline void echoTimes(EchoState& memory, double tempo, double beatLengthQuarters, double sampleRate, double* times,
                      int n) {
  EchoState s;
  s.time = memory.time;
  for (int i = 0; i < n; ++i) times[i] = advanceEchoTime(s, tempo, beatLengthQuarters, sampleRate);
  memory.time = s.time;
}

// Damping of the repeats: a one-pole low-pass at 7 kHz (or 0.4 of the rate below 17.5 kHz).
inline double echoDampingCoefficient(double sampleRate) {
  return std::exp(-kTwoPi * std::min(0.4 * sampleRate, 7000.0) / sampleRate);
}

// Processes one frame: fed[] are the signals above the low cut, delay the echo time in samples;
// returns the damped repeats. dampingPole is echoDampingCoefficient of the rate; `fading` is the
// state's flag.
template <bool fading>
inline void processEcho(EchoState& s, DelayLine lines[2], const double fed[2], double delay, bool pingPong,
                        double feedbackPercent, double dampingPole, double repeats[2]) {
  for (int c = 0; c < 2; ++c) {
    const double read =
        readDelayLine(lines[c], std::min(delay, static_cast<double>(delayLineSize(lines[c]) - 2)));
    s.damping[c] += (1.0 - dampingPole) * (read - s.damping[c]);
    repeats[c] = s.damping[c];
  }
  // In stereo each line feeds itself back; in ping-pong the lines feed each other and only the
  // left one takes the input.
  const double straight = pingPong ? 0.0 : 1.0;
  const double feedback = feedbackPercent / 100.0;
  const double left = (repeats[0] * straight + repeats[1] * (1.0 - straight)) * feedback + fed[0];
  const double right = (repeats[1] * straight + repeats[0] * (1.0 - straight)) * feedback + fed[1] * straight;
  writeDelayLine(lines[0], fading ? flushQuiet(left) : left);
  writeDelayLine(lines[1], fading ? flushQuiet(right) : right);
}

// The echo over a run: each channel's signal above the low cut (one-pole coefficient lowCut) goes
// to fed[c] for the reverb too; the repeats go to out[c]; times are the frames' echo times.
template <bool fading>
inline void processEchoRun(EchoState& memory, DelayLine lines[2], const double* const signal[2], double lowCut,
                           const double* times, bool pingPong, double feedbackPercent, double dampingPole,
                           double fed[2][kMaxRun], double out[2][kMaxRun], int n) {
  EchoState s = memory;
  for (int i = 0; i < n; ++i) {
    double in[2];
    for (int c = 0; c < 2; ++c) {
      s.lowCut[c] += (signal[c][i] - s.lowCut[c]) * lowCut;
      in[c] = fed[c][i] = signal[c][i] - s.lowCut[c];
    }
    double repeats[2];
    processEcho<fading>(s, lines, in, times[i], pingPong, feedbackPercent, dampingPole, repeats);
    out[0][i] = repeats[0];
    out[1][i] = repeats[1];
  }
  memory.lowCut[0] = s.lowCut[0];
  memory.lowCut[1] = s.lowCut[1];
  memory.damping[0] = s.damping[0];
  memory.damping[1] = s.damping[1];
}

inline void processEcho(EchoState& memory, DelayLine lines[2], const double* const signal[2], double lowCut,
                        const double* times, bool pingPong, double feedbackPercent, double dampingPole,
                        double fed[2][kMaxRun], double out[2][kMaxRun], int n) {
  if (memory.fading) {
    processEchoRun<true>(memory, lines, signal, lowCut, times, pingPong, feedbackPercent, dampingPole, fed, out, n);
  } else {
    processEchoRun<false>(memory, lines, signal, lowCut, times, pingPong, feedbackPercent, dampingPole, fed, out, n);
  }
}

// Once the echo's low-cut and damping memories are quiet they become exact zero, and the echo
// fades out its lines until the next check.
inline void flushQuietEcho(EchoState& s) {
  s.fading = allQuiet(s.lowCut, 2) && allQuiet(s.damping, 2);
  if (!s.fading) return;
  s.lowCut[0] = s.lowCut[1] = 0.0;
  s.damping[0] = s.damping[1] = 0.0;
}

}  // namespace bass
