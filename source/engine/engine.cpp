#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bass {

Engine::Engine() {
  setDefaultValues(params);
  clearNotes(notes);
  prepare(48000.0);
}

void Engine::prepare(double rate) {
  codePath = chooseCodePath();
  sampleRate = rate;
  prepareValues(params, rate);
  prepareVoice(voice, rate);
  voice.sineWobble = sineWobbleRunFor(codePath);
  prepareMasterChain(master, rate);
  master.pump.syncRun = pumpSyncRunFor(codePath);
  master.eq.design(params.current.data());
  analysis.sampleRate = rate;
  reset();
}

void Engine::reset() {
  params.normalized[kPitchBend] = 0.5;
  params.target[kPitchBend] = params.current[kPitchBend] = 0.0;
  params.target[kSustainPedal] = params.current[kSustainPedal] = 0.0;
  params.normalized[kSustainPedal] = 0.0;
  clearNotes(notes);
  resetVoice(voice);
  resetMasterChain(master);
  clearAnalysis(analysis);
}

namespace {

// What the voice and the chain read of each frame of a run besides the signal.
struct RunInputs {
  double songPositions[kMaxRun];
  double sidechainLevels[kMaxRun];  // finite magnitudes
};

// Each frame's sidechain level: its magnitude, or 0 when it is not finite.
inline void cleanSidechainLevels(const double* levels, double* clean, int n) {
  for (int i = 0; i < n; ++i) clean[i] = std::isfinite(levels[i]) ? std::fabs(levels[i]) : 0.0;
}

// Each frame's song position; after each frame the position moves on at the tempo. One that
// overflows starts again from zero, as if the host had never sent one.
inline void advanceSongPosition(double& position, double tempo, double sampleRate, double* positions, int n) {
  const double step = tempo / (60.0 * sampleRate);
  // Far from the largest double no sum of a run can overflow: the test per frame is left out.
  constexpr double kFar = 0x1p1000;
  if (std::fabs(position) < kFar && std::fabs(step) < kFar) {
    double p = position;
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
      positions[i] = p;
      p = p + step;
    }
    position = p;
    return;
  }
  for (int i = 0; i < n; ++i) {
    positions[i] = position;
    const double next = position + tempo / (60.0 * sampleRate);
    position = std::fabs(next) <= std::numeric_limits<double>::max() ? next : 0.0;
  }
}

// The baseline path's runs of more than one frame call the voice (whose sounding part is a piece
// of its own) and the analysis through these, each compiled on its own: with only SSE2's sixteen
// registers a run with every stage inlined spills more than the calls cost. The AVX2 path and the
// baseline's run of one frame keep every stage inlined; so does the master chain, which measured
// better inside the run.
[[gnu::noinline, gnu::flatten]] bool renderVoiceBaseline(Voice& voice, ParameterValues& params,
                                                         const double* songPositions, double* left, double* right,
                                                         int n, FrameLane* lane) {
  return renderVoice<false, true>(voice, params, songPositions, left, right, n, lane);
}

[[gnu::noinline, gnu::flatten]] void analyseBaseline(Analysis& a, const double* left, const double* right, int n) {
  analyse(a, left, right, n);
}

}  // namespace

Frame Engine::renderSample(double sidechainLevel) {
  Frame frame;
  renderBlock(1, &sidechainLevel, &frame.left, &frame.right);
  return frame;
}

template <CodePath path>
[[gnu::always_inline]] inline void Engine::renderRuns(int n, const double* sidechainLevels, double* left,
                                                     double* right) {
  const auto renderFrame = [this](const double* sidechainLevel, double* l, double* r) {
    if constexpr (path == CodePath::Avx2) {
      renderOneFrameAvx2(sidechainLevel, l, r);
    } else {
      renderOneFrame(sidechainLevel, l, r);
    }
  };
  int done = 0;
  while (done < n) {
    const int length = beginRun(n - done);
    if (length == 1) {
      renderFrame(sidechainLevels + done, left + done, right + done);
    } else if constexpr (path == CodePath::Avx2) {
      renderRunAvx2(length, sidechainLevels + done, left + done, right + done);
    } else {
      renderRun<false, true>(length, sidechainLevels + done, left + done, right + done);
    }
    done += length;
  }
}

void Engine::renderBlock(int n, const double* sidechainLevels, double* left, double* right) {
  // A block of one frame, as hosts send them for sample-accurate automation, is a run of one:
  // its frame goes straight to the path's frame function.
  if (n == 1) {
    // Mostly the frame's beginning is a counter only: then nothing here needs a register saved.
    if (params.settled && controlCounter + 1 < kEqDesignInterval && notes.auditionSamplesLeft <= 0) {
      ++controlCounter;
    } else {
      beginFrameOutOfLine();
    }
#if VORNBASS_HAS_AVX2_PATH
    if (codePath == CodePath::Avx2) {
      renderOneFrameAvx2(sidechainLevels, left, right);
      return;
    }
#endif
    renderOneFrame(sidechainLevels, left, right);
    return;
  }
#if VORNBASS_HAS_AVX2_PATH
  if (codePath == CodePath::Avx2) {
    renderBlockAvx2(n, sidechainLevels, left, right);
    return;
  }
#endif
  renderBlockBaseline(n, sidechainLevels, left, right);
}

[[gnu::noinline]] void Engine::beginFrameOutOfLine() { beginFrame(); }

// Out of line, so that renderBlock's frame of one pays none of the runs' register saves.
[[gnu::noinline]] void Engine::renderBlockBaseline(int n, const double* sidechainLevels, double* left,
                                                   double* right) {
  renderRuns<CodePath::Baseline>(n, sidechainLevels, left, right);
}

[[gnu::always_inline]] inline void Engine::beginFrame() {
  // Continuous sound parameters glide toward their targets (pitch bend follows per sample in
  // the voice).
  if (!params.settled) {
    smoothValues(params);
    settingsCurrent = false;
  }

  // Control rate: the EQ's design every kEqDesignInterval samples, and the chain's stages that
  // a tail has left almost silent set to silence.
  if (controlCounter + 1 >= kEqDesignInterval) {
    controlCounter = 0;
    master.eq.design(params.current.data());
    flushQuietMemories(master);
    checkSilence(master);
  } else {
    ++controlCounter;
  }

  // End of an audition.
  if (notes.auditionSamplesLeft > 0 && --notes.auditionSamplesLeft == 0) releaseKey(kAuditionKey);
}

int Engine::beginRun(int available) {
  // The silence check of a tick that a playing run took with it, on the state after that run:
  // the check only reads, and a chain it finds silent is skipped exactly.
  if (silenceCheckDue) {
    silenceCheckDue = false;
    checkSilence(master);
  }
  runTick = 0;
  beginFrame();
  // Settled parameters let the following samples share this sample's values, up to the next EQ
  // update and short of the audition's end; the steps above are then counters only.
  int length = 1;
  if (params.settled) {
    length = std::min({available, kMaxRun, kEqDesignInterval - controlCounter});
    if (notes.auditionSamplesLeft > 0) {
      length = std::min(length, notes.auditionSamplesLeft);
    } else if (const int longest = std::min(available, kMaxRun); length < longest) {
      // A run may take the next control tick with it, so that blocks of 32 and their multiples
      // need no run of one at each tick.
      if (idleAcrossTick()) {
        // An idle instance's tick changes nothing it would not change at its own sample: the EQ
        // is designed from the same settled values and a silent chain does not use it, a silent
        // chain's memories are zero, and the sidechain envelope, which alone is flushed then,
        // stands still outside "EXTERNAL SC".
        length = longest;
        master.eq.design(params.current.data());
        flushQuietMemories(master);
      } else if (!master.silent && master.eq.designedFor(params.current.data())) {
        // A playing run: the EQ's design would change nothing, each stage flushes its quiet
        // memories at the tick's frame, and the silence check follows the run.
        runTick = length;
        length = longest;
        silenceCheckDue = true;
      }
    }
  }
  controlCounter = (controlCounter + length - 1) % kEqDesignInterval;
  if (notes.auditionSamplesLeft > 0) notes.auditionSamplesLeft -= length - 1;
  return length;
}

bool Engine::idleAcrossTick() const {
  return master.silent && voice.ampStage == kIdle && voice.subStage == kIdle && settingsCurrent &&
         chainSettings.pump.mode != kPumpExternal;
}

void Engine::updateSettings() {
  updateVoiceSettings(voice, params.current.data());
  chainSettings = bass::chainSettings(master, params.current.data());
  settingsCurrent = true;
}

template <bool kFrame, bool kPieces>
[[gnu::flatten]] void Engine::renderRun(int n, const double* sidechainLevels, double* left, double* right) {
  if (n < 1) __builtin_unreachable();  // beginRun's lengths are 1 or more
  if (!settingsCurrent) updateSettings();
  RunInputs in;
  advanceSongPosition(songPosition, tempo, sampleRate, in.songPositions, n);

  // A frame lends the fourth lane of the voice's sine group to the modulation's left LFO.
  FrameLane lane;
  FrameLfo frameLfo{};
  if (kFrame && chainSettings.modulation.effect != kModOff) {
    frameLfo.phase = modulationFramePhase(master.modulation, chainSettings.modulationSpeed);
    lane.wanted = true;
    lane.argument = leftArgument(frameLfo.phase);
  }
  bool voiceSlept;
  if constexpr (kPieces) {
    voiceSlept = renderVoiceBaseline(voice, params, in.songPositions, left, right, n, &lane);
  } else {
    voiceSlept = renderVoice<kFrame>(voice, params, in.songPositions, left, right, n, &lane);
  }
  // A silent chain given silence gives silence: then only what moves without input moves on.
  if (master.silent && !voiceSlept && !silentFrames(left, right, n)) wakeMasterChain(master);
  const bool skipChain = master.silent && skipSilentChain;
  // The sidechain levels are read by the chain's stages, and by a skipped chain only for the
  // pump's detector.
  if (!skipChain || chainSettings.pump.mode == kPumpExternal) {
    cleanSidechainLevels(sidechainLevels, in.sidechainLevels, n);
  }
  if (skipChain) {
    // A voice that slept through the run has set every frame to +0 already.
    advanceSilentMasterChain(master, chainSettings, tempo, in.songPositions, in.sidechainLevels, left, right, n,
                             voiceSlept);
  } else {
    frameLfo.leftSine = lane.sine;
    constexpr LaneForm form = kPieces ? LaneForm::Baseline : LaneForm::Shared;  // the pieces are the baseline's
    processMasterChain<kFrame, form>(master, chainSettings, tempo, in.songPositions, in.sidechainLevels, left, right,
                                     n, lane.done ? &frameLfo : nullptr, kFrame ? 0 : runTick);
    // Bypass silences the output; everything above keeps running.
    if (params.target[kBypass] > 0.5) {
      for (int i = 0; i < n; ++i) left[i] = right[i] = 0.0;
    }
  }
  if constexpr (kPieces) {
    analyseBaseline(analysis, left, right, n);
  } else {
    analyse(analysis, left, right, n);
  }
}

// The run of one frame has every stage inlined, so that their loops and local copies fall away.
// The voice's frame form pays only four lanes wide: the baseline path renders its frame as a run.
[[gnu::flatten]] void Engine::renderOneFrame(const double* sidechainLevel, double* left, double* right) {
  renderRun<false, false>(1, sidechainLevel, left, right);
}

#if VORNBASS_HAS_AVX2_PATH
// The same runs compiled for the x86-64-v3 level (AVX2, FMA, BMI2 …). Each is one function with
// every stage inlined, so all of the stages' code is compiled for the level; what lives in other
// files (settings, note changes) keeps its baseline code. Nothing may fuse a multiply and an add
// (the build passes -ffp-contract=off), or the two paths would round differently.
#define VORNBASS_AVX2 gnu::target("arch=x86-64-v3")

[[VORNBASS_AVX2, gnu::flatten]] void Engine::renderRunAvx2(int n, const double* sidechainLevels, double* left,
                                                          double* right) {
  renderRun<false, false>(n, sidechainLevels, left, right);
}

[[VORNBASS_AVX2, gnu::flatten]] void Engine::renderOneFrameAvx2(const double* sidechainLevel, double* left,
                                                               double* right) {
  renderRun<true, false>(1, sidechainLevel, left, right);
}

[[VORNBASS_AVX2]] void Engine::renderBlockAvx2(int n, const double* sidechainLevels, double* left, double* right) {
  renderRuns<CodePath::Avx2>(n, sidechainLevels, left, right);
}
#endif

}  // namespace bass
