// The engine's per-sample frame: parameter smoothing, the 32-sample control rate, bypass,
// preparing for a rate, the song position, the audition's length and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/notetable.h"
#include "processor/noteevents.h"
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
    noteOn(*engine, 40, 1.0, 1);
    std::vector<double> from;
    for (uint32_t id : ids) {
      from.push_back(engine->currentValues[id]);
      engine->setParameter(id, engine->normalizedValues[id] < 0.5 ? 0.9 : 0.1);
    }
    const auto expectFraction = [&](double expected, double tolerance) {
      for (size_t i = 0; i < ids.size(); ++i) {
        const double span = engine->targetValues[ids[i]] - from[i];
        EXPECT_NEAR((engine->currentValues[ids[i]] - from[i]) / span, expected, tolerance) << "id " << ids[i];
      }
    };
    const int at8ms = samplesIn(0.008, rate);
    renderFrames(*engine, at8ms);
    expectFraction(0.632, 0.003);
    renderFrames(*engine, samplesIn(0.040, rate) - at8ms);
    expectFraction(0.9933, 0.001);
  }
}

TEST(EngineFrame, SteppedParameterActsAtTheNextSample) {
  // A 3520 Hz tone under a 30 Hz low-pass is nearly silent; switched to high-pass it must be at
  // full level within its first cycle, not fade in over the smoothing time.
  auto engine = preparedEngine(48000.0);
  isolateLayerA(*engine);
  setNow(*engine, kFilterCutoff, 30);
  noteOn(*engine, 105, 1.0, 1);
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
  const auto layerALeft = [&] { return engine->oscillatorPhases[0][0]; };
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
  double previous = engine->master.eqLeft[0].b0;
  for (int i = 0; i < 200; ++i) {
    engine->renderSample(0.0);
    const EqBand& left = engine->master.eqLeft[0];
    const EqBand& right = engine->master.eqRight[0];
    EXPECT_EQ(left.b0, right.b0);
    EXPECT_EQ(left.a1, right.a1);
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
  EXPECT_NEAR(engine->master.eqLeft[0].b0, reference->master.eqLeft[0].b0, 1e-9);
  EXPECT_NEAR(engine->master.eqLeft[0].a1, reference->master.eqLeft[0].a1, 1e-9);
  EXPECT_NE(reference->master.eqLeft[0].b0, preparedEngine(48000.0)->master.eqLeft[0].b0);
}

TEST(EngineFrame, BypassIsExactSilenceWhileEverythingKeepsRunning) {
  auto engine = preparedEngine(44100.0);
  setNow(*engine, kDelayMix, 40);
  setNow(*engine, kReverbMix, 30);
  noteOn(*engine, 40, 0.9, 1);
  renderFrames(*engine, 4410);
  auto twin = std::make_unique<Engine>(*engine);

  const double meterBefore = engine->outputMeter;
  ASSERT_GT(meterBefore, 0.01);
  engine->setParameter(kBypass, 1.0);
  for (int i = 0; i < 8820; ++i) {
    if (i == 4410) noteOff(*engine, 40, 1), noteOff(*twin, 40, 1);
    const Frame muted = engine->renderSample(0.0);
    twin->renderSample(0.0);
    ASSERT_EQ(muted.left, 0.0) << i;
    ASSERT_EQ(muted.right, 0.0) << i;
  }
  EXPECT_LE(engine->outputMeter, meterBefore * std::pow(0.999, 8820) * (1 + 1e-9));
  for (int band = 0; band < kSpectrumBands; ++band) EXPECT_LT(engine->analyser.bands[band], 0.5) << band;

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
  engine->normalizedValues[kDrive] = std::numeric_limits<double>::quiet_NaN();
  engine->normalizedValues[kGlide] = -0.5;
  engine->normalizedValues[kStereoDetune] = 1.5;
  engine->normalizedValues[kFilterMode] = 0.6;  // between steps: rounds to band-pass
  engine->prepare(44100.0);

  const struct {
    uint32_t id;
    double plain;
  } expected[] = {{kFilterCutoff, toPlain(kFilterCutoff, 0.9)}, {kAmpSustain, 25}, {kDrive, 0}, {kGlide, 0},
                  {kStereoDetune, 35}, {kFilterMode, 1}};
  for (const auto& e : expected) {
    EXPECT_DOUBLE_EQ(engine->targetValues[e.id], e.plain) << e.id;
    EXPECT_EQ(engine->currentValues[e.id], engine->targetValues[e.id]) << e.id;
  }
  engine->renderSample(0.0);
  EXPECT_EQ(engine->currentValues[kFilterCutoff], engine->targetValues[kFilterCutoff]);
  EXPECT_DOUBLE_EQ(engine->smoothingCoefficient, 1.0 - std::exp(-1.0 / (0.008 * 44100.0)));

  // Every sound parameter, not only the ones above.
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    engine->setParameter(id, std::fmod(0.37 * id + 0.11, 1.0));
  }
  engine->prepare(96000.0);
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    EXPECT_EQ(engine->currentValues[id], toPlain(id, std::fmod(0.37 * id + 0.11, 1.0))) << id;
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
      startAudition(*engine);
      const int length = static_cast<int>(1.5 * rate);
      EXPECT_EQ(engine->auditionSamplesLeft, length);
      EXPECT_EQ(engine->currentNote, 33);
      EXPECT_EQ(engine->currentFrequency, 55.0);
      EXPECT_EQ(engine->ampStage, kAttack);

      renderFrames(*engine, length - 1);
      EXPECT_TRUE(engine->noteHeld[33]);
      EXPECT_NE(engine->ampStage, kRelease);
      engine->renderSample(0.0);
      EXPECT_FALSE(engine->noteHeld[33]);
      EXPECT_EQ(engine->auditionSamplesLeft, 0);
      if (!pedal) {
        EXPECT_EQ(engine->currentNote, -1);
        EXPECT_EQ(engine->ampStage, kRelease);
        EXPECT_EQ(engine->subStage, kRelease);
        continue;
      }
      EXPECT_TRUE(engine->noteSustained[33]);
      EXPECT_EQ(engine->currentNote, 33);
      EXPECT_NE(engine->ampStage, kRelease);
      engine->setParameter(kSustainPedal, 0.0);
      releaseSustainedKeys(*engine);
      EXPECT_EQ(engine->currentNote, -1);
      EXPECT_EQ(engine->ampStage, kRelease);
    }
  }
}

TEST(EngineFrame, ResetSilencesEverythingButKeepsThePitchAndTheControlPhase) {
  auto engine = preparedEngine(48000.0);
  setNow(*engine, kDelayMix, 50);
  setNow(*engine, kReverbMix, 40);
  setNow(*engine, kModulationEffect, 1);
  setNow(*engine, kModulationMix, 50);
  setNow(*engine, kPumpMode, 2);
  engine->setParameter(kPitchBend, toNormalized(kPitchBend, 1.5));
  engine->setParameter(kSustainPedal, 1.0);
  noteOn(*engine, 52, 0.7, 3);
  noteOn(*engine, 45, 0.8, 4);
  for (int i = 0; i < 9000; ++i) engine->renderSample(i % 500 == 0 ? 0.9 : 0.0);
  const double frequency = engine->currentFrequency;
  const double target = engine->targetFrequency;
  const double velocity = engine->noteVelocity;
  const int32_t counter = engine->controlCounter;
  const double echoTime = engine->master.echo.time;
  const double cutoff = engine->normalizedValues[kFilterCutoff];

  engine->reset();
  EXPECT_EQ(engine->currentFrequency, frequency);
  EXPECT_EQ(engine->targetFrequency, target);
  EXPECT_EQ(engine->noteVelocity, velocity);
  EXPECT_EQ(engine->controlCounter, counter);
  EXPECT_EQ(engine->master.echo.time, echoTime);
  EXPECT_EQ(engine->normalizedValues[kFilterCutoff], cutoff);
  EXPECT_EQ(engine->normalizedValues[kPitchBend], 0.5);
  EXPECT_EQ(engine->currentValues[kPitchBend], 0.0);
  EXPECT_EQ(engine->targetValues[kPitchBend], 0.0);
  EXPECT_EQ(engine->normalizedValues[kSustainPedal], 0.0);
  EXPECT_EQ(engine->targetValues[kSustainPedal], 0.0);
  EXPECT_EQ(engine->currentNote, -1);
  EXPECT_EQ(engine->noteCounter, 0);
  for (int key = 0; key < kNumKeys; ++key) {
    ASSERT_FALSE(engine->noteHeld[key] || engine->noteSustained[key]) << key;
    ASSERT_EQ(engine->noteOrder[key], 0) << key;
    ASSERT_EQ(engine->noteIds[key], -1) << key;
  }
  EXPECT_EQ(engine->ampStage, kIdle);
  EXPECT_EQ(engine->subStage, kIdle);
  EXPECT_EQ(engine->ampLevel, 0.0);
  EXPECT_EQ(engine->subEnvLevel, 0.0);
  EXPECT_EQ(engine->filterEnvelope, 0.0);
  EXPECT_EQ(engine->oscillatorPhases[0][0] + engine->oscillatorPhases[1][1] + engine->subPhase, 0.0);
  EXPECT_EQ(engine->master.pumpGain, 1.0);
  EXPECT_EQ(engine->master.compressor.gain, 1.0);
  EXPECT_EQ(engine->master.sidechainEnvelope, 0.0);
  EXPECT_EQ(engine->outputMeter, 0.0);
  EXPECT_EQ(engine->auditionSamplesLeft, 0);
  EXPECT_EQ(engine->songPosition, 0.0);

  // Nothing is left ringing: no echo, reverb, modulation or filter memory.
  for (int i = 0; i < 48000; ++i) {
    const Frame f = engine->renderSample(0.0);
    ASSERT_EQ(f.left, 0.0) << i;
    ASSERT_EQ(f.right, 0.0) << i;
  }
  for (int band = 0; band < kSpectrumBands; ++band) EXPECT_EQ(engine->analyser.bands[band], 0.0);
}

}  // namespace
}  // namespace bass
