// The master chain's stages over a run of frames. Always inline: the engine's run of one frame
// takes it into its own body, and masterchain.cpp gives the run of many a function of its own.
#pragma once

#include <cmath>

#include "engine/dsp.h"
#include "engine/lanes.h"
#include "engine/masterchain.h"
#include "engine/mathfunctions.h"

namespace bass {

// The chain for n frames; kFrames is n when it is known when compiling (1 for the runs of
// 1-sample blocks), else 0. In a run that loops, each stage copies its memories into locals and
// stores them back afterwards: the delay lines and the output arrays hold doubles too, and a
// write through them could otherwise be the memory of a filter, which keeps every recurrence
// going through memory.
template <int kFrames>
[[gnu::always_inline]] inline void processChainFrames(MasterChain& chain, const ChainSettings& settings, double tempo,
                                                      const double* songPositions, const double* sidechainLevels,
                                                      double* left, double* right, int frames) {
  const int n = kFrames > 0 ? kFrames : frames;
  const double sr = chain.sampleRate;
  ChainCache& cache = chain.cache;
  double* const signal[2] = {left, right};

  // The values that follow the song position, the sidechain and the chain's own clocks rather
  // than the signal come first, so that in a run of one frame they are worked out while the
  // signal's stages wait on each other: the pump's gains, the modulation LFOs (a quarter cycle
  // apart) and the echo time's glide.
  RunMemory<kFrames, const PumpSettings> pump = settings.pump;
  const double pumpSmoothing = cache.pumpSmoothing;
  RunMemory<kFrames, double> sidechainEnvelope = chain.sidechainEnvelope;
  RunMemory<kFrames, double> gain = chain.pumpGain;
  RunMemory<kFrames, PumpCache> pumpCache = cache.pump;
  double pumpGain[kChainBlock];
  for (int i = 0; i < n; ++i) {
    const double target = pumpTarget(pump, songPositions[i], sidechainLevels[i], sidechainEnvelope, sr, pumpCache);
    gain += pumpSmoothing * (target - gain);
    pumpGain[i] = gain;
  }
  storeBack(chain.sidechainEnvelope, sidechainEnvelope);
  storeBack(chain.pumpGain, gain);
  storeBack(cache.pump, pumpCache);
  const double modulationSpeed = settings.modulationSpeed;
  RunMemory<kFrames, double> phase = chain.modulationPhase;
  RunMemory<kFrames, const ModulationSettings> modulation = settings.modulation;
  const bool modulationOff = modulation.effect == kModOff;
  double lfo[2][kChainBlock];
  for (int i = 0; i < n; ++i) {
    phase += modulationSpeed / sr;
    phase -= std::floor(phase);
    for (int c = 0; c < 2; ++c) lfo[c][i] = modulationOff ? 0.0 : math::sin(kTwoPi * (phase + 0.25 * c));
  }
  storeBack(chain.modulationPhase, phase);
  const double beats = settings.delayBeats;
  RunMemory<kFrames, EchoState> echo = chain.echo;
  double echoTime[kChainBlock];
  for (int i = 0; i < n; ++i) echoTime[i] = advanceEchoTime(echo, tempo, beats, sr);

  // EQ, with the enable switch blending the sections in or out (they keep filtering either way).
  const double eqEnabled = settings.eqEnabled;
  // Both channels in lanes; the right channel's sections carry the left's coefficients.
  Lanes eqMemory[4][2];
  for (int band = 0; band < 4; ++band) {
    eqMemory[band][0] = Lanes{chain.eqLeft[band].z1, chain.eqRight[band].z1};
    eqMemory[band][1] = Lanes{chain.eqLeft[band].z2, chain.eqRight[band].z2};
  }
  for (int i = 0; i < n; ++i) {
    const Lanes x = {left[i], right[i]};
    Lanes eq = x;
    for (int band = 0; band < 4; ++band) {
      eq = processEqSection(chain.eqLeft[band], eqMemory[band][0], eqMemory[band][1], eq);
    }
    const Lanes out = x + (eq - x) * eqEnabled;
    left[i] = out[0];
    right[i] = out[1];
  }
  for (int band = 0; band < 4; ++band) {
    chain.eqLeft[band].z1 = eqMemory[band][0][0];
    chain.eqRight[band].z1 = eqMemory[band][0][1];
    chain.eqLeft[band].z2 = eqMemory[band][1][0];
    chain.eqRight[band].z2 = eqMemory[band][1][1];
  }

  // Compressor: one gain for both channels.
  RunMemory<kFrames, const CompressorSettings> compressor = settings.compressor;
  RunMemory<kFrames, CompressorState> compressorState = chain.compressor;
  RunMemory<kFrames, CompressorCache> compressorCache = cache.compressor;
  for (int i = 0; i < n; ++i) {
    const double g = compressorGain(compressorState, compressor, left[i], right[i], sr, compressorCache);
    left[i] *= g;
    right[i] *= g;
  }
  storeBack(chain.compressor, compressorState);
  storeBack(cache.compressor, compressorCache);

  // Modulation effect on the part above the low cut, added to the dry signal.
  const double lc = settings.lowCut;
  RunMemory<kFrames, std::array<double, 2>> modulationLowCut = chain.modulationLowCut;
  RunMemory<kFrames, std::array<PhaserState, 2>> phaser = chain.phaser;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double in = signal[c][i];
      modulationLowCut[c] += (in - modulationLowCut[c]) * lc;
      const double h = in - modulationLowCut[c];
      signal[c][i] = in + processModulation(chain.modulationLines[c], phaser[c], modulation, h, lfo[c][i], sr);
    }
  }
  storeBack(chain.modulationLowCut, modulationLowCut);
  storeBack(chain.phaser, phaser);

  // Echo and reverb, fed from above the low cut.
  const bool pingPong = settings.pingPong;
  const double feedback = settings.delayFeedback;
  const double reverbSize = settings.reverbSize;
  const double reverbDamping = settings.reverbDamping;
  const double delayMix = settings.delayMix;
  const double reverbMix = settings.reverbMix;
  const double echoDamping = cache.echoDamping;
  RunMemory<kFrames, ReverbState> reverb = chain.reverb;
  for (int i = 0; i < n; ++i) {
    const double d = echoTime[i];
    double fed[2];
    for (int c = 0; c < 2; ++c) {
      echo.lowCut[c] += (signal[c][i] - echo.lowCut[c]) * lc;
      fed[c] = signal[c][i] - echo.lowCut[c];
    }
    double q[2];
    processEcho(echo, chain.echoLines, fed, d, pingPong, feedback, echoDamping, q);
    double revL = 0.0;
    double revR = 0.0;
    processReverb(reverb, chain.reverbLines, 0.5 * (fed[0] + fed[1]), reverbSize, reverbDamping, revL, revR);
    left[i] += delayMix * q[0] + reverbMix * revL;
    right[i] += delayMix * q[1] + reverbMix * revR;
  }
  storeBack(chain.echo, echo);
  storeBack(chain.reverb, reverb);

  // Width with mono below, then the pump's gain, output gain, DC blocker and limiter.
  const double cm = settings.monoBelow;
  const double widthPercent = settings.widthPercent;
  RunMemory<kFrames, WidthState> width = chain.width;
  for (int i = 0; i < n; ++i) applyWidth(width, left[i], right[i], cm, widthPercent);
  storeBack(chain.width, width);
  const double og = settings.outputGain;
  const double dcBlocker = cache.dcBlocker;
  Lanes previousInput = {chain.dcBlocker.previousInput[0], chain.dcBlocker.previousInput[1]};
  Lanes previousOutput = {chain.dcBlocker.previousOutput[0], chain.dcBlocker.previousOutput[1]};
  for (int i = 0; i < n; ++i) {
    const Lanes out = outputStage(previousInput, previousOutput, Lanes{left[i], right[i]} * pumpGain[i], og, dcBlocker);
    left[i] = out[0];
    right[i] = out[1];
  }
  for (int c = 0; c < 2; ++c) {
    chain.dcBlocker.previousInput[c] = previousInput[c];
    chain.dcBlocker.previousOutput[c] = previousOutput[c];
  }
}

}  // namespace bass
