// Wobble and pump: the tempo-locked movements of the voice and of the whole output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/pump.h"
#include "engine/wobble.h"
#include "support/chain_rig.h"

namespace bass {
namespace {

using testing::ChainRig;
using testing::render;
using testing::rms;
using testing::setPlain;

// An engine with the pump and the effect mixes off, so the output is the voice.
Engine quietEngine() {
  Engine engine;
  setPlain(engine, kPumpMode, 0);
  setPlain(engine, kCompressorMix, 0);
  return engine;
}

TEST(ChainWobble, ZeroDepthLeavesTheVoiceUntouchedWhateverTheOtherWobbleSettings) {
  // D = 0: every combination of shape, target and sub switch renders the same bits as the
  // default (filter target, sine, sub unaffected).
  Engine reference = quietEngine();
  reference.noteOn(40, 0.8, -1);
  const std::vector<Frame> expected = render(reference, 6000);
  for (int shape = 0; shape < 4; ++shape) {
    for (int target = 0; target < 3; ++target) {
      Engine engine = quietEngine();
      setPlain(engine, kWobbleShape, shape);
      setPlain(engine, kWobbleTarget, target);
      setPlain(engine, kWobbleAffectsSub, 1);
      setPlain(engine, kWobbleDivision, 17);
      engine.noteOn(40, 0.8, -1);
      const std::vector<Frame> frames = render(engine, 6000);
      for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].left, expected[i].left) << "shape " << shape << " target " << target << " at " << i;
        ASSERT_EQ(frames[i].right, expected[i].right) << "shape " << shape << " target " << target << " at " << i;
      }
    }
  }
}

TEST(ChainWobble, DepthIsTheSumOfDepthAndTransformShareCappedAtOne) {
  EXPECT_DOUBLE_EQ(wobbleDepth(25, 0.0, 40), 0.4);
  EXPECT_DOUBLE_EQ(wobbleDepth(50, 0.5, 40), 0.65);
  EXPECT_EQ(wobbleDepth(100, 1.0, 100), 1.0);
  EXPECT_EQ(wobbleDepth(100, 1.0, 1), 1.0);

  // In the engine: at full Transform with full Transform wobble, any wobble depth sounds alike.
  std::vector<Frame> outputs[2];
  const double depths[2] = {100, 3};
  for (int k = 0; k < 2; ++k) {
    Engine engine = quietEngine();
    setPlain(engine, kTransform, 100);
    setPlain(engine, kTransformWobble, 100);
    setPlain(engine, kWobbleDepth, depths[k]);
    setPlain(engine, kWobbleTarget, 2);
    setPlain(engine, kWobbleAffectsSub, 1);
    engine.noteOn(36, 1.0, -1);
    outputs[k] = render(engine, 8000);
  }
  for (size_t i = 0; i < outputs[0].size(); ++i) ASSERT_EQ(outputs[0][i].left, outputs[1][i].left) << i;
}

TEST(ChainWobble, ShapesFollowThePhase) {
  struct Case {
    int shape;
    double f, value;
  };
  const Case cases[] = {
      {kWobbleSine, 0.0, 0.0},     {kWobbleSine, 0.5, 1.0},      {kWobbleSine, 0.25, 0.5},
      {kWobbleTriangle, 0.0, 0.0}, {kWobbleTriangle, 0.5, 1.0},  {kWobbleTriangle, 0.75, 0.5},
      {kWobbleRamp, 0.3, 0.3},     {kWobbleSquare, 0.49, 0.0},   {kWobbleSquare, 0.5, 1.0},
      {7, 0.2, 0.0},               {7, 0.7, 1.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(wobbleShapeValue(c.shape, c.f), c.value, 1e-12) << c.shape << " " << c.f;
}

TEST(ChainWobble, PhaseIsTakenFromTheSongPositionIncludingNegativeOnes) {
  struct Case {
    double position, division, phase;
  };
  const Case cases[] = {
      {0.0, 5, 0.0},  {2.25, 5, 0.25}, {5.5, 0, 0.375}, {-0.25, 5, 0.75},
      {-1.0, 5, 0.0}, {-0.9, 8, 0.2},  {1.0, 17, 0.0},  {0.1, 3, 0.075},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(wobblePhase(c.position, c.division), c.phase, 1e-12) << c.position << " / " << c.division;

  // Every finite position has a phase in [0, 1): where the quotient would overflow or hold no
  // fraction, the position loses its whole cycles first (2^60 quarters are 2/3 of a dotted half
  // past a whole number of them); just below zero the phase wraps to 0, not up to 1.
  const double max = std::numeric_limits<double>::max();
  const double extremes[] = {9.0e307, max, -max, 0x1p60, -0x1p60, 1e300, -1e-300, -4.9e-324};
  for (double position : extremes) {
    for (double division : {0.0, 4.0, 9.0, 17.0}) {
      const double phase = wobblePhase(position, division);
      EXPECT_TRUE(phase >= 0.0 && phase < 1.0) << position << " / " << division << ": " << phase;
    }
  }
  EXPECT_DOUBLE_EQ(wobblePhase(0x1p60, 4), 2.0 / 3.0);

  // In the engine the smoothed value settles on the shape at the new position after a jump,
  // forwards, backwards and to negative positions ("SQUARE", division "1/4").
  Engine engine;
  setPlain(engine, kWobbleShape, kWobbleSquare);
  setPlain(engine, kWobbleDivision, 5);
  const double positions[] = {10.6, 3.1, -0.4, -0.9, 7.55, 0.2};
  for (double position : positions) {
    engine.songPosition = position;
    render(engine, 1000);  // 21 ms: seven time constants of the smoothing, 0.04 quarter notes
    const double expected = wobblePhase(position, 5) >= 0.5 ? 1.0 : 0.0;
    EXPECT_NEAR(engine.voice.wobbleValue, expected, 0.002) << "after a jump to " << position;
  }
}

TEST(ChainWobble, SquareOnAmplitudeMutesTheLayersForTheFirstHalfOfEachDivision) {
  // "1/4" at 120 BPM and 48 kHz: 24000 samples per division; the second division is measured.
  struct Case {
    bool layers, sub, affectsSub;
    bool firstHalfSilent;
  };
  const Case cases[] = {
      {true, false, false, true},   // layers alone: muted
      {false, true, false, false},  // sub alone, not affected: keeps playing
      {false, true, true, true},    // sub alone, affected: muted
  };
  for (const Case& c : cases) {
    Engine engine = quietEngine();
    setPlain(engine, kWobbleDepth, 100);
    setPlain(engine, kWobbleTarget, kTargetAmplitude);
    setPlain(engine, kWobbleShape, kWobbleSquare);
    setPlain(engine, kWobbleDivision, 5);
    setPlain(engine, kWobbleAffectsSub, c.affectsSub ? 1 : 0);
    if (!c.layers) {
      setPlain(engine, kOscALevel, -60);
      setPlain(engine, kOscBLevel, -60);
    }
    if (!c.sub) setPlain(engine, kSubLevel, -60);
    engine.noteOn(45, 1.0, -1);
    const std::vector<Frame> frames = render(engine, 48000);
    const double firstHalf = rms(frames, 0, 24000 + 1500, 36000);
    const double secondHalf = rms(frames, 0, 36000 + 1500, 48000);
    SCOPED_TRACE(::testing::Message() << "layers " << c.layers << " sub " << c.sub << " affects " << c.affectsSub);
    EXPECT_GT(secondHalf, 0.02);
    if (c.firstHalfSilent) {
      EXPECT_LT(firstHalf, 0.003 * secondHalf);
    } else {
      EXPECT_GT(firstHalf, 0.5 * secondHalf);
    }
  }
}

TEST(ChainPump, SyncTargetFollowsThePositionInTheQuarterNote) {
  struct Case {
    double f, depth, recovery, curve, target;
  };
  const Case cases[] = {
      {0.0, 35, 55, 1.6, 0.65},  {0.55, 35, 55, 1.6, 1.0}, {0.9, 35, 55, 1.6, 1.0},
      {0.25, 100, 100, 1, 0.25}, {0.25, 80, 50, 1, 0.6},   {0.25, 100, 50, 2, 0.25},
      {0.25, 100, 50, 0.5, std::sqrt(0.5)},                {3.25, 100, 100, 1, 0.25},
      {-0.75, 100, 100, 1, 0.25},
  };
  for (const Case& c : cases) {
    double envelope = 0.3;
    const PumpSettings settings{kPumpSync, c.depth, c.recovery, c.curve, -24, 2, 160};
    EXPECT_NEAR(pumpTarget(settings, c.f, 1.0, envelope, 48000.0), c.target, 1e-12) << c.f;
    EXPECT_EQ(envelope, 0.3);  // the sidechain detector rests outside "EXTERNAL SC"
  }
}

TEST(ChainPump, SyncGainDipsAtEveryQuarterNoteAndRecoversLinearly) {
  // Depth 100 %, recovery 100 %, curve 1: the gain ramps from 0 to 1 across each beat
  // (24000 samples), lagging the 1 ms smoothing by 48 samples' worth of the ramp.
  ChainRig rig;
  rig.neutral();
  rig.set(kPumpMode, kPumpSync);
  rig.set(kPumpDepth, 100);
  rig.set(kPumpRecovery, 100);
  rig.set(kPumpCurve, 1);
  std::vector<double> gain;
  for (int i = 0; i < 72000; ++i) {
    rig.process(0.0, 0.0);
    gain.push_back(rig.chain.pump.gain);
  }
  for (int beat = 1; beat < 3; ++beat) {
    const int start = 24000 * beat;
    EXPECT_GT(gain[start - 1], 0.99) << beat;
    EXPECT_LT(gain[start + 240], 0.02) << beat;  // five time constants after the boundary
    for (int n : {6000, 12000, 18000}) EXPECT_NEAR(gain[start + n], n / 24000.0 - 0.002, 1e-3) << beat << " " << n;
  }

  // Recovery 50 %: back at exactly full gain for the second half of the beat.
  rig.set(kPumpRecovery, 50);
  rig.songPosition = 0.0;
  for (int i = 0; i < 24000; ++i) {
    rig.process(0.0, 0.0);
    if (i > 12000 + 2000) {
      ASSERT_NEAR(rig.chain.pump.gain, 1.0, 1e-12) << i;
    }
  }
}

TEST(ChainPump, ExternalSidechainDucksWithTheKick) {
  ChainRig rig;
  rig.neutral();
  rig.set(kPumpMode, kPumpExternal);
  rig.set(kPumpDepth, 80);
  rig.set(kSidechainThreshold, -12);
  rig.set(kSidechainRelease, 40);

  // No sidechain: the gain stays exactly at 1.
  for (int i = 0; i < 10000; ++i) {
    rig.process(0.1, 0.1, 0.0);
    ASSERT_EQ(rig.chain.pump.gain, 1.0) << i;
  }

  // A kick every 500 ms (a 60 Hz burst decaying over 50 ms): the gain falls to 1 - depth on
  // each hit and recovers before the next.
  std::vector<double> gain;
  for (int i = 0; i < 96000; ++i) {
    const int t = i % 24000;
    const double kick = std::fabs(std::sin(kTwoPi * 60.0 * t / 48000.0)) * std::exp(-t / 2400.0);
    rig.process(0.1, 0.1, kick);
    gain.push_back(rig.chain.pump.gain);
  }
  for (int hit = 1; hit < 4; ++hit) {
    double lowest = 1.0;
    for (int i = 24000 * hit; i < 24000 * hit + 4800; ++i) lowest = std::min(lowest, gain[i]);
    EXPECT_NEAR(lowest, 0.2, 0.01) << hit;
    EXPECT_GT(gain[24000 * hit - 1], 0.9) << hit;
  }

  // A steady level exactly at the threshold gives the full depth.
  const double threshold = std::pow(10.0, -12.0 / 20.0);
  for (int i = 0; i < 96000; ++i) rig.process(0.1, 0.1, threshold);
  EXPECT_NEAR(rig.chain.pump.gain, 0.2, 1e-9);
}

TEST(ChainPump, NonFiniteSidechainLevelsAreIgnored) {
  // The engine treats a non-finite level as 0: same bits as a silent sidechain.
  Engine reference, engine;
  for (Engine* e : {&reference, &engine}) {
    setPlain(*e, kPumpMode, kPumpExternal);
    setPlain(*e, kPumpDepth, 100);
    e->noteOn(40, 1.0, -1);
  }
  const double levels[] = {NAN, INFINITY, -INFINITY};
  for (int i = 0; i < 3000; ++i) {
    const Frame a = reference.renderSample(0.0);
    const Frame b = engine.renderSample(levels[i % 3]);
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
  }
  EXPECT_EQ(engine.master.pump.sidechainEnvelope, 0.0);
}

}  // namespace
}  // namespace bass
