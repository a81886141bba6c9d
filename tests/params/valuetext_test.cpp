#include <gtest/gtest.h>

#include <limits>
#include <string>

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

// Every parameter whose range crosses zero, at values that print as zero from below: a stepped
// value rounds to a negative zero, a continuous one rounds away its last digits. Neither may
// show a minus sign, while a value that prints as -0.01 keeps it.
TEST(ValueText, NoNegativeZero) {
  int checked = 0;
  for (uint32_t id = 0; id < kNumParams; ++id) {
    const ParamSpec& row = kParamTable[id];
    if (!(row.minimum < 0.0 && row.maximum > 0.0)) continue;
    const std::string zero = formatParameterValue(id, toNormalized(id, 0.0));
    ASSERT_EQ(zero.rfind("0.00 ", 0), 0u) << row.name << ": " << zero;
    const double step = row.stepCount != 0 ? 0.4 : 0.004;
    for (const double plain : {-step, -1e-9}) {
      EXPECT_EQ(formatParameterValue(id, toNormalized(id, plain)), zero) << row.name << " at " << plain;
    }
    if (row.stepCount == 0) {
      EXPECT_EQ(formatParameterValue(id, toNormalized(id, -0.006)), "-0.01 " + std::string(row.unit)) << row.name;
    }
    ++checked;
  }
  EXPECT_GE(checked, 10);  // the tunes, the envelope and Transform octaves, EQ gains, Output, Pitch bend
}

}  // namespace
}  // namespace bass
