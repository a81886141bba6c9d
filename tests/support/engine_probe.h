// Helpers for the engine frame and voice tests: parameters set without smoothing ramps, a patch
// that leaves one oscillator layer audible through a transparent chain, rendering, and the
// measurements a listener's ear stands in for (pitch, level at a frequency, RMS).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace bass::enginetest {

// Sets a parameter from its plain value (stepped ones take the step index) so that it is
// already current: no smoothing ramp follows.
void setNow(Engine& engine, uint32_t id, double plain);

// Layer A alone (SINE, -20 dB) through a wide-open low-pass (resonance 0, no envelope or key
// tracking), no drive, full amp sustain, no Transform, no stereo detune, sub and layer B silent,
// and a chain that passes the voice unchanged apart from its DC blocker and tanh: EQ flat,
// compressor, effect mixes and pump off, width 100 %, mono below at its minimum, output 0 dB.
void isolateLayerA(Engine& engine);

// Renders n frames (sidechain level 0).
std::vector<Frame> renderFrames(Engine& engine, int n);

// One channel of a rendering: 0 left, 1 right.
std::vector<double> channel(const std::vector<Frame>& frames, int which);

// Frequency from the rising zero crossings in [begin, end), with linear interpolation
// between samples; 0 when fewer than two crossings are found.
double zeroCrossingFrequency(const std::vector<double>& x, size_t begin, size_t end, double sampleRate);

// Amplitude of the component at `frequency` in [begin, end) (a single-bin DFT; exact for a
// window holding whole cycles).
double amplitudeAt(const std::vector<double>& x, size_t begin, size_t end, double frequency, double sampleRate);

// Length in samples of the whole number of cycles of `frequency` that best fills `seconds`.
size_t wholeCycles(double frequency, double sampleRate, double seconds);

double rmsOf(const std::vector<double>& x, size_t begin, size_t end);

// Pitch interval in cents from frequency a up to frequency b.
double cents(double a, double b);

// Number of samples in `seconds` at a rate, rounded to the nearest sample.
int samplesIn(double seconds, double sampleRate);

}  // namespace bass::enginetest
