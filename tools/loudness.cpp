#include "loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bass::render {

LoudnessMeter::LoudnessMeter(int sampleRate, int channels) : channels_(channels) {
  state_ = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
}

LoudnessMeter::~LoudnessMeter() {
  if (state_ != nullptr) ebur128_destroy(&state_);
}

void LoudnessMeter::add(const float* interleaved, int frames) {
  if (state_ != nullptr && frames > 0) ebur128_add_frames_float(state_, interleaved, static_cast<size_t>(frames));
}

double LoudnessMeter::integratedLufs() const {
  double lufs = -HUGE_VAL;
  if (state_ == nullptr || ebur128_loudness_global(state_, &lufs) != EBUR128_SUCCESS) return -HUGE_VAL;
  return lufs;
}

double LoudnessMeter::truePeak() const {
  double largest = 0.0;
  for (int c = 0; state_ != nullptr && c < channels_; ++c) {
    double peak = 0.0;
    if (ebur128_true_peak(state_, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS) largest = std::max(largest, peak);
  }
  return largest;
}

std::string loudnessSummary(double integratedLufs, double truePeak, double samplePeak) {
  const auto level = [](double value, const char* unit) {
    if (!std::isfinite(value)) return std::string("silent");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return std::string(text);
  };
  const auto decibels = [](double magnitude) { return magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -HUGE_VAL; };
  return "integrated " + level(integratedLufs, "LUFS") + ", true peak " + level(decibels(truePeak), "dBTP") +
         ", sample peak " + level(decibels(samplePeak), "dBFS");
}

}  // namespace bass::render
