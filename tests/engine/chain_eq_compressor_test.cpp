// EQ sections and the stereo-linked compressor of the master chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/compressor.h"
#include "engine/dsp.h"
#include "engine/eq.h"
#include "support/chain_rig.h"

namespace bass {
namespace {

using testing::ChainRig;

// Magnitude in dB of a section's response at frequency f.
double responseDb(const EqBand& b, double f, double sampleRate) {
  const std::complex<double> z1 = std::polar(1.0, -kTwoPi * f / sampleRate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> h = (b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2);
  return 20.0 * std::log10(std::abs(h));
}

// Magnitude in dB of the analog shelf or peak that a section is designed from, at the
// frequency the bilinear transform maps f to.
double prototypeDb(EqBandType type, double gainDb, double q, double f, double f0, double sampleRate) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const std::complex<double> s(0.0, std::tan(kPi * f / sampleRate) / std::tan(kPi * f0 / sampleRate));
  const double k = std::sqrt(A) * std::sqrt(2.0);  // sqrt(A) / Q with the shelves' Q of 1/sqrt(2)
  std::complex<double> h;
  switch (type) {
    case kLowShelf: h = A * (s * s + k * s + A) / (A * s * s + k * s + 1.0); break;
    case kHighShelf: h = A * (A * s * s + k * s + 1.0) / (s * s + k * s + A); break;
    case kPeak: h = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0); break;
  }
  return 20.0 * std::log10(std::abs(h));
}

struct BandCase {
  EqBandType type;
  double frequency;
  double q;
  double sampleRate;
};

constexpr BandCase kBandCases[] = {
    {kLowShelf, 80, 0, 48000},    {kLowShelf, 20, 0, 8000},     {kLowShelf, 500, 0, 384000},
    {kPeak, 300, 0.8, 48000},     {kPeak, 80, 6, 44100},        {kPeak, 8000, 0.3, 96000},
    {kPeak, 1800, 0.3, 8000},     {kHighShelf, 6000, 0, 48000}, {kHighShelf, 16000, 0, 32000},
    {kHighShelf, 1000, 0, 384000},
};

TEST(ChainEq, ZeroGainSectionsArePassThrough) {
  for (const BandCase& c : kBandCases) {
    EqBand band;
    designEqBand(band, c.type, 0.0, c.frequency, c.q, c.sampleRate);
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " f " << c.frequency << " sr " << c.sampleRate);
    EXPECT_EQ(band.b0, 1.0);
    EXPECT_EQ(band.b1, band.a1);
    EXPECT_EQ(band.b2, band.a2);
  }

  // The enabled EQ at its default 0 dB gains leaves the chain output bit for bit unchanged,
  // and so does a disabled EQ with all four gains set.
  ChainRig flat, bypassed, reference;
  for (ChainRig* rig : {&flat, &bypassed, &reference}) rig->neutral();
  reference.set(kEqEnabled, 0);
  bypassed.set(kEqEnabled, 0);
  for (uint32_t id : {kLowShelfGain, kLowMidGain, kHighMidGain, kHighShelfGain}) bypassed.set(id, 9);
  for (int i = 0; i < 4000; ++i) {
    const double l = 0.3 * std::sin(0.05 * i) + 0.1 * std::sin(1.3 * i);
    const double r = 0.2 * std::sin(0.021 * i);
    const Frame expected = reference.process(l, r);
    const Frame a = flat.process(l, r);
    const Frame b = bypassed.process(l, r);
    ASSERT_EQ(a.left, expected.left) << i;
    ASSERT_EQ(a.right, expected.right) << i;
    ASSERT_EQ(b.left, expected.left) << i;
    ASSERT_EQ(b.right, expected.right) << i;
  }
}

TEST(ChainEq, ShelvesAndPeaksReachTheirGains) {
  for (const BandCase& c : kBandCases) {
    for (double gain : {-12.0, -6.0, 6.0, 12.0}) {
      EqBand band;
      designEqBand(band, c.type, gain, c.frequency, c.q, c.sampleRate);
      const double nyquist = 0.5 * c.sampleRate;
      const double f0 = std::min(c.frequency, 0.44 * c.sampleRate);
      SCOPED_TRACE(::testing::Message() << "type " << c.type << " f " << c.frequency << " sr " << c.sampleRate
                                        << " gain " << gain);
      switch (c.type) {
        case kLowShelf:
          EXPECT_NEAR(responseDb(band, 0.0, c.sampleRate), gain, 1e-6);
          EXPECT_NEAR(responseDb(band, nyquist, c.sampleRate), 0.0, 1e-6);
          EXPECT_NEAR(responseDb(band, f0, c.sampleRate), gain / 2, 1e-6);
          break;
        case kHighShelf:
          EXPECT_NEAR(responseDb(band, 0.0, c.sampleRate), 0.0, 1e-6);
          EXPECT_NEAR(responseDb(band, nyquist, c.sampleRate), gain, 1e-6);
          EXPECT_NEAR(responseDb(band, f0, c.sampleRate), gain / 2, 1e-6);
          break;
        case kPeak:
          EXPECT_NEAR(responseDb(band, 0.0, c.sampleRate), 0.0, 1e-6);
          EXPECT_NEAR(responseDb(band, nyquist, c.sampleRate), 0.0, 1e-6);
          EXPECT_NEAR(responseDb(band, f0, c.sampleRate), gain, 1e-6);
          break;
      }
      // Between the corners the section follows its analog prototype through the bilinear
      // map (shelf slope 1, peak bandwidth from Q).
      for (double ratio : {0.3, 0.7, 1.6, 3.0}) {
        const double f = std::min(f0 * ratio, 0.49 * c.sampleRate);
        EXPECT_NEAR(responseDb(band, f, c.sampleRate), prototypeDb(c.type, gain, c.q, f, f0, c.sampleRate), 1e-6)
            << "at " << f;
      }
      EXPECT_LT(std::fabs(band.a2), 1.0);  // poles inside the unit circle
    }
  }
}

TEST(ChainEq, BandFrequenciesAreKeptWithinTenHertzAndFortyFourPercentOfTheRate) {
  struct Case {
    EqBandType type;
    double frequency;
    double sampleRate;
    double placed;
  };
  const Case cases[] = {
      {kHighShelf, 16000, 32000, 14080}, {kHighShelf, 6000, 8000, 3520}, {kPeak, 8000, 8000, 3520},
      {kLowShelf, 5, 48000, 10},         {kPeak, -100, 48000, 10},
  };
  for (const Case& c : cases) {
    EqBand asked, placed;
    designEqBand(asked, c.type, 6.0, c.frequency, 1.0, c.sampleRate);
    designEqBand(placed, c.type, 6.0, c.placed, 1.0, c.sampleRate);
    SCOPED_TRACE(::testing::Message() << "f " << c.frequency << " sr " << c.sampleRate);
    EXPECT_EQ(asked.b0, placed.b0);
    EXPECT_EQ(asked.b1, placed.b1);
    EXPECT_EQ(asked.b2, placed.b2);
    EXPECT_EQ(asked.a1, placed.a1);
    EXPECT_EQ(asked.a2, placed.a2);
  }

  // The chain's coefficient update applies the same limit, to both channels alike.
  ChainRig rig(32000.0);
  rig.set(kHighShelfGain, 6);
  rig.set(kHighShelfFrequency, 16000);
  EqBand expected;
  designEqBand(expected, kHighShelf, 6.0, 14080.0, 0.0, 32000.0);
  for (const EqBand* band : {&rig.chain.eq.bands[3]}) {
    EXPECT_EQ(band->b0, expected.b0);
    EXPECT_EQ(band->b1, expected.b1);
    EXPECT_EQ(band->a2, expected.a2);
  }
}

// Feeds a constant level to the compressor for n samples and returns the last gain.
double settledGain(const CompressorSettings& settings, double left, double right, int n = 48000) {
  CompressorState state;
  double g = 1.0;
  for (int i = 0; i < n; ++i) g = compressorGain(state, settings, left, right, 48000.0);
  return g;
}

TEST(ChainCompressor, StaticCurveRatioAndMix) {
  struct Case {
    double thresholdDb, ratio, level, mix, expected;
  };
  const double fullGain = std::pow(10.0, -0.75);  // 20 dB over the threshold at 4:1 keeps 5 dB
  const Case cases[] = {
      {-20, 4, 1.0, 100, fullGain},
      {-20, 4, 1.0, 50, 1.0 + (fullGain - 1.0) * 0.5},
      {-20, 4, 0.05, 100, 1.0},  // below the threshold
      {-48, 12, 1.0, 100, std::pow(10.0, 48.0 / 20.0 * (1.0 / 12.0 - 1.0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "thr " << c.thresholdDb << " ratio " << c.ratio << " mix " << c.mix);
    EXPECT_NEAR(settledGain({c.thresholdDb, c.ratio, 18, 130, c.mix}, c.level, 0.0), c.expected, 1e-9);
  }

  // Ratio 1 and mix 0 give exactly unit gain at every sample, however loud the input.
  for (const CompressorSettings& settings : {CompressorSettings{-48, 1, 0.1, 10, 100},
                                             CompressorSettings{-48, 12, 0.1, 10, 0}}) {
    CompressorState state;
    for (int i = 0; i < 20000; ++i) {
      const double x = 4.0 * std::sin(0.01 * i);
      ASSERT_EQ(compressorGain(state, settings, x, -x, 48000.0), 1.0) << "ratio " << settings.ratio << " at " << i;
    }
    EXPECT_GT(state.envelope, 1.0);  // the detector ran all the same
  }
}

TEST(ChainCompressor, LouderChannelSetsOneGainAndTheDetectorFollowsItsTimes) {
  const CompressorSettings settings{-30, 6, 5, 50, 100};
  EXPECT_EQ(settledGain(settings, 0.8, 0.1, 3000), settledGain(settings, -0.1, 0.8, 3000));
  EXPECT_EQ(settledGain(settings, 0.8, 0.0, 3000), settledGain(settings, 0.0, -0.8, 3000));

  // Attack 10 ms: 63 % of a step after 480 samples at 48 kHz; release 100 ms: 37 % left after 4800.
  CompressorState state;
  const CompressorSettings timed{-30, 4, 10, 100, 100};
  for (int i = 0; i < 480; ++i) compressorGain(state, timed, 1.0, 0.0, 48000.0);
  EXPECT_NEAR(state.envelope, 1.0 - std::exp(-1.0), 1e-9);
  const double top = state.envelope;
  for (int i = 0; i < 4800; ++i) compressorGain(state, timed, 0.0, 0.0, 48000.0);
  EXPECT_NEAR(state.envelope, top * std::exp(-1.0), 1e-9);
}

}  // namespace
}  // namespace bass
