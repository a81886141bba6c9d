// The voice's sleep: while both envelopes are idle it only moves its phases on, holds its filter
// and drive memories at 0 and is silent, so a note after silence starts like the first note after
// a reset; while either envelope sounds nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "host/patches.h"
#include "params/paramtable.h"
#include "support/engine_probe.h"

namespace bass {
namespace {

using enginetest::setNow;

uint64_t bitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

bool allBitsZero(const Lanes& x) { return bitsOf(x[0]) == 0 && bitsOf(x[1]) == 0; }

bool memoriesCleared(const Voice& v) {
  return allBitsZero(v.filter.ic1) && allBitsZero(v.filter.ic2) && allBitsZero(v.drive.warmth) &&
         allBitsZero(v.drive.antiAlias);
}

enum class Patch { kDefault, kHeavy, kSubOutlastsAmp, kAmpOutlastsSub };

// An engine whose voice the tests drive directly, with settled parameters: the default patch,
// the heavy one, or the default with one envelope releasing far longer than the other.
std::unique_ptr<Engine> patchEngine(Patch patch) {
  auto engine = std::make_unique<Engine>();
  if (patch == Patch::kHeavy) {
    for (const testing::PatchSetting& s : testing::kHeavyPatch) setNow(*engine, s.id, s.plain);
  }
  if (patch == Patch::kSubOutlastsAmp) {
    setNow(*engine, kAmpRelease, 20);
    setNow(*engine, kSubRelease, 600);
  }
  if (patch == Patch::kAmpOutlastsSub) {
    setNow(*engine, kAmpRelease, 600);
    setNow(*engine, kSubRelease, 20);
  }
  updateVoiceSettings(engine->voice, engine->params.current.data());
  return engine;
}

std::unique_ptr<Engine> engineWith(Patch patch) {
  auto engine = patchEngine(patch);
  setNow(*engine, kStereoDetune, 17);  // the two channels' phases apart
  updateVoiceSettings(engine->voice, engine->params.current.data());
  return engine;
}

// The voice's audio path as it runs while awake, for every sample: control stage, layers,
// filter, drive, sub and their sum; inlined whole, as the engine compiles its runs.
[[gnu::flatten]] void renderFullPath(Voice& voice, ParameterValues& params, const double* positions, double* left, double* right,
                    int n) {
  const VoiceSettings& s = voice.settings;
  VoiceControl control;
  const int awake = controlVoice(voice, params, positions, n, control);
  // Samples the control stage saw asleep get the gains and coefficients of silence.
  for (int i = awake; i < n; ++i) {
    control.filter[i] = filterCoefficientsForGain(filterGain(1000.0, voice.sampleRate), s.resonance);
    control.ampLevel[i] = control.subEnvLevel[i] = 0.0;
    control.ampWobbleGain[i] = control.subWobbleGain[i] = 1.0;
  }
  Lanes oversampled[2 * kMaxRun];
  renderFilteredLayers(voice.oscillatorPhases, voice.filter, s.waveform, s.layerGain, control.layerStep,
                       control.filter, s.filterMode, oversampled, n);
  Lanes synth[kMaxRun];
  processDrive(voice.drive, s.drive, oversampled, synth, n);
  double sub[kMaxRun];
  renderSub(voice.subPhase, s.softTriSub, control.subStep, sub, n);
  for (int i = 0; i < n; ++i) {
    voice.velocityGain += (voice.noteVelocity - voice.velocityGain) * params.smoothingCoefficient;
    const double subSignal = sub[i] * control.subEnvLevel[i] * control.subWobbleGain[i];
    left[i] = (s.subGain * subSignal + synth[i][0] * control.ampLevel[i] * control.ampWobbleGain[i]) *
              voice.velocityGain;
    right[i] = (s.subGain * subSignal + synth[i][1] * control.ampLevel[i] * control.ampWobbleGain[i]) *
               voice.velocityGain;
  }
}

// Song positions at 120 BPM, 48 kHz, from sample `first` on.
void songPositions(long first, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<double>(first + i) * (120.0 / (60.0 * 48000.0));
}

// The voice alone over `total` samples in runs cycling through 32, 1 and 7 samples; returns
// whether every run slept through. fullPath renders with the awake path throughout instead.
struct VoiceRun {
  long sample = 0;
  std::vector<double> left, right;
  bool allAsleep = true;
};

void renderVoiceFor(Voice& voice, ParameterValues& params, VoiceRun& run, int total, bool fullPath = false) {
  const int lengths[] = {32, 1, 7};
  int which = 0;
  run.left.clear();
  run.right.clear();
  run.allAsleep = true;
  for (int done = 0; done < total;) {
    const int n = std::min(lengths[which++ % 3], total - done);
    double positions[kMaxRun], l[kMaxRun], r[kMaxRun];
    songPositions(run.sample, n, positions);
    if (fullPath) {
      renderFullPath(voice, params, positions, l, r, n);
    } else {
      run.allAsleep = renderVoice(voice, params, positions, l, r, n) && run.allAsleep;
    }
    run.left.insert(run.left.end(), l, l + n);
    run.right.insert(run.right.end(), r, r + n);
    run.sample += n;
    done += n;
  }
}

// Plays a note for 0.2 s and releases it, then renders until both envelopes are idle.
void playAndRelease(Engine& engine, VoiceRun& run) {
  Voice& voice = engine.voice;
  voice.targetFrequency = 55.0;
  startVoice(voice, engine.params.current.data(), true);
  renderVoiceFor(voice, engine.params, run, 9600);
  releaseVoice(voice);
  for (int i = 0; i < 48000 * 20 && (voice.ampStage != kIdle || voice.subStage != kIdle); ++i)
    renderVoiceFor(voice, engine.params, run, 1);
  ASSERT_EQ(voice.ampStage, kIdle);
  ASSERT_EQ(voice.subStage, kIdle);
}

TEST(VoiceSleep, AsleepTheVoiceIsExactlySilentAndItsMemoriesStayCleared) {
  for (Patch patch : {Patch::kDefault, Patch::kHeavy}) {
    SCOPED_TRACE(static_cast<int>(patch));
    auto engine = engineWith(patch);
    Voice& voice = engine->voice;
    VoiceRun run;
    // A held note and its release, ending in the sample where both envelopes became idle: that
    // sample already sleeps.
    playAndRelease(*engine, run);
    EXPECT_TRUE(run.allAsleep);
    EXPECT_EQ(bitsOf(run.left.back()), 0u);
    EXPECT_EQ(bitsOf(run.right.back()), 0u);
    EXPECT_TRUE(memoriesCleared(voice));

    // Ten seconds of sleep: every run says so, every sample is +0.0 and the memories stay 0.
    renderVoiceFor(voice, engine->params, run, 480000);
    EXPECT_TRUE(run.allAsleep);
    const auto plusZero = [](double x) { return bitsOf(x) == 0; };
    EXPECT_TRUE(std::all_of(run.left.begin(), run.left.end(), plusZero));
    EXPECT_TRUE(std::all_of(run.right.begin(), run.right.end(), plusZero));
    EXPECT_TRUE(memoriesCleared(voice));
  }
}

TEST(VoiceSleep, APhraseFallsAsleepAtTheSameSampleInRunsOfAnyLength) {
  // The engine's own runs: blocks of 256 and of 1 give the same bits, through notes, their
  // release to silence and the next note after it.
  std::vector<double> outputs[2];
  const int blocks[2] = {256, 1};
  for (int k = 0; k < 2; ++k) {
    auto engine = engineWith(Patch::kHeavy);
    setNow(*engine, kAmpRelease, 30);
    setNow(*engine, kSubRelease, 30);
    std::vector<double> levels(256, 0.0), l(256), r(256);
    for (int block = 0; block < 1500; ++block) {
      if (block % 250 == 3) engine->noteOn(36 + block / 250, 0.8, -1);
      if (block % 250 == 60) engine->noteOff(36 + block / 250, -1);
      for (int done = 0; done < 256; done += blocks[k])
        engine->renderBlock(blocks[k], levels.data() + done, l.data() + done, r.data() + done);
      for (int i = 0; i < 256; ++i) {
        outputs[k].push_back(l[static_cast<size_t>(i)]);
        outputs[k].push_back(r[static_cast<size_t>(i)]);
      }
    }
    EXPECT_TRUE(engine->voice.ampStage == kIdle && memoriesCleared(engine->voice));
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  size_t differing = 0;
  for (size_t i = 0; i < outputs[0].size(); ++i) differing += bitsOf(outputs[0][i]) != bitsOf(outputs[1][i]);
  EXPECT_EQ(differing, 0u);
}

TEST(VoiceSleep, ThePhasesAndCarriedValuesRunOnAsTheFullPathWouldMoveThem) {
  for (Patch patch : {Patch::kDefault, Patch::kHeavy}) {
    SCOPED_TRACE(static_cast<int>(patch));
    auto engine = engineWith(patch);
    setNow(*engine, kGlide, 400);
    updateVoiceSettings(engine->voice, engine->params.current.data());
    VoiceRun run;
    playAndRelease(*engine, run);
    // While it sleeps the pitch still glides toward a new key and the pitch bend still moves.
    engine->voice.targetFrequency = 97.99885899543733;
    engine->params.target[kPitchBend] = 2.0;

    Voice reference = engine->voice;
    ParameterValues referenceParams = engine->params;
    VoiceRun referenceRun = run;
    renderVoiceFor(engine->voice, engine->params, run, 48000 * 30);
    renderVoiceFor(reference, referenceParams, referenceRun, 48000 * 30, true);

    const Voice& v = engine->voice;
    for (int layer = 0; layer < 2; ++layer) {
      for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(bitsOf(v.oscillatorPhases[layer][c]), bitsOf(reference.oscillatorPhases[layer][c]))
            << "layer " << layer << " channel " << c;
      }
    }
    EXPECT_EQ(bitsOf(v.subPhase), bitsOf(reference.subPhase));
    EXPECT_EQ(bitsOf(v.currentFrequency), bitsOf(reference.currentFrequency));
    EXPECT_EQ(bitsOf(v.wobbleValue), bitsOf(reference.wobbleValue));
    EXPECT_EQ(bitsOf(v.filterEnvelope), bitsOf(reference.filterEnvelope));
    EXPECT_EQ(bitsOf(v.velocityGain), bitsOf(reference.velocityGain));
    EXPECT_EQ(bitsOf(engine->params.current[kPitchBend]), bitsOf(referenceParams.current[kPitchBend]));
    // The full path kept driving its filter; asleep the memories stayed cleared.
    EXPECT_FALSE(memoriesCleared(reference));
    EXPECT_TRUE(memoriesCleared(v));
  }
}

TEST(VoiceSleep, ANoteAfterSilenceStartsLikeTheFirstNoteAfterAReset) {
  for (Patch patch : {Patch::kDefault, Patch::kHeavy}) {
    SCOPED_TRACE(static_cast<int>(patch));
    auto engine = engineWith(patch);
    Voice& played = engine->voice;
    VoiceRun run;
    playAndRelease(*engine, run);
    renderVoiceFor(played, engine->params, run, 48000);

    // A reset voice that shares only the free-running values of the one that played.
    auto fresh = engineWith(patch);
    Voice& reset = fresh->voice;
    resetVoice(reset);
    reset.oscillatorPhases = played.oscillatorPhases;
    reset.subPhase = played.subPhase;
    reset.wobbleValue = played.wobbleValue;
    reset.filterEnvelope = played.filterEnvelope;
    reset.currentFrequency = played.currentFrequency;
    reset.targetFrequency = played.targetFrequency;
    VoiceRun resetRun;
    resetRun.sample = run.sample;

    startVoice(played, engine->params.current.data(), true);
    startVoice(reset, fresh->params.current.data(), true);
    renderVoiceFor(played, engine->params, run, 24000);
    renderVoiceFor(reset, fresh->params, resetRun, 24000);
    size_t differing = 0;
    for (size_t i = 0; i < run.left.size(); ++i)
      differing += bitsOf(run.left[i]) != bitsOf(resetRun.left[i]) || bitsOf(run.right[i]) != bitsOf(resetRun.right[i]);
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(*std::max_element(run.left.begin(), run.left.end()), 0.01);
  }
}

TEST(VoiceSleep, NothingChangesWhileEitherEnvelopeSounds) {
  // A held note and its whole release tail, including the stretch where only one envelope is
  // still releasing, give the full path's bits.
  for (Patch patch : {Patch::kDefault, Patch::kHeavy, Patch::kSubOutlastsAmp, Patch::kAmpOutlastsSub}) {
    SCOPED_TRACE(static_cast<int>(patch));
    auto engine = engineWith(patch);
    Voice reference = engine->voice;
    ParameterValues referenceParams = engine->params;
    Voice& voice = engine->voice;
    VoiceRun run;
    VoiceRun referenceRun;
    startVoice(voice, engine->params.current.data(), true);
    startVoice(reference, referenceParams.current.data(), true);
    renderVoiceFor(voice, engine->params, run, 9600);
    renderVoiceFor(reference, referenceParams, referenceRun, 9600, true);
    releaseVoice(voice);
    releaseVoice(reference);
    int tail = 0;
    for (; voice.ampStage != kIdle || voice.subStage != kIdle; ++tail) {
      VoiceRun a, b;
      a.sample = b.sample = run.sample + tail;
      renderVoiceFor(voice, engine->params, a, 1);
      renderVoiceFor(reference, referenceParams, b, 1, true);
      if (voice.ampStage == kIdle && voice.subStage == kIdle) break;  // this sample sleeps
      run.left.push_back(a.left[0]);
      run.right.push_back(a.right[0]);
      referenceRun.left.push_back(b.left[0]);
      referenceRun.right.push_back(b.right[0]);
    }
    EXPECT_GT(tail, 400);
    size_t differing = 0;
    for (size_t i = 0; i < run.left.size(); ++i)
      differing += bitsOf(run.left[i]) != bitsOf(referenceRun.left[i]) ||
                   bitsOf(run.right[i]) != bitsOf(referenceRun.right[i]);
    EXPECT_EQ(differing, 0u);
  }
}

// What the sleep changes at a note after silence, against a voice that kept running its full
// path through the silence: the peak of the difference and how long it stays above -120 dBFS,
// of the voice alone and of the whole engine output (whose echo and reverb carry it on). Prints
// the figures; the voice's own difference must die away within the note's first 50 ms.
TEST(VoiceSleep, TheDifferenceAtANoteAfterSilenceDiesAway) {
  const struct {
    const char* name;
    Patch patch;
  } cases[] = {{"default", Patch::kDefault}, {"heavy", Patch::kHeavy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = patchEngine(c.patch);
    const double rate = engine->sampleRate;
    std::vector<double> levels(64, 0.0), l(64), r(64);
    const auto block = [&](Engine& e, int n) { e.renderBlock(n, levels.data(), l.data(), r.data()); };
    // A note, its release to silence, and half a second of silence; alongside, from the sample
    // the voice fell asleep on, a copy of it runs the full path with the same song positions.
    engine->noteOn(40, 0.9, -1);
    for (int i = 0; i < 300; ++i) block(*engine, 64);
    engine->noteOff(40, -1);
    while (engine->voice.ampStage != kIdle || engine->voice.subStage != kIdle) block(*engine, 1);
    Voice awake = engine->voice;
    ParameterValues awakeParams = engine->params;
    for (int i = 0; i < static_cast<int>(0.5 * rate); ++i) {
      const double position = engine->songPosition;
      double dl, dr;
      renderFullPath(awake, awakeParams, &position, &dl, &dr, 1);
      block(*engine, 1);
    }
    // The engine as it was before the sleep: the same, with the memories the full path left.
    Engine before = *engine;
    before.voice.filter = awake.filter;
    before.voice.drive = awake.drive;
    Voice voiceNow = engine->voice;
    Voice voiceBefore = before.voice;
    ParameterValues paramsNow = engine->params;
    ParameterValues paramsBefore = engine->params;

    constexpr double kThreshold = 1e-6;  // -120 dBFS
    struct Difference {
      double peak = 0.0;
      int lastAbove = -1;
      void add(int i, double a, double b) {
        const double d = std::fabs(a - b);
        peak = std::max(peak, d);
        if (d > kThreshold) lastAbove = i;
      }
    } ofEngine, ofVoice;
    engine->noteOn(43, 0.9, -1);
    before.noteOn(43, 0.9, -1);
    startVoice(voiceNow, paramsNow.current.data(), true);
    startVoice(voiceBefore, paramsBefore.current.data(), true);
    std::vector<double> l2(64), r2(64);
    const int length = static_cast<int>(4.0 * rate);
    for (int done = 0; done < length; done += 32) {
      engine->renderBlock(32, levels.data(), l.data(), r.data());
      before.renderBlock(32, levels.data(), l2.data(), r2.data());
      for (int i = 0; i < 32; ++i) {
        ofEngine.add(done + i, l[i], l2[i]);
        ofEngine.add(done + i, r[i], r2[i]);
      }
      double positions[kMaxRun], vl[kMaxRun], vr[kMaxRun], wl[kMaxRun], wr[kMaxRun];
      songPositions(done, 32, positions);
      renderVoice(voiceNow, paramsNow, positions, vl, vr, 32);
      renderVoice(voiceBefore, paramsBefore, positions, wl, wr, 32);
      for (int i = 0; i < 32; ++i) {
        ofVoice.add(done + i, vl[i], wl[i]);
        ofVoice.add(done + i, vr[i], wr[i]);
      }
    }
    const auto db = [](double x) { return 20.0 * std::log10(std::max(x, 1e-300)); };
    std::printf("%s patch, note after silence: voice difference peak %.3g (%.1f dBFS), above -120 dBFS for "
                "%.2f ms; engine output difference peak %.3g (%.1f dBFS), above -120 dBFS for %.2f ms\n",
                c.name, ofVoice.peak, db(ofVoice.peak), (ofVoice.lastAbove + 1) * 1000.0 / rate, ofEngine.peak,
                db(ofEngine.peak), (ofEngine.lastAbove + 1) * 1000.0 / rate);
    EXPECT_GT(ofVoice.peak, 0.0);  // the memories did differ
    EXPECT_LT(ofVoice.lastAbove, static_cast<int>(0.05 * rate));
  }
}

}  // namespace
}  // namespace bass
