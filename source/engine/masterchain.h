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

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bass {

// How much of a delay line is known to hold only zeros: at each control-rate check the values
// written since the previous one are read, while the line's stage is otherwise silent.
struct LineWatch {
  int64_t checkedIndex = 0;  // the write index at the previous check
  int64_t zeros = 0;         // how many of the latest values written are exactly zero (at most the size)
};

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
  // Set at a control-rate check when every memory of every stage is exactly zero, lines
  // included, and cleared by the first run whose input is not all zero: while it is set, a run
  // of silence leaves every memory at zero and returns silence.
  bool silent = false;
  LineWatch modulationLines[2];
  LineWatch echoLines[2];
  LineWatch reverbLines[4];
  // Set with `silent` while every line has wrapped since its last clear: runs of silence then
  // only move the lines' write indices on.
  bool linesWrapped = false;
  // Cleared when a check skips the watches; the next one that reaches them starts them afresh.
  bool watchesCurrent = true;
};

// Prepares each stage for a rate: sizes the delay lines, forgets the coefficients and clears
// every memory (not the echo time). The EQ is designed at the next design.
void prepareMasterChain(MasterChain& chain, double sampleRate);
// Clears lines, filter memories and detectors; the coefficients and the echo time stay.
void resetMasterChain(MasterChain& chain);
// Sets the recursive memories of each stage that has gone quiet (below kQuietLevel) to exact zero,
// so that a tail reaches silence; called once every kEqDesignInterval samples.
void flushQuietMemories(MasterChain& chain);
// Sets chain.silent from the stages' memories and what their lines were given since the last
// check; called after each flushQuietMemories.
void checkSilence(MasterChain& chain);
// Clears chain.silent before a run that is not silence; the lines' watches start afresh.
inline void wakeMasterChain(MasterChain& chain) {
  chain.silent = false;
  chain.watchesCurrent = false;
}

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
// same bits as n single frames. kFrame (n is 1) evaluates the compressor's power and that of the
// pump's recovery curve in one group, and takes the modulation's phase and left LFO sine from
// frameLfo when it is not null (evaluated in the voice's group).
template <bool kFrame = false, LaneForm kForm = LaneForm::Shared>
inline void processMasterChain(MasterChain& chain, const ChainSettings& settings, double tempo,
                               const double* songPositions, const double* sidechainLevels, double* left,
                               double* right, int n, const FrameLfo* frameLfo = nullptr, int tick = 0) {
  // tick (0: none): the control tick inside the run, where each stage flushes its quiet memories
  // as flushQuietMemories does.
  // The values that follow the song position, the sidechain and the chain's own clocks rather
  // than the signal come first, so that in a run of one frame they are worked out while the
  // signal's stages wait on each other.
  double pumpGain[kMaxRun];
  // In a frame of "4/4 SYNC" the pump's gain waits for its power, which the compressor's joins.
  const bool pumpPower = kFrame && settings.pump.mode == kPumpSync;
  double pumpBase = 0.0;
  bool pumpFresh = false;
  if (pumpPower) {
    pumpFresh = pumpFrameBase(chain.pump, settings.pump, songPositions[0], pumpBase);
  } else {
    chain.pump.gains(settings.pump, songPositions, sidechainLevels, pumpGain, n, tick);
  }
  double lfo[2][kMaxRun];
  if constexpr (kFrame) {
    modulationFrameLfos(chain.modulation, settings.modulationSpeed, settings.modulation.effect == kModOff,
                        frameLfo, lfo);
  } else {
    chain.modulation.lfos<kForm>(settings.modulationSpeed, settings.modulation.effect == kModOff, lfo, n);
  }
  double echoTime[kMaxRun];
  chain.echo.times(tempo, settings.echo.beats, echoTime, n);

  if constexpr (kFrame) {
    chain.eq.process(settings.eqEnabled, left, right, n);
    double bases[2];
    double exponents[2];
    double powers[2];
    int count = 0;
    const bool above =
        compressorFrameRatio(chain.compressor, settings.compressor, left[0], right[0], bases[0], exponents[0]);
    if (above) ++count;
    if (pumpFresh) {
      bases[count] = pumpBase;
      exponents[count] = settings.pump.curve;
      ++count;
    }
    if (count == 2) {
      math::powGroup(bases, exponents, powers, 2);
    } else if (count == 1) {
      powers[0] = math::pow(bases[0], exponents[0]);
    }
    applyCompressorFrame(chain.compressor, settings.compressor, above ? powers[0] : 1.0, left, right);
    if (pumpPower) {
      pumpGain[0] = pumpFrameGain(chain.pump, settings.pump, pumpFresh, pumpFresh ? powers[count - 1] : 0.0);
    }
    chain.modulation.process(settings.modulation, settings.lowCut, lfo, left, right, n);
  } else {
    // The compressor's detector follows the EQ's pass over the run, and its gains are applied as
    // the modulation takes the frames.
    double compressorGain[kMaxRun];
    chain.compressor.gainsAfter(settings.compressor, compressorGain, n,
                                [&](auto&& frame, auto&& flush, int count) {
                                  chain.eq.process(settings.eqEnabled, left, right, count, frame, tick, flush);
                                });
    chain.modulation.processScaled(settings.modulation, settings.lowCut, lfo, compressorGain, left, right, n, tick);
  }

  // Echo and reverb, both fed from above the low cut, their returns added to the signal.
  const double* const signal[2] = {left, right};
  double fed[2][kMaxRun];
  double echo[2][kMaxRun];
  chain.echo.process(settings.echo, settings.lowCut, signal, echoTime, fed, echo, n, tick);
  double reverb[2][kMaxRun];
  chain.reverb.process(fed, settings.reverbSize, settings.reverbDamping, reverb, n, tick);
  for (int i = 0; i < n; ++i) {
    left[i] += settings.delayMix * echo[0][i] + settings.reverbMix * reverb[0][i];
    right[i] += settings.delayMix * echo[1][i] + settings.reverbMix * reverb[1][i];
  }

  chain.width.process(settings.monoBelow, settings.widthPercent, left, right, n, tick);
  if constexpr (kFrame) {
    processOutputFrame(chain.output, pumpGain[0], settings.outputGain, left, right);
  } else {
    chain.output.process<kForm>(pumpGain, settings.outputGain, left, right, n, tick);
  }
}

// What n writes of zero do to a line that holds only zeros: the write index moves on the same
// way (a delay read between two samples interpolates with weights that depend on where the
// index stands), and indices not yet written since the last clear are set to zero.
inline void advanceSilentLine(DelayLine& line, int n) {
  const int64_t size = delayLineSize(line);
  int64_t index = line.writeIndex;
  if (line.wrappedEnd == 0) {
    const int64_t first = std::min<int64_t>(n, size - index);
    std::fill_n(line.data.begin() + index, first, 0.0);
    std::fill_n(line.data.begin(), n - first, 0.0);
  }
  index += n;
  if (index >= size) {
    index -= size;
    line.wrappedEnd = size;
  }
  line.writeIndex = index;
}

// What processMasterChain does to a run of zero frames while chain.silent is set, without the
// signal's work: every memory stays zero and each frame comes out as +0 (the EQ turns a zero of
// either sign into +0, and every later stage keeps it), so only what moves without input is
// advanced: the pump's gain and detector, the LFO phase, the echo time's glide, the
// compressor's gain glide and the lines' write indices. The frames are set to +0, unless the
// caller knows that they all are already (framesArePositiveZero).
inline void advanceSilentMasterChain(MasterChain& chain, const ChainSettings& settings, double tempo,
                                     const double* songPositions, const double* sidechainLevels, double* left,
                                     double* right, int n, bool framesArePositiveZero = false) {
  chain.pump.advance(settings.pump, songPositions, sidechainLevels, n);
  chain.modulation.advancePhase(settings.modulationSpeed, n);
  chain.echo.advanceTimes(tempo, settings.echo.beats, n);
  chain.compressor.advanceSilent(n);
  if (chain.linesWrapped) {
    const auto moveOn = [n](DelayLine& line) {
      line.writeIndex += n;
      if (line.writeIndex >= delayLineSize(line)) line.writeIndex -= delayLineSize(line);
    };
    for (DelayLine& line : chain.modulation.lines) moveOn(line);
    for (DelayLine& line : chain.echo.lines) moveOn(line);
    for (DelayLine& line : chain.reverb.lines) moveOn(line);
  } else {
    for (DelayLine& line : chain.modulation.lines) advanceSilentLine(line, n);
    for (DelayLine& line : chain.echo.lines) advanceSilentLine(line, n);
    for (DelayLine& line : chain.reverb.lines) advanceSilentLine(line, n);
  }
  if (!framesArePositiveZero) {
    for (int i = 0; i < n; ++i) left[i] = right[i] = 0.0;
  }
}

}  // namespace bass
