// Modulation effect above "FX low cut": chorus, phaser or flanger, LFOs a quarter cycle apart.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/delayline.h"
#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/mathfunctions.h"

namespace bass {

enum ModulationEffect { kModOff = 0, kChorus = 1, kPhaser = 2, kFlanger = 3 };

struct PhaserState {
  double input[4] = {0, 0, 0, 0};
  double output[4] = {0, 0, 0, 0};
};

struct ModulationSettings {
  int effect;
  double depthPercent;
  double mixPercent;
};

// The phaser's centre frequency is 500 Hz times 2^(3 * lfo * depth), kept within 30 Hz and 0.4
// of the rate, and its all-passes take the coefficient of tan(pi * centre / rate). These are the
// steps around that exp2 and tan, so that a run can evaluate both for all its frames at once.
inline double phaserOctaves(double lfo, double depthPercent) { return lfo * 3.0 * depthPercent / 100.0; }
inline double phaserTanArgument(double octaveFactor, double sampleRate) {
  double centre = 500.0 * octaveFactor;
  centre = std::max(centre, 30.0);
  centre = std::min(centre, 0.4 * sampleRate);
  return kPi * centre / sampleRate;
}
inline double phaserCoefficient(double t) { return (t - 1.0) / (t + 1.0); }

// std::max and std::min of one value, or of each lane, so templates over both can call one name
// (the same comparisons, so the same answers for NaN).
inline double largerOf(double a, double b) { return std::max(a, b); }
inline Lanes largerOf(Lanes a, Lanes b) { return select(a < b, b, a); }
inline double smallerOf(double a, double b) { return std::min(a, b); }
inline Lanes smallerOf(Lanes a, Lanes b) { return select(b < a, b, a); }

// The chorus's or flanger's delay in samples for an LFO value, at least 1 and at most `longest`:
// one channel (double) or both in lanes (Lanes).
template <int effect, typename T>
inline T modulationDelay(T lfo, double depthPercent, double sampleRate, T longest) {
  const T timeMs = effect == kFlanger ? 2.5 + 2.0 * lfo * depthPercent / 100.0 : 18.0 + 10.0 * lfo * depthPercent / 100.0;
  return smallerOf(largerOf(broadcastAs<T>(1.0), sampleRate * timeMs * 0.001), longest);
}

// The phaser's four first-order all-passes with coefficient a on the memories input, output:
// one channel (double) or both in lanes (Lanes).
template <typename T>
inline T phaserAllPasses(T input[4], T output[4], T a, T high) {
  T in = high;
  for (int stage = 0; stage < 4; ++stage) {
    const T y = a * in + input[stage] - a * output[stage];
    input[stage] = in;
    output[stage] = y;
    in = y;
  }
  return in;
}

// One channel of the effect `effect`: `high` is the part of the signal above the low cut, `lfo`
// the channel's LFO value and `allPass` the phaser's coefficient for it (phaserCoefficient).
// Returns the wet signal; the channel's line is written in every mode so it stays current.
template <int effect>
inline double modulationWet(DelayLine& line, PhaserState& phaser, const ModulationSettings& p, double high,
                            double lfo, double allPass, double sampleRate) {
  if (effect == kModOff) {
    writeDelayLine(line, high);
    return 0.0;
  }
  if (effect == kPhaser) {
    const double wet = phaserAllPasses(phaser.input, phaser.output, allPass, high);
    writeDelayLine(line, high);
    return wet * p.mixPercent / 100.0;
  }
  const double longest = static_cast<double>(delayLineSize(line) - 2);
  const double read = readDelayLine(line, modulationDelay<effect>(lfo, p.depthPercent, sampleRate, longest));
  writeDelayLine(line, high);
  return read * p.mixPercent / 100.0;
}

// One channel of one frame, for any effect (an unknown one is the chorus).
inline double processModulation(DelayLine& line, PhaserState& phaser, const ModulationSettings& p, double high,
                                double lfo, double sampleRate) {
  switch (p.effect) {
    case kModOff: return modulationWet<kModOff>(line, phaser, p, high, lfo, 0.0, sampleRate);
    case kPhaser: {
      const double t = math::tan(phaserTanArgument(math::exp2(phaserOctaves(lfo, p.depthPercent)), sampleRate));
      return modulationWet<kPhaser>(line, phaser, p, high, lfo, phaserCoefficient(t), sampleRate);
    }
    case kFlanger: return modulationWet<kFlanger>(line, phaser, p, high, lfo, 0.0, sampleRate);
    default: return modulationWet<kChorus>(line, phaser, p, high, lfo, 0.0, sampleRate);
  }
}

// The effect: its LFO phase, its low cut's memories, the phaser's all-pass memories and the
// lines of both channels.
struct Modulation {
  double phase = 0.0;
  double lowCut[2] = {0, 0};
  PhaserState phaser[2];
  DelayLine lines[2];
  double sampleRate = 48000.0;

  // Sizes the lines for up to 70 ms at a rate and clears the memories.
  void prepare(double rate) {
    sampleRate = rate;
    const size_t size = static_cast<size_t>(std::floor(0.07 * rate)) + 4;
    for (DelayLine& line : lines) resizeDelayLine(line, size);
    reset();
  }

  void reset() {
    phase = 0.0;
    lowCut[0] = lowCut[1] = 0.0;
    phaser[0] = phaser[1] = PhaserState{};
    for (DelayLine& line : lines) clearDelayLine(line);
  }

  // Each frame's LFO values of a run, the right channel a quarter cycle after the left; all
  // zero while the effect is off (the phase runs on). The sines of the whole run, both channels,
  // are evaluated at once.
  template <LaneForm kForm = LaneForm::Shared>
  void lfos(double speedHz, bool off, double lfo[2][kMaxRun], int n) {
    const double step = speedHz / sampleRate;
    double p = phase;
    if (off) {
      for (int i = 0; i < n; ++i) {
        p += step;
        p -= std::floor(p);
      }
      phase = p;
      for (int c = 0; c < 2; ++c) std::fill(lfo[c], lfo[c] + n, 0.0);
      return;
    }
    double arguments[2 * kMaxRun];  // the left channel's n, then the right's
    for (int i = 0; i < n; ++i) {
      p += step;
      p -= std::floor(p);
      for (int c = 0; c < 2; ++c) arguments[c * n + i] = kTwoPi * (p + 0.25 * c);
    }
    phase = p;
    math::sinEach<kForm>(arguments, arguments, 2 * n);
    for (int c = 0; c < 2; ++c) std::copy(arguments + c * n, arguments + (c + 1) * n, lfo[c]);
  }

  // A run in place: the part of each channel above the low cut (one-pole coefficient
  // lowCutCoefficient) goes through the effect, whose output is added to the dry signal. For the
  // phaser, the all-pass coefficients of the whole run are worked out first.
  void process(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun], double* left,
               double* right, int n) {
    dispatch<false>(p, lowCutCoefficient, lfo, nullptr, left, right, n);
  }

  // The same on channels that first take each frame's gain from gains (the compressor's).
  void processScaled(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun],
                     const double* gains, double* left, double* right, int n, int tick = 0) {
    dispatch<true>(p, lowCutCoefficient, lfo, gains, left, right, n, tick);
  }

  // The LFO phase of lfos over n frames, without the LFO values.
  void advancePhase(double speedHz, int n) {
    const double step = speedHz / sampleRate;
    double p = phase;
    int i = 0;
    // A phase in [+0, 1) loses nothing to its floor (+0), so while it rises by a step of no
    // negative value and cannot reach 1 the frames are plain additions: after j of them it
    // stands at most j half-units of the last place (2^-54 below 1) above p + j step, and the
    // margins cover the rounding of the bound.
    if (step >= 0.0 && p >= 0.0 && !std::signbit(p)) {
      const double bound = (1.0 - p) / (step + 0x1p-50) * (1.0 - 0x1p-20) - 1.0;
      const int untested = bound > 0.0 ? static_cast<int>(std::min(bound, static_cast<double>(n))) : 0;
#pragma GCC unroll 4
      for (; i < untested; ++i) p += step;
    }
    for (; i < n; ++i) {
      p += step;
      p -= std::floor(p);
    }
    phase = p;
  }

  // True when the low cut's and the phaser's memories are exactly zero (the lines are watched
  // by the chain).
  bool silent() const {
    bool zero = allZero(lowCut, 2);
    for (const PhaserState& p : phaser) zero = zero && allZero(p.input, 4) && allZero(p.output, 4);
    return zero;
  }

  // The low cut's and the phaser's memories become exact zero once they are quiet.
  void flushQuiet() {
    flushIfQuiet(lowCut, 2);
    for (PhaserState& p : phaser) {
      if (allQuiet(p.input, 4) && allQuiet(p.output, 4)) p = PhaserState{};
    }
  }

 private:
  // The phaser's all-pass coefficient of each frame and channel of a run: the exp2 and the tan of
  // all of them at once.
  void phaserCoefficients(double depthPercent, const double lfo[2][kMaxRun], double out[2][kMaxRun], int n) const {
    double v[2 * kMaxRun];  // the left channel's n, then the right's
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < n; ++i) v[c * n + i] = phaserOctaves(lfo[c][i], depthPercent);
    }
    math::exp2Each(v, v, 2 * n);
    for (int k = 0; k < 2 * n; ++k) v[k] = phaserTanArgument(v[k], sampleRate);
    math::tanEach(v, v, 2 * n);
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < n; ++i) out[c][i] = phaserCoefficient(v[c * n + i]);
    }
  }

  // The run of the effect that p.effect names (the phaser's coefficients worked out first).
  template <bool scaled>
  void dispatch(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun],
                const double* gains, double* left, double* right, int n, int tick = 0) {
    switch (p.effect) {
      case kModOff:
        run<kModOff, scaled>(p, lowCutCoefficient, lfo, nullptr, phaser, gains, left, right, n, tick);
        break;
      case kPhaser: {
        double allPass[2][kMaxRun];
        phaserCoefficients(p.depthPercent, lfo, allPass, n);
        run<kPhaser, scaled>(p, lowCutCoefficient, lfo, allPass, phaser, gains, left, right, n, tick);
        break;
      }
      case kFlanger:
        run<kFlanger, scaled>(p, lowCutCoefficient, lfo, nullptr, phaser, gains, left, right, n, tick);
        break;
      default: run<kChorus, scaled>(p, lowCutCoefficient, lfo, nullptr, phaser, gains, left, right, n, tick); break;
    }
  }

  // A run of the effect with both channels in lanes (the phaser's memories too, where it runs);
  // `scaled`: each frame first takes its gain from gains.
  template <int effect, bool scaled>
  void run(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun],
           const double allPass[2][kMaxRun], PhaserState* phasers, const double* gains, double* left, double* right,
           int n, int tick = 0) {
    const double depth = p.depthPercent;
    const double mix = p.mixPercent;
    const double rate = sampleRate;
    const Lanes longest = {static_cast<double>(delayLineSize(lines[0]) - 2),
                           static_cast<double>(delayLineSize(lines[1]) - 2)};
    Lanes cut = {lowCut[0], lowCut[1]};
    Lanes input[4];
    Lanes output[4];
    if (effect == kPhaser) {
      for (int stage = 0; stage < 4; ++stage) {
        input[stage] = Lanes{phasers[0].input[stage], phasers[1].input[stage]};
        output[stage] = Lanes{phasers[0].output[stage], phasers[1].output[stage]};
      }
    }
    // Without the delays nothing reads the lines, so a longer run writes what they take after it.
    const bool writeAfter = (effect == kModOff || effect == kPhaser) && n > 1;
    double toLines[2][kMaxRun];
    runAcrossTick(
        n, tick,
        [&](int i) {
          const Lanes in = scaled ? Lanes{left[i], right[i]} * gains[i] : Lanes{left[i], right[i]};
          cut += (in - cut) * lowCutCoefficient;
          const Lanes high = in - cut;
          Lanes wet = broadcast(0.0);
          if (effect == kPhaser) {
            wet = phaserAllPasses(input, output, Lanes{allPass[0][i], allPass[1][i]}, high) * mix / 100.0;
          } else if (effect != kModOff) {
            const Lanes delay = modulationDelay<effect>(Lanes{lfo[0][i], lfo[1][i]}, depth, rate, longest);
            wet = Lanes{readDelayLine(lines[0], delay[0]), readDelayLine(lines[1], delay[1])} * mix / 100.0;
          }
          if (writeAfter) {
            toLines[0][i] = high[0];
            toLines[1][i] = high[1];
          } else {
            writeDelayLine(lines[0], high[0]);
            writeDelayLine(lines[1], high[1]);
          }
          const Lanes out = in + wet;
          left[i] = out[0];
          right[i] = out[1];
        },
        [&] {
          // The control tick's flush, on the run's copies of the memories.
          double cuts[2] = {cut[0], cut[1]};
          flushIfQuiet(cuts, 2);
          cut = Lanes{cuts[0], cuts[1]};
          if (effect == kPhaser) {
            for (int c = 0; c < 2; ++c) {
              bool quiet = true;
              for (int stage = 0; stage < 4; ++stage) {
                quiet = quiet && std::fabs(input[stage][c]) < kQuietLevel && std::fabs(output[stage][c]) < kQuietLevel;
              }
              if (!quiet) continue;
              for (int stage = 0; stage < 4; ++stage) input[stage][c] = output[stage][c] = 0.0;
            }
          } else {
            for (PhaserState& ph : phaser) {
              if (allQuiet(ph.input, 4) && allQuiet(ph.output, 4)) ph = PhaserState{};
            }
          }
        });
    if (writeAfter) {
      writeDelayLineRun(lines[0], toLines[0], n);
      writeDelayLineRun(lines[1], toLines[1], n);
    }
    if (effect == kPhaser) {
      for (int stage = 0; stage < 4; ++stage) {
        for (int c = 0; c < 2; ++c) {
          phasers[c].input[stage] = input[stage][c];
          phasers[c].output[stage] = output[stage][c];
        }
      }
    }
    lowCut[0] = cut[0];
    lowCut[1] = cut[1];
  }
};

// The LFO phase of the next frame, as lfos works it out, and the sine of its left channel, which
// another stage of the frame evaluates from leftArgument.
struct FrameLfo {
  double phase;
  double leftSine;
};
inline double modulationFramePhase(const Modulation& modulation, double speedHz) {
  double p = modulation.phase + speedHz / modulation.sampleRate;
  p -= std::floor(p);
  return p;
}
inline double leftArgument(double framePhase) { return kTwoPi * (framePhase + 0.25 * 0); }

// The LFO values of one frame, as lfos gives them for a run of one; frame, when not null, holds
// the next phase and the left sine.
inline void modulationFrameLfos(Modulation& modulation, double speedHz, bool off, const FrameLfo* frame,
                                double lfo[2][kMaxRun]) {
  if (off || frame == nullptr) {
    modulation.lfos(speedHz, off, lfo, 1);
    return;
  }
  modulation.phase = frame->phase;
  lfo[0][0] = frame->leftSine;
  lfo[1][0] = math::sin(kTwoPi * (frame->phase + 0.25 * 1));
}

}  // namespace bass
