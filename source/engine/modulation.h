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

// One channel: h is the part of the signal above the low cut, v the channel's LFO value.
// Returns the wet signal; the channel's line is written in every mode so it stays current.
inline double processModulation(DelayLine& line, PhaserState& phaser, const ModulationSettings& p, double h,
                                double v, double sampleRate) {
  if (p.effect == kModOff) {
    writeDelayLine(line, h);
    return 0.0;
  }
  if (p.effect == kPhaser) {
    double fc = 500.0 * math::exp2(v * 3.0 * p.depthPercent / 100.0);
    fc = std::max(fc, 30.0);
    fc = std::min(fc, 0.4 * sampleRate);
    const double t = math::tan(kPi * fc / sampleRate);
    const double a = (t - 1.0) / (t + 1.0);
    double in = h;
    for (int stage = 0; stage < 4; ++stage) {
      const double y = a * in + phaser.input[stage] - a * phaser.output[stage];
      phaser.input[stage] = in;
      phaser.output[stage] = y;
      in = y;
    }
    writeDelayLine(line, h);
    return in * p.mixPercent / 100.0;
  }
  const double timeMs = p.effect == kFlanger ? 2.5 + 2.0 * v * p.depthPercent / 100.0
                                             : 18.0 + 10.0 * v * p.depthPercent / 100.0;
  double d = std::max(1.0, sampleRate * timeMs * 0.001);
  d = std::min(d, static_cast<double>(delayLineSize(line) - 2));
  const double read = readDelayLine(line, d);
  writeDelayLine(line, h);
  return read * p.mixPercent / 100.0;
}

}  // namespace bass
