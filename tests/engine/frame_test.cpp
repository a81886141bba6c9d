// The engine's per-sample frame: parameter smoothing, the 32-sample control rate, bypass,
// preparing for a rate, the song position, the audition's length and reset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/notetable.h"
#include "support/engine_probe.h"

namespace bass {
namespace {

using enginetest::channel;
using enginetest::isolateLayerA;
using enginetest::renderFrames;
using enginetest::samplesIn;
using enginetest::setNow;

// Engines are large (delay lines of several seconds); keep them off the stack.
std::unique_ptr<Engine> preparedEngine(double rate) {
  auto engine = std::make_unique<Engine>();
  engine->prepare(rate);
  return engine;
}

TEST(EngineFrame, ContinuousStepCovers63PercentIn8msAnd99Point3In40ms) {
  // Every continuous sound parameter and the pitch bend jump at once; each glides on its own.
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    if (kParamTable[id].stepCount == 0) ids.push_back(id);
  }
  ids.push_back(kPitchBend);
  for (double rate : {8000.0, 44100.0, 96000.0, 384000.0}) {
    SCOPED_TRACE(testing::Message() << "rate " << rate);
    auto engine = preparedEngine(rate);
    engine->noteOn(40, 1.0, 1);
    std::vector<double> from;
    for (uint32_t id : ids) {
      from.push_back(engine->params.current[id]);
      engine->setParameter(id, engine->params.normalized[id] < 0.5 ? 0.9 : 0.1);
    }
    const auto expectFraction = [&](double expected, double tolerance) {
      for (size_t i = 0; i < ids.size(); ++i) {
        const double span = engine->params.target[ids[i]] - from[i];
        EXPECT_NEAR((engine->params.current[ids[i]] - from[i]) / span, expected, tolerance) << "id " << ids[i];
      }
    };
    const int at8ms = samplesIn(0.008, rate);
    renderFrames(*engine, at8ms);
    expectFraction(0.632, 0.003);
    renderFrames(*engine, samplesIn(0.040, rate) - at8ms);
    expectFraction(0.9933, 0.001);
  }
}

TEST(EngineFrame, EachContinuousParameterFollowsItsOnePoleBitForBitWhateverElseMoves) {
  // Only the parameters still moving are smoothed; each must still hold, bit for bit, what the
  // one-pole step applied every sample gives: written again mid-glide, written after it settled
  // (its last step changed nothing), written to its own value, and written to exactly 0, which
  // counts as reached below 1e-30.
  struct Write {
    int block;
    uint32_t id;
    double normalized;
  };
  const Write writes[] = {
      {0, kFilterCutoff, 0.9},    {0, kDrive, 0.7},    {2, kFilterCutoff, 0.2},
      {300, kDrive, 0.1},   {300, kDelayMix, 0.0},     {301, kFilterResonance, -1.0},
      {420, kFilterCutoff, 0.55}, {4000, kDrive, 0.0}, {4001, kDelayMix, 0.5},
  };
  constexpr int kBlock = 64;
  auto engine = preparedEngine(48000.0);
  engine->noteOn(40, 1.0, 1);
  std::array<double, kNumParams> expected = engine->params.current;
  const double k = engine->params.smoothingCoefficient;
  double sidechain[kBlock] = {};
  double left[kBlock];
  double right[kBlock];
  for (int block = 0; block < 4600; ++block) {
    for (const Write& w : writes) {
      if (w.block != block) continue;
      engine->setParameter(w.id, w.normalized < 0.0 ? engine->params.normalized[w.id] : w.normalized);
    }
    engine->renderBlock(kBlock, sidechain, left, right);
    for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
      if (kParamTable[id].stepCount != 0) continue;
      for (int i = 0; i < kBlock; ++i) {
        expected[id] += (engine->params.target[id] - expected[id]) * k;
        if (engine->params.target[id] == 0.0 && std::fabs(expected[id]) < 1e-30) expected[id] = 0.0;
      }
      ASSERT_EQ(std::memcmp(&engine->params.current[id], &expected[id], sizeof(double)), 0)
          << "id " << id << " after block " << block << ": " << engine->params.current[id] << " vs "
          << expected[id];
    }
  }
}

TEST(EngineFrame, AGlideToExactlyZeroSettlesAsSoonAsOtherGlides) {
  // The step alone would keep moving a value toward 0 for about 6 s, and every frame would be a
  // run of one; from the top of its range (30 dB of drive) it now settles within 0.6 s.
  for (double from : {1.0, 0.01}) {
    SCOPED_TRACE(testing::Message() << "from " << from);
    auto engine = preparedEngine(48000.0);
    engine->setParameter(kDrive, from);
    renderFrames(*engine, 48000);
    ASSERT_TRUE(engine->params.settled);
    engine->setParameter(kDrive, 0.0);
    renderFrames(*engine, samplesIn(0.6, 48000.0));
    EXPECT_TRUE(engine->params.settled);
    EXPECT_EQ(engine->params.current[kDrive], 0.0);
  }
}

TEST(EngineFrame, SteppedParameterActsAtTheNextSample) {
  // A 3520 Hz tone under a 30 Hz low-pass is nearly silent; switched to high-pass it must be at
  // full level within its first cycle, not fade in over the smoothing time.
  auto engine = preparedEngine(48000.0);
  isolateLayerA(*engine);
  setNow(*engine, kFilterCutoff, 30);
  engine->noteOn(105, 1.0, 1);
  const auto lowPassed = channel(renderFrames(*engine, 4800), 0);
  double quiet = 0.0;
  for (size_t i = 2400; i < lowPassed.size(); ++i) quiet = std::max(quiet, std::fabs(lowPassed[i]));
  EXPECT_LT(quiet, 1e-4);

  engine->setParameter(kFilterMode, toNormalized(kFilterMode, 2));
  const auto highPassed = channel(renderFrames(*engine, 4800), 0);
  double firstCycle = 0.0;
  for (size_t i = 0; i < 14; ++i) firstCycle = std::max(firstCycle, std::fabs(highPassed[i]));
  double steady = 0.0;
  for (size_t i = 2400; i < highPassed.size(); ++i) steady = std::max(steady, std::fabs(highPassed[i]));
  EXPECT_GT(steady, 0.05);
  EXPECT_GT(firstCycle, 0.8 * steady);

  // A tune step doubles the oscillator's phase advance on the very next sample.
  const auto layerALeft = [&] { return engine->voice.oscillatorPhases[0][0]; };
  const double before = layerALeft();
  engine->renderSample(0.0);
  const double stepAt0 = layerALeft() - before + (layerALeft() < before ? 1.0 : 0.0);
  engine->setParameter(kOscATune, toNormalized(kOscATune, 12));
  const double middle = layerALeft();
  engine->renderSample(0.0);
  const double stepAt12 = layerALeft() - middle + (layerALeft() < middle ? 1.0 : 0.0);
  EXPECT_NEAR(stepAt12, 2.0 * stepAt0, 1e-12);
}

TEST(EngineFrame, EqCoefficientsFollowTheSmoothedGainEvery32Samples) {
  auto engine = preparedEngine(48000.0);
  engine->setParameter(kLowShelfGain, toNormalized(kLowShelfGain, 12));
  std::vector<int> changes;
  double previous = engine->master.eq.bands[0].b0;
  for (int i = 0; i < 200; ++i) {
    engine->renderSample(0.0);
    const EqBand& left = engine->master.eq.bands[0];
    if (left.b0 != previous) {
      changes.push_back(i);
      EXPECT_EQ(engine->controlCounter, 0) << "sample " << i;
    }
    previous = left.b0;
  }
  ASSERT_GE(changes.size(), 5u);
  EXPECT_LT(changes[0], 32);
  for (size_t k = 1; k < changes.size(); ++k) EXPECT_EQ(changes[k] - changes[k - 1], 32);

  // Once the smoothing has settled, the coefficients are those designed for +12 dB directly.
  renderFrames(*engine, samplesIn(0.25, 48000.0));
  auto reference = preparedEngine(48000.0);
  reference->setParameter(kLowShelfGain, toNormalized(kLowShelfGain, 12));
  reference->prepare(48000.0);
  EXPECT_NEAR(engine->master.eq.bands[0].b0, reference->master.eq.bands[0].b0, 1e-9);
  EXPECT_NEAR(engine->master.eq.bands[0].a1, reference->master.eq.bands[0].a1, 1e-9);
  EXPECT_NE(reference->master.eq.bands[0].b0, preparedEngine(48000.0)->master.eq.bands[0].b0);
}

TEST(EngineFrame, BypassIsExactSilenceWhileEverythingKeepsRunning) {
  auto engine = preparedEngine(44100.0);
  setNow(*engine, kDelayMix, 40);
  setNow(*engine, kReverbMix, 30);
  engine->noteOn(40, 0.9, 1);
  renderFrames(*engine, 4410);
  auto twin = std::make_unique<Engine>(*engine);

  const double meterBefore = engine->analysis.outputMeter;
  ASSERT_GT(meterBefore, 0.01);
  engine->setParameter(kBypass, 1.0);
  for (int i = 0; i < 8820; ++i) {
    if (i == 4410) engine->noteOff(40, 1), twin->noteOff(40, 1);
    const Frame muted = engine->renderSample(0.0);
    twin->renderSample(0.0);
    ASSERT_EQ(muted.left, 0.0) << i;
    ASSERT_EQ(muted.right, 0.0) << i;
  }
  EXPECT_LE(engine->analysis.outputMeter, meterBefore * std::pow(0.999, 8820) * (1 + 1e-9));
  for (int band = 0; band < kSpectrumBands; ++band) EXPECT_LT(engine->analysis.analyser.bands[band], 0.5) << band;

  // Switched back on, the sound continues exactly where the unbypassed twin is: the release,
  // the echo and the reverb tail ran on underneath.
  engine->setParameter(kBypass, 0.0);
  double tail = 0.0;
  for (int i = 0; i < 4410; ++i) {
    const Frame a = engine->renderSample(0.0);
    const Frame b = twin->renderSample(0.0);
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
    tail = std::max(tail, std::fabs(a.left));
  }
  EXPECT_GT(tail, 1e-4);
}

TEST(EngineFrame, PrepareTakesChangedTargetsWithoutARampAndClampsStoredValues) {
  auto engine = preparedEngine(48000.0);
  engine->setParameter(kFilterCutoff, 0.9);
  engine->setParameter(kAmpSustain, 0.25);
  engine->params.normalized[kDrive] = std::numeric_limits<double>::quiet_NaN();
  engine->params.normalized[kGlide] = -0.5;
  engine->params.normalized[kStereoDetune] = 1.5;
  engine->params.normalized[kFilterMode] = 0.6;  // between steps: rounds to band-pass
  engine->prepare(44100.0);

  const struct {
    uint32_t id;
    double plain;
  } expected[] = {{kFilterCutoff, toPlain(kFilterCutoff, 0.9)}, {kAmpSustain, 25}, {kDrive, 0}, {kGlide, 0},
                  {kStereoDetune, 35}, {kFilterMode, 1}};
  for (const auto& e : expected) {
    EXPECT_DOUBLE_EQ(engine->params.target[e.id], e.plain) << e.id;
    EXPECT_EQ(engine->params.current[e.id], engine->params.target[e.id]) << e.id;
  }
  engine->renderSample(0.0);
  EXPECT_EQ(engine->params.current[kFilterCutoff], engine->params.target[kFilterCutoff]);
  EXPECT_DOUBLE_EQ(engine->params.smoothingCoefficient, 1.0 - std::exp(-1.0 / (0.008 * 44100.0)));

  // Every sound parameter, not only the ones above.
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    engine->setParameter(id, std::fmod(0.37 * id + 0.11, 1.0));
  }
  engine->prepare(96000.0);
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    EXPECT_EQ(engine->params.current[id], toPlain(id, std::fmod(0.37 * id + 0.11, 1.0))) << id;
  }
}

TEST(EngineFrame, SongPositionAdvancesAtTheTempo) {
  const struct {
    double rate;
    double tempo;
    double start;
  } cases[] = {{48000, 120, 0}, {44100, 174, 16.25}, {96000, 60.5, -3.0}, {8000, 300, 1e4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto engine = preparedEngine(c.rate);
    engine->tempo = c.tempo;
    engine->songPosition = c.start;
    const int n = samplesIn(1.5, c.rate);
    renderFrames(*engine, n);
    // Allow for the rounding of many small additions to a large position.
    EXPECT_NEAR(engine->songPosition, c.start + n * c.tempo / (60.0 * c.rate), 1e-7);
  }
}

TEST(EngineFrame, AuditionHoldsKey33ForOneAndAHalfSeconds) {
  for (double rate : {8000.0, 11025.0, 44100.0, 96000.0}) {
    for (bool pedal : {false, true}) {
      SCOPED_TRACE(testing::Message() << rate << (pedal ? " pedal down" : ""));
      auto engine = preparedEngine(rate);
      if (pedal) engine->setParameter(kSustainPedal, 1.0);
      engine->startAudition();
      const int length = static_cast<int>(1.5 * rate);
      EXPECT_EQ(engine->notes.auditionSamplesLeft, length);
      EXPECT_EQ(engine->notes.current, 33);
      EXPECT_EQ(engine->voice.currentFrequency, 55.0);
      EXPECT_EQ(engine->voice.ampStage, kAttack);

      renderFrames(*engine, length - 1);
      EXPECT_TRUE(engine->notes.held[33]);
      EXPECT_NE(engine->voice.ampStage, kRelease);
      engine->renderSample(0.0);
      EXPECT_FALSE(engine->notes.held[33]);
      EXPECT_EQ(engine->notes.auditionSamplesLeft, 0);
      if (!pedal) {
        EXPECT_EQ(engine->notes.current, -1);
        EXPECT_EQ(engine->voice.ampStage, kRelease);
        EXPECT_EQ(engine->voice.subStage, kRelease);
        continue;
      }
      EXPECT_TRUE(engine->notes.sustained[33]);
      EXPECT_EQ(engine->notes.current, 33);
      EXPECT_NE(engine->voice.ampStage, kRelease);
      engine->setParameter(kSustainPedal, 0.0);
      engine->releaseSustainedKeys();
      EXPECT_EQ(engine->notes.current, -1);
      EXPECT_EQ(engine->voice.ampStage, kRelease);
    }
  }
}

TEST(EngineFrame, ResetSilencesEverythingButKeepsThePitchTheSongPositionAndTheControlPhase) {
  auto engine = preparedEngine(48000.0);
  setNow(*engine, kDelayMix, 50);
  setNow(*engine, kReverbMix, 40);
  setNow(*engine, kModulationEffect, 1);
  setNow(*engine, kModulationMix, 50);
  setNow(*engine, kPumpMode, 2);
  engine->setParameter(kPitchBend, toNormalized(kPitchBend, 1.5));
  engine->setParameter(kSustainPedal, 1.0);
  engine->noteOn(52, 0.7, 3);
  engine->noteOn(45, 0.8, 4);
  for (int i = 0; i < 9000; ++i) engine->renderSample(i % 500 == 0 ? 0.9 : 0.0);
  const double frequency = engine->voice.currentFrequency;
  const double target = engine->voice.targetFrequency;
  const double velocity = engine->voice.noteVelocity;
  const int32_t counter = engine->controlCounter;
  const double echoTime = engine->master.echo.time;
  const double cutoff = engine->params.normalized[kFilterCutoff];
  const double position = engine->songPosition;
  ASSERT_GT(position, 0.0);

  engine->reset();
  EXPECT_EQ(engine->voice.currentFrequency, frequency);
  EXPECT_EQ(engine->voice.targetFrequency, target);
  EXPECT_EQ(engine->voice.noteVelocity, velocity);
  EXPECT_EQ(engine->controlCounter, counter);
  EXPECT_EQ(engine->master.echo.time, echoTime);
  EXPECT_EQ(engine->params.normalized[kFilterCutoff], cutoff);
  EXPECT_EQ(engine->params.normalized[kPitchBend], 0.5);
  EXPECT_EQ(engine->params.current[kPitchBend], 0.0);
  EXPECT_EQ(engine->params.target[kPitchBend], 0.0);
  EXPECT_EQ(engine->params.normalized[kSustainPedal], 0.0);
  EXPECT_EQ(engine->params.target[kSustainPedal], 0.0);
  EXPECT_EQ(engine->notes.current, -1);
  EXPECT_EQ(engine->notes.counter, 0);
  for (int key = 0; key < kNumKeys; ++key) {
    ASSERT_FALSE(engine->notes.held[key] || engine->notes.sustained[key]) << key;
    ASSERT_EQ(engine->notes.order[key], 0) << key;
    ASSERT_EQ(engine->notes.ids[key], -1) << key;
  }
  EXPECT_EQ(engine->voice.ampStage, kIdle);
  EXPECT_EQ(engine->voice.subStage, kIdle);
  EXPECT_EQ(engine->voice.ampLevel, 0.0);
  EXPECT_EQ(engine->voice.subEnvLevel, 0.0);
  EXPECT_EQ(engine->voice.filterEnvelope, 0.0);
  EXPECT_EQ(engine->voice.oscillatorPhases[0][0] + engine->voice.oscillatorPhases[1][1] + engine->voice.subPhase, 0.0);
  EXPECT_EQ(engine->master.pump.gain, 1.0);
  EXPECT_EQ(engine->master.compressor.gain, 1.0);
  EXPECT_EQ(engine->master.pump.sidechainEnvelope, 0.0);
  EXPECT_EQ(engine->analysis.outputMeter, 0.0);
  EXPECT_EQ(engine->notes.auditionSamplesLeft, 0);
  EXPECT_EQ(engine->songPosition, position);  // the wobble and the pump run on in time

  // Nothing is left ringing: no echo, reverb, modulation or filter memory.
  for (int i = 0; i < 48000; ++i) {
    const Frame f = engine->renderSample(0.0);
    ASSERT_EQ(f.left, 0.0) << i;
    ASSERT_EQ(f.right, 0.0) << i;
  }
  for (int band = 0; band < kSpectrumBands; ++band) EXPECT_EQ(engine->analysis.analyser.bands[band], 0.0);
}

}  // namespace
}  // namespace bass
