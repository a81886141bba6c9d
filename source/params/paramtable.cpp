#include "params/paramtable.h"

#include <cmath>

namespace bass {

namespace {
constexpr bool kLin = false;
constexpr bool kLog = true;
}  // namespace

// clang-format off
const std::array<ParamSpec, kNumParams> kParamTable = {{
  {"Transform", "%", 0, 100, 0, kLin, 0},
  {"Osc A waveform", "", 0, 4, 1, kLin, 4},
  {"Osc A level", "dB", -60, 0, -9, kLin, 0},
  {"Osc A tune", "st", -24, 24, 0, kLin, 48},
  {"Osc B waveform", "", 0, 4, 2, kLin, 4},
  {"Osc B level", "dB", -60, 0, -15, kLin, 0},
  {"Osc B tune", "st", -24, 24, 0, kLin, 48},
  {"Stereo detune", "cent", 0, 35, 7, kLin, 0},
  {"Sub level", "dB", -60, 0, -6, kLin, 0},
  {"Sub octave", "", 0, 2, 1, kLin, 2},
  {"Sub shape", "", 0, 1, 0, kLin, 1},
  {"Sub attack", "ms", 1, 500, 5, kLog, 0},
  {"Sub release", "ms", 5, 2000, 130, kLog, 0},
  {"Amp attack", "ms", 1, 2000, 5, kLog, 0},
  {"Amp decay", "ms", 10, 3000, 350, kLog, 0},
  {"Amp sustain", "%", 0, 100, 80, kLin, 0},
  {"Amp release", "ms", 5, 4000, 180, kLog, 0},
  {"Glide", "ms", 0, 500, 35, kLin, 0},
  {"Legato", "", 0, 1, 1, kLin, 1},
  {"Filter cutoff", "Hz", 30, 18000, 650, kLog, 0},
  {"Filter resonance", "%", 0, 100, 18, kLin, 0},
  {"Filter mode", "", 0, 2, 0, kLin, 2},
  {"Filter envelope", "oct", -5, 7, 2, kLin, 0},
  {"Filter decay", "ms", 10, 3000, 350, kLog, 0},
  {"Filter key tracking", "%", 0, 100, 45, kLin, 0},
  {"Transform cutoff", "oct", -5, 5, 3, kLin, 0},
  {"Transform drive", "dB", 0, 18, 9, kLin, 0},
  {"Transform wobble", "%", 0, 100, 25, kLin, 0},
  {"Wobble depth", "%", 0, 100, 0, kLin, 0},
  {"Wobble division", "", 0, 17, 8, kLin, 17},
  {"Wobble shape", "", 0, 3, 0, kLin, 3},
  {"Wobble target", "", 0, 2, 0, kLin, 2},
  {"Wobble affects sub", "", 0, 1, 0, kLin, 1},
  {"Pump mode", "", 0, 2, 1, kLin, 2},
  {"Pump depth", "%", 0, 100, 35, kLin, 0},
  {"Pump recovery", "% beat", 5, 100, 55, kLin, 0},
  {"Pump curve", "", 0.3, 4, 1.6, kLin, 0},
  {"Sidechain threshold", "dB", -60, 0, -24, kLin, 0},
  {"Sidechain attack", "ms", 0.1, 30, 2, kLog, 0},
  {"Sidechain release", "ms", 20, 1000, 160, kLog, 0},
  {"EQ enabled", "", 0, 1, 1, kLin, 1},
  {"Low shelf gain", "dB", -12, 12, 0, kLin, 0},
  {"Low shelf frequency", "Hz", 20, 500, 80, kLog, 0},
  {"Low mid gain", "dB", -12, 12, 0, kLin, 0},
  {"Low mid frequency", "Hz", 80, 3000, 300, kLog, 0},
  {"Low mid Q", "", 0.3, 6, 0.8, kLog, 0},
  {"High mid gain", "dB", -12, 12, 0, kLin, 0},
  {"High mid frequency", "Hz", 200, 8000, 1800, kLog, 0},
  {"High mid Q", "", 0.3, 6, 0.8, kLog, 0},
  {"High shelf gain", "dB", -12, 12, 0, kLin, 0},
  {"High shelf frequency", "Hz", 1000, 16000, 6000, kLog, 0},
  {"Compressor threshold", "dB", -48, 0, -18, kLin, 0},
  {"Compressor ratio", "x", 1, 12, 3, kLin, 0},
  {"Compressor attack", "ms", 0.1, 100, 18, kLog, 0},
  {"Compressor release", "ms", 10, 1000, 130, kLog, 0},
  {"Compressor mix", "%", 0, 100, 35, kLin, 0},
  {"Saturation character", "", 0, 3, 0, kLin, 3},
  {"Drive", "dB", 0, 30, 3, kLin, 0},
  {"Drive mix", "%", 0, 100, 40, kLin, 0},
  {"Warmth", "%", 0, 100, 35, kLin, 0},
  {"Drive compensation", "", 0, 1, 1, kLin, 1},
  {"Stereo width", "%", 0, 150, 80, kLin, 0},
  {"Mono below", "Hz", 50, 350, 120, kLog, 0},
  {"Modulation effect", "", 0, 3, 0, kLin, 3},
  {"Modulation speed", "Hz", 0.03, 8, 0.3, kLog, 0},
  {"Modulation depth", "%", 0, 100, 35, kLin, 0},
  {"Modulation mix", "%", 0, 100, 0, kLin, 0},
  {"Delay division", "", 0, 17, 5, kLin, 17},
  {"Delay mode", "", 0, 1, 1, kLin, 1},
  {"Delay feedback", "%", 0, 80, 25, kLin, 0},
  {"Delay mix", "%", 0, 60, 0, kLin, 0},
  {"FX low cut", "Hz", 60, 1200, 200, kLog, 0},
  {"Reverb size", "%", 0, 100, 55, kLin, 0},
  {"Reverb damping", "%", 0, 100, 55, kLin, 0},
  {"Reverb mix", "%", 0, 50, 0, kLin, 0},
  {"Output", "dB", -36, 6, -6, kLin, 0},
  {"Lock sub on preset change", "", 0, 1, 0, kLin, 1},
  {"Lock pump on preset change", "", 0, 1, 0, kLin, 1},
  {"Audition", "", 0, 1, 0, kLin, 1},
  {"All sounds off", "", 0, 1, 0, kLin, 1},
  {"Pitch bend", "st", -2, 2, 0, kLin, 0},
  {"Sustain pedal", "", 0, 1, 0, kLin, 1},
  {"Bypass", "", 0, 1, 0, kLin, 1},
  {"Output meter", "%", 0, 100, 0, kLin, 0},
  {"Spectrum 0", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 1", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 2", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 3", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 4", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 5", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 6", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 7", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 8", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 9", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 10", "dB", -72, 0, -72, kLin, 0},
  {"Spectrum 11", "dB", -72, 0, -72, kLin, 0},
}};
// clang-format on

double toPlain(uint32_t id, double normalized) {
  if (id >= static_cast<uint32_t>(kNumParams)) return normalized;
  const ParamSpec& row = kParamTable[id];
  const double n = clampNormalized(normalized);
  double plain = row.logarithmic ? row.minimum * std::pow(row.maximum / row.minimum, n)
                                  : row.minimum + (row.maximum - row.minimum) * n;
  if (row.stepCount != 0) plain = std::round(plain);
  return plain;
}

double toNormalized(uint32_t id, double plain) {
  if (id >= static_cast<uint32_t>(kNumParams)) return plain;
  const ParamSpec& row = kParamTable[id];
  double p = plain;
  if (p < row.minimum) p = row.minimum;
  if (p > row.maximum) p = row.maximum;
  const double n = row.logarithmic ? std::log(p / row.minimum) / std::log(row.maximum / row.minimum)
                                    : (p - row.minimum) / (row.maximum - row.minimum);
  return clampNormalized(n);
}

double defaultNormalized(uint32_t id) {
  if (id >= static_cast<uint32_t>(kNumParams)) return 0.0;
  return toNormalized(id, kParamTable[id].defaultValue);
}

double snapNormalized(uint32_t id, double normalized) {
  const double n = clampNormalized(normalized);
  if (id >= static_cast<uint32_t>(kNumParams)) return n;
  const int32_t steps = kParamTable[id].stepCount;
  if (steps == 0) return n;
  return std::round(n * steps) / steps;
}

std::array<double, kNumParams> defaultNormalizedValues() {
  std::array<double, kNumParams> values{};
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) values[id] = defaultNormalized(id);
  return values;
}

}  // namespace bass
