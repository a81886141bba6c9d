// The "EQ / DYNAMICS" page's graph: the EQ's magnitude response, designed as the sound's EQ is
// but at a fixed 48 kHz, over bars of the output spectrum.
#pragma once

#include <array>

#include "editor/canvas.h"
#include "params/paramtable.h"

namespace bass {

constexpr int kEqCurvePoints = 180;
constexpr int kSpectrumBars = 12;

using ParamValues = std::array<double, kNumParams>;

// The curve's 180 points in logical units, 20 Hz to 20 kHz from left to right; flat at 0 dB
// while the EQ is off.
std::array<Point, kEqCurvePoints> eqCurve(const ParamValues& values);

// The x of a frequency on the graph: 20 Hz at 42, 20 kHz at 996, logarithmic.
float eqCurveX(double frequency);

// Where a summed magnitude lands on the graph: 0 dB at y 814, 1.5 units per dB, flat at 778
// above +24 dB and at 850 below -24 dB or for a magnitude under 1e-8.
float eqCurveY(double magnitude);

// The product of the four sections' magnitudes at a frequency, from the parameters' values.
double eqMagnitude(const ParamValues& values, double frequency);

// The bars of spectrum bands 0-11, each 52 wide and centred at its band's centre frequency on
// the curve's axis, standing on y 850, 66 units tall at 0 dB.
std::array<Rect, kSpectrumBars> spectrumBars(const ParamValues& values);

}  // namespace bass
