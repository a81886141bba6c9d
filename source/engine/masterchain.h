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
  double modulationPhase = 0.0;
  EchoState echo;  // echo time, low-cut and damping states
  CompressorState compressor;
  double sidechainEnvelope = 0.0;
  double pumpGain = 1.0;
  EqBand eqLeft[4];
  EqBand eqRight[4];
  DelayLine modulationLines[2];
  DelayLine echoLines[2];
  std::array<PhaserState, 2> phaser;
  std::array<double, 2> modulationLowCut = {0, 0};
  WidthState width;
  DcBlockerState dcBlocker;
  DelayLine reverbLines[4];
  ReverbState reverb;
  ChainCache cache;
};

// Sizes and clears the delay lines for a rate and clears every other memory (not the echo time).
void prepareMasterChain(MasterChain& chain, double sampleRate);
// Clears lines, filter memories and detectors; the coefficients and the echo time stay.
void resetMasterChain(MasterChain& chain);
// Recomputes the EQ coefficients of both channels from the plain parameter values.
void computeEqCoefficients(MasterChain& chain, const double* values);
// The longest run of frames the chain takes at once.
constexpr int kChainBlock = 32;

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

// Runs n <= kChainBlock stereo frames through the chain, one stage after the other, with the
// settings holding for all of them; songPositions and sidechainLevels hold each frame's. The
// same bits as n single frames.
void processMasterChain(MasterChain& chain, const ChainSettings& settings, double tempo, const double* songPositions,
                        const double* sidechainLevels, double* left, double* right, int n);
// One stereo frame with the settings of values, the engine's current plain values.
inline void processMasterChain(MasterChain& chain, const double* values, double tempo, double songPosition,
                               double sidechainLevel, double& left, double& right) {
  processMasterChain(chain, chainSettings(chain, values), tempo, &songPosition, &sidechainLevel, &left, &right, 1);
}

}  // namespace bass
