// Small reverb: four damped delay lines mixed back through a Householder matrix.
#pragma once

#include <cmath>

#include "engine/delayline.h"
#include "engine/dsp.h"

#include <type_traits>
#include "engine/lanes.h"

namespace bass {

// Line lengths in seconds; each line holds floor(rate * t) + 3 values.
constexpr double kReverbLineSeconds[4] = {0.0297, 0.0371, 0.0411, 0.0437};

// One frame of mono input `in` with the damping filters' memories, lines 0 and 1 in the lanes of
// damping[0], lines 2 and 3 in those of damping[1]: raw holds each line's oldest value, toLines
// gets what each line takes, and the returns go to left and right. dampingCoefficient and
// feedback come from the damping and the size. `fading` is the reverb's flag.
template <bool fading>
inline void reverbFrame(Lanes damping[2], const double raw[4], double in, double dampingCoefficient, double feedback,
                        double toLines[4], double& left, double& right) {
  const Lanes early = {raw[0], raw[1]};
  const Lanes late = {raw[2], raw[3]};
  damping[0] += (early - damping[0]) * dampingCoefficient;
  damping[1] += (late - damping[1]) * dampingCoefficient;
  // The Householder matrix: each line takes half the sum of all four minus its own value.
  const double halfSum = 0.5 * (damping[0][0] + damping[0][1] + damping[1][0] + damping[1][1]);
  const Lanes input = broadcast(0.22 * in);
  const Lanes values[2] = {(halfSum - damping[0]) * feedback + input, (halfSum - damping[1]) * feedback + input};
  for (int i = 0; i < 4; ++i) {
    const double value = values[i / 2][i % 2];
    toLines[i] = fading ? flushQuiet(value) : value;
  }
  const Lanes out = late + early - 0.3 * Lanes{raw[1], raw[0]};
  left = out[0];
  right = out[1];
}

// The damping filters' coefficient for "Reverb damping" and the lines' feedback for "Reverb size".
inline double reverbDampingCoefficient(double dampingPercent) { return 0.1 + 0.75 * (1.0 - dampingPercent / 100.0); }
inline double reverbFeedback(double sizePercent) { return 0.4 + 0.45 * sizePercent / 100.0; }

// The reverb: its damping memories and its four lines.
struct Reverb {
  double damping[4] = {0, 0, 0, 0};
  // Set while the damping memories are quiet: values written to the lines that are quieter than
  // kQuietLevel then become silence, so that the tail dies out to exact zero.
  bool fading = false;
  DelayLine lines[4];

  // Sizes the lines for a rate and clears the memories.
  void prepare(double sampleRate) {
    for (int i = 0; i < 4; ++i)
      resizeDelayLine(lines[i], static_cast<size_t>(std::floor(sampleRate * kReverbLineSeconds[i])) + 3);
    reset();
  }

  void reset() {
    for (double& d : damping) d = 0.0;
    fading = false;
    for (DelayLine& line : lines) clearDelayLine(line);
  }

  // A run fed with the mono mean of fed's two channels; the returns go to out[c].
  void process(const double fed[2][kMaxRun], double sizePercent, double dampingPercent, double out[2][kMaxRun],
               int n, int tick = 0) {
    run(fed, sizePercent, dampingPercent, out, n, tick);
  }

  // True when the damping memories are exactly zero (the lines are watched by the chain).
  bool silent() const { return allZero(damping, 4); }

  // Once the damping memories are quiet they become exact zero, and the reverb fades out its
  // lines until the next check.
  void flushQuiet() {
    fading = allQuiet(damping, 4);
    if (!fading) return;
    for (double& d : damping) d = 0.0;
  }

 private:
  // The control tick at frame tick (0: none) flushes the damping memories there, which may start
  // the lines' fade.
  void run(const double fed[2][kMaxRun], double sizePercent, double dampingPercent, double out[2][kMaxRun], int n,
           int tick) {
    // Each line is read size - 2 behind its write index, longer than a run: the run's values
    // are read before it and written after it.
    double raw[4][kMaxRun];
    double toLines[4][kMaxRun];
    for (int l = 0; l < 4; ++l) readDelayLineRun(lines[l], delayLineSize(lines[l]) - 2, raw[l], n);
    // Locals, so that the stores into the outputs cannot alias them.
    Lanes damped[2] = {{damping[0], damping[1]}, {damping[2], damping[3]}};
    const double dampingCoefficient = reverbDampingCoefficient(dampingPercent);
    const double feedback = reverbFeedback(sizePercent);
    const auto frames = [&](auto fadingRun, int begin, int end) {
      for (int i = begin; i < end; ++i) {
        const double frameRaw[4] = {raw[0][i], raw[1][i], raw[2][i], raw[3][i]};
        double frameToLines[4];
        reverbFrame<decltype(fadingRun)::value>(damped, frameRaw, 0.5 * (fed[0][i] + fed[1][i]), dampingCoefficient,
                                                feedback, frameToLines, out[0][i], out[1][i]);
        for (int l = 0; l < 4; ++l) toLines[l][i] = frameToLines[l];
      }
    };
    const auto span = [&](int begin, int end) {
      if (fading) {
        frames(std::true_type{}, begin, end);
      } else {
        frames(std::false_type{}, begin, end);
      }
    };
    const int split = tick > 0 && tick < n ? tick : n;
    span(0, split);
    if (split < n) {
      for (int i = 0; i < 4; ++i) damping[i] = damped[i / 2][i % 2];
      flushQuiet();
      damped[0] = Lanes{damping[0], damping[1]};
      damped[1] = Lanes{damping[2], damping[3]};
      span(split, n);
    }
    for (int i = 0; i < 4; ++i) damping[i] = damped[i / 2][i % 2];
    for (int l = 0; l < 4; ++l) writeDelayLineRun(lines[l], toLines[l], n);
  }
};

}  // namespace bass
