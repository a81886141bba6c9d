#include <gtest/gtest.h>

#include <limits>

#include "params/paramtable.h"
#include "params/valuetext.h"

namespace bass {
namespace {

TEST(ValueText, FormatCases) {
  const struct {
    uint32_t id;
    double normalized;
    const char* text;
  } cases[] = {
      {kFilterCutoff, 0.5, "734.85 Hz"},
      {kFilterCutoff, 0.0, "30.00 Hz"},
      {kFilterCutoff, 1.0, "18000.00 Hz"},
      {kOscALevel, 0.0, "-60.00 dB"},
      {kOscATune, 0.75, "12.00 st"},
      {kOscATune, 0.51, "0.00 st"},
      {kPumpRecovery, defaultNormalized(kPumpRecovery), "55.00 % beat"},
      {kPumpCurve, defaultNormalized(kPumpCurve), "1.60 "},
      {kOscAWaveform, 0.5, "PULSE"},
      {kSubShape, 0.7, "SOFT TRI"},
      {kLegato, 0.4999, "OFF"},
      {kLegato, 0.5, "ON"},
      {kWobbleDivision, 1.0, "1/96 (1/64 T)"},
      {kWobbleDivision, 0.5, "1/12 (1/8 T)"},
      {kSubOctave, 0.0, "-1 OCT"},
      {kFilterMode, 1.0, "HIGH-PASS"},
      {kPumpMode, 0.5, "4/4 SYNC"},
      {kDelayMode, 0.0, "STEREO"},
      {kModulationEffect, 1.0, "FLANGER"},
      {kSaturationCharacter, 2.0 / 3.0, "TUBE"},
      {kWobbleTarget, 1.0, "BOTH"},
      {kBypass, std::numeric_limits<double>::quiet_NaN(), "OFF"},
      {kSpectrumFirst, 1.0, "0.00 dB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatParameterValue(c.id, c.normalized), c.text) << c.id << " at " << c.normalized;
  }
}

TEST(ValueText, ParseCases) {
  const struct {
    uint32_t id;
    const char* text;
    bool ok;
    double normalized;
  } cases[] = {
      {kFilterMode, "HIGH-PASS", true, 1.0},
      {kFilterMode, "high-pass", false, 0.0},
      {kFilterMode, "2", true, 1.0},
      {kFilterMode, "1.5", true, 0.75},
      {kOscATune, "12.00 st", true, 0.75},
      {kOscATune, "12", true, 0.75},
      {kOscATune, "12 semitones up", true, 0.75},
      {kFilterCutoff, "1.5 kHz", true, 0.0},
      {kFilterCutoff, "20000", true, 1.0},
      {kFilterCutoff, "  734.85", true, 0.5},
      {kFilterCutoff, "inf", false, 0.0},
      {kFilterCutoff, "nan", false, 0.0},
      {kFilterCutoff, "abc", false, 0.0},
      {kFilterCutoff, "", false, 0.0},
      {kLegato, "ON", true, 1.0},
      {kWobbleDivision, "1/4", true, 5.0 / 17.0},
      {96, "1", false, 0.0},
  };
  for (const auto& c : cases) {
    double value = -1.0;
    EXPECT_EQ(parseParameterValue(c.id, c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(value, c.normalized, 1e-6) << c.text;
    } else {
      EXPECT_EQ(value, -1.0) << "output untouched for " << c.text;
    }
  }
  double value = -1.0;
  EXPECT_FALSE(parseParameterValue(kFilterCutoff, nullptr, value));
}

TEST(ValueText, EveryStepTextParsesBackToItsStep) {
  for (uint32_t id = 0; id < kNumParams; ++id) {
    const int steps = kParamTable[id].stepCount;
    for (int i = 0; i <= steps && steps > 0; ++i) {
      const double n = static_cast<double>(i) / steps;
      double parsed = -1.0;
      ASSERT_TRUE(parseParameterValue(id, formatParameterValue(id, n).c_str(), parsed)) << id;
      EXPECT_NEAR(parsed, n, 1e-12) << kParamTable[id].name << " step " << i;
    }
  }
}

}  // namespace
}  // namespace bass
