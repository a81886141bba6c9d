// Calls no sensible host makes, through the SDK interfaces: song positions and tempos at the ends
// of the double range or not finite, with activation cycles and transport stops in between, and
// blocks whose sample size is not the one set up. The output stays finite and within [-1, 1],
// and a block of the wrong sample size is refused without a buffer being touched.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bench/patches.h"
#include "params/paramtable.h"
#include "processor_fixture.h"

namespace bass::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr uint32 kPlay = ProcessContext::kPlaying;
constexpr uint32 kTempo = ProcessContext::kTempoValid;
constexpr uint32 kPosition = ProcessContext::kProjectTimeMusicValid;

enum class Before { kNothing, kActivationCycle };

// Blocks with one host context; the position the host sends moves on at the tempo from block to
// block (overflowing as it will), and the first block holds a note-on so that every stretch plays.
struct Stretch {
  uint32 state;
  double tempo;
  double position;
  double seconds;  // 0: one block
  Before before = Before::kNothing;
};

struct AbuseCase {
  const char* name;
  int32 setupSize;
  bool blocks64;
  std::vector<Stretch> stretches;
  tresult expected;
};

class HostAbuseTest : public ProcessorTest {
 protected:
  void setWobblingHeavyPatch(int32 sampleSize) {
    Block block(1, sampleSize == kSample64);
    for (const PatchSetting& s : kHeavyPatch) block.inChanges.add(s.id, 0, toNormalized(s.id, s.plain));
    block.inChanges.add(kWobbleDivision, 0, 1.0);  // the shortest division, 1/24 of a quarter
    ASSERT_EQ(processor->process(block.data()), kResultOk);
  }

  // Plays the case's stretches on a fresh processor; a failed assertion ends only this case.
  void play(const AbuseCase& c) {
    stop();
    start(kRate, c.setupSize);
    setWobblingHeavyPatch(c.setupSize);
    for (const Stretch& stretch : c.stretches) {
      if (stretch.before == Before::kActivationCycle) {
        ASSERT_EQ(processor->setActive(false), kResultOk);
        ASSERT_EQ(processor->setActive(true), kResultOk);
      }
      const int blocks = std::max(1, static_cast<int>(stretch.seconds * kRate / kBlock));
      double position = stretch.position;
      double energy = 0.0;
      for (int b = 0; b < blocks; ++b) {
        Block block(kBlock, c.blocks64);
        block.context.state = stretch.state;
        block.context.tempo = stretch.tempo;
        block.context.projectTimeMusic = position;
        position += kBlock * stretch.tempo / (60.0 * kRate);
        if (b == 0) block.events.noteOn(0, 45, 1.0f);
        ASSERT_EQ(processor->process(block.data()), c.expected) << "block " << b;
        if (c.expected != kResultOk) {
          // Nothing rendered, read or written: the markers, the flags and the note are as they were.
          for (int k = 0; k < kBlock; ++k) {
            ASSERT_EQ(block.out32[0][k], -7.0f);
            ASSERT_EQ(block.out32[1][k], -7.0f);
            ASSERT_EQ(block.out64[0][k], -7.0);
            ASSERT_EQ(block.out64[1][k], -7.0);
          }
          EXPECT_EQ(block.outputBus.silenceFlags, 3u);
          EXPECT_TRUE(block.outChanges.queues().empty());
          EXPECT_EQ(engine().notes.current, -1);
          continue;
        }
        for (int k = 0; k < kBlock; ++k) {
          for (double sample : {block.left(k), block.right(k)}) {
            ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) <= 1.0)
                << "block " << b << ", sample " << k << ": " << sample;
            energy += sample * sample;
          }
        }
        ASSERT_TRUE(std::isfinite(engine().songPosition)) << "block " << b;
      }
      if (c.expected == kResultOk) {
        EXPECT_GT(energy, 0.0);
      }
    }
  }
};

TEST_F(HostAbuseTest, OutputStaysFiniteAndBlocksOfTheWrongSampleSizeAreRefused) {
  const AbuseCase cases[] = {
      {"a position of 9e307 for one block, then ordinary ones",
       kSample32,
       false,
       {{kPlay | kTempo | kPosition, 120.0, 9.0e307, 0.0}, {kPlay | kTempo | kPosition, 120.0, 16.0, 1.0}},
       kResultOk},
      {"the largest tempo without a position, then 120 bpm, an activation cycle and a transport stop",
       kSample32,
       false,
       {{kPlay | kTempo, kMax, 0.0, 12.0},
        {kPlay | kTempo, 120.0, 0.0, 1.0},
        {kPlay | kTempo, 120.0, 0.0, 1.0, Before::kActivationCycle},
        {kTempo, 120.0, 0.0, 1.0}},
       kResultOk},
      {"the largest position and tempo together, in 64-bit blocks",
       kSample64,
       true,
       {{kPlay | kTempo | kPosition, kMax, kMax, 2.0}, {kPlay | kTempo | kPosition, 120.0, 0.0, 1.0}},
       kResultOk},
      {"the most negative position, then one just below zero",
       kSample32,
       false,
       {{kPlay | kTempo | kPosition, 120.0, -kMax, 1.0}, {kPlay | kTempo | kPosition, 120.0, -1e-300, 1.0}},
       kResultOk},
      {"positions and tempos that are not finite, then ordinary ones",
       kSample32,
       false,
       {{kPlay | kTempo | kPosition, kInf, kInf, 0.5},
        {kPlay | kTempo | kPosition, kNaN, -kInf, 0.5},
        {kPlay | kTempo | kPosition, 120.0, kNaN, 0.5},
        {kPlay | kTempo | kPosition, 120.0, 4.0, 0.5}},
       kResultOk},
      {"the smallest tempo", kSample32, false, {{kPlay | kTempo, 4.9e-324, 0.0, 1.0}}, kResultOk},
      {"64-bit blocks after a 32-bit setup",
       kSample32,
       true,
       {{kPlay | kTempo | kPosition, 120.0, 0.0, 0.0}},
       kInvalidArgument},
      {"32-bit blocks after a 64-bit setup",
       kSample64,
       false,
       {{kPlay | kTempo | kPosition, 120.0, 0.0, 0.0}},
       kInvalidArgument},
  };
  for (const AbuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    play(c);
  }
}

}  // namespace
}  // namespace bass::testing
