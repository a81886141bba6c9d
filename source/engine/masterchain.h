// The master effects chain: EQ, compressor, modulation, echo and reverb, width, pump and output.
#pragma once

#include <array>
#include <cmath>

#include "engine/compressor.h"
#include "engine/delayline.h"
#include "engine/echo.h"
#include "engine/eq.h"
#include "engine/modulation.h"
#include "engine/outputstage.h"
#include "engine/pump.h"
#include "engine/reverb.h"

namespace bass {

// Coefficients the chain keeps between samples: each is recomputed only when its parameter
// moves, and the rate-only ones once per rate.
struct ChainCache {
  CompressorCache compressor;
  PumpCache pump;
  Memo lowCut;
  Memo monoBelow;
  Memo outputGain;
  // The EQ parameters and rate the sections were last designed from (NaN: never designed).
  double eqInputs[11] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
  double echoDamping = 0.0;
  double pumpSmoothing = 0.0;
  double dcBlocker = 0.0;
};

struct MasterChain {
  double sampleRate = 48000.0;
  StereoEq eq;
  CompressorState compressor;
  ModulationState modulation;
  EchoState echo;  // echo time, low-cut and damping states
  DelayLine echoLines[2];
  ReverbState reverb;
  DelayLine reverbLines[4];
  WidthState width;
  PumpState pump;
  DcBlockerState dcBlocker;
  ChainCache cache;
};

// Sizes and clears the delay lines for a rate and clears every other memory (not the echo time).
void prepareMasterChain(MasterChain& chain, double sampleRate);
// Clears lines, filter memories and detectors; the coefficients and the echo time stay.
void resetMasterChain(MasterChain& chain);
// Sets the recursive memories of each stage that has gone quiet (below kQuietLevel) to exact zero,
// so that a tail reaches silence; called once every 32 samples.
void flushQuietMemories(MasterChain& chain);
// Recomputes the EQ coefficients from the plain parameter values.
void computeEqCoefficients(MasterChain& chain, const double* values);

// What a run of the chain takes from the parameters and the rate alone: the same for every
// frame while no parameter moves.
struct ChainSettings {
  double eqEnabled;
  CompressorSettings compressor;
  double lowCut;  // one-pole coefficient of "FX low cut"
  double modulationSpeed;
  ModulationSettings modulation;
  double delayBeats;
  bool pingPong;
  double delayFeedback;
  double reverbSize;
  double reverbDamping;
  double delayMix;
  double reverbMix;
  double monoBelow;  // pole of the mono-below crossover
  double widthPercent;
  PumpSettings pump;
  double outputGain;
};

// The settings for the engine's current plain values.
ChainSettings chainSettings(MasterChain& chain, const double* values);

// Runs n <= kMaxRun stereo frames through the chain in place, one stage after the other, with
// the settings holding for all of them; songPositions and sidechainLevels hold each frame's. The
// same bits as n single frames.
inline void processMasterChain(MasterChain& chain, const ChainSettings& settings, double tempo,
                               const double* songPositions, const double* sidechainLevels, double* left,
                               double* right, int n) {
  const double sr = chain.sampleRate;
  ChainCache& cache = chain.cache;
  // The values that follow the song position, the sidechain and the chain's own clocks rather
  // than the signal come first, so that in a run of one frame they are worked out while the
  // signal's stages wait on each other.
  double pumpGain[kMaxRun];
  pumpGains(chain.pump, cache.pump, settings.pump, cache.pumpSmoothing, songPositions, sidechainLevels, sr, pumpGain,
            n);
  double lfo[2][kMaxRun];
  modulationLfos(chain.modulation.phase, settings.modulationSpeed, settings.modulation.effect == kModOff, sr, lfo, n);
  double echoTime[kMaxRun];
  echoTimes(chain.echo, tempo, settings.delayBeats, sr, echoTime, n);

  processEq(chain.eq, settings.eqEnabled, left, right, n);
  processCompressor(chain.compressor, cache.compressor, settings.compressor, sr, left, right, n);
  processModulation(chain.modulation, settings.modulation, settings.lowCut, lfo, sr, left, right, n);

  // Echo and reverb, both fed from above the low cut, their returns added to the signal.
  const double* const signal[2] = {left, right};
  double fed[2][kMaxRun];
  double echo[2][kMaxRun];
  processEcho(chain.echo, chain.echoLines, signal, settings.lowCut, echoTime, settings.pingPong,
              settings.delayFeedback, cache.echoDamping, fed, echo, n);
  double reverb[2][kMaxRun];
  processReverb(chain.reverb, chain.reverbLines, fed, settings.reverbSize, settings.reverbDamping, reverb, n);
  for (int i = 0; i < n; ++i) {
    left[i] += settings.delayMix * echo[0][i] + settings.reverbMix * reverb[0][i];
    right[i] += settings.delayMix * echo[1][i] + settings.reverbMix * reverb[1][i];
  }

  applyWidth(chain.width, settings.monoBelow, settings.widthPercent, left, right, n);
  processOutput(chain.dcBlocker, pumpGain, settings.outputGain, cache.dcBlocker, left, right, n);
}

// One stereo frame with the settings of values, the engine's current plain values.
inline void processMasterChain(MasterChain& chain, const double* values, double tempo, double songPosition,
                               double sidechainLevel, double& left, double& right) {
  processMasterChain(chain, chainSettings(chain, values), tempo, &songPosition, &sidechainLevel, &left, &right, 1);
}

}  // namespace bass
