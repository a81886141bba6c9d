#include "support/engine_probe.h"

#include <cmath>

#include "params/paramtable.h"

namespace bass::enginetest {

void setNow(Engine& engine, uint32_t id, double plain) {
  engine.setParameter(id, toNormalized(id, plain));
  engine.params.current[id] = engine.params.target[id];
}

void isolateLayerA(Engine& engine) {
  setNow(engine, kOscAWaveform, 0);
  setNow(engine, kOscALevel, -20);
  setNow(engine, kOscATune, 0);
  setNow(engine, kOscBLevel, -60);
  setNow(engine, kSubLevel, -60);
  setNow(engine, kStereoDetune, 0);
  setNow(engine, kTransform, 0);
  setNow(engine, kAmpSustain, 100);
  setNow(engine, kFilterMode, 0);
  setNow(engine, kFilterCutoff, 18000);
  setNow(engine, kFilterResonance, 0);
  setNow(engine, kFilterEnvelope, 0);
  setNow(engine, kFilterKeyTracking, 0);
  setNow(engine, kDriveMix, 0);
  setNow(engine, kPumpMode, 0);
  setNow(engine, kCompressorMix, 0);
  setNow(engine, kLowShelfGain, 0);
  setNow(engine, kLowMidGain, 0);
  setNow(engine, kHighMidGain, 0);
  setNow(engine, kHighShelfGain, 0);
  setNow(engine, kModulationMix, 0);
  setNow(engine, kDelayMix, 0);
  setNow(engine, kReverbMix, 0);
  setNow(engine, kStereoWidth, 100);
  setNow(engine, kMonoBelow, 50);
  setNow(engine, kOutput, 0);
}

std::vector<Frame> renderFrames(Engine& engine, int n) {
  std::vector<Frame> frames;
  frames.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) frames.push_back(engine.renderSample(0.0));
  return frames;
}

std::vector<double> channel(const std::vector<Frame>& frames, int which) {
  std::vector<double> x;
  x.reserve(frames.size());
  for (const Frame& f : frames) x.push_back(which == 0 ? f.left : f.right);
  return x;
}

double zeroCrossingFrequency(const std::vector<double>& x, size_t begin, size_t end, double sampleRate) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (x[i - 1] < 0.0 && x[i] >= 0.0) {
      const double t = static_cast<double>(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (crossings == 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * sampleRate / (last - first);
}

double amplitudeAt(const std::vector<double>& x, size_t begin, size_t end, double frequency, double sampleRate) {
  double re = 0.0;
  double im = 0.0;
  const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
  for (size_t i = begin; i < end; ++i) {
    const double phase = w * static_cast<double>(i - begin);
    re += x[i] * std::cos(phase);
    im -= x[i] * std::sin(phase);
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(end - begin);
}

size_t wholeCycles(double frequency, double sampleRate, double seconds) {
  const double cycles = std::floor(frequency * seconds);
  return static_cast<size_t>(std::lround(cycles * sampleRate / frequency));
}

double rmsOf(const std::vector<double>& x, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += x[i] * x[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

double cents(double a, double b) { return 1200.0 * std::log2(b / a); }

int samplesIn(double seconds, double sampleRate) { return static_cast<int>(std::lround(seconds * sampleRate)); }

}  // namespace bass::enginetest
