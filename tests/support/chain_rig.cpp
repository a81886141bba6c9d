#include "support/chain_rig.h"

#include <algorithm>
#include <cmath>

namespace bass::testing {

std::array<double, kNumParams> defaultPlainValues() {
  std::array<double, kNumParams> values{};
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) values[id] = toPlain(id, defaultNormalized(id));
  return values;
}

ChainRig::ChainRig(double rate) : sampleRate(rate), values(defaultPlainValues()) {
  prepareMasterChain(chain, sampleRate);
  chain.eq.design(values.data());
}

void ChainRig::set(uint32_t id, double plain) {
  values[id] = plain;
  chain.eq.design(values.data());
}

void ChainRig::neutral() {
  set(kPumpMode, 0);
  set(kCompressorMix, 0);
  set(kModulationMix, 0);
  set(kDelayMix, 0);
  set(kReverbMix, 0);
  set(kLowShelfGain, 0);
  set(kLowMidGain, 0);
  set(kHighMidGain, 0);
  set(kHighShelfGain, 0);
  set(kStereoWidth, 100);
  set(kMonoBelow, 50);
  set(kOutput, 0);
}

Frame ChainRig::process(double left, double right, double sidechainLevel) {
  processMasterChain(chain, chainSettings(chain, values.data()), tempo, &songPosition, &sidechainLevel, &left, &right,
                     1);
  songPosition += tempo / (60.0 * sampleRate);
  return Frame{left, right};
}

void setPlain(Engine& engine, uint32_t id, double plain) {
  engine.setParameter(id, toNormalized(id, plain));
  engine.params.current[id] = engine.params.target[id];
}

std::vector<Frame> render(Engine& engine, int n, double sidechainLevel) {
  std::vector<Frame> frames;
  frames.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) frames.push_back(engine.renderSample(sidechainLevel));
  return frames;
}

double rms(const std::vector<Frame>& frames, int channel, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double x = channel == 0 ? frames[i].left : frames[i].right;
    sum += x * x;
  }
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

double rms(const std::vector<double>& samples, size_t begin, size_t end) {
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += samples[i] * samples[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0.0;
}

double peak(const std::vector<Frame>& frames) {
  double p = 0.0;
  for (const Frame& f : frames) p = std::max({p, std::fabs(f.left), std::fabs(f.right)});
  return p;
}

}  // namespace bass::testing
