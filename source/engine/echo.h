// Tempo-synchronised echo with a gliding delay time, damping and stereo or ping-pong feedback.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/delayline.h"
#include "engine/dsp.h"
#include "engine/lanes.h"

namespace bass {

// What a run of the echo takes from the parameters.
struct EchoSettings {
  double beats;  // the division's length in quarter notes
  bool pingPong;
  double feedbackPercent;
};

// The echo time (in samples) the glide heads for: the division's length at the tempo, within
// 1 ms and 8 s.
inline double echoTimeTarget(double tempo, double beatLengthQuarters, double sampleRate) {
  double seconds = 60.0 / tempo * beatLengthQuarters;
  seconds = std::min(std::max(seconds, 0.001), 8.0);
  return seconds * sampleRate;
}

// One step of the glide toward target; returns the delay to read, at least one sample.
inline double glideEchoTime(double& time, double target) {
  time += (target - time) * 0.0005;
  return std::max(1.0, time);
}

// Glides an echo time (in samples) toward the division's length at the current tempo; returns
// the delay to read, at least one sample.
inline double advanceEchoTime(double& time, double tempo, double beatLengthQuarters, double sampleRate) {
  return glideEchoTime(time, echoTimeTarget(tempo, beatLengthQuarters, sampleRate));
}

// Damping of the repeats: a one-pole low-pass at 7 kHz (or 0.4 of the rate below 17.5 kHz).
inline double echoDampingCoefficient(double sampleRate) {
  return std::exp(-kTwoPi * std::min(0.4 * sampleRate, 7000.0) / sampleRate);
}

// One frame, both channels in lanes: fed holds the signals above the low cut, delay the echo
// time in samples (read at most `longest`, two samples short of the lines), damping the damping
// filters' memories; returns the damped repeats. dampingPole is echoDampingCoefficient of the
// rate; `fading` is the echo's flag.
template <bool fading>
inline Lanes echoFrame(Lanes& damping, DelayLine lines[2], Lanes fed, double delay, double longest,
                       const EchoSettings& p, double dampingPole) {
  // The two lines are sized, cleared and written together: one position serves both.
  double reads[2];
  readDelayLinePair(lines, std::min(delay, longest), reads);
  damping += (1.0 - dampingPole) * (Lanes{reads[0], reads[1]} - damping);
  const Lanes repeats = damping;
  // In stereo each line feeds itself back; in ping-pong the lines feed each other and only the
  // left one takes the input.
  const double straight = p.pingPong ? 0.0 : 1.0;
  const double feedback = p.feedbackPercent / 100.0;
  const Lanes crossed = {repeats[1], repeats[0]};
  const Lanes input = fed * Lanes{1.0, straight};
  const Lanes out = (repeats * straight + crossed * (1.0 - straight)) * feedback + input;
  writeDelayLinePair(lines, fading ? flushQuiet(out[0]) : out[0], fading ? flushQuiet(out[1]) : out[1]);
  return repeats;
}

// The echo: its delay time, its low cut and damping memories, its two lines and the damping
// coefficient of the rate.
struct Echo {
  double time = 24000.0;  // smoothed delay in samples
  double lowCut[2] = {0, 0};
  double damping[2] = {0, 0};
  // Set while the echo's memories are quiet: the lines are too long to scan, so the values
  // written to them that are quieter than kQuietLevel become silence until no louder one is left
  // and the repeats have died out to exact zero. A louder repeat coming round makes the echo loud
  // again at the next check.
  bool fading = false;
  DelayLine lines[2];
  double dampingPole = 0.0;
  double sampleRate = 48000.0;

  // Sizes the lines for up to 8 s at a rate and clears the memories; the echo time stays.
  void prepare(double rate) {
    sampleRate = rate;
    dampingPole = echoDampingCoefficient(rate);
    const size_t size = static_cast<size_t>(std::floor(8.1 * rate)) + 4;
    for (DelayLine& line : lines) resizeDelayLine(line, size);
    reset();
  }

  // Clears the lines and the filter memories; the echo time stays.
  void reset() {
    lowCut[0] = lowCut[1] = 0.0;
    damping[0] = damping[1] = 0.0;
    fading = false;
    for (DelayLine& line : lines) clearDelayLine(line);
  }

  // Each frame's echo time of a run.
  void times(double tempo, double beatLengthQuarters, double* out, int n) {
    const double target = echoTimeTarget(tempo, beatLengthQuarters, sampleRate);
    double t = time;
    for (int i = 0; i < n; ++i) out[i] = glideEchoTime(t, target);
    time = t;
  }

  // The echo over a run: each channel's signal above the low cut (one-pole coefficient lowCut)
  // goes to fed[c] for the reverb too; the repeats go to out[c]; delays are the frames' echo
  // times.
  void process(const EchoSettings& p, double lowCutCoefficient, const double* const signal[2], const double* delays,
               double fed[2][kMaxRun], double out[2][kMaxRun], int n, int tick = 0) {
    const int split = tick > 0 && tick < n ? tick : n;
    runFrom(p, lowCutCoefficient, signal, delays, fed, out, 0, split);
    if (split == n) return;
    // The control tick inside the run: the memories' flush, which may start the lines' fade.
    flushQuiet();
    runFrom(p, lowCutCoefficient, signal, delays, fed, out, split, n);
  }

  // The echo time of times over n frames; once a step no longer moves it, none will.
  void advanceTimes(double tempo, double beatLengthQuarters, int n) {
    const double rate = sampleRate;
    double t = time;
    for (int i = 0; i < n; ++i) {
      const double before = t;
      advanceEchoTime(t, tempo, beatLengthQuarters, rate);
      if (t == before) break;
    }
    time = t;
  }

  // True when the low-cut and damping memories are exactly zero (the lines are watched by the
  // chain).
  bool silent() const { return allZero(lowCut, 2) && allZero(damping, 2); }

  // Once the low-cut and damping memories are quiet they become exact zero, and the echo fades
  // out its lines until the next check.
  void flushQuiet() {
    fading = allQuiet(lowCut, 2) && allQuiet(damping, 2);
    if (!fading) return;
    lowCut[0] = lowCut[1] = 0.0;
    damping[0] = damping[1] = 0.0;
  }

 private:
  void runFrom(const EchoSettings& p, double lowCutCoefficient, const double* const signal[2], const double* delays,
               double fed[2][kMaxRun], double out[2][kMaxRun], int begin, int end) {
    if (fading) {
      run<true>(p, lowCutCoefficient, signal, delays, fed, out, begin, end);
    } else {
      run<false>(p, lowCutCoefficient, signal, delays, fed, out, begin, end);
    }
  }

  // Frames begin to end of a run.
  template <bool fadingRun>
  void run(const EchoSettings& p, double lowCutCoefficient, const double* const signal[2], const double* delays,
           double fed[2][kMaxRun], double out[2][kMaxRun], int begin, int end) {
    // Locals, so that the stores into the lines and the outputs cannot alias them; both channels
    // in lanes.
    const EchoSettings settings = p;
    const double pole = dampingPole;
    const double longest = static_cast<double>(delayLineSize(lines[0]) - 2);  // both lines have one size
    Lanes cut = {lowCut[0], lowCut[1]};
    Lanes damped = {damping[0], damping[1]};
    for (int i = begin; i < end; ++i) {
      const Lanes x = {signal[0][i], signal[1][i]};
      cut += (x - cut) * lowCutCoefficient;
      const Lanes in = x - cut;
      fed[0][i] = in[0];
      fed[1][i] = in[1];
      const Lanes repeats = echoFrame<fadingRun>(damped, lines, in, delays[i], longest, settings, pole);
      out[0][i] = repeats[0];
      out[1][i] = repeats[1];
    }
    lowCut[0] = cut[0];
    lowCut[1] = cut[1];
    damping[0] = damped[0];
    damping[1] = damped[1];
  }
};

}  // namespace bass
