// Amp and sub envelopes: linear attack, exponential decay and release.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/dsp.h"

namespace bass {

enum EnvelopeStage : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

// Advances one envelope by a sample. The amp envelope decays to `sustain`; the sub envelope
// passes `sustain` = 1, so it holds full level while a key is down.
inline void advanceEnvelope(double& level, int32_t& stage, double attackMs, double decayMultiplierValue,
                            double sustain, double releaseMultiplierValue, double sampleRate) {
  switch (stage) {
    case kAttack:
      level += 1.0 / (attackMs * 0.001 * sampleRate);
      if (level >= 1.0) {
        level = 1.0;
        stage = kDecay;
      }
      break;
    case kDecay:
      level = (level - sustain) * decayMultiplierValue + sustain;
      if (std::fabs(level - sustain) < 0.0001) stage = kSustain;
      break;
    case kSustain: level = sustain; break;
    case kRelease:
      level *= releaseMultiplierValue;
      if (level < 1e-7) {
        level = 0.0;
        stage = kIdle;
      }
      break;
    default: break;
  }
}

}  // namespace bass
