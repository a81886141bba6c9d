#include "engine/masterchain.h"

#include <cmath>

#include "engine/wobble.h"
#include "params/paramtable.h"

namespace bass {

void prepareMasterChain(MasterChain& chain, double sampleRate) {
  chain.sampleRate = sampleRate;
  chain.lowCut = Memo{};
  chain.eq.prepare(sampleRate);
  chain.compressor.prepare(sampleRate);
  chain.modulation.prepare(sampleRate);
  chain.echo.prepare(sampleRate);
  chain.reverb.prepare(sampleRate);
  chain.width.prepare(sampleRate);
  chain.pump.prepare(sampleRate);
  chain.output.prepare(sampleRate);
}

void resetMasterChain(MasterChain& chain) {
  chain.eq.reset();
  chain.compressor.reset();
  chain.modulation.reset();
  chain.echo.reset();
  chain.reverb.reset();
  chain.width.reset();
  chain.pump.reset();
  chain.output.reset();
}

void flushQuietMemories(MasterChain& chain) {
  chain.eq.flushQuiet();
  chain.modulation.flushQuiet();
  chain.echo.flushQuiet();
  chain.reverb.flushQuiet();
  chain.width.flushQuiet();
  chain.output.flushQuiet();
}

ChainSettings chainSettings(MasterChain& chain, const double* v) {
  const double sr = chain.sampleRate;
  ChainSettings s;
  s.eqEnabled = v[kEqEnabled];
  s.compressor = CompressorSettings{v[kCompressorThreshold], v[kCompressorRatio], v[kCompressorAttack],
                                    v[kCompressorRelease], v[kCompressorMix]};
  s.lowCut = chain.lowCut(v[kFxLowCut], [sr](double hz) { return 1.0 - std::exp(-kTwoPi * hz / sr); });
  s.modulationSpeed = v[kModulationSpeed];
  s.modulation = ModulationSettings{static_cast<int>(v[kModulationEffect]), v[kModulationDepth], v[kModulationMix]};
  s.echo = EchoSettings{beatLength(v[kDelayDivision]), v[kDelayMode] > 0.5, v[kDelayFeedback]};
  s.reverbSize = v[kReverbSize];
  s.reverbDamping = v[kReverbDamping];
  s.delayMix = v[kDelayMix] / 100.0;
  s.reverbMix = v[kReverbMix] / 100.0;
  s.monoBelow = chain.width.pole(v[kMonoBelow]);
  s.widthPercent = v[kStereoWidth];
  s.pump = PumpSettings{static_cast<int>(v[kPumpMode]), v[kPumpDepth], v[kPumpRecovery], v[kPumpCurve],
                        v[kSidechainThreshold], v[kSidechainAttack], v[kSidechainRelease]};
  s.outputGain = chain.output.gain(v[kOutput]);
  return s;
}

}  // namespace bass
