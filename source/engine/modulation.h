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

// One channel: `high` is the part of the signal above the low cut, `lfo` the channel's LFO value.
// Returns the wet signal; the channel's line is written in every mode so it stays current.
inline double processModulation(DelayLine& line, PhaserState& phaser, const ModulationSettings& p, double high,
                                double lfo, double sampleRate) {
  if (p.effect == kModOff) {
    writeDelayLine(line, high);
    return 0.0;
  }
  if (p.effect == kPhaser) {
    double centre = 500.0 * math::exp2(lfo * 3.0 * p.depthPercent / 100.0);
    centre = std::max(centre, 30.0);
    centre = std::min(centre, 0.4 * sampleRate);
    // Four first-order all-passes with the coefficient of the centre frequency.
    const double t = math::tan(kPi * centre / sampleRate);
    const double a = (t - 1.0) / (t + 1.0);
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
  const double timeMs = p.effect == kFlanger ? 2.5 + 2.0 * lfo * p.depthPercent / 100.0
                                             : 18.0 + 10.0 * lfo * p.depthPercent / 100.0;
  double delay = std::max(1.0, sampleRate * timeMs * 0.001);
  delay = std::min(delay, static_cast<double>(delayLineSize(line) - 2));
  const double read = readDelayLine(line, delay);
  writeDelayLine(line, high);
  return read * p.mixPercent / 100.0;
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
  // zero while the effect is off (the phase runs on).
  void lfos(double speedHz, bool off, double lfo[2][kMaxRun], int n) {
    const double rate = sampleRate;
    double p = phase;
    for (int i = 0; i < n; ++i) {
      p += speedHz / rate;
      p -= std::floor(p);
      for (int c = 0; c < 2; ++c) lfo[c][i] = off ? 0.0 : math::sin(kTwoPi * (p + 0.25 * c));
    }
    phase = p;
  }

  // A run in place: the part of each channel above the low cut (one-pole coefficient
  // lowCutCoefficient) goes through the effect, whose output is added to the dry signal. The
  // phaser's memories are taken into the loop only when the phaser runs.
  void process(const ModulationSettings& p, double lowCutCoefficient, const double lfo[2][kMaxRun], double* left,
               double* right, int n) {
    const double rate = sampleRate;
    double* const signal[2] = {left, right};
    double cut[2] = {lowCut[0], lowCut[1]};
    const auto run = [&](PhaserState* phasers) {
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
          const double in = signal[c][i];
          cut[c] += (in - cut[c]) * lowCutCoefficient;
          const double high = in - cut[c];
          signal[c][i] = in + processModulation(lines[c], phasers[c], p, high, lfo[c][i], rate);
        }
      }
    };
    if (p.effect == kPhaser) {
      PhaserState local[2] = {phaser[0], phaser[1]};
      run(local);
      phaser[0] = local[0];
      phaser[1] = local[1];
    } else {
      run(phaser);
    }
    lowCut[0] = cut[0];
    lowCut[1] = cut[1];
  }

  // The LFO phase of lfos over n frames, without the LFO values.
  void advancePhase(double speedHz, int n) {
    const double rate = sampleRate;
    double p = phase;
    for (int i = 0; i < n; ++i) {
      p += speedHz / rate;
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
};

}  // namespace bass
