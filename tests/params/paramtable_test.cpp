#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "params/paramtable.h"

namespace bass {
namespace {

TEST(ParamTable, RowsKeepTheirInvariants) {
  for (uint32_t id = 0; id < kNumParams; ++id) {
    const ParamSpec& p = kParamTable[id];
    SCOPED_TRACE(p.name);
    EXPECT_LT(p.minimum, p.maximum);
    EXPECT_GE(p.defaultValue, p.minimum);
    EXPECT_LE(p.defaultValue, p.maximum);
    if (p.logarithmic) {
      EXPECT_GT(p.minimum, 0.0);
      EXPECT_EQ(p.stepCount, 0);
    }
    if (p.stepCount != 0) {
      EXPECT_EQ(p.maximum - p.minimum, p.stepCount);
    }
  }
}

struct MappingCase {
  uint32_t id;
  double normalized;
  double plain;
};

TEST(ParamTable, ToPlainCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const MappingCase cases[] = {
      {kFilterCutoff, nan, 30.0},
      {kFilterCutoff, -1.0, 30.0},
      {kFilterCutoff, 2.0, 18000.0},
      {kFilterCutoff, 0.5, 30.0 * std::sqrt(600.0)},
      {kOscATune, 0.51, 0.0},
      {kOscATune, 0.52, 1.0},
      {kLegato, 0.5, 1.0},
      {kLegato, 0.4999, 0.0},
      {96, 0.3, 0.3},
      {1000, -7.0, -7.0},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " n " << c.normalized);
    EXPECT_NEAR(toPlain(c.id, c.normalized), c.plain, 1e-9);
  }
}

TEST(ParamTable, ToNormalizedClampsAndPassesUnknownIds) {
  EXPECT_EQ(toNormalized(kFilterCutoff, 10.0), 0.0);
  EXPECT_EQ(toNormalized(kFilterCutoff, 1e9), 1.0);
  EXPECT_EQ(toNormalized(kFilterCutoff, std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_EQ(toNormalized(96, 123.0), 123.0);
  for (uint32_t id = 0; id < kNumParams; ++id) {
    const double n = 0.37;
    const double back = toNormalized(id, toPlain(id, n));
    if (kParamTable[id].stepCount == 0) {
      EXPECT_NEAR(back, n, 1e-12) << kParamTable[id].name;
    }
  }
}

TEST(ParamTable, NormalizedDefaultsMatchTheTable) {
  const std::pair<uint32_t, double> cases[] = {
      {kOscAWaveform, 0.25}, {kOscALevel, 0.85},        {kSubAttack, 0.258977},
      {kFilterCutoff, 0.480821}, {kPumpCurve, 0.351351}, {kOutput, 0.714286},
      {kSpectrumFirst, 0.0},     {kPitchBend, 0.5},      {kMonoBelow, 0.449902},
  };
  for (const auto& c : cases) EXPECT_NEAR(defaultNormalized(c.first), c.second, 5e-7) << c.first;
  for (uint32_t id = 0; id < kNumParams; ++id) {
    if (kParamTable[id].stepCount != 0) {
      EXPECT_EQ(toPlain(id, defaultNormalized(id)), kParamTable[id].defaultValue) << id;
    }
  }
}

TEST(ParamTable, SnapNormalized) {
  EXPECT_DOUBLE_EQ(snapNormalized(kWobbleDivision, 0.5), 9.0 / 17.0);
  EXPECT_EQ(snapNormalized(kFilterCutoff, 0.123), 0.123);
  EXPECT_EQ(snapNormalized(kLegato, std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(snapNormalized(kLegato, 0.6), 1.0);
}

}  // namespace
}  // namespace bass
