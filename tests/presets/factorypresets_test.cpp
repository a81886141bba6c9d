#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "presets/factorypresets.h"

namespace bass {
namespace {

const Preset& byNumber(int n) { return factoryPresets().at(static_cast<size_t>(n - 1)); }

double plainOf(int n, uint32_t id) { return toPlain(id, byNumber(n).values[id]); }

TEST(FactoryPresets, FortyNumberedNames) {
  const auto& presets = factoryPresets();
  ASSERT_EQ(presets.size(), 40u);
  for (size_t k = 0; k < presets.size(); ++k) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d / ", static_cast<int>(k + 1));
    EXPECT_EQ(presets[k].name.rfind(prefix, 0), 0u) << presets[k].name;
  }
  EXPECT_EQ(byNumber(1).name, "01 / DEEP / DUB / Abyss");
  EXPECT_EQ(byNumber(20).name, "20 / MELODIC / Warm Arpeggio");
  EXPECT_EQ(byNumber(33).name, "33 / HARD / INDUSTRIAL / Industrial Wobble");
  EXPECT_EQ(byNumber(40).name, "40 / ELECTRO / Motor Bass");
}

TEST(FactoryPresets, ValuesNormalizedAndReservedIdsAtDefault) {
  for (const Preset& preset : factoryPresets()) {
    SCOPED_TRACE(preset.name);
    for (uint32_t id = 0; id < kNumParams; ++id) {
      EXPECT_GE(preset.values[id], 0.0) << id;
      EXPECT_LE(preset.values[id], 1.0) << id;
      if (id >= kNumSoundParams) {
        EXPECT_EQ(preset.values[id], defaultNormalized(id)) << id;
      }
    }
  }
}

TEST(FactoryPresets, CheckTablePlainValues) {
  struct Row {
    int n;
    double cutoff, drive, pumpDepth, oscBLevel, glide;
  };
  const Row rows[] = {
      {1, 220, 2, 20, -20, 15},        {8, 645, 4.9, 25, -28, 39},   {20, 1185, 9.3, 35, -16, 180},
      {29, 1260, 11.6, 65, -17, 51},   {33, 1220, 21, 50, -18, 39},  {40, 1645, 15.3, 55, -16, 90},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(byNumber(r.n).name);
    EXPECT_NEAR(plainOf(r.n, kFilterCutoff), r.cutoff, 1e-9 * r.cutoff);
    EXPECT_NEAR(plainOf(r.n, kDrive), r.drive, 1e-9);
    EXPECT_NEAR(plainOf(r.n, kPumpDepth), r.pumpDepth, 1e-9);
    EXPECT_NEAR(plainOf(r.n, kOscBLevel), r.oscBLevel, 1e-9);
    EXPECT_NEAR(plainOf(r.n, kGlide), r.glide, 1e-9);
  }
}

// Stepped values must be exactly k / stepCount; continuous ones match their plain value.
TEST(FactoryPresets, SelectedValues) {
  struct Case {
    int n;
    uint32_t id;
    double plain;
  };
  const Case cases[] = {
      {13, kWobbleDivision, 7},  {14, kWobbleDivision, 5},  {11, kWobbleDivision, 5},
      {16, kOscBWaveform, 3},    {17, kOscBWaveform, 3},    {18, kOscBWaveform, 3},
      {19, kOscBWaveform, 4},    {20, kOscBWaveform, 3},    {35, kWobbleShape, 0},
      {35, kSaturationCharacter, 0}, {34, kWobbleShape, 3}, {34, kSaturationCharacter, 3},
      {1, kOscAWaveform, 0},     {2, kOscAWaveform, 3},     {22, kOscAWaveform, 2},
      {23, kOscAWaveform, 1},    {37, kOscAWaveform, 4},    {38, kOscAWaveform, 2},
      {4, kDelayMix, 20},        {3, kDelayMix, 5},         {4, kReverbMix, 10},
      {39, kDelayMix, 18},       {40, kDelayMix, 0},        {12, kWobbleDepth, 33},
      {1, kWobbleDepth, 0},      {1, kOscALevel, -9},       {1, kOutput, -6},
      {27, kOscBTune, 12},       {27, kPumpRecovery, 45},   {23, kFilterResonance, 70},
      {25, kFilterDecay, 310},   {10, kAmpSustain, 62},     {6, kSubLevel, -5.4},
      {32, kSubLevel, -5},       {26, kSubLevel, -5},       {36, kSubLevel, -7.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preset " << c.n << " id " << c.id);
    const ParamSpec& row = kParamTable[c.id];
    if (row.stepCount != 0) {
      EXPECT_EQ(byNumber(c.n).values[c.id], (c.plain - row.minimum) / row.stepCount);
    } else {
      EXPECT_NEAR(plainOf(c.n, c.id), c.plain, 1e-9);
    }
  }
}

TEST(FactoryPresets, PumpModeOffOnlyInElectro) {
  for (int n = 1; n <= 40; ++n) {
    EXPECT_EQ(plainOf(n, kPumpMode), n >= 36 ? 0.0 : 1.0) << n;
  }
}

TEST(FactoryPresets, BuiltOnceAndSharedByEveryThread) {
  const std::vector<Preset>* seen[2] = {};
  std::thread a([&] { seen[0] = &factoryPresets(); });
  std::thread b([&] { seen[1] = &factoryPresets(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &factoryPresets());
}

}  // namespace
}  // namespace bass
