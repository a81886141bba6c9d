// Small reverb: four damped delay lines mixed back through a Householder matrix.
#pragma once

#include "engine/delayline.h"
#include "engine/dsp.h"

namespace bass {

// Line lengths in seconds; each line holds floor(rate * t) + 3 values.
constexpr double kReverbLineSeconds[4] = {0.0297, 0.0371, 0.0411, 0.0437};

struct ReverbState {
  double damping[4] = {0, 0, 0, 0};
  // Set while the damping memories are quiet: values written to the lines that are quieter than
  // kQuietLevel then become silence, so that the tail dies out to exact zero.
  bool fading = false;
};

template <bool fading>
inline void processReverb(ReverbState& s, DelayLine lines[4], double in, double sizePercent, double dampingPercent,
                          double& left, double& right) {
  double raw[4];  // each line's oldest value
  const double damping = 0.1 + 0.75 * (1.0 - dampingPercent / 100.0);
  for (int i = 0; i < 4; ++i) {
    const DelayLine& line = lines[i];
    const int64_t size = delayLineSize(line);
    int64_t read = line.writeIndex - (size - 2);
    if (read < 0) read += size;
    raw[i] = delayLineAt(line, static_cast<size_t>(read));
    s.damping[i] += (raw[i] - s.damping[i]) * damping;
  }
  // The Householder matrix: each line takes half the sum of all four minus its own value.
  const double halfSum = 0.5 * (s.damping[0] + s.damping[1] + s.damping[2] + s.damping[3]);
  const double feedback = 0.4 + 0.45 * sizePercent / 100.0;
  for (int i = 0; i < 4; ++i) {
    const double value = (halfSum - s.damping[i]) * feedback + 0.22 * in;
    writeDelayLine(lines[i], fading ? flushQuiet(value) : value);
  }
  left = raw[2] + raw[0] - 0.3 * raw[1];
  right = raw[3] + raw[1] - 0.3 * raw[0];
}

// A run fed with the mono mean of fed's two channels; the reverb's returns go to out[c].
template <bool fading>
inline void processReverbRun(ReverbState& memory, DelayLine lines[4], const double fed[2][kMaxRun],
                             double sizePercent, double dampingPercent, double out[2][kMaxRun], int n) {
  ReverbState s = memory;
  for (int i = 0; i < n; ++i) {
    processReverb<fading>(s, lines, 0.5 * (fed[0][i] + fed[1][i]), sizePercent, dampingPercent, out[0][i],
                          out[1][i]);
  }
  memory = s;
}

inline void processReverb(ReverbState& memory, DelayLine lines[4], const double fed[2][kMaxRun], double sizePercent,
                          double dampingPercent, double out[2][kMaxRun], int n) {
  if (memory.fading) {
    processReverbRun<true>(memory, lines, fed, sizePercent, dampingPercent, out, n);
  } else {
    processReverbRun<false>(memory, lines, fed, sizePercent, dampingPercent, out, n);
  }
}

// Once the damping memories are quiet they become exact zero, and the reverb fades out its lines
// until the next check.
inline void flushQuietReverb(ReverbState& s) {
  s.fading = allQuiet(s.damping, 4);
  if (!s.fading) return;
  for (double& damping : s.damping) damping = 0.0;
}

}  // namespace bass
