#include "engine/masterchain.h"

#include <algorithm>
#include <cmath>

#include "engine/wobble.h"
#include "params/paramtable.h"

namespace bass {

namespace {

// Takes the values written to a line since the last check when `look` is set (else forgets what
// was known of the line); true when every value the line can return is zero.
bool watchLine(LineWatch& watch, const DelayLine& line, bool look) {
  const int64_t size = delayLineSize(line);
  int64_t written = line.writeIndex - watch.checkedIndex;
  if (written < 0) written += size;
  watch.checkedIndex = line.writeIndex;
  if (!look) {
    watch.zeros = 0;
    return false;
  }
  // The newest values first, back to the first one that is not zero.
  int64_t trailing = 0;
  int64_t i = line.writeIndex;
  for (; trailing < written; ++trailing) {
    i = i == 0 ? size - 1 : i - 1;
    if (line.data[static_cast<size_t>(i)] != 0.0) break;
  }
  watch.zeros = trailing == written ? std::min(size, watch.zeros + written) : trailing;
  // The line returns only what was written since its last clear.
  return watch.zeros >= delayLineWrittenEnd(line);
}

// Lines just cleared hold nothing.
void clearWatches(MasterChain& chain) {
  for (LineWatch& w : chain.modulationLines) w = LineWatch{};
  for (LineWatch& w : chain.echoLines) w = LineWatch{};
  for (LineWatch& w : chain.reverbLines) w = LineWatch{};
  chain.silent = false;
  chain.linesWrapped = false;
  chain.watchesCurrent = true;
}

// The chain's lines, for what is done to all of them.
template <typename F>
void forEachLine(MasterChain& chain, F f) {
  for (int c = 0; c < 2; ++c) f(chain.modulationLines[c], chain.modulation.lines[c]);
  for (int c = 0; c < 2; ++c) f(chain.echoLines[c], chain.echo.lines[c]);
  for (int i = 0; i < 4; ++i) f(chain.reverbLines[i], chain.reverb.lines[i]);
}

}  // namespace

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
  clearWatches(chain);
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
  clearWatches(chain);
}

void flushQuietMemories(MasterChain& chain) {
  // The sidechain detector moves on its own; every other memory of a silent chain is zero.
  chain.pump.flushQuiet();
  if (chain.silent) return;
  chain.eq.flushQuiet();
  chain.compressor.flushQuiet();
  chain.modulation.flushQuiet();
  chain.echo.flushQuiet();
  chain.reverb.flushQuiet();
  chain.width.flushQuiet();
  chain.output.flushQuiet();
}

void checkSilence(MasterChain& chain) {
  // Still set: every run since the last check was silence, which leaves a silent chain silent
  // and its lines holding only zeros.
  // (The lines' watches start afresh once it wakes.)
  if (chain.silent) return;
  // While sound reaches the output, the DC blocker's memories are not zero, and neither are
  // those of the stages with lines, which see the same sound: the watches then start afresh
  // at the next check that gets past this one.
  if (!chain.output.silent()) {
    chain.watchesCurrent = false;
    return;
  }
  if (!chain.watchesCurrent) {
    forEachLine(chain, [](LineWatch& watch, const DelayLine& line) { watch = LineWatch{line.writeIndex, 0}; });
    chain.watchesCurrent = true;
    return;
  }
  // Every line is looked at, so that each watch knows where its line stands.
  bool silent = chain.eq.silent() && chain.compressor.silent() && chain.width.silent();
  const bool modulation = chain.modulation.silent();
  for (int c = 0; c < 2; ++c) silent = watchLine(chain.modulationLines[c], chain.modulation.lines[c], modulation) && silent;
  const bool echo = chain.echo.silent();
  for (int c = 0; c < 2; ++c) silent = watchLine(chain.echoLines[c], chain.echo.lines[c], echo) && silent;
  const bool reverb = chain.reverb.silent();
  for (int i = 0; i < 4; ++i) silent = watchLine(chain.reverbLines[i], chain.reverb.lines[i], reverb) && silent;
  chain.silent = silent && modulation && echo && reverb;
  bool wrapped = true;
  forEachLine(chain, [&wrapped](LineWatch&, const DelayLine& line) {
    wrapped = wrapped && line.wrappedEnd == delayLineSize(line);
  });
  chain.linesWrapped = chain.silent && wrapped;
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
