#include "params/valuetext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/paramtable.h"

namespace bass {

const char* const kWaveformLabels[5] = {"SINE", "SAW", "PULSE", "TRIANGLE", "FM"};
const char* const kSubOctaveLabels[3] = {"-1 OCT", "ROOT", "+1 OCT"};
const char* const kFilterModeLabels[3] = {"LOW-PASS", "BAND-PASS", "HIGH-PASS"};
const char* const kDivisionLabels[18] = {
    "1/1",  "1/2 D",        "1/2",   "1/3 (1/2 T)",   "1/4 D", "1/4",          "1/6 (1/4 T)",
    "1/8 D", "1/8",          "1/12 (1/8 T)", "1/16 D", "1/16", "1/24 (1/16 T)", "1/32 D",
    "1/32", "1/48 (1/32 T)", "1/64",  "1/96 (1/64 T)"};
const char* const kWobbleShapeLabels[4] = {"SINE", "TRIANGLE", "RAMP", "SQUARE"};
const char* const kWobbleTargetLabels[3] = {"FILTER", "AMPLITUDE", "BOTH"};
const char* const kPumpModeLabels[3] = {"OFF", "4/4 SYNC", "EXTERNAL SC"};
const char* const kSaturationLabels[4] = {"ANALOG", "TAPE", "TUBE", "HARD"};
const char* const kModulationEffectLabels[4] = {"OFF", "CHORUS", "PHASER", "FLANGER"};

namespace {

template <int N>
const char* label(const char* const (&labels)[N], long k) {
  if (k < 0) k = 0;
  if (k > N - 1) k = N - 1;
  return labels[k];
}

// The label of a stepped parameter's plain value, or null for the numeric ones (the tunes).
const char* stepLabel(uint32_t id, long k) {
  switch (id) {
    case kOscAWaveform:
    case kOscBWaveform: return label(kWaveformLabels, k);
    case kSubOctave: return label(kSubOctaveLabels, k);
    case kSubShape: return k == 0 ? "SINE" : "SOFT TRI";
    case kFilterMode: return label(kFilterModeLabels, k);
    case kWobbleDivision:
    case kDelayDivision: return label(kDivisionLabels, k);
    case kWobbleShape: return label(kWobbleShapeLabels, k);
    case kWobbleTarget: return label(kWobbleTargetLabels, k);
    case kPumpMode: return label(kPumpModeLabels, k);
    case kSaturationCharacter: return label(kSaturationLabels, k);
    case kModulationEffect: return label(kModulationEffectLabels, k);
    case kDelayMode: return k == 0 ? "STEREO" : "PING-PONG";
    default: break;
  }
  if (kParamTable[id].stepCount == 1) return k == 0 ? "OFF" : "ON";
  return nullptr;
}

}  // namespace

std::string formatParameterValue(uint32_t id, double normalized) {
  if (id >= static_cast<uint32_t>(kNumParams)) return std::string();
  const ParamSpec& row = kParamTable[id];
  const double plain = toPlain(id, normalized);
  if (row.stepCount != 0) {
    if (const char* text = stepLabel(id, static_cast<long>(plain))) return text;
  }
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%.2f %s", plain, row.unit);
  // A value just below zero (a stepped one rounds to -0.0) prints as "-0.00": drop the sign.
  if (buffer[0] == '-' && std::strspn(buffer + 1, "0.") == 4) return buffer + 1;
  return buffer;
}

bool parseParameterValue(uint32_t id, const char* text, double& normalized) {
  if (id >= static_cast<uint32_t>(kNumParams) || text == nullptr) return false;
  const ParamSpec& row = kParamTable[id];
  for (int32_t i = 0; i <= row.stepCount && row.stepCount > 0; ++i) {
    const double candidate = row.minimum + i;
    if (formatParameterValue(id, toNormalized(id, candidate)) == text) {
      normalized = toNormalized(id, candidate);
      return true;
    }
  }
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end == text || !std::isfinite(number)) return false;
  normalized = toNormalized(id, number);
  return true;
}

}  // namespace bass
