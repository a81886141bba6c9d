#include "engine/masterchain.h"

#include <cmath>

#include "engine/dsp.h"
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
  for (DelayLine& line : chain.modulation.lines) resizeDelayLine(line, modulationSize);
  for (DelayLine& line : chain.echoLines) resizeDelayLine(line, echoSize);
  for (int i = 0; i < 4; ++i)
    resizeDelayLine(chain.reverbLines[i], static_cast<size_t>(std::floor(sampleRate * kReverbLineSeconds[i])) + 3);
  resetMasterChain(chain);
}

void resetMasterChain(MasterChain& chain) {
  const double echoTime = chain.echo.time;
  chain.echo = EchoState{};
  chain.echo.time = echoTime;
  chain.compressor = CompressorState{};
  chain.pump = PumpState{};
  clearStereoEq(chain.eq);
  chain.modulation.phase = 0.0;
  chain.modulation.lowCut[0] = chain.modulation.lowCut[1] = 0.0;
  chain.modulation.phaser[0] = chain.modulation.phaser[1] = PhaserState{};
  for (DelayLine& line : chain.modulation.lines) clearDelayLine(line);
  for (DelayLine& line : chain.echoLines) clearDelayLine(line);
  for (DelayLine& line : chain.reverbLines) clearDelayLine(line);
  chain.width = WidthState{};
  chain.dcBlocker = DcBlockerState{};
  chain.reverb = ReverbState{};
}

void flushQuietMemories(MasterChain& chain) {
  bool eqQuiet = true;
  for (int band = 0; band < 4; ++band) {
    for (int c = 0; c < 2; ++c) {
      const double memories[2] = {chain.eq.z1[band][c], chain.eq.z2[band][c]};
      eqQuiet = eqQuiet && allQuiet(memories, 2);
    }
  }
  if (eqQuiet) clearStereoEq(chain.eq);
  ModulationState& modulation = chain.modulation;
  flushIfQuiet(modulation.lowCut, 2);
  for (PhaserState& phaser : modulation.phaser) {
    if (allQuiet(phaser.input, 4) && allQuiet(phaser.output, 4)) phaser = PhaserState{};
  }
  flushQuietEcho(chain.echo);
  flushQuietReverb(chain.reverb);
  double width[2] = {chain.width.l1, chain.width.l2};
  flushIfQuiet(width, 2);
  chain.width.l1 = width[0];
  chain.width.l2 = width[1];
  DcBlockerState& blocker = chain.dcBlocker;
  if (allQuiet(blocker.previousInput, 2) && allQuiet(blocker.previousOutput, 2)) blocker = DcBlockerState{};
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
  EqBand* const bands = chain.eq.bands;
  designEqBand(bands[0], kLowShelf, v[kLowShelfGain], v[kLowShelfFrequency], 0.0, sr);
  designEqBand(bands[1], kPeak, v[kLowMidGain], v[kLowMidFrequency], v[kLowMidQ], sr);
  designEqBand(bands[2], kPeak, v[kHighMidGain], v[kHighMidFrequency], v[kHighMidQ], sr);
  designEqBand(bands[3], kHighShelf, v[kHighShelfGain], v[kHighShelfFrequency], 0.0, sr);
}

ChainSettings chainSettings(MasterChain& chain, const double* v) {
  const double sr = chain.sampleRate;
  ChainCache& cache = chain.cache;
  ChainSettings s;
  s.eqEnabled = v[kEqEnabled];
  s.compressor = CompressorSettings{v[kCompressorThreshold], v[kCompressorRatio], v[kCompressorAttack],
                                    v[kCompressorRelease], v[kCompressorMix]};
  s.lowCut = cache.lowCut(v[kFxLowCut], [sr](double hz) { return 1.0 - std::exp(-kTwoPi * hz / sr); });
  s.modulationSpeed = v[kModulationSpeed];
  s.modulation = ModulationSettings{static_cast<int>(v[kModulationEffect]), v[kModulationDepth], v[kModulationMix]};
  s.delayBeats = beatLength(v[kDelayDivision]);
  s.pingPong = v[kDelayMode] > 0.5;
  s.delayFeedback = v[kDelayFeedback];
  s.reverbSize = v[kReverbSize];
  s.reverbDamping = v[kReverbDamping];
  s.delayMix = v[kDelayMix] / 100.0;
  s.reverbMix = v[kReverbMix] / 100.0;
  s.monoBelow = cache.monoBelow(v[kMonoBelow], [sr](double hz) { return monoBelowCoefficient(hz, sr); });
  s.widthPercent = v[kStereoWidth];
  s.pump = PumpSettings{static_cast<int>(v[kPumpMode]), v[kPumpDepth], v[kPumpRecovery], v[kPumpCurve],
                        v[kSidechainThreshold], v[kSidechainAttack], v[kSidechainRelease]};
  s.outputGain = cache.outputGain(v[kOutput], [](double db) { return std::pow(10.0, db / 20.0); });
  return s;
}

}  // namespace bass
