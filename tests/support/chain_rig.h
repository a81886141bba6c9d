// Helpers for the master chain and motion tests: a master chain on its own fed with test
// signals, parameter setting without smoothing ramps, rendering and simple measurements.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/masterchain.h"
#include "params/paramtable.h"

namespace bass {

// A stage's per-sample function with a cache of its own, for tests that drive it sample by
// sample without a chain.
inline double compressorGain(CompressorState& s, const CompressorSettings& p, double left, double right,
                             double sampleRate) {
  CompressorCache cache;
  return compressorGain(s, p, left, right, sampleRate, cache);
}

inline double pumpTarget(const PumpSettings& p, double songPosition, double sidechainLevel,
                         double& sidechainEnvelope, double sampleRate) {
  PumpCache cache;
  return pumpTarget(p, songPosition, sidechainLevel, sidechainEnvelope, sampleRate, cache);
}

}  // namespace bass

namespace bass::testing {

// Plain values of all 96 parameters at their defaults.
std::array<double, kNumParams> defaultPlainValues();

// A master chain outside the engine, with its own plain values, tempo and song position.
struct ChainRig {
  explicit ChainRig(double sampleRate = 48000.0);

  // Writes a plain value (stepped parameters take the step index) and redesigns the EQ.
  void set(uint32_t id, double plain);
  // Turns off everything that colours the signal: pump, compressor, effect mixes, EQ gains;
  // width 100 %, mono below at its minimum, output 0 dB.
  void neutral();
  // One frame through the chain; the song position then advances at the tempo.
  Frame process(double left, double right, double sidechainLevel = 0.0);

  double sampleRate;
  double tempo = 120.0;
  double songPosition = 0.0;
  std::array<double, kNumParams> values;
  MasterChain chain;
};

// Sets a parameter on an engine from its plain value, with no smoothing ramp afterwards.
void setPlain(Engine& engine, uint32_t id, double plain);

// Renders n frames with a constant sidechain level.
std::vector<Frame> render(Engine& engine, int n, double sidechainLevel = 0.0);

// Root mean square of one channel (0 left, 1 right) over frames [begin, end).
double rms(const std::vector<Frame>& frames, int channel, size_t begin, size_t end);
double rms(const std::vector<double>& samples, size_t begin, size_t end);

// Largest |sample| of either channel.
double peak(const std::vector<Frame>& frames);

}  // namespace bass::testing
