// The engine's two code paths: the baseline runs and the same runs compiled for AVX2 must render
// the same bits, and prepare must take the path that the CPU and VORNBASS_BASELINE_CODE allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/patches.h"
#include "engine/engine.h"

namespace bass {
namespace {

// Sets or clears an environment variable, on both platforms.
void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// Restores VORNBASS_BASELINE_CODE as the test found it.
class BaselineSetting {
 public:
  BaselineSetting() {
    const char* value = std::getenv(kName);
    had = value != nullptr && value[0] != '\0';
    if (had) saved = value;
  }
  ~BaselineSetting() { setEnvironment(kName, had ? saved.c_str() : nullptr); }
  void set(const char* value) { setEnvironment(kName, value); }

  static constexpr const char* kName = "VORNBASS_BASELINE_CODE";

 private:
  bool had = false;
  std::string saved;
};

struct Scenario {
  const char* name;
  bool heavy;
  int blockSize;
  bool sidechain;
  bool audition;
};

// Two seconds of a scenario: notes (one legato overlap, a release into the tail), a cutoff sweep
// and a drive change written between blocks, kicks on the sidechain, and optionally the audition.
std::vector<double> render(const Scenario& s, CodePath path) {
  Engine engine;
  engine.prepare(48000.0);
  engine.codePath = path;
  engine.tempo = 128.0;
  if (s.heavy) {
    for (const testing::PatchSetting& p : testing::kHeavyPatch) engine.setParameter(p.id, toNormalized(p.id, p.plain));
  }
  const int length = 96000 / s.blockSize * s.blockSize;
  std::vector<double> out;
  out.reserve(2 * length);
  std::vector<double> sidechain(s.blockSize), left(s.blockSize), right(s.blockSize);
  for (int k = 0; k < length; k += s.blockSize) {
    // Whether sample t falls in this block: the changes come before the block that holds it.
    const auto at = [&](int t) { return k <= t && t < k + s.blockSize; };
    if (at(64)) engine.noteOn(36, 0.9, 1);
    if (at(24000)) engine.noteOn(43, 0.7, 2);
    if (at(30016)) engine.noteOff(36, 1);
    if (at(48000)) engine.noteOff(43, 2);
    if (at(60032) && s.audition) engine.startAudition();
    if (k / 4096 != (k + s.blockSize) / 4096) engine.setParameter(kFilterCutoff, 0.5 + 0.4 * std::sin(k * 0.0003));
    if (at(40000)) engine.setParameter(kDrive, 0.8);
    for (int i = 0; i < s.blockSize; ++i)
      sidechain[i] = s.sidechain ? std::exp(-static_cast<double>((k + i) % 22500) / 1500.0) : 0.0;
    engine.renderBlock(s.blockSize, sidechain.data(), left.data(), right.data());
    for (int i = 0; i < s.blockSize; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  }
  return out;
}

TEST(CodePath, BaselineAndAvx2RunsRenderTheSameBits) {
  if (!cpuRunsAvx2Path()) GTEST_SKIP() << "this CPU does not run the AVX2 path";
  const Scenario scenarios[] = {
      {"default, 64-sample blocks", false, 64, false, false},
      {"default, 1-sample blocks, audition", false, 1, false, true},
      {"heavy, 64-sample blocks, sidechain", true, 64, true, false},
      {"heavy, 1-sample blocks, sidechain", true, 1, true, false},
      {"heavy, 37-sample blocks, audition", true, 37, false, true},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    const std::vector<double> baseline = render(s, CodePath::Baseline);
    const std::vector<double> avx2 = render(s, CodePath::Avx2);
    ASSERT_EQ(baseline.size(), avx2.size());
    size_t differing = 0;
    size_t first = baseline.size();
    for (size_t i = 0; i < baseline.size(); ++i) {
      if (std::memcmp(&baseline[i], &avx2[i], sizeof(double)) != 0) {
        if (differing++ == 0) first = i;
      }
    }
    EXPECT_EQ(differing, 0u) << "first at frame " << first / 2 << ": " << baseline[first] << " vs " << avx2[first];
    // The comparison means something only if the scenario makes sound.
    double peak = 0.0;
    for (double v : baseline) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01);
  }
}

TEST(CodePath, PrepareTakesThePathTheCpuAndTheSettingAllow) {
  BaselineSetting setting;
  const CodePath best = cpuRunsAvx2Path() ? CodePath::Avx2 : CodePath::Baseline;
  const struct {
    const char* value;
    CodePath expected;
  } cases[] = {{nullptr, best}, {"0", best}, {"yes", best}, {"1", CodePath::Baseline}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    setting.set(c.value);
    Engine engine;
    EXPECT_EQ(engine.codePath, c.expected);
    engine.codePath = c.expected == CodePath::Avx2 ? CodePath::Baseline : CodePath::Avx2;
    engine.prepare(96000.0);
    EXPECT_EQ(engine.codePath, c.expected) << "prepare chooses again";
  }
}

// In the run of all engine tests with the baseline forced, the setting must have reached this
// process, or that run would test the AVX2 path twice: ctest fails that run on this skip.
TEST(CodePath, ForcedBaselineReachesTheEngine) {
  if (!baselineCodeForced()) GTEST_SKIP() << "VORNBASS_BASELINE_CODE is not 1 in this run";
  EXPECT_EQ(Engine().codePath, CodePath::Baseline);
}

}  // namespace
}  // namespace bass
