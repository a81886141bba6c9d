// The one table of the plug-in's 96 parameters and the mappings between normalized and plain values.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace bass {

struct ParamSpec {
  const char* name;
  const char* unit;
  double minimum;
  double maximum;
  double defaultValue;
  bool logarithmic;
  int32_t stepCount;
};

constexpr int kNumParams = 96;
constexpr int kNumSoundParams = 76;  // IDs 0-75: what presets store, compare and apply

// Parameter IDs that code refers to by name.
enum ParamId : uint32_t {
  kTransform = 0,
  kOscAWaveform = 1,
  kOscALevel = 2,
  kOscATune = 3,
  kOscBWaveform = 4,
  kOscBLevel = 5,
  kOscBTune = 6,
  kStereoDetune = 7,
  kSubLevel = 8,
  kSubOctave = 9,
  kSubShape = 10,
  kSubAttack = 11,
  kSubRelease = 12,
  kAmpAttack = 13,
  kAmpDecay = 14,
  kAmpSustain = 15,
  kAmpRelease = 16,
  kGlide = 17,
  kLegato = 18,
  kFilterCutoff = 19,
  kFilterResonance = 20,
  kFilterMode = 21,
  kFilterEnvelope = 22,
  kFilterDecay = 23,
  kFilterKeyTracking = 24,
  kTransformCutoff = 25,
  kTransformDrive = 26,
  kTransformWobble = 27,
  kWobbleDepth = 28,
  kWobbleDivision = 29,
  kWobbleShape = 30,
  kWobbleTarget = 31,
  kWobbleAffectsSub = 32,
  kPumpMode = 33,
  kPumpDepth = 34,
  kPumpRecovery = 35,
  kPumpCurve = 36,
  kSidechainThreshold = 37,
  kSidechainAttack = 38,
  kSidechainRelease = 39,
  kEqEnabled = 40,
  kLowShelfGain = 41,
  kLowShelfFrequency = 42,
  kLowMidGain = 43,
  kLowMidFrequency = 44,
  kLowMidQ = 45,
  kHighMidGain = 46,
  kHighMidFrequency = 47,
  kHighMidQ = 48,
  kHighShelfGain = 49,
  kHighShelfFrequency = 50,
  kCompressorThreshold = 51,
  kCompressorRatio = 52,
  kCompressorAttack = 53,
  kCompressorRelease = 54,
  kCompressorMix = 55,
  kSaturationCharacter = 56,
  kDrive = 57,
  kDriveMix = 58,
  kWarmth = 59,
  kDriveCompensation = 60,
  kStereoWidth = 61,
  kMonoBelow = 62,
  kModulationEffect = 63,
  kModulationSpeed = 64,
  kModulationDepth = 65,
  kModulationMix = 66,
  kDelayDivision = 67,
  kDelayMode = 68,
  kDelayFeedback = 69,
  kDelayMix = 70,
  kFxLowCut = 71,
  kReverbSize = 72,
  kReverbDamping = 73,
  kReverbMix = 74,
  kOutput = 75,
  kLockSub = 76,
  kLockPump = 77,
  kAudition = 78,
  kAllSoundsOff = 79,
  kPitchBend = 80,
  kSustainPedal = 81,
  kBypass = 82,
  kOutputMeter = 83,
  kSpectrumFirst = 84,  // "Spectrum 0" .. "Spectrum 11" are 84..95
};

extern const std::array<ParamSpec, kNumParams> kParamTable;

// Stored parameters: kept in the processor state and re-applied after resets.
constexpr bool isStoredParam(uint32_t id) { return id <= 77 || id == kBypass; }
constexpr bool isOutputParam(uint32_t id) { return id >= kOutputMeter && id < kNumParams; }

// Clamps a host value into 0..1; NaN, infinities and negatives give 0. Inline: the processor
// clamps every point and every block's meter value.
inline double clampNormalized(double value) {
  if (!std::isfinite(value) || value < 0.0) return 0.0;
  if (value > 1.0) return 1.0;
  return value;
}

double toPlain(uint32_t id, double normalized);
double toNormalized(uint32_t id, double plain);
double defaultNormalized(uint32_t id);
double snapNormalized(uint32_t id, double normalized);

// The normalized defaults of all 96 parameters, in ID order.
std::array<double, kNumParams> defaultNormalizedValues();

}  // namespace bass
