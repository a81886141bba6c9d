// The master effects chain: EQ, compressor, modulation, echo and reverb, width, pump and output.
#pragma once

#include "engine/compressor.h"
#include "engine/dsp.h"
#include "engine/echo.h"
#include "engine/eq.h"
#include "engine/modulation.h"
#include "engine/outputstage.h"
#include "engine/pump.h"
#include "engine/reverb.h"

namespace bass {

// The chain's stages in the order the sound flows through them (the pump's gain is applied at
// the output), and the coefficient of "FX low cut", which the modulation and the echo share.
struct MasterChain {
  double sampleRate = 48000.0;
  Memo lowCut;
  Eq eq;
  Compressor compressor;
  Modulation modulation;
  Echo echo;
  Reverb reverb;
  Width width;
  Pump pump;
  OutputStage output;
};

// Prepares each stage for a rate: sizes the delay lines, forgets the coefficients and clears
// every memory (not the echo time). The EQ is designed at the next design.
void prepareMasterChain(MasterChain& chain, double sampleRate);
// Clears lines, filter memories and detectors; the coefficients and the echo time stay.
void resetMasterChain(MasterChain& chain);
// Sets the recursive memories of each stage that has gone quiet (below kQuietLevel) to exact zero,
// so that a tail reaches silence; called once every kEqDesignInterval samples.
void flushQuietMemories(MasterChain& chain);

// What a run of the chain takes from the parameters and the rate alone: the same for every
// frame while no parameter moves.
struct ChainSettings {
  double eqEnabled;
  CompressorSettings compressor;
  double lowCut;  // one-pole coefficient of "FX low cut"
  double modulationSpeed;
  ModulationSettings modulation;
  EchoSettings echo;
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
  // The values that follow the song position, the sidechain and the chain's own clocks rather
  // than the signal come first, so that in a run of one frame they are worked out while the
  // signal's stages wait on each other.
  double pumpGain[kMaxRun];
  chain.pump.gains(settings.pump, songPositions, sidechainLevels, pumpGain, n);
  double lfo[2][kMaxRun];
  chain.modulation.lfos(settings.modulationSpeed, settings.modulation.effect == kModOff, lfo, n);
  double echoTime[kMaxRun];
  chain.echo.times(tempo, settings.echo.beats, echoTime, n);

  chain.eq.process(settings.eqEnabled, left, right, n);
  chain.compressor.process(settings.compressor, left, right, n);
  chain.modulation.process(settings.modulation, settings.lowCut, lfo, left, right, n);

  // Echo and reverb, both fed from above the low cut, their returns added to the signal.
  const double* const signal[2] = {left, right};
  double fed[2][kMaxRun];
  double echo[2][kMaxRun];
  chain.echo.process(settings.echo, settings.lowCut, signal, echoTime, fed, echo, n);
  double reverb[2][kMaxRun];
  chain.reverb.process(fed, settings.reverbSize, settings.reverbDamping, reverb, n);
  for (int i = 0; i < n; ++i) {
    left[i] += settings.delayMix * echo[0][i] + settings.reverbMix * reverb[0][i];
    right[i] += settings.delayMix * echo[1][i] + settings.reverbMix * reverb[1][i];
  }

  chain.width.process(settings.monoBelow, settings.widthPercent, left, right, n);
  chain.output.process(pumpGain, settings.outputGain, left, right, n);
}

}  // namespace bass
