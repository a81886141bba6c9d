// A silent master chain given silence: the engine skips the chain's signal work and advances
// only what moves without input, and must render the very bits of the full chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "host/patches.h"
#include "params/paramtable.h"
#include "support/chain_rig.h"

namespace bass {
namespace {

struct Patch {
  const char* name;
  std::vector<testing::PatchSetting> settings;
  double sidechainWhileSilent;  // the sidechain level during the silence
};

std::vector<Patch> patches() {
  const std::vector<testing::PatchSetting> heavy(std::begin(testing::kHeavyPatch), std::end(testing::kHeavyPatch));
  return {
      {"default", {}, 0.0},
      {"heavy", heavy, 0.0},
      {"echo with feedback", {{kDelayFeedback, 60}, {kDelayMix, 50}, {kDelayDivision, 14}, {kDelayMode, 1}}, 0.0},
      {"reverb", {{kReverbMix, 50}, {kReverbSize, 70}, {kReverbDamping, 20}}, 0.0},
      {"phaser", {{kModulationEffect, 2}, {kModulationMix, 100}, {kModulationSpeed, 5}}, 0.0},
      {"pump in sync", {{kPumpMode, 1}, {kPumpDepth, 90}, {kPumpRecovery, 80}, {kPumpCurve, 3}}, 0.0},
      {"pump from the sidechain", {{kPumpMode, 2}, {kPumpDepth, 80}, {kSidechainThreshold, -40}}, 0.3},
      {"compressor",
       {{kCompressorThreshold, -40}, {kCompressorRatio, 8}, {kCompressorMix, 100}, {kCompressorRelease, 40}},
       0.0},
  };
}

// Two engines with the same patch, one of them always running the full chain, rendered in
// blocks of a given size.
struct Pair {
  Pair(const Patch& patch, double rate) {
    for (Engine* e : {skipping.get(), full.get()}) {
      e->prepare(rate);
      for (const testing::PatchSetting& s : patch.settings) testing::setPlain(*e, s.id, s.plain);
    }
    full->skipSilentChain = false;
  }

  // Renders n frames through both; counts the frames that differ in any bit, and whether the
  // skipping engine's chain was silent after any block.
  void render(int n, int blockSize, double sidechainLevel) {
    std::vector<double> level(static_cast<size_t>(blockSize), sidechainLevel);
    std::vector<double> out[2][2];
    for (auto& engineOut : out)
      for (auto& channel : engineOut) channel.resize(static_cast<size_t>(blockSize));
    for (int done = 0; done < n; done += blockSize) {
      const int length = std::min(blockSize, n - done);
      skipping->renderBlock(length, level.data(), out[0][0].data(), out[0][1].data());
      full->renderBlock(length, level.data(), out[1][0].data(), out[1][1].data());
      for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < length; ++i) {
          if (std::memcmp(&out[0][c][i], &out[1][c][i], sizeof(double)) != 0) ++differing;
        }
      }
      wasSilent = wasSilent || skipping->master.silent;
    }
  }

  std::unique_ptr<Engine> skipping = std::make_unique<Engine>();
  std::unique_ptr<Engine> full = std::make_unique<Engine>();
  long differing = 0;
  bool wasSilent = false;
};

// Through a note, its tail into silence (with the skip taken), a change of tempo and a second
// note (which meets an echo time still gliding), the skipping
// engine renders what the full chain renders, bit for bit, in blocks of 1, 37 and 64 frames.
// (The chain is silent from about 20 s after the note: the default echo repeats inside the chain
// even at a mix of 0, and its lines must then pass 8.1 s of silence.)
TEST(ChainSilence, SkippingASilentChainRendersTheFullChainsBits) {
  constexpr double kRate = 16000.0;  // the echo lines hold 8.1 s at any rate
  const int second = static_cast<int>(kRate);
  for (const Patch& patch : patches()) {
    for (int blockSize : {1, 37, 64}) {
      SCOPED_TRACE(::testing::Message() << patch.name << ", blocks of " << blockSize);
      Pair pair(patch, kRate);
      for (Engine* e : {pair.skipping.get(), pair.full.get()}) e->noteOn(40, 0.9, 1);
      pair.render(second / 2, blockSize, 0.0);
      for (Engine* e : {pair.skipping.get(), pair.full.get()}) e->noteOff(40, 1);
      pair.render(second / 2, blockSize, 0.0);
      // The tail ends and the chain falls silent; the sidechain may go on feeding the pump. A new
      // tempo then sets the echo time gliding while the chain is silent.
      pair.wasSilent = false;
      pair.render(second * 21, blockSize, patch.sidechainWhileSilent);
      EXPECT_TRUE(pair.wasSilent) << "the chain never fell silent";
      for (Engine* e : {pair.skipping.get(), pair.full.get()}) e->tempo = 97.0;
      pair.render(second * 2, blockSize, patch.sidechainWhileSilent);
      EXPECT_TRUE(pair.skipping->master.silent);
      // What runs freely while silent has moved on exactly as in the full chain.
      const MasterChain& skipped = pair.skipping->master;
      const MasterChain& full = pair.full->master;
      EXPECT_EQ(std::memcmp(&skipped.modulation.phase, &full.modulation.phase, sizeof(double)), 0) << "LFO phase";
      EXPECT_EQ(std::memcmp(&skipped.pump.gain, &full.pump.gain, sizeof(double)), 0) << "pump gain";
      EXPECT_EQ(std::memcmp(&skipped.compressor.gain, &full.compressor.gain, sizeof(double)), 0) << "compressor gain";
      for (Engine* e : {pair.skipping.get(), pair.full.get()}) e->noteOn(43, 0.7, 2);
      pair.render(second / 2, blockSize, patch.sidechainWhileSilent);
      EXPECT_FALSE(pair.skipping->master.silent);
      EXPECT_EQ(pair.differing, 0);
    }
  }
}

// A sidechain that comes and goes while the voice and the chain are silent moves the pump's
// detector and gain; a note after it starts where the full chain would.
TEST(ChainSilence, PumpFollowsTheSidechainWhileTheChainIsSilent) {
  Patch patch{"pump from the sidechain", {{kPumpMode, 2}, {kPumpDepth, 100}, {kSidechainRelease, 1000}}, 0.0};
  Pair pair(patch, 48000.0);
  pair.render(4800, 64, 0.0);
  ASSERT_TRUE(pair.skipping->master.silent) << "a fresh engine is silent";
  for (int burst = 0; burst < 5; ++burst) {
    pair.render(1000, 64, 0.8);
    pair.render(3000 + 777 * burst, 37, 0.0);
    EXPECT_TRUE(pair.skipping->master.silent);
    EXPECT_EQ(pair.skipping->master.pump.gain, pair.full->master.pump.gain);
  }
  EXPECT_LT(pair.skipping->master.pump.gain, 0.99) << "the pump was pressed";
  for (Engine* e : {pair.skipping.get(), pair.full.get()}) e->noteOn(36, 1.0, 1);
  pair.render(4800, 64, 0.5);
  EXPECT_EQ(pair.differing, 0);
}

// A run that takes the control tick with it flushes each stage's quiet memories at the tick's
// frame, as frames of one do. While a note plays, a sidechain burst's envelope decays through
// the flush level (which moves no output bit, so the detector itself is compared), and each
// patch's chain memories go on as in blocks of one.
TEST(ChainSilence, RunsAcrossTheControlTickFlushWhereFramesDo) {
  constexpr double kRate = 16000.0;
  std::vector<Patch> cases = patches();
  cases.push_back({"fast sidechain", {{kPumpMode, 2}, {kPumpDepth, 80}, {kSidechainRelease, 20}}, 0.5});
  for (const Patch& patch : cases) {
    for (int blockSize : {32, 64}) {
      SCOPED_TRACE(::testing::Message() << patch.name << ", blocks of " << blockSize);
      Engine frames;
      Engine runs;
      for (Engine* e : {&frames, &runs}) {
        e->prepare(kRate);
        for (const testing::PatchSetting& s : patch.settings) testing::setPlain(*e, s.id, s.plain);
        e->noteOn(40, 0.9, 1);
      }
      const size_t size = static_cast<size_t>(blockSize);
      std::vector<double> level(size);
      std::vector<double> out[2][2];
      for (auto& engineOut : out)
        for (auto& channel : engineOut) channel.resize(size);
      long differing = 0;
      bool flushedWhilePlaying = false;
      const int burst = static_cast<int>(kRate / 10);
      for (int done = 0; done + blockSize <= static_cast<int>(2.5 * kRate); done += blockSize) {
        for (size_t i = 0; i < size; ++i) {
          level[i] = done + static_cast<int>(i) < burst ? patch.sidechainWhileSilent : 0.0;
        }
        runs.renderBlock(blockSize, level.data(), out[0][0].data(), out[0][1].data());
        for (size_t i = 0; i < size; ++i) frames.renderBlock(1, &level[i], &out[1][0][i], &out[1][1][i]);
        for (int c = 0; c < 2; ++c) {
          differing += std::memcmp(out[0][c].data(), out[1][c].data(), sizeof(double) * size) != 0;
        }
        const MasterChain& a = runs.master;
        const MasterChain& b = frames.master;
        const auto same = [](const double& x, const double& y) { return std::memcmp(&x, &y, sizeof(double)) == 0; };
        ASSERT_TRUE(same(a.pump.sidechainEnvelope, b.pump.sidechainEnvelope)) << "at " << done;
        ASSERT_TRUE(same(a.compressor.envelope, b.compressor.envelope)) << "at " << done;
        ASSERT_EQ(a.echo.fading, b.echo.fading) << "at " << done;
        ASSERT_EQ(a.reverb.fading, b.reverb.fading) << "at " << done;
        flushedWhilePlaying = flushedWhilePlaying ||
                              (done > burst && a.pump.sidechainEnvelope == 0.0 && runs.voice.ampStage != kIdle);
      }
      EXPECT_EQ(differing, 0);
      if (patch.sidechainWhileSilent > 0.4) {
        EXPECT_TRUE(flushedWhilePlaying) << "the detector never reached zero during the note";
      }
    }
  }
}

// The same bits, where a NaN matches any NaN: the sign and payload of a NaN follow the order of
// the operands, which the compiler may choose for each build.
bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// The silent "4/4 SYNC" advance of each code path against the pump's gains over runs of every
// length: positions before zero, across beats, at whole quarters, far out (where the floor of the
// lanes does not reach) and not finite, recoveries down to 0 %, and a curve that changes between
// runs; the gain and the recovery memo keep the same bits.
TEST(ChainSilence, ThePumpsSilentSyncAdvanceKeepsTheBitsOfItsGains) {
  std::vector<PumpSyncRun> runs = {&Pump::syncRunBaseline};
#if VORNBASS_HAS_AVX2_PATH
  if (cpuRunsAvx2Path()) runs.push_back(&Pump::syncRunAvx2);
#endif
  struct Case {
    double start, step, recovery;
  };
  const Case cases[] = {{-3.7, 0.0013, 80.0}, {0.0, 0.01, 25.0},  {-0.02, 0.0007, 100.0}, {7.0, 0.25, 50.0},
                        {0x1p52 - 3.0, 0.5, 60.0}, {0x1p60, 1.0, 40.0}, {1e300, 0.0, 80.0}, {2.0, 0.0, 30.0},
                        {0.5, 0.003, 0.0},  {HUGE_VAL, 0.0, 50.0}, {std::nan(""), 0.0, 50.0}};
  for (PumpSyncRun run : runs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.start << " + " << c.step << ", recovery " << c.recovery);
      PumpSettings settings{kPumpSync, 90.0, c.recovery, 3.0, -20.0, 5.0, 100.0};
      Pump advanced;
      advanced.prepare(48000.0);
      advanced.gain = 0.3;
      Pump reference = advanced;
      double position = c.start;
      for (int n = 1, k = 0; k < 60; ++k, n = n % kMaxRun + 1) {
        if (k == 40) settings.curve = 1.5;
        double positions[kMaxRun];
        for (int i = 0; i < n; ++i) positions[i] = position = position + c.step;
        double levels[kMaxRun] = {};
        double out[kMaxRun];
        run(advanced, settings, positions, n);
        reference.gains(settings, positions, levels, out, n);
        const Memo2& memo = advanced.cache.recovery;
        const Memo2& expected = reference.cache.recovery;
        ASSERT_TRUE(sameValue(advanced.gain, reference.gain))
            << "run " << k << ": " << advanced.gain << " against " << reference.gain;
        ASSERT_TRUE(sameValue(memo.first, expected.first) && sameValue(memo.second, expected.second) &&
                    sameValue(memo.output, expected.output))
            << "run " << k;
      }
    }
  }
}

}  // namespace
}  // namespace bass
