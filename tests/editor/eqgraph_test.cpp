#include <gtest/gtest.h>

#include <cmath>

#include "editor/eqgraph.h"
#include "engine/eq.h"
#include "engine/masterchain.h"

namespace bass::testing {
namespace {

ParamValues withPlain(std::initializer_list<std::pair<uint32_t, double>> plainValues) {
  ParamValues values = defaultNormalizedValues();
  values[kEqEnabled] = toNormalized(kEqEnabled, 1);
  for (const auto& [id, plain] : plainValues) values[id] = toNormalized(id, plain);
  return values;
}

const std::initializer_list<std::pair<uint32_t, double>> kFlatGains = {
    {kLowShelfGain, 0}, {kLowMidGain, 0}, {kHighMidGain, 0}, {kHighShelfGain, 0}};

TEST(EqGraph, FlatWhenAllGainsAreZeroOrTheEqIsOff) {
  const std::array<Point, kEqCurvePoints> flat = eqCurve(withPlain(kFlatGains));
  EXPECT_FLOAT_EQ(flat.front().x, 42);
  EXPECT_FLOAT_EQ(flat.back().x, 996);
  for (const Point& p : flat) EXPECT_NEAR(p.y, 814, 1e-3);

  ParamValues off = withPlain({{kLowShelfGain, 18}, {kLowMidGain, -18}, {kHighShelfGain, 18}});
  off[kEqEnabled] = toNormalized(kEqEnabled, 0);
  for (const Point& p : eqCurve(off)) EXPECT_FLOAT_EQ(p.y, 814);
}

TEST(EqGraph, MapsMagnitudeToHeightWithinTwentyFourDecibels) {
  const struct {
    double magnitude;
    float y;
  } cases[] = {
      {1.0, 814},
      {std::pow(10.0, 12.0 / 20), 796},
      {std::pow(10.0, -12.0 / 20), 832},
      {std::pow(10.0, 24.5 / 20), 778},
      {std::pow(10.0, -24.5 / 20), 850},
      {1e-9, 850},
      {0.0, 850},
      {std::nan(""), 850},
  };
  for (const auto& c : cases) EXPECT_NEAR(eqCurveY(c.magnitude), c.y, 1e-3) << c.magnitude;
}

TEST(EqGraph, BoostsAndCutsRunFlatPastTwentyFourDecibels) {
  // A shelf and two wide peaks, all at full gain, add up past 24 dB around 60 Hz (point 29).
  for (double gain : {12.0, -12.0}) {
    SCOPED_TRACE(gain);
    const ParamValues values =
        withPlain({{kLowShelfGain, gain}, {kLowShelfFrequency, 500}, {kLowMidGain, gain}, {kLowMidFrequency, 80},
                   {kLowMidQ, 0.3}, {kHighMidGain, gain}, {kHighMidFrequency, 200}, {kHighMidQ, 0.3}});
    const double frequency = 20.0 * std::pow(1000.0, 29.0 / 179.0);
    ASSERT_GT(std::fabs(20.0 * std::log10(eqMagnitude(values, frequency))), 24.0);
    EXPECT_FLOAT_EQ(eqCurve(values)[29].y, gain > 0 ? 778 : 850);
  }
}

// The graph shows what the sound's EQ does at 48 kHz: a sine through the chain's own sections
// comes out with the magnitude the graph draws.
TEST(EqGraph, MagnitudeMatchesTheChainsEqAtFortyEightKilohertz) {
  const ParamValues values = withPlain({{kLowShelfGain, 6}, {kLowShelfFrequency, 90}, {kLowMidGain, -9},
                                        {kLowMidFrequency, 300}, {kLowMidQ, 2}, {kHighMidGain, 5},
                                        {kHighMidFrequency, 2500}, {kHighMidQ, 0.8}, {kHighShelfGain, -4},
                                        {kHighShelfFrequency, 8000}});
  double plain[kNumParams];
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) plain[id] = toPlain(id, values[id]);
  auto chain = std::make_unique<MasterChain>();
  chain->eq.prepare(48000.0);
  chain->eq.design(plain);
  for (double frequency : {40.0, 90.0, 300.0, 1000.0, 2500.0, 9000.0}) {
    EqBand bands[4];
    for (int i = 0; i < 4; ++i) bands[i] = chain->eq.bands[i];
    // The amplitude from the power over the second of two seconds: whole periods, settled.
    double power = 0.0;
    for (int n = 0; n < 96000; ++n) {
      double x = std::sin(kTwoPi * frequency * n / 48000.0);
      for (EqBand& b : bands) x = processEqSection(b, b.z1, b.z2, x);
      if (n >= 48000) power += x * x;
    }
    const double amplitude = std::sqrt(2.0 * power / 48000.0);
    EXPECT_NEAR(amplitude / eqMagnitude(values, frequency), 1.0, 1e-3) << frequency;
  }
}

// Each bar stands under the curve's point for its band's centre frequency, on the same
// logarithmic axis as the curve and its labels: 0.8 octave (76.6 units) apart.
TEST(EqGraph, SpectrumBarsStandAtTheirBandsFrequenciesOnTheFloor) {
  const double centres[kSpectrumBars] = {25,     43.53,   75.79,   131.95,  229.74,  400,
                                         696.44, 1212.57, 2111.21, 3675.83, 6400.0,  11143.05};
  ParamValues values = defaultNormalizedValues();
  for (int i = 0; i < kSpectrumBars; ++i) values[kSpectrumFirst + i] = i / 11.0;
  const std::array<Rect, kSpectrumBars> bars = spectrumBars(values);
  for (int i = 0; i < kSpectrumBars; ++i) {
    SCOPED_TRACE(i);
    const float x = 42.0f + 954.0f * static_cast<float>(std::log10(centres[i] / 20.0) / 3.0);
    EXPECT_NEAR(bars[i].x + bars[i].w / 2, x, 0.01);
    EXPECT_FLOAT_EQ(bars[i].w, 52);
    EXPECT_FLOAT_EQ(bars[i].y + bars[i].h, 850);
    EXPECT_NEAR(bars[i].h, 66.0 * i / 11.0, 1e-4);
    if (i > 0) {
      EXPECT_GT(bars[i].x, bars[i - 1].x + bars[i - 1].w) << "bars apart";
    }
  }
  EXPECT_GT(bars.front().x, 42);
  EXPECT_LT(bars.back().x + bars.back().w, 996);
  // 400 Hz, band 5, lies exactly one decade above the curve's 40 Hz point.
  EXPECT_NEAR(bars[5].x + bars[5].w / 2, eqCurveX(40) + 318, 0.01);
}

}  // namespace
}  // namespace bass::testing
