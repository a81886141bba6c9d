// Small numeric helpers shared by the engine's stages.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace bass {

constexpr double kPi = 3.14159265358979323846;
// The longest run of frames the stages' block forms take at once.
constexpr int kMaxRun = 32;
constexpr double kTwoPi = 2.0 * kPi;

// Gain of a level in dB; at or below -59.99 dB a level is exactly silent.
inline double levelGain(double db) { return db <= -59.99 ? 0.0 : std::pow(10.0, db / 20.0); }

// Per-sample coefficient of a one-pole smoother with time constant seconds.
inline double onePoleCoefficient(double seconds, double sampleRate) {
  return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}

// Below this magnitude (-300 dBFS) the recursive memories of a stage count as silent. Once all of
// a stage's memories are that quiet they are set to exact zero, so that a decaying tail ends
// instead of ringing on for half a minute in ever smaller numbers. A stage that is passing sound
// is never quiet in all its memories at once, so while there is sound nothing changes.
constexpr double kQuietLevel = 1e-15;

// Below this magnitude a detector's envelope, and a memory of the meter or the spectrum
// resonators, becomes exact zero: no gain, output or shown level it drives changes by that much,
// and silence ends in a state that stops changing.
constexpr double kSilentLevel = 1e-30;

// True when each of the n values is exactly zero (of either sign).
inline bool allZero(const double* values, int n) {
  bool zero = true;
  for (int i = 0; i < n; ++i) zero = zero && values[i] == 0.0;
  return zero;
}

// True when each of the n stereo frames is exactly zero (of either sign).
inline bool silentFrames(const double* left, const double* right, int n) {
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t l, r;
    std::memcpy(&l, &left[i], sizeof l);
    std::memcpy(&r, &right[i], sizeof r);
    bits |= (l | r) << 1;  // the sign bit falls off
  }
  return bits == 0;
}

// True when each of the n values is quieter than kQuietLevel.
inline bool allQuiet(const double* values, int n) {
  bool quiet = true;
  for (int i = 0; i < n; ++i) quiet = quiet && std::fabs(values[i]) < kQuietLevel;
  return quiet;
}

// Runs step(i) for each frame of a run of n, and atTick() between frames tick - 1 and tick when
// the control tick falls inside the run (0 < tick < n; 0: no tick), as two loops.
template <typename Step, typename AtTick>
[[gnu::always_inline]] inline void runAcrossTick(int n, int tick, Step&& step, AtTick&& atTick) {
  const int split = tick > 0 && tick < n ? tick : n;
  for (int i = 0; i < split; ++i) step(i);
  if (split == n) return;
  atTick();
  for (int i = split; i < n; ++i) step(i);
}

// Sets the n values to zero when all of them are quieter than kQuietLevel.
inline void flushIfQuiet(double* values, int n) {
  if (!allQuiet(values, n)) return;
  for (int i = 0; i < n; ++i) values[i] = 0.0;
}

// x, or exactly 0 when it is quieter than kQuietLevel.
inline double flushQuiet(double x) { return std::fabs(x) < kQuietLevel ? 0.0 : x; }

// Multiplier that covers 99.9 % of a decay in ms milliseconds.
inline double decayMultiplier(double ms, double sampleRate) {
  return std::exp(-6.9 / (ms * 0.001 * sampleRate));
}

}  // namespace bass

namespace bass {

// The last result of a function of one value: a parameter that did not move costs a comparison
// instead of a transcendental call, and the result is the very same number.
struct Memo {
  double input = std::nan("");
  double output = 0.0;

  template <typename F>
  double operator()(double x, F f) {
    if (!(x == input)) {
      input = x;
      output = f(x);
    }
    return output;
  }
};

// The same for a function of two values.
struct Memo2 {
  double first = std::nan("");
  double second = std::nan("");
  double output = 0.0;

  template <typename F>
  double operator()(double a, double b, F f) {
    if (!(a == first && b == second)) {
      first = a;
      second = b;
      output = f(a, b);
    }
    return output;
  }
};

}  // namespace bass
