// Width and mono below, the output stage, bypass, and the meter and spectrum of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/analysis.h"
#include "engine/dsp.h"
#include "support/chain_rig.h"

namespace bass {
namespace {

using testing::ChainRig;
using testing::render;
using testing::rms;
using testing::setPlain;

TEST(ChainWidth, ZeroWidthIsMonoEvenWithStereoEffects) {
  Engine engine;
  setPlain(engine, kStereoWidth, 0);
  setPlain(engine, kStereoDetune, 35);
  setPlain(engine, kModulationEffect, 1);
  setPlain(engine, kModulationMix, 100);
  setPlain(engine, kDelayMode, 1);
  setPlain(engine, kDelayMix, 60);
  setPlain(engine, kReverbMix, 50);
  engine.master.echo.time = 3000;
  engine.noteOn(52, 1.0, -1);
  const std::vector<Frame> frames = render(engine, 20000);
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].left, frames[i].right) << i;
  EXPECT_GT(rms(frames, 0, 10000, 20000), 0.01);
}

TEST(ChainWidth, SideSignalFadesOutBelowMonoBelow) {
  // Gain of a pure side signal (left = -right) and of a pure mid signal through the width stage.
  struct Case {
    double frequency, width, monoBelow;
    bool side;
    double low, high;
  };
  const Case cases[] = {
      {50, 100, 350, true, 0.0, 0.03},      // two high-passes at 350 Hz: about 0.02
      {55, 100, 120, true, 0.1, 0.25},      // about 0.17: a 55 Hz bass is nearly mono
      {3000, 100, 350, true, 0.93, 0.96},   // kept above (two digital one-poles: 0.942)
      {3000, 150, 120, true, 1.45, 1.51},   // widened by half
      {3000, 0, 50, true, 0.0, 0.0},        // no side at all
      {50, 100, 350, false, 0.98, 1.0},     // the mid passes (only the 8 Hz DC blocker acts)
      {50, 0, 350, false, 0.98, 1.0},
  };
  for (const Case& c : cases) {
    ChainRig rig;
    rig.neutral();
    rig.set(kStereoWidth, c.width);
    rig.set(kMonoBelow, c.monoBelow);
    std::vector<double> side, mid;
    for (int i = 0; i < 48000; ++i) {
      const double x = 0.05 * std::sin(kTwoPi * c.frequency * i / 48000.0);
      const Frame f = c.side ? rig.process(x, -x) : rig.process(x, x);
      side.push_back((f.left - f.right) / 2);
      mid.push_back((f.left + f.right) / 2);
    }
    const double in = 0.05 / std::sqrt(2.0);
    const double gain = rms(c.side ? side : mid, 24000, 48000) / in;
    SCOPED_TRACE(::testing::Message() << c.frequency << " Hz, width " << c.width << ", mono below " << c.monoBelow);
    EXPECT_GE(gain, c.low);
    EXPECT_LE(gain, c.high);
    EXPECT_LT(rms(c.side ? mid : side, 24000, 48000), 1e-12);  // no leak between mid and side
  }
}

TEST(ChainOutput, GainDcBlockerAndLimiter) {
  // "Output" -36 dB attenuates by about 63 before the limiter.
  double level[2];
  const double outputs[2] = {0, -36};
  for (int k = 0; k < 2; ++k) {
    ChainRig rig;
    rig.neutral();
    rig.set(kOutput, outputs[k]);
    std::vector<double> left;
    for (int i = 0; i < 24000; ++i) left.push_back(rig.process(0.01 * std::sin(0.13 * i), 0.01 * std::sin(0.13 * i)).left);
    level[k] = rms(left, 12000, 24000);
  }
  EXPECT_NEAR(level[0] / level[1], std::pow(10.0, 36.0 / 20.0), 0.1);

  // A constant offset decays to 0 (an 8 Hz high-pass: time constant 20 ms).
  ChainRig dc;
  dc.neutral();
  const Frame first = dc.process(0.5, 0.5);
  EXPECT_NEAR(first.left, std::tanh(0.5), 1e-12);
  EXPECT_NEAR(first.right, std::tanh(0.5), 1e-12);
  Frame last{};
  for (int i = 0; i < 48000; ++i) last = dc.process(0.5, 0.2);  // an offset in the side too
  EXPECT_LT(std::fabs(last.left), 1e-9);
  EXPECT_LT(std::fabs(last.right), 1e-9);

  // Very loud input is limited smoothly and never passes ±1.
  ChainRig loud;
  loud.neutral();
  loud.set(kOutput, 6);
  loud.set(kDelayMix, 60);
  loud.set(kReverbMix, 50);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> amplitude(-1e6, 1e6);
  for (int i = 0; i < 48000; ++i) {
    const Frame f = loud.process(amplitude(random), amplitude(random));
    ASSERT_LE(std::fabs(f.left), 1.0) << i;
    ASSERT_LE(std::fabs(f.right), 1.0) << i;
  }
}

TEST(ChainBypass, SilenceWhileTheTailsKeepRunning) {
  // Two engines play the same short note into a long echo and reverb; one is bypassed from
  // sample 2000 to 50000 (repeats every 24000 samples). While bypassed it returns exact zeros and its meter and spectrum
  // fall to 0; afterwards it returns the same bits as the other: nothing was frozen.
  Engine reference, bypassed;
  for (Engine* e : {&reference, &bypassed}) {
    setPlain(*e, kDelayMode, 0);
    setPlain(*e, kDelayFeedback, 80);
    setPlain(*e, kDelayMix, 60);
    setPlain(*e, kReverbMix, 50);
    e->noteOn(45, 1.0, -1);
  }
  for (int i = 0; i < 76000; ++i) {
    if (i == 1500) {
      reference.noteOff(45, -1);
      bypassed.noteOff(45, -1);
    }
    if (i == 2000) bypassed.setParameter(kBypass, 1.0);
    if (i == 50000) {
      EXPECT_LT(bypassed.analysis.outputMeter, 1e-3);
      for (int b = 0; b < kSpectrumBands; ++b) EXPECT_EQ(bypassed.analysis.analyser.bands[b], 0.0) << b;
      EXPECT_GT(reference.analysis.outputMeter, 1e-3);
      bypassed.setParameter(kBypass, 0.0);
    }
    const Frame a = reference.renderSample(0.0);
    const Frame b = bypassed.renderSample(0.0);
    if (i >= 2000 && i < 50000) {
      ASSERT_EQ(b.left, 0.0) << i;
      ASSERT_EQ(b.right, 0.0) << i;
    } else {
      ASSERT_EQ(a.left, b.left) << i;
      ASSERT_EQ(a.right, b.right) << i;
    }
  }
  EXPECT_GT(bypassed.analysis.outputMeter, 1e-3);  // the third repeat, at 1.5 s, is heard after bypass
}

TEST(ChainMeter, FallsToAThousandthWithinAbout6900Samples) {
  Engine engine;
  setPlain(engine, kBypass, 1);
  engine.analysis.outputMeter = 1.0;
  render(engine, 6800);
  EXPECT_GT(engine.analysis.outputMeter, 1e-3);
  render(engine, 105);
  EXPECT_LT(engine.analysis.outputMeter, 1e-3);
  EXPECT_NEAR(engine.analysis.outputMeter, std::pow(0.999, 6905), 1e-12);

  double meter = 0.2;
  updateOutputMeter(meter, 0.1, -0.7);
  EXPECT_EQ(meter, 0.7);
}

// Spectrum values after feeding a full-scale sine for one second.
std::vector<double> sineSpectrum(double frequency, double sampleRate) {
  SpectrumAnalyser analyser;
  const int n = static_cast<int>(sampleRate);
  for (int i = 0; i < n; ++i) {
    const double x = std::sin(kTwoPi * frequency * i / sampleRate);
    analyseFrame(analyser, x, x, sampleRate);
  }
  return std::vector<double>(analyser.bands, analyser.bands + kSpectrumBands);
}

TEST(ChainSpectrum, SineRaisesItsOwnBand) {
  const std::vector<double> bands = sineSpectrum(400.0, 48000.0);
  for (int b = 0; b < kSpectrumBands; ++b)
    if (b != 5) {
      EXPECT_LT(bands[b], bands[5]) << b;
    }
  EXPECT_NEAR(bands[5], (10 * std::log10(0.5) + 72) / 72, 0.02);  // mean square 0.5: -3 dB
  EXPECT_GT(bands[5] - bands[4], 6.0 / 72);                         // neighbours clearly lower
  EXPECT_GT(bands[5] - bands[6], 6.0 / 72);

  // At 8000 Hz the top three bands share 3520 Hz and read alike.
  for (int b : {9, 10, 11}) EXPECT_EQ(spectrumBandFrequency(b, 8000.0), 3520.0) << b;
  EXPECT_NEAR(spectrumBandFrequency(8, 8000.0), 2111.21, 0.01);
  const std::vector<double> top = sineSpectrum(3520.0, 8000.0);
  EXPECT_EQ(top[9], top[10]);
  EXPECT_EQ(top[10], top[11]);
  EXPECT_GT(top[9], top[8]);
  EXPECT_GT(top[9], 0.9);
}

TEST(ChainSpectrum, ValuesChangeOnlyEvery128SamplesAndFallInSilence) {
  SpectrumAnalyser analyser;
  double previous[kSpectrumBands] = {};
  for (int i = 0; i < 2048; ++i) {
    const double x = std::sin(0.05 * i);
    analyseFrame(analyser, x, x, 48000.0);
    const bool changed = !std::equal(previous, previous + kSpectrumBands, analyser.bands);
    if (changed) {
      EXPECT_EQ(i % 128, 127) << i;
    }
    std::copy(analyser.bands, analyser.bands + kSpectrumBands, previous);
  }
  EXPECT_GT(analyser.bands[5], 0.5);
  for (int i = 0; i < 48000; ++i) analyseFrame(analyser, 0.0, 0.0, 48000.0);
  for (int b = 0; b < kSpectrumBands; ++b) EXPECT_EQ(analyser.bands[b], 0.0) << b;
}

// Twelve resonators run frame by frame, with their levels updated every 128th frame: what the
// analyser's bands must equal bit for bit, however it takes its frames.
struct ReferenceResonators {
  double y1[kSpectrumBands] = {}, y2[kSpectrumBands] = {}, energy[kSpectrumBands] = {};
  double levels[kSpectrumBands] = {};
  double f1[kSpectrumBands], f2[kSpectrumBands], g[kSpectrumBands];

  explicit ReferenceResonators(double rate) {
    for (int b = 0; b < kSpectrumBands; ++b) {
      const double fc = spectrumBandFrequency(b, rate);
      const double r = std::exp(-kTwoPi * fc * 0.25 / rate);
      f1[b] = 2.0 * r * std::cos(kTwoPi * fc / rate);
      f2[b] = r * r;
      g[b] = 1.0 - r;
    }
  }

  // Frame k of the input.
  void frame(int k, double left, double right) {
    const double m = (left + right) / 2.0;
    for (int b = 0; b < kSpectrumBands; ++b) {
      const double y = f1[b] * y1[b] - f2[b] * y2[b] + m;
      const double band = g[b] * (y - y2[b]);
      y2[b] = y1[b];
      y1[b] = y;
      energy[b] += (band * band - energy[b]) * 0.002;
    }
    if (k % 128 == 127) {
      for (int b = 0; b < kSpectrumBands; ++b) {
        levels[b] = std::max(0.0, std::min(1.0, (10.0 * std::log10(energy[b] + 1e-14) + 72.0) / 72.0));
      }
    }
  }
};

// The analyser takes frames in blocks of any length and may run its resonators later; after
// every block its band levels must still be, bit for bit, those of twelve resonators run frame
// by frame with the levels updated every 128th frame.
TEST(ChainSpectrum, BlocksOfAnyLengthGiveTheLevelsOfFrameByFrameResonators) {
  constexpr double kRate = 44100.0;
  ReferenceResonators reference(kRate);
  SpectrumAnalyser analyser;
  std::mt19937 random(7);
  std::vector<double> left(64), right(64);
  for (int frame = 0; frame < 20000;) {
    const int n = std::uniform_int_distribution<int>(1, 64)(random);
    for (int j = 0; j < n; ++j) {
      const int k = frame + j;
      left[j] = std::sin(0.031 * k) + 0.3 * std::sin(0.7 * k);
      right[j] = std::cos(0.013 * k);
      reference.frame(k, left[j], right[j]);
    }
    analyseBlock(analyser, left.data(), right.data(), n, kRate);
    frame += n;
    for (int b = 0; b < kSpectrumBands; ++b) ASSERT_EQ(analyser.bands[b], reference.levels[b]) << "band " << b << " after frame " << frame;
  }
  EXPECT_GT(reference.levels[5], 0.0);
}

// Sound, seconds of silence and sound again in blocks of 1 to 32 frames: after every block the
// band levels are, bit for bit, those of a meter and resonators run frame by frame that never
// set anything to zero, and so is the meter unless both are quieter than 1e-30. In the long
// silences every memory becomes exact zero and the analysis stops running its resonators.
TEST(ChainSpectrum, SilenceEndsInExactZeroWithTheLevelsOfFrameByFrameResonators) {
  constexpr double kRate = 48000.0;
  ReferenceResonators reference(kRate);
  double meter = 0.0;
  // What each stretch of the input holds and how long it lasts.
  enum Kind { kSound, kSilence, kMinusZero, kTiny };
  const struct {
    Kind kind;
    int frames;
  } stretches[] = {{kSound, 24000}, {kSilence, 200000}, {kSound, 3000}, {kMinusZero, 150000},
                   {kTiny, 5000},   {kSilence, 100000}, {kSound, 7000}, {kSilence, 30000}};
  Analysis analysis;
  std::mt19937 random(11);
  double left[32], right[32];
  int frame = 0;
  for (const auto& stretch : stretches) {
    bool silentAtEnd = false;
    for (int done = 0; done < stretch.frames;) {
      const int n = std::min(std::uniform_int_distribution<int>(1, 32)(random), stretch.frames - done);
      for (int j = 0; j < n; ++j) {
        const int k = frame + j;
        switch (stretch.kind) {
          case kSound:
            left[j] = std::sin(0.031 * k) + 0.3 * std::sin(0.7 * k);
            right[j] = -std::cos(0.013 * k);
            break;
          case kSilence: left[j] = right[j] = 0.0; break;
          case kMinusZero: left[j] = right[j] = -0.0; break;
          case kTiny: left[j] = right[j] = 1e-300; break;
        }
        updateOutputMeter(meter, left[j], right[j]);
        reference.frame(k, left[j], right[j]);
      }
      analyse(analysis, left, right, n);
      frame += n;
      done += n;
      for (int b = 0; b < kSpectrumBands; ++b)
        ASSERT_EQ(analysis.analyser.bands[b], reference.levels[b]) << "band " << b << " after frame " << frame;
      if (analysis.outputMeter != meter) {
        ASSERT_LT(meter, 1e-30) << frame;
        ASSERT_LT(analysis.outputMeter, 1e-30) << frame;
      }
      silentAtEnd = analysis.outputMeter == 0.0 && analysis.analyser.silent;
    }
    if (stretch.frames >= 100000) {
      EXPECT_TRUE(silentAtEnd) << "after frame " << frame;
      for (int b = 0; b < kSpectrumBands; ++b) {
        EXPECT_EQ(analysis.analyser.y1[b], 0.0) << b;
        EXPECT_EQ(analysis.analyser.y2[b], 0.0) << b;
        EXPECT_EQ(analysis.analyser.energy[b], 0.0) << b;
      }
    } else {
      EXPECT_FALSE(analysis.analyser.silent) << "after frame " << frame;
    }
    if (stretch.kind == kSound) {
      EXPECT_GT(*std::max_element(reference.levels, reference.levels + kSpectrumBands), 0.5) << frame;
    }
  }
}

}  // namespace
}  // namespace bass
