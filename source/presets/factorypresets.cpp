#include "presets/factorypresets.h"

#include <cstdio>

namespace bass {

namespace {

const char* const kStyleNames[kNumFactoryStyles] = {
    "DEEP / DUB", "MINIMAL", "HYPNOTIC", "MELODIC", "ACID", "DRIVING", "HARD / INDUSTRIAL", "ELECTRO",
};

const char* const kTitles[kNumFactoryPresets] = {
    "Abyss",         "Warm Current",   "Submarine",         "Dub Chamber",    "Velvet Foundation",
    "Little Engine", "Round Steps",    "Hollow Pocket",     "Pluck Circuit",  "Low Whisper",
    "Orbital Pulse", "Tunnel",         "Magnetic Loop",     "Dark Rotation",  "Night Current",
    "Amber Glide",   "Neon Horizon",   "Slow Dawn",         "Glass Undertow", "Warm Arpeggio",
    "Liquid Bite",   "Resonant Wire",  "Rubber Acid",       "Copper Coil",    "Deep Corrosion",
    "Main Room",     "Rolling Pressure", "Concrete Run",    "Peak Engine",    "Heavy Motion",
    "Iron Sub",      "Broken Furnace", "Industrial Wobble", "Black Voltage",  "Rusted Reactor",
    "Robot Funk",    "Elastic Wire",   "Digital Bounce",    "Night Breaks",   "Motor Bass",
};

// Enumerated plain values used by the style overrides.
enum Waveform { kSine = 0, kSaw = 1, kPulse = 2, kTriangle = 3, kFm = 4 };
constexpr double kPhaser = 2;
constexpr double kTube = 2;
constexpr double kPumpOff = 0;

// Plain values of preset p of style s.
std::array<double, kNumParams> plainValues(int s, int p) {
  std::array<double, kNumParams> v{};
  for (int id = 0; id < kNumParams; ++id) v[id] = kParamTable[id].defaultValue;
  const bool oddP = (p % 2) == 1;

  v[kOscBLevel] = p - 20.0;
  v[kStereoDetune] = 2.0 + 2.0 * p;
  v[kSubLevel] = -5.0 - 0.4 * s;
  v[kAmpDecay] = 210.0 + 70.0 * p;
  v[kGlide] = 15.0 + 12.0 * p;
  v[kFilterCutoff] = 220.0 + 115.0 * s + 155.0 * p;
  v[kFilterDecay] = 180.0 + 85.0 * p;
  v[kTransformCutoff] = 2.0 + 0.4 * p;
  v[kTransformDrive] = 6.0 + s;
  v[kTransformWobble] = 10.0 + 12.0 * p;
  v[kPumpDepth] = 20.0 + 5.0 * s;
  v[kLowShelfGain] = 1.0 + 0.35 * p;
  v[kDrive] = 2.0 + 1.5 * s + 0.7 * p;

  switch (s) {
    case 0:  // DEEP / DUB
      v[kOscAWaveform] = oddP ? kTriangle : kSine;
      v[kAmpSustain] = 90.0;
      v[kFilterCutoff] = 220.0 + 90.0 * p;
      v[kWarmth] = 65.0;
      v[kDelayMix] = p == 3 ? 20.0 : 5.0;
      v[kReverbMix] = p == 3 ? 10.0 : 0.0;
      break;
    case 1:  // MINIMAL
      v[kOscAWaveform] = kPulse;
      v[kOscBLevel] = -28.0;
      v[kAmpDecay] = 130.0 + 35.0 * p;
      v[kAmpSustain] = 30.0 + 8.0 * p;
      v[kAmpRelease] = 65.0;
      v[kFilterEnvelope] = 3.0;
      break;
    case 2:  // HYPNOTIC
      v[kFilterEnvelope] = 1.0;
      v[kWobbleDepth] = 25.0 + 8.0 * p;
      v[kWobbleDivision] = 5 + (p % 3);
      v[kModulationEffect] = kPhaser;
      v[kModulationMix] = 15.0;
      break;
    case 3:  // MELODIC
      v[kOscBWaveform] = p == 3 ? kFm : kTriangle;
      v[kStereoDetune] = 12.0 + 2.0 * p;
      v[kAmpRelease] = 380.0;
      v[kGlide] = 80.0 + 25.0 * p;
      v[kStereoWidth] = 110.0;
      v[kDelayMix] = 14.0;
      v[kReverbMix] = 8.0;
      break;
    case 4:  // ACID
      v[kOscAWaveform] = oddP ? kPulse : kSaw;
      v[kOscBLevel] = -40.0;
      v[kAmpSustain] = 45.0;
      v[kGlide] = 65.0;
      v[kFilterResonance] = 58.0 + 6.0 * p;
      v[kFilterEnvelope] = 3.5;
      v[kFilterDecay] = 150.0 + 40.0 * p;
      v[kSaturationCharacter] = kTube;
      v[kDriveMix] = 65.0;
      break;
    case 5:  // DRIVING
      v[kOscBWaveform] = kSaw;
      v[kOscBTune] = 12.0;
      v[kSubLevel] = -5.0;
      v[kPumpDepth] = 65.0;
      v[kPumpRecovery] = 45.0;
      v[kCompressorMix] = 65.0;
      v[kDriveMix] = 55.0;
      break;
    case 6:  // HARD / INDUSTRIAL
      v[kOscBWaveform] = kFm;
      v[kSubLevel] = -5.0;
      v[kWobbleDepth] = 35.0 + 10.0 * p;
      v[kWobbleShape] = p % 4;
      v[kCompressorMix] = 70.0;
      v[kSaturationCharacter] = p % 4;
      v[kDrive] = 17.0 + 2.0 * p;
      v[kDriveMix] = 80.0;
      break;
    case 7:  // ELECTRO
      v[kOscAWaveform] = oddP ? kFm : kPulse;
      v[kOscBWaveform] = kTriangle;
      v[kAmpSustain] = 40.0;
      v[kGlide] = 90.0;
      v[kFilterEnvelope] = 4.0;
      v[kFilterDecay] = 110.0 + 30.0 * p;
      v[kPumpMode] = kPumpOff;
      v[kDelayMix] = p == 3 ? 18.0 : 0.0;
      break;
    default:
      break;
  }
  return v;
}

// Generates the list in order (style 0 preset 0 first). Pure and deterministic.
std::vector<Preset> buildFactoryPresets() {
  std::vector<Preset> presets;
  presets.reserve(kNumFactoryPresets);
  for (int s = 0; s < kNumFactoryStyles; ++s) {
    for (int p = 0; p < kPresetsPerStyle; ++p) {
      const int n = kPresetsPerStyle * s + p + 1;
      char number[8];
      std::snprintf(number, sizeof number, "%02d", n);
      Preset preset;
      preset.name = std::string(number) + " / " + kStyleNames[s] + " / " + kTitles[n - 1];
      const std::array<double, kNumParams> plain = plainValues(s, p);
      for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
        preset.values[id] = toNormalized(id, plain[id]);
      }
      presets.push_back(std::move(preset));
    }
  }
  return presets;
}

}  // namespace

const std::vector<Preset>& factoryPresets() {
  static const std::vector<Preset> presets = buildFactoryPresets();
  return presets;
}

}  // namespace bass
