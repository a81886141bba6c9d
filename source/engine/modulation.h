// Modulation effect above "FX low cut": chorus, phaser or flanger, LFOs a quarter cycle apart.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/delayline.h"
#include "engine/dsp.h"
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
    // Four first-order all-passes.
    const double a = allPass;
    double in = high;
    for (int stage = 0; stage < 4; ++stage) {
      const double y = a * in + phaser.input[stage] - a * phaser.output[stage];
      phaser.input[stage] = in;
      phaser.output[stage] = y;
      in = y;
    }
    writeDelayLine(line, high);
    return in * p.mixPercent / 100.0;
  }
  const double timeMs = effect == kFlanger ? 2.5 + 2.0 * lfo * p.depthPercent / 100.0
                                           : 18.0 + 10.0 * lfo * p.depthPercent / 100.0;
  double delay = std::max(1.0, sampleRate * timeMs * 0.001);
  delay = std::min(delay, static_cast<double>(delayLineSize(line) - 2));
  const double read = readDelayLine(line, delay);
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
    math::sinEach(arguments, arguments, 2 * n);
    for (int c = 0; c < 2; ++c) std::copy(arguments + c * n, arguments + (c + 1) * n, lfo[c]);
  }

  // A run in place: the part of each channel above the low cut (one-pole coefficient
  // lowCutCoefficient) goes through the effect, whose output is added to the dry signal. For the
  // phaser, the all-pass coefficients of the whole run are worked out first, and its memories
  // are taken into the loop.
  void process(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun], double* left,
               double* right, int n) {
    switch (p.effect) {
      case kModOff: run<kModOff>(p, lowCutCoefficient, lfo, nullptr, phaser, left, right, n); break;
      case kPhaser: {
        double allPass[2][kMaxRun];
        phaserCoefficients(p.depthPercent, lfo, allPass, n);
        PhaserState local[2] = {phaser[0], phaser[1]};
        run<kPhaser>(p, lowCutCoefficient, lfo, allPass, local, left, right, n);
        phaser[0] = local[0];
        phaser[1] = local[1];
        break;
      }
      case kFlanger: run<kFlanger>(p, lowCutCoefficient, lfo, nullptr, phaser, left, right, n); break;
      default: run<kChorus>(p, lowCutCoefficient, lfo, nullptr, phaser, left, right, n); break;
    }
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

  template <int effect>
  void run(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun],
           const double allPass[2][kMaxRun], PhaserState* phasers, double* left, double* right, int n) {
    const ModulationSettings settings = p;
    const double rate = sampleRate;
    double* const signal[2] = {left, right};
    double cut[2] = {lowCut[0], lowCut[1]};
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        const double in = signal[c][i];
        cut[c] += (in - cut[c]) * lowCutCoefficient;
        const double high = in - cut[c];
        const double a = effect == kPhaser ? allPass[c][i] : 0.0;
        signal[c][i] = in + modulationWet<effect>(lines[c], phasers[c], settings, high, lfo[c][i], a, rate);
      }
    }
    lowCut[0] = cut[0];
    lowCut[1] = cut[1];
  }
};

}  // namespace bass
