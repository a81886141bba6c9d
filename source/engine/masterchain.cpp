#include "engine/masterchain.h"

#include <cmath>

#include "engine/dsp.h"
#include "engine/mathfunctions.h"
#include "engine/wobble.h"
#include "params/paramtable.h"

namespace bass {

void prepareMasterChain(MasterChain& chain, double sampleRate) {
  chain.sampleRate = sampleRate;
  chain.cache = ChainCache{};
  chain.cache.echoDamping = echoDampingCoefficient(sampleRate);
  chain.cache.pumpSmoothing = onePoleCoefficient(0.001, sampleRate);
  chain.cache.dcBlocker = dcBlockerCoefficient(sampleRate);
  const size_t modulationSize = static_cast<size_t>(std::floor(0.07 * sampleRate)) + 4;
  const size_t echoSize = static_cast<size_t>(std::floor(8.1 * sampleRate)) + 4;
  for (DelayLine& line : chain.modulationLines) resizeDelayLine(line, modulationSize);
  for (DelayLine& line : chain.echoLines) resizeDelayLine(line, echoSize);
  for (int i = 0; i < 4; ++i)
    resizeDelayLine(chain.reverbLines[i], static_cast<size_t>(std::floor(sampleRate * kReverbLineSeconds[i])) + 3);
  resetMasterChain(chain);
}

void resetMasterChain(MasterChain& chain) {
  chain.modulationPhase = 0.0;
  const double echoTime = chain.echo.time;
  chain.echo = EchoState{};
  chain.echo.time = echoTime;
  chain.compressor = CompressorState{};
  chain.sidechainEnvelope = 0.0;
  chain.pumpGain = 1.0;
  for (int i = 0; i < 4; ++i) {
    clearEqBand(chain.eqLeft[i]);
    clearEqBand(chain.eqRight[i]);
  }
  for (DelayLine& line : chain.modulationLines) clearDelayLine(line);
  for (DelayLine& line : chain.echoLines) clearDelayLine(line);
  for (DelayLine& line : chain.reverbLines) clearDelayLine(line);
  chain.phaser[0] = PhaserState{};
  chain.phaser[1] = PhaserState{};
  chain.modulationLowCut[0] = chain.modulationLowCut[1] = 0.0;
  chain.width = WidthState{};
  chain.dcBlocker = DcBlockerState{};
  chain.reverb = ReverbState{};
}

void computeEqCoefficients(MasterChain& chain, const double* v) {
  // Unchanged parameters would design the very same coefficients again.
  const double inputs[11] = {v[kLowShelfGain],  v[kLowShelfFrequency], v[kLowMidGain],       v[kLowMidFrequency],
                             v[kLowMidQ],       v[kHighMidGain],       v[kHighMidFrequency], v[kHighMidQ],
                             v[kHighShelfGain], v[kHighShelfFrequency], chain.sampleRate};
  bool same = true;
  for (int i = 0; i < 11; ++i) same = same && inputs[i] == chain.cache.eqInputs[i];
  if (same) return;
  for (int i = 0; i < 11; ++i) chain.cache.eqInputs[i] = inputs[i];
  const double sr = chain.sampleRate;
  designEqBand(chain.eqLeft[0], kLowShelf, v[kLowShelfGain], v[kLowShelfFrequency], 0.0, sr);
  designEqBand(chain.eqLeft[1], kPeak, v[kLowMidGain], v[kLowMidFrequency], v[kLowMidQ], sr);
  designEqBand(chain.eqLeft[2], kPeak, v[kHighMidGain], v[kHighMidFrequency], v[kHighMidQ], sr);
  designEqBand(chain.eqLeft[3], kHighShelf, v[kHighShelfGain], v[kHighShelfFrequency], 0.0, sr);
  for (int i = 0; i < 4; ++i) {
    EqBand& right = chain.eqRight[i];
    const EqBand& left = chain.eqLeft[i];
    right.b0 = left.b0;
    right.b1 = left.b1;
    right.b2 = left.b2;
    right.a1 = left.a1;
    right.a2 = left.a2;
  }
}

void processMasterChain(MasterChain& chain, const double* v, double tempo, const double* songPositions,
                        const double* sidechainLevels, double* left, double* right, int n) {
  const double sr = chain.sampleRate;
  ChainCache& cache = chain.cache;
  double* const signal[2] = {left, right};

  // EQ, with the enable switch blending the sections in or out (they keep filtering either way).
  const double eqEnabled = v[kEqEnabled];
  for (int i = 0; i < n; ++i) {
    double eqL = left[i];
    double eqR = right[i];
    for (int band = 0; band < 4; ++band) {
      eqL = processEqBand(chain.eqLeft[band], eqL);
      eqR = processEqBand(chain.eqRight[band], eqR);
    }
    left[i] = left[i] + (eqL - left[i]) * eqEnabled;
    right[i] = right[i] + (eqR - right[i]) * eqEnabled;
  }

  // Compressor: one gain for both channels.
  const CompressorSettings compressor{v[kCompressorThreshold], v[kCompressorRatio], v[kCompressorAttack],
                                      v[kCompressorRelease], v[kCompressorMix]};
  for (int i = 0; i < n; ++i) {
    const double g = compressorGain(chain.compressor, compressor, left[i], right[i], sr, cache.compressor);
    left[i] *= g;
    right[i] *= g;
  }

  // Modulation effect on the part above the low cut, added to the dry signal.
  const double lc = cache.lowCut(v[kFxLowCut], [sr](double hz) { return 1.0 - std::exp(-kTwoPi * hz / sr); });
  double modulationPhase[kChainBlock];
  for (int i = 0; i < n; ++i) {
    chain.modulationPhase += v[kModulationSpeed] / sr;
    chain.modulationPhase -= std::floor(chain.modulationPhase);
    modulationPhase[i] = chain.modulationPhase;
  }
  const ModulationSettings modulation{static_cast<int>(v[kModulationEffect]), v[kModulationDepth],
                                      v[kModulationMix]};
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double in = signal[c][i];
      chain.modulationLowCut[c] += (in - chain.modulationLowCut[c]) * lc;
      const double h = in - chain.modulationLowCut[c];
      const double lfo = modulation.effect == kModOff ? 0.0 : math::sin(kTwoPi * (modulationPhase[i] + 0.25 * c));
      signal[c][i] = in + processModulation(chain.modulationLines[c], chain.phaser[c], modulation, h, lfo, sr);
    }
  }

  // Echo and reverb, fed from above the low cut.
  const double beats = beatLength(v[kDelayDivision]);
  for (int i = 0; i < n; ++i) {
    const double d = advanceEchoTime(chain.echo, tempo, beats, sr);
    double fed[2];
    for (int c = 0; c < 2; ++c) {
      chain.echo.lowCut[c] += (signal[c][i] - chain.echo.lowCut[c]) * lc;
      fed[c] = signal[c][i] - chain.echo.lowCut[c];
    }
    double q[2];
    processEcho(chain.echo, chain.echoLines, fed, d, v[kDelayMode] > 0.5, v[kDelayFeedback], cache.echoDamping, q);
    double revL = 0.0;
    double revR = 0.0;
    processReverb(chain.reverb, chain.reverbLines, 0.5 * (fed[0] + fed[1]), v[kReverbSize], v[kReverbDamping], revL,
                  revR);
    left[i] += v[kDelayMix] / 100.0 * q[0] + v[kReverbMix] / 100.0 * revL;
    right[i] += v[kDelayMix] / 100.0 * q[1] + v[kReverbMix] / 100.0 * revR;
  }

  // Width with mono below, then pump, output gain, DC blocker and limiter.
  const double cm = cache.monoBelow(v[kMonoBelow], [sr](double hz) { return monoBelowCoefficient(hz, sr); });
  for (int i = 0; i < n; ++i) applyWidth(chain.width, left[i], right[i], cm, v[kStereoWidth]);
  const PumpSettings pump{static_cast<int>(v[kPumpMode]), v[kPumpDepth], v[kPumpRecovery], v[kPumpCurve],
                          v[kSidechainThreshold], v[kSidechainAttack], v[kSidechainRelease]};
  double pumpGain[kChainBlock];
  for (int i = 0; i < n; ++i) {
    const double target =
        pumpTarget(pump, songPositions[i], sidechainLevels[i], chain.sidechainEnvelope, sr, cache.pump);
    chain.pumpGain += cache.pumpSmoothing * (target - chain.pumpGain);
    pumpGain[i] = chain.pumpGain;
  }
  const double og = cache.outputGain(v[kOutput], [](double db) { return std::pow(10.0, db / 20.0); });
  for (int i = 0; i < n; ++i) {
    left[i] = outputChannel(chain.dcBlocker, 0, left[i] * pumpGain[i], og, cache.dcBlocker);
    right[i] = outputChannel(chain.dcBlocker, 1, right[i] * pumpGain[i], og, cache.dcBlocker);
  }
}

}  // namespace bass
