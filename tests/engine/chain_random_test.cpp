// Randomised automation: every writable parameter, notes, sidechain levels, transport jumps and
// block lengths at random, at the extreme and common sample rates. The output must stay finite
// and within ±1 throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/source/fobject.h"
#include "host/hostdoubles.h"
#include "processor/processor.h"

namespace bass {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID kLastWritable = kBypass;  // IDs 0-82 are written by the host

struct Point {
  int32 offset;
  ParamID id;
  double value;
};

TEST(ChainRandomAutomation, OutputStaysFiniteAndWithinFullScale) {
  for (const double rate : {8000.0, 44100.0, 96000.0, 384000.0}) {
    SCOPED_TRACE(::testing::Message() << "rate " << rate);
    std::mt19937 random(static_cast<unsigned>(rate));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto normalized = [&]() {
      const double pick = unit(random);
      return pick < 0.15 ? 0.0 : pick > 0.85 ? 1.0 : unit(random);
    };

    IPtr<Processor> processor = owned(new Processor());
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
    ASSERT_EQ(processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    ProcessSetup setup{kRealtime, kSample64, 4096, rate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    processor->setProcessing(true);

    const int64_t total = static_cast<int64_t>(2.0 * rate);
    double songPosition = 0.0;
    double tempo = 120.0;
    int64_t rendered = 0;
    int blocks = 0;
    while (rendered < total) {
      const double lengthPick = unit(random);
      const int n = lengthPick < 0.1 ? 1 : lengthPick < 0.3 ? 1 + static_cast<int>(unit(random) * 31)
                                                            : 1 + static_cast<int>(unit(random) * 2047);
      testing::Block block(n, true);
      block.context.sampleRate = rate;

      // Transport: mostly playing on, with tempo changes and relocations (backwards and negative).
      const double transportPick = unit(random);
      if (transportPick < 0.02) songPosition = -4.0 + 8.0 * unit(random);
      if (transportPick > 0.97) tempo = 20.0 + 280.0 * unit(random);
      block.context.tempo = tempo;
      block.context.projectTimeMusic = songPosition;
      block.context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
      if (unit(random) > 0.01) block.context.state |= ProcessContext::kPlaying;
      songPosition += n * tempo / (60.0 * rate);

      // Parameter points, in offset order within each queue.
      std::vector<Point> points;
      const int pointCount = static_cast<int>(unit(random) * 12);
      for (int i = 0; i < pointCount; ++i) {
        const ParamID id = static_cast<ParamID>(unit(random) * (kLastWritable + 1)) % (kLastWritable + 1);
        double value = normalized();
        if (id == kBypass) value = unit(random) < 0.2 ? 1.0 : 0.0;
        if (id == kAllSoundsOff && unit(random) < 0.7) continue;  // a reset now and then is enough
        points.push_back({static_cast<int32>(unit(random) * n), id, value});
      }
      std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.offset < b.offset; });
      for (const Point& p : points) block.inChanges.add(p.id, p.offset, p.value);

      // Notes, in offset order.
      std::vector<int32> offsets;
      const int eventCount = static_cast<int>(unit(random) * 4);
      for (int i = 0; i < eventCount; ++i) offsets.push_back(static_cast<int32>(unit(random) * n));
      std::sort(offsets.begin(), offsets.end());
      for (int32 offset : offsets) {
        const int16 key = static_cast<int16>(20 + unit(random) * 90);
        if (unit(random) < 0.55)
          block.events.noteOn(offset, key, static_cast<float>(0.05 + 0.95 * unit(random)));
        else
          block.events.noteOff(offset, key);
      }

      // A kick-like sidechain, with an occasional non-finite or huge sample.
      block.addSidechain(2, 0.0);
      for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < n; ++i) {
          const double pick = unit(random);
          double x = std::sin(0.001 * (rendered + i)) * unit(random);
          if (pick < 0.001) x = NAN;
          else if (pick < 0.002) x = INFINITY;
          else if (pick < 0.003) x = 1e30;
          block.in64[c][static_cast<size_t>(i)] = x;
        }
      }

      ASSERT_EQ(processor->process(block.data()), kResultOk);
      for (int i = 0; i < n; ++i) {
        const double l = block.left(i), r = block.right(i);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "block " << blocks << " sample " << i;
        ASSERT_LE(std::fabs(l), 1.0) << "block " << blocks << " sample " << i;
        ASSERT_LE(std::fabs(r), 1.0) << "block " << blocks << " sample " << i;
      }
      rendered += n;
      ++blocks;
    }
    const Engine& engine = processor->engineState();
    EXPECT_TRUE(std::isfinite(engine.analysis.outputMeter));
    for (int b = 0; b < kSpectrumBands; ++b) EXPECT_TRUE(std::isfinite(engine.analysis.analyser.bands[b])) << b;
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
  }
}

}  // namespace
}  // namespace bass
