#include "editor/eqgraph.h"

#include <cmath>
#include <complex>

#include "engine/analysis.h"
#include "engine/eq.h"

namespace bass {

namespace {

constexpr double kGraphSampleRate = 48000.0;
constexpr float kZeroDbY = 814.0f;
constexpr float kFloorY = 850.0f;
constexpr float kCeilingY = 778.0f;
constexpr float kUnitsPerDb = 1.5f;
constexpr float kSpectrumBarWidth = 52.0f;

// The x of a place 0..1 along the logarithmic axis from 20 Hz to 20 kHz.
float positionX(double position) { return 42.0f + 954.0f * static_cast<float>(position); }

struct Sections {
  EqBand band[4];
};

Sections designSections(const ParamValues& values) {
  double plain[kNumParams];
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) plain[id] = toPlain(id, values[id]);
  Sections s;
  designEqBands(s.band, plain, kGraphSampleRate);
  return s;
}

// |H(e^iw)| of the sections in series.
double magnitude(const Sections& s, double frequency) {
  const double w = kTwoPi * frequency / kGraphSampleRate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  double m = 1.0;
  for (const EqBand& b : s.band) {
    m *= std::abs(b.b0 + b.b1 * z1 + b.b2 * z2) / std::abs(1.0 + b.a1 * z1 + b.a2 * z2);
  }
  return m;
}

}  // namespace

float eqCurveX(double frequency) {
  return positionX(std::log10(frequency / 20.0) / 3.0);
}

float eqCurveY(double m) {
  if (!(m >= 1e-8)) return kFloorY;
  const double gain = 20.0 * std::log10(m);
  if (gain < -24.0) return kFloorY;
  if (gain > 24.0) return kCeilingY;
  return kZeroDbY - kUnitsPerDb * static_cast<float>(gain);
}

double eqMagnitude(const ParamValues& values, double frequency) {
  return magnitude(designSections(values), frequency);
}

std::array<Point, kEqCurvePoints> eqCurve(const ParamValues& values) {
  const bool enabled = toPlain(kEqEnabled, values[kEqEnabled]) > 0.5;
  const Sections sections = designSections(values);
  std::array<Point, kEqCurvePoints> points{};
  for (int k = 0; k < kEqCurvePoints; ++k) {
    const double position = static_cast<double>(k) / (kEqCurvePoints - 1);
    const double frequency = 20.0 * std::pow(1000.0, position);
    points[k].x = positionX(position);
    points[k].y = enabled ? eqCurveY(magnitude(sections, frequency)) : kZeroDbY;
  }
  return points;
}

std::array<Rect, kSpectrumBars> spectrumBars(const ParamValues& values) {
  std::array<Rect, kSpectrumBars> bars{};
  for (int i = 0; i < kSpectrumBars; ++i) {
    // Centred under the curve's point for the band's centre frequency.
    const float centre = eqCurveX(spectrumBandFrequency(i, kGraphSampleRate));
    const float h = 66.0f * static_cast<float>(values[kSpectrumFirst + i]);
    bars[i] = {centre - kSpectrumBarWidth / 2, kFloorY - h, kSpectrumBarWidth, h};
  }
  return bars;
}

}  // namespace bass
