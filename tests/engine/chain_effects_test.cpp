// Modulation effects, echo and reverb: what each adds to the dry signal and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/delayline.h"
#include "engine/dsp.h"
#include "engine/engine.h"
#include "engine/echo.h"
#include "engine/modulation.h"
#include "engine/wobble.h"
#include "host/patches.h"
#include "support/chain_rig.h"

namespace bass {
namespace {

using testing::ChainRig;

// Left and right outputs of a rig for a signal given per sample.
struct Output {
  std::vector<double> left, right;
};

template <typename Signal>
Output run(ChainRig& rig, int n, Signal signal) {
  Output out;
  for (int i = 0; i < n; ++i) {
    double l = 0.0, r = 0.0;
    signal(i, l, r);
    const Frame f = rig.process(l, r);
    out.left.push_back(f.left);
    out.right.push_back(f.right);
  }
  return out;
}

// What an effect adds: the difference between a rig with the effect and one without.
Output difference(const Output& wet, const Output& dry) {
  Output d;
  for (size_t i = 0; i < wet.left.size(); ++i) {
    d.left.push_back(wet.left[i] - dry.left[i]);
    d.right.push_back(wet.right[i] - dry.right[i]);
  }
  return d;
}

double peakIn(const std::vector<double>& x, size_t begin, size_t end) {
  double p = 0.0;
  for (size_t i = begin; i < end && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

size_t argPeakIn(const std::vector<double>& x, size_t begin, size_t end) {
  size_t best = begin;
  for (size_t i = begin; i < end && i < x.size(); ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return best;
}

auto sine(double frequency, double amplitude, double sampleRate = 48000.0) {
  return [=](int i, double& l, double& r) { l = r = amplitude * std::sin(kTwoPi * frequency * i / sampleRate); };
}

auto impulse(double amplitude, bool left = true, bool right = true) {
  return [=](int i, double& l, double& r) {
    l = i == 0 && left ? amplitude : 0.0;
    r = i == 0 && right ? amplitude : 0.0;
  };
}

// A line read and written at random, with clears in between, gives the bits of a plain ring
// buffer that a clear fills with zeros: interpolated reads at any delay from 1 to size - 2
// (whole ones, and positions a hair below the write index's wrap), and reads at an index. So
// does each line of a pair read and written together.
TEST(ChainDelayLine, ReadsAsARingBufferThatAClearFillsWithZeros) {
  struct Ring {
    std::vector<double> values;
    int64_t writeIndex = 0;
    double read(double delay) const {
      const double size = static_cast<double>(values.size());
      double r = static_cast<double>(writeIndex) - delay;
      while (r < 0.0) r += size;
      const double floorR = std::floor(r);
      size_t i = static_cast<size_t>(floorR);
      if (i >= values.size()) i -= values.size();
      const size_t next = i + 1 == values.size() ? 0 : i + 1;
      return values[i] + (r - floorR) * (values[next] - values[i]);
    }
  };
  std::mt19937 random(5);
  for (const size_t size : {size_t(7), size_t(3364), size_t(97)}) {
    DelayLine line, pair[2];
    resizeDelayLine(line, size);
    for (DelayLine& l : pair) resizeDelayLine(l, size);
    Ring ring{std::vector<double>(size, 0.0)}, second{std::vector<double>(size, 0.0)};
    const auto maxDelay = static_cast<double>(size - 2);
    std::uniform_real_distribution<double> anyDelay(1.0, maxDelay), value(-1.0, 1.0);
    for (int step = 0; step < 40000; ++step) {
      const int action = std::uniform_int_distribution<int>(0, 999)(random);
      if (action == 0) {
        for (DelayLine* l : {&line, &pair[0], &pair[1]}) clearDelayLine(*l);
        for (Ring* r : {&ring, &second}) {
          std::fill(r->values.begin(), r->values.end(), 0.0);
          r->writeIndex = 0;
        }
        continue;
      }
      double delay = anyDelay(random);
      if (action % 4 == 1) delay = std::floor(delay);
      if (action % 4 == 2 && ring.writeIndex >= 1 && ring.writeIndex + 1e-14 <= maxDelay)
        delay = static_cast<double>(ring.writeIndex) + 1e-14;
      ASSERT_EQ(readDelayLine(line, delay), ring.read(delay)) << "size " << size << " step " << step;
      double reads[2];
      readDelayLinePair(pair, delay, reads);
      ASSERT_EQ(reads[0], ring.read(delay)) << "size " << size << " step " << step;
      ASSERT_EQ(reads[1], second.read(delay)) << "size " << size << " step " << step;
      const size_t index = std::uniform_int_distribution<size_t>(0, size - 1)(random);
      ASSERT_EQ(delayLineAt(line, index), ring.values[index]) << "size " << size << " step " << step;
      const double x = value(random);
      writeDelayLine(line, x);
      writeDelayLinePair(pair, x, -0.5 * x);
      for (Ring* r : {&ring, &second}) {
        r->values[static_cast<size_t>(r->writeIndex)] = r == &ring ? x : -0.5 * x;
        if (++r->writeIndex >= static_cast<int64_t>(size)) r->writeIndex = 0;
      }
      ASSERT_EQ(line.writeIndex, ring.writeIndex);
      ASSERT_EQ(pair[1].writeIndex, ring.writeIndex);
    }
  }
}

// Runs of up to 32 frames that read a whole delay behind and then write as many values give,
// frame for frame, what reading with delayLineAt and writing one value per frame gives.
TEST(ChainDelayLine, RunsReadAndWriteAsFrameByFrameAccess) {
  std::mt19937 random(9);
  for (const size_t size : {size_t(34), size_t(240), size_t(1428)}) {
    DelayLine runs, frames;
    resizeDelayLine(runs, size);
    resizeDelayLine(frames, size);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int step = 0; step < 3000; ++step) {
      if (std::uniform_int_distribution<int>(0, 99)(random) == 0) {
        clearDelayLine(runs);
        clearDelayLine(frames);
      }
      const int n = std::uniform_int_distribution<int>(1, 32)(random);
      const int64_t delay = std::uniform_int_distribution<int64_t>(n, static_cast<int64_t>(size) - 1)(random);
      double read[32], written[32];
      readDelayLineRun(runs, delay, read, n);
      for (int j = 0; j < n; ++j) {
        int64_t index = frames.writeIndex - delay;
        if (index < 0) index += static_cast<int64_t>(size);
        ASSERT_EQ(read[j], delayLineAt(frames, static_cast<size_t>(index))) << "size " << size << " step " << step;
        written[j] = value(random);
        writeDelayLine(frames, written[j]);
      }
      writeDelayLineRun(runs, written, n);
      ASSERT_EQ(runs.writeIndex, frames.writeIndex);
      ASSERT_EQ(delayLineWrittenEnd(runs), delayLineWrittenEnd(frames));
    }
  }
}

TEST(ChainModulation, MixZeroAddsNothingWhateverTheEffect) {
  for (int effect : {kChorus, kPhaser, kFlanger}) {
    ChainRig rig, off;
    for (ChainRig* r : {&rig, &off}) {
      r->neutral();
      r->set(kModulationDepth, 100);
      r->set(kModulationSpeed, 8);
    }
    rig.set(kModulationEffect, effect);
    const auto signal = [](int i, double& l, double& r) {
      l = 0.3 * std::sin(0.2 * i);
      r = 0.2 * std::sin(0.37 * i + 1.0);
    };
    const Output a = run(rig, 6000, signal);
    const Output b = run(off, 6000, signal);
    EXPECT_EQ(a.left, b.left) << effect;
    EXPECT_EQ(a.right, b.right) << effect;
  }
}

TEST(ChainModulation, LineDelaysAndTheLineKeepsRecordingInEveryMode) {
  // The line is fed a ramp h = n, so the wet value of a line-based effect reads back n - delay.
  // Each phase switches effect; the line must hold the recent ramp whatever ran before.
  struct Phase {
    int effect;
    double depth, lfo, delaySamples;  // delay at 48 kHz; 0 = effect has no line read
  };
  const Phase phases[] = {
      {kModOff, 0, 0, 0},       {kPhaser, 50, 0.3, 0},    {kChorus, 0, 0.7, 864},    {kChorus, 100, 1, 1344},
      {kChorus, 100, -1, 384},  {kChorus, 50, 0.5, 984}, {kFlanger, 0, -0.2, 120},  {kFlanger, 100, 1, 216},
      {kFlanger, 100, -1, 24},  {kModOff, 100, 1, 0},     {kChorus, 100, 0, 864},
  };
  DelayLine line;
  resizeDelayLine(line, static_cast<size_t>(std::floor(0.07 * 48000)) + 4);
  PhaserState phaser;
  double n = 0.0;
  for (const Phase& p : phases) {
    const ModulationSettings settings{p.effect, p.depth, 100};
    for (int i = 0; i < 2000; ++i, n += 1.0) {
      const double wet = processModulation(line, phaser, settings, n, p.lfo, 48000.0);
      if (p.effect == kModOff) {
        ASSERT_EQ(wet, 0.0);
      } else if (p.delaySamples > 0) {
        ASSERT_NEAR(wet, n - p.delaySamples, 1e-6) << "effect " << p.effect << " depth " << p.depth << " at " << n;
      }
    }
  }
}

TEST(ChainModulation, PhaserAtZeroDepthPeaksAtFiveHundredHertzAndNotchesAroundIt) {
  // Four all-passes at 500 Hz: in phase with the dry signal at 500 Hz (level doubles), opposite
  // where each stage turns 45 or 135 degrees.
  const double sr = 48000.0;
  const double t = std::tan(kPi * 500.0 / sr);
  const double notches[2] = {sr / kPi * std::atan(t * std::tan(kPi / 8)), sr / kPi * std::atan(t * std::tan(3 * kPi / 8))};
  struct Case {
    double frequency, gainLow, gainHigh;
  };
  // The one-pole split at 60 Hz turns the low notch's wet signal a little, so it stays shallower.
  const Case cases[] = {{500, 1.9, 2.05}, {notches[0], 0.0, 0.35}, {notches[1], 0.0, 0.1}};
  for (const Case& c : cases) {
    ChainRig rig;
    rig.neutral();
    rig.set(kModulationEffect, kPhaser);
    rig.set(kModulationDepth, 0);
    rig.set(kModulationMix, 100);
    rig.set(kFxLowCut, 60);
    const Output out = run(rig, 24000, sine(c.frequency, 0.05));
    const double gain = testing::rms(out.left, 12000, 24000) / (0.05 / std::sqrt(2.0));
    EXPECT_GE(gain, c.gainLow) << c.frequency;
    EXPECT_LE(gain, c.gainHigh) << c.frequency;
  }
}

TEST(ChainModulation, RightLfoLeadsTheLeftByAQuarterCycle) {
  // Chorus at full depth, 0.25 Hz: impulses every 50 ms show the delay of each channel
  // (8..28 ms). A quarter cycle is 1 s = 20 impulses: the right channel's delay now is the
  // left channel's delay 20 impulses later.
  ChainRig rig;
  rig.neutral();
  rig.set(kModulationEffect, kChorus);
  rig.set(kModulationDepth, 100);
  rig.set(kModulationMix, 100);
  rig.set(kModulationSpeed, 0.25);
  rig.set(kFxLowCut, 60);
  const int spacing = 2400;
  const int count = 100;
  const Output out = run(rig, spacing * count, [&](int i, double& l, double& r) { l = r = i % spacing == 0 ? 0.05 : 0.0; });
  std::vector<double> delayLeft, delayRight;
  for (int k = 0; k < count; ++k) {
    const size_t n0 = static_cast<size_t>(k * spacing);
    delayLeft.push_back(static_cast<double>(argPeakIn(out.left, n0 + 300, n0 + 1500) - n0));
    delayRight.push_back(static_cast<double>(argPeakIn(out.right, n0 + 300, n0 + 1500) - n0));
  }
  // The first impulse is read back d samples later, at the delay the LFO has reached by then:
  // d = 18 ms + 10 ms * sin(2 pi (0.25 Hz * d + quarter)), near 18 ms left and 28 ms right.
  for (int c = 0; c < 2; ++c) {
    double d = 864.0;
    for (int i = 0; i < 20; ++i) d = 864.0 + 480.0 * std::sin(kTwoPi * (0.25 * d / 48000.0 + 0.25 * c));
    EXPECT_NEAR(c == 0 ? delayLeft[0] : delayRight[0], d, 2) << c;
  }
  for (int k = 0; k + 20 < count; ++k) EXPECT_NEAR(delayRight[k], delayLeft[k + 20], 3) << k;
}

TEST(ChainModulation, ContentBelowTheLowCutStaysDry) {
  // Chorus at full mix with "FX low cut" 200 Hz: a 50 Hz tone gains little wet signal
  // (a one-pole split passes about a quarter of it), a 2 kHz tone a full copy.
  struct Case {
    double frequency, low, high;
  };
  for (const Case& c : {Case{50, 0.0, 0.3}, Case{2000, 0.9, 1.6}}) {
    ChainRig rig, dry;
    for (ChainRig* r : {&rig, &dry}) {
      r->neutral();
      r->set(kModulationEffect, kChorus);
      r->set(kFxLowCut, 200);
    }
    rig.set(kModulationMix, 100);
    const Output wet = difference(run(rig, 48000, sine(c.frequency, 0.1)), run(dry, 48000, sine(c.frequency, 0.1)));
    const double ratio = testing::rms(wet.left, 24000, 48000) / (0.1 / std::sqrt(2.0));
    EXPECT_GE(ratio, c.low) << c.frequency;
    EXPECT_LE(ratio, c.high) << c.frequency;
  }
}

TEST(ChainEcho, TimeFollowsTempoAndDivisionWithinItsLimits) {
  struct Case {
    int division;
    double tempo, sampleRate, samples;
  };
  const Case cases[] = {
      {5, 120, 48000, 24000},       // "1/4" at 120 BPM: 0.5 s
      {0, 20, 48000, 384000},       // "1/1" at 20 BPM: 12 s, limited to 8 s
      {7, 140, 44100, 14175},       // "1/8 D"
      {17, 300, 8000, 8000.0 / 120.0},
      {17, 1e6, 48000, 48},         // limited to 1 ms
      {0, 20, 384000, 3072000},
  };
  for (const Case& c : cases) {
    Echo echo;
    double d = 0.0;
    for (int i = 0; i < 60000; ++i) d = advanceEchoTime(echo.time, c.tempo, beatLength(c.division), c.sampleRate);
    EXPECT_NEAR(d, c.samples, 1e-6 * c.samples) << c.division << " at " << c.tempo;
  }

  // The glide: 0.0005 per sample, so 63 % of a change after 2000 samples.
  Echo echo;
  for (int i = 0; i < 2000; ++i) advanceEchoTime(echo.time, 20, beatLength(0), 48000);
  EXPECT_NEAR(echo.time, 24000 + 360000 * (1 - std::pow(0.9995, 2000)), 1e-6);
}

TEST(ChainEcho, RepeatArrivesAfterTheEchoTime) {
  struct Case {
    int division;
    double tempo;
    size_t samples;
  };
  for (const Case& c : {Case{5, 120, 24000}, Case{0, 20, 384000}}) {
    ChainRig rig;
    rig.neutral();
    rig.set(kDelayMode, 0);
    rig.set(kDelayFeedback, 0);
    rig.set(kDelayMix, 60);
    rig.set(kDelayDivision, c.division);
    rig.tempo = c.tempo;
    run(rig, 60000, [](int, double& l, double& r) { l = r = 0.0; });  // let the echo time settle
    const Output out = run(rig, static_cast<int>(c.samples) + 24000, impulse(0.5));
    EXPECT_EQ(argPeakIn(out.left, 500, out.left.size()), c.samples) << c.division;
    EXPECT_EQ(argPeakIn(out.right, 500, out.right.size()), c.samples) << c.division;
  }
}

TEST(ChainEcho, FeedbackAndModeDecideWhereTheRepeatsGo) {
  // Echo time fixed at 6000 samples; the repeats are read from the difference to a dry rig.
  struct Case {
    int mode;  // 0 STEREO, 1 PING-PONG
    double feedback;
    bool inLeft, inRight;
    // Expected presence of the repeats 1, 2 and 3 in the left and the right channel.
    bool left[3], right[3];
  };
  const Case cases[] = {
      {0, 0, true, false, {true, false, false}, {false, false, false}},   // one repeat only
      {0, 50, true, false, {true, true, true}, {false, false, false}},    // stereo: stays left
      {0, 50, false, true, {false, false, false}, {true, true, true}},
      {1, 50, true, false, {true, false, true}, {false, true, false}},    // ping-pong: L, R, L
      {1, 80, false, true, {false, false, false}, {false, false, false}}, // right input: no echo
  };
  for (const Case& c : cases) {
    ChainRig rig, dry;
    for (ChainRig* r : {&rig, &dry}) {
      r->neutral();
      r->set(kDelayMode, c.mode);
      r->set(kDelayFeedback, c.feedback);
      r->set(kDelayDivision, 11);  // "1/16": 6000 samples at 120 BPM
      r->chain.echo.time = 6000;
    }
    rig.set(kDelayMix, 60);
    const Output wet = difference(run(rig, 24000, impulse(0.5, c.inLeft, c.inRight)),
                                  run(dry, 24000, impulse(0.5, c.inLeft, c.inRight)));
    const double first = std::max(peakIn(wet.left, 5900, 6100), peakIn(wet.right, 5900, 6100));
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " feedback " << c.feedback << " in " << c.inLeft
                                      << c.inRight);
    if (!c.left[0] && !c.right[0]) {
      EXPECT_EQ(peakIn(wet.left, 0, 24000), 0.0);
      EXPECT_EQ(peakIn(wet.right, 0, 24000), 0.0);
      continue;
    }
    ASSERT_GT(first, 0.05);
    for (int k = 0; k < 3; ++k) {
      const size_t at = static_cast<size_t>(6000 * (k + 1));
      const double l = peakIn(wet.left, at - 100, at + 100);
      const double r = peakIn(wet.right, at - 100, at + 100);
      // The width stage's mono-below filter lets a trace of one channel into the other.
      EXPECT_EQ(l > 0.02 * first, c.left[k]) << "repeat " << k + 1 << " left " << l;
      EXPECT_EQ(r > 0.02 * first, c.right[k]) << "repeat " << k + 1 << " right " << r;
    }
  }
}

TEST(ChainEchoAndReverb, RaisingAMixBringsInTheTailThatWasAlreadyRunning) {
  // One rig has the mix up from the start, the other raises it after an impulse but before the
  // effect's first output (echo after 6000 samples, shortest reverb line after 1426): from then
  // on both return the same bits, so the effect was fed while it was not heard.
  struct Case {
    uint32_t mixId;
    int raiseAt;
  };
  for (const Case c : {Case{kDelayMix, 3000}, Case{kReverbMix, 1000}}) {
    ChainRig always, later;
    for (ChainRig* r : {&always, &later}) {
      r->neutral();
      r->set(kDelayFeedback, 60);
      r->chain.echo.time = 6000;
    }
    always.set(c.mixId, 30);
    for (int i = 0; i < 20000; ++i) {
      if (i == c.raiseAt) later.set(c.mixId, 30);
      const double x = i == 0 ? 0.5 : 0.0;
      const Frame a = always.process(x, x);
      const Frame b = later.process(x, x);
      if (i >= c.raiseAt) {
        ASSERT_EQ(a.left, b.left) << "mix " << c.mixId << " at " << i;
        ASSERT_EQ(a.right, b.right) << "mix " << c.mixId << " at " << i;
      }
    }
  }
}

TEST(ChainEcho, HighestFeedbackDecaysSteadily) {
  ChainRig rig, dry;
  for (ChainRig* r : {&rig, &dry}) {
    r->neutral();
    r->set(kDelayMode, 0);
    r->set(kDelayFeedback, 80);
    r->set(kDelayDivision, 11);
    r->chain.echo.time = 6000;
  }
  rig.set(kDelayMix, 60);
  const Output wet = difference(run(rig, 6000 * 12, impulse(0.5)), run(dry, 6000 * 12, impulse(0.5)));
  double previous = peakIn(wet.left, 5900, 6100);
  for (size_t k = 2; k < 12; ++k) {
    const double p = peakIn(wet.left, 6000 * k - 100, 6000 * k + 100);
    EXPECT_LT(p, 0.8 * previous) << k;
    EXPECT_GT(p, 0.2 * previous) << k;
    previous = p;
  }
}

TEST(ChainReverb, LargestUndampedTailIsLongButDecays) {
  // Windows of 100 ms at 0.1, 0.5, 1, 2 and 3 s after an impulse.
  const size_t starts[] = {4800, 24000, 48000, 96000, 144000};
  std::vector<double> tail[2];
  const double settings[2][2] = {{100, 0}, {0, 100}};  // size, damping
  for (int k = 0; k < 2; ++k) {
    ChainRig rig;
    rig.neutral();
    rig.set(kReverbMix, 50);
    rig.set(kReverbSize, settings[k][0]);
    rig.set(kReverbDamping, settings[k][1]);
    const Output out = run(rig, 150000, impulse(0.5));
    for (size_t s : starts) tail[k].push_back(testing::rms(out.left, s, s + 4800));
  }
  for (size_t i = 1; i < tail[0].size(); ++i) EXPECT_LT(tail[0][i], 0.7 * tail[0][i - 1]) << starts[i];
  EXPECT_GT(tail[0][2], 1e-3 * tail[0][0]);       // about -40 dB after a second
  EXPECT_LT(tail[0][4], 1e-5 * tail[0][0]);       // and still fading at 3 s
  EXPECT_GT(tail[0][1], 100.0 * tail[1][1]);      // far longer than the smallest, darkest room
}

TEST(ChainEchoAndReverb, BassBelowTheLowCutNeverReachesThem) {
  struct Case {
    double frequency, low, high;
  };
  for (const Case& c : {Case{30, 0.0, 0.05}, Case{5000, 0.3, 10.0}}) {
    ChainRig rig, dry;
    for (ChainRig* r : {&rig, &dry}) {
      r->neutral();
      r->set(kFxLowCut, 1200);
    }
    rig.set(kDelayMix, 60);
    rig.set(kReverbMix, 50);
    const Output wet = difference(run(rig, 72000, sine(c.frequency, 0.1)), run(dry, 72000, sine(c.frequency, 0.1)));
    const double ratio = testing::rms(wet.left, 48000, 72000) / (0.1 / std::sqrt(2.0));
    EXPECT_GE(ratio, c.low) << c.frequency;
    EXPECT_LE(ratio, c.high) << c.frequency;
  }
}

// The longest tails end in exact silence soon after they fall below -300 dBFS, instead of
// ringing on in ever smaller numbers: the stages that have gone that quiet are set to zero,
// and the chain then counts as silent (every memory and line exactly zero).
TEST(ChainTails, EndInExactSilenceSoonAfterFallingBelowMinus300Dbfs) {
  const struct {
    const char* name;
    std::vector<testing::PatchSetting> settings;
  } cases[] = {
      // At 1/32 the highest feedback falls by 31 dB a second.
      {"stereo echo at the highest feedback", {{kDelayFeedback, 80}, {kDelayMix, 60}, {kDelayDivision, 14}}},
      {"ping-pong echo into the largest undamped reverb",
       {{kDelayMode, 1}, {kDelayFeedback, 80}, {kDelayMix, 60}, {kDelayDivision, 14}, {kReverbSize, 100},
        {kReverbDamping, 0}, {kReverbMix, 50}, {kFxLowCut, 60}}},
      {"phaser, a narrow EQ boost and the mono-below crossover",
       {{kModulationEffect, 2}, {kModulationMix, 100}, {kLowMidGain, 18}, {kLowMidQ, 6}, {kMonoBelow, 300},
        {kStereoDetune, 50}}},
      {"compressor pressing hard, pump from the sidechain, chorus",
       {{kCompressorThreshold, -48}, {kCompressorRatio, 20}, {kCompressorMix, 100}, {kPumpMode, 2},
        {kModulationEffect, 1}, {kModulationMix, 50}}},
  };
  constexpr int kRate = 48000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = std::make_unique<Engine>();
    for (const testing::PatchSetting& s : c.settings) testing::setPlain(*engine, s.id, s.plain);
    engine->noteOn(36, 1.0, 1);
    testing::render(*engine, kRate / 2);
    engine->noteOff(36, 1);
    // Follow the tail for 30 s: the last sample at or above -300 dBFS, and the last one not zero.
    long lastAudible = -1;
    long lastNonZero = -1;
    long silentFrom = -1;  // when the chain first counted as silent
    const long total = 30L * kRate;
    for (long done = 0; done < total; done += kRate / 10) {
      const std::vector<Frame> frames = testing::render(*engine, kRate / 10);
      for (long i = 0; i < kRate / 10; ++i) {
        for (double v : {frames[i].left, frames[i].right}) {
          if (std::fabs(v) >= 1e-15) lastAudible = done + i;
          if (v != 0.0) lastNonZero = done + i;
        }
      }
      if (silentFrom < 0 && engine->master.silent) silentFrom = done + kRate / 10;
    }
    ASSERT_GT(lastAudible, kRate / 10) << "the tail is heard";
    EXPECT_LT(lastNonZero, total - 2L * kRate) << "the tail never ends";
    EXPECT_LT(lastNonZero - lastAudible, 2L * kRate);
    // Inside the chain the echo repeats even at a mix of 0: at its default (25 % at one beat) it
    // falls below -300 dBFS after about 12.5 s, and its lines, which hold 8.1 s, must then pass
    // through silence before they are known to be empty.
    ASSERT_GE(silentFrom, 0) << "the chain never counts as silent";
    EXPECT_LT(silentFrom, 22L * kRate);
    EXPECT_TRUE(engine->master.silent);
  }
}

}  // namespace
}  // namespace bass
