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

namespace {

// The chain for n frames; kFrames is n when it is known when compiling (1 for the runs of
// 1-sample blocks), else 0. Each stage copies its memories into locals for the run and stores
// them back afterwards: the delay lines and the output arrays hold doubles too, and a write
// through them could otherwise be the memory of a filter, which keeps every recurrence going
// through memory.
template <int kFrames>
void processFrames(MasterChain& chain, const ChainSettings& settings, double tempo, const double* songPositions,
                   const double* sidechainLevels, double* left, double* right, int frames) {
  const int n = kFrames > 0 ? kFrames : frames;
  const double sr = chain.sampleRate;
  ChainCache& cache = chain.cache;
  double* const signal[2] = {left, right};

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
  const double modulationSpeed = settings.modulationSpeed;
  RunMemory<kFrames, double> phase = chain.modulationPhase;
  double modulationPhase[kChainBlock];
  for (int i = 0; i < n; ++i) {
    phase += modulationSpeed / sr;
    phase -= std::floor(phase);
    modulationPhase[i] = phase;
  }
  storeBack(chain.modulationPhase, phase);
  RunMemory<kFrames, const ModulationSettings> modulation = settings.modulation;
  RunMemory<kFrames, std::array<double, 2>> modulationLowCut = chain.modulationLowCut;
  RunMemory<kFrames, std::array<PhaserState, 2>> phaser = chain.phaser;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double in = signal[c][i];
      modulationLowCut[c] += (in - modulationLowCut[c]) * lc;
      const double h = in - modulationLowCut[c];
      const double lfo = modulation.effect == kModOff ? 0.0 : math::sin(kTwoPi * (modulationPhase[i] + 0.25 * c));
      signal[c][i] = in + processModulation(chain.modulationLines[c], phaser[c], modulation, h, lfo, sr);
    }
  }
  storeBack(chain.modulationLowCut, modulationLowCut);
  storeBack(chain.phaser, phaser);

  // Echo and reverb, fed from above the low cut.
  const double beats = settings.delayBeats;
  const bool pingPong = settings.pingPong;
  const double feedback = settings.delayFeedback;
  const double reverbSize = settings.reverbSize;
  const double reverbDamping = settings.reverbDamping;
  const double delayMix = settings.delayMix;
  const double reverbMix = settings.reverbMix;
  const double echoDamping = cache.echoDamping;
  RunMemory<kFrames, EchoState> echo = chain.echo;
  RunMemory<kFrames, ReverbState> reverb = chain.reverb;
  for (int i = 0; i < n; ++i) {
    const double d = advanceEchoTime(echo, tempo, beats, sr);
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

  // Width with mono below, then pump, output gain, DC blocker and limiter.
  const double cm = settings.monoBelow;
  const double widthPercent = settings.widthPercent;
  RunMemory<kFrames, WidthState> width = chain.width;
  for (int i = 0; i < n; ++i) applyWidth(width, left[i], right[i], cm, widthPercent);
  storeBack(chain.width, width);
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

}  // namespace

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

void processMasterChain(MasterChain& chain, const ChainSettings& settings, double tempo, const double* songPositions,
                        const double* sidechainLevels, double* left, double* right, int n) {
  if (n == 1) {
    processFrames<1>(chain, settings, tempo, songPositions, sidechainLevels, left, right, 1);
  } else {
    processFrames<0>(chain, settings, tempo, songPositions, sidechainLevels, left, right, n);
  }
}

}  // namespace bass
