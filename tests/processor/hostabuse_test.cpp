// Calls no sensible host makes, through the SDK interfaces: song positions and tempos at the ends
// of the double range or not finite, with activation cycles and transport stops in between, and
// blocks whose sample size is not the one set up, and sidechain buffers that claim more or other
// channels than the bus arrangement has. The output stays finite and within [-1, 1], a block of
// the wrong sample size is refused without a buffer being touched, and the sidechain is read
// only as wide as its arrangement.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/patches.h"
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

// A host's sidechain buffers can claim more channels than they have pointers for, or more than
// the arrangement it set. Only the arrangement's channels with a buffer are read; the pointer
// arrays stand alone on the stack, so AddressSanitizer sees any read past them.
TEST_F(HostAbuseTest, SidechainIsReadOnlyAsWideAsItsArrangement) {
  struct SidechainCase {
    const char* name;
    SpeakerArrangement arrangement;
    int32 claimedChannels;
    bool blocks64;
    double left;
    double right;
    bool leftMissing;
    bool ducks;
  };
  const SidechainCase cases[] = {
      {"stereo bus, 3 channels claimed, 2 pointers", SpeakerArr::kStereo, 3, false, 1.0, 1.0, false, true},
      {"stereo bus, 3 channels claimed, 2 pointers, 64-bit", SpeakerArr::kStereo, 3, true, 1.0, 1.0, false, true},
      {"mono bus, the kick only on a second channel", SpeakerArr::kMono, 2, false, 0.0, 1.0, false, false},
      {"mono bus, the kick on its channel, 3 claimed", SpeakerArr::kMono, 3, true, 1.0, 0.0, false, true},
      {"stereo bus, no first pointer, the kick on the second", SpeakerArr::kStereo, 2, false, 0.0, 1.0, true, true},
      {"a negative channel count", SpeakerArr::kStereo, -1, false, 1.0, 1.0, false, false},
  };
  constexpr int kSamples = 256;
  auto renderPeak = [this](const SidechainCase* c) {
    const int32 sampleSize = c && c->blocks64 ? kSample64 : kSample32;
    stop();
    start(kRate, sampleSize);
    if (c) {
      EXPECT_EQ(processor->setActive(false), kResultOk);
      SpeakerArrangement input = c->arrangement;
      SpeakerArrangement output = SpeakerArr::kStereo;
      EXPECT_EQ(processor->setBusArrangements(&input, 1, &output, 1), kResultTrue);
      EXPECT_EQ(processor->setActive(true), kResultOk);
    }
    const bool use64 = sampleSize == kSample64;
    Block setup(0, use64);
    setup.inChanges.add(kPumpMode, 0, 1.0);  // "EXTERNAL SC"
    setup.inChanges.add(kPumpDepth, 0, 1.0);
    EXPECT_EQ(processor->process(setup.data()), kResultOk);
    std::vector<float> left32(kSamples), right32(kSamples);
    std::vector<double> left64(kSamples), right64(kSamples);
    double peak = 0.0;
    for (int b = 0; b < 40; ++b) {
      Block block(kSamples, use64);
      if (b == 0) block.events.noteOn(0, 45, 1.0f);
      float* pointers32[2] = {left32.data(), right32.data()};
      double* pointers64[2] = {left64.data(), right64.data()};
      if (c) {
        std::fill(left32.begin(), left32.end(), static_cast<float>(c->left));
        std::fill(right32.begin(), right32.end(), static_cast<float>(c->right));
        std::fill(left64.begin(), left64.end(), c->left);
        std::fill(right64.begin(), right64.end(), c->right);
        if (c->leftMissing) {
          pointers32[0] = nullptr;
          pointers64[0] = nullptr;
        }
        block.inputBus.numChannels = c->claimedChannels;
        if (use64)
          block.inputBus.channelBuffers64 = pointers64;
        else
          block.inputBus.channelBuffers32 = pointers32;
        block.hasInput = true;
      }
      EXPECT_EQ(processor->process(block.data()), kResultOk);
      if (b >= 30) {
        for (int k = 0; k < kSamples; ++k) peak = std::max(peak, std::fabs(block.left(k)));
      }
    }
    return peak;
  };
  const double free = renderPeak(nullptr);
  ASSERT_GT(free, 0.01);
  for (const SidechainCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double peak = renderPeak(&c);
    if (c.ducks) {
      EXPECT_LT(peak, 0.1 * free);
    } else {
      EXPECT_NEAR(peak, free, 1e-12);
    }
  }
}

}  // namespace
}  // namespace bass::testing
