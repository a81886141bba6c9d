// Change detector for the rendered sound: a fixed phrase on the heavy patch, played through the
// processor with 64-bit buffers, hashed over the raw bits of every output sample. Any change to
// the arithmetic of the engine or to the order of its operations changes the hash; a change that
// is meant to alter the sound must record the new value here (run the test and copy "actual").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/source/fobject.h"
#include "host/hostdoubles.h"
#include "host/patches.h"
#include "processor/processor.h"
#include "support/bithash.h"

namespace bass {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Recorded with g++ and glibc on x86-64 Linux. The per-sample functions are the engine's own, but
// the coefficients computed once per value come from the C library, which MinGW rounds
// differently; other targets only check that the phrase renders.
constexpr uint64_t kGoldenHash = 0x65dbc246bf08789full;

using testing::fnv1a;

TEST(ChainGolden, HeavyPatchPhraseRendersTheRecordedBits) {
  IPtr<Processor> processor = owned(new Processor());
  ASSERT_EQ(processor->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample64, 64, 48000.0};
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(processor->setActive(true), kResultOk);
  processor->setProcessing(true);

  // 2 s in 64-sample blocks at 128 BPM: four notes (two of them overlapping, so one glides
  // legato), a cutoff sweep written every block and one pitch-bend move.
  struct Note {
    int block, offset, key;
    bool on;
  };
  const Note notes[] = {{0, 5, 36, true},     {375, 17, 43, true}, {450, 0, 36, false}, {750, 63, 43, false},
                        {937, 30, 48, true}, {1125, 1, 48, false}, {1200, 40, 31, true}, {1400, 9, 31, false}};
  uint64_t hash = testing::kFnv1aBasis;
  bool finite = true;
  double loudest = 0.0;
  double songPosition = 0.0;
  for (int block = 0; block < 1500; ++block) {
    testing::Block b(64, true);
    b.context.tempo = 128.0;
    b.context.projectTimeMusic = songPosition;
    b.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    songPosition += 64 * 128.0 / (60.0 * 48000.0);
    if (block == 0) {
      for (const testing::PatchSetting& s : testing::kHeavyPatch) b.inChanges.add(s.id, 0, toNormalized(s.id, s.plain));
    }
    b.inChanges.add(kFilterCutoff, 32, 0.45 + 0.3 * std::sin(block * 0.01));
    if (block == 600) b.inChanges.add(kPitchBend, 10, 0.8);
    for (const Note& n : notes) {
      if (n.block != block) continue;
      if (n.on)
        b.events.noteOn(n.offset, static_cast<int16>(n.key), 0.9f);
      else
        b.events.noteOff(n.offset, static_cast<int16>(n.key));
    }
    ASSERT_EQ(processor->process(b.data()), kResultOk);
    for (int i = 0; i < 64; ++i) {
      finite = finite && std::isfinite(b.left(i)) && std::isfinite(b.right(i));
      loudest = std::max({loudest, std::fabs(b.left(i)), std::fabs(b.right(i))});
      hash = fnv1a(fnv1a(hash, b.left(i)), b.right(i));
    }
  }
  processor->setProcessing(false);
  processor->setActive(false);
  processor->terminate();

  EXPECT_TRUE(finite);
  EXPECT_GT(loudest, 0.1);  // the phrase is heard, not a hash of silence
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(hash, kGoldenHash) << "actual 0x" << std::hex << hash;
#else
  GTEST_SKIP() << "the recorded hash belongs to x86-64 Linux builds; actual 0x" << std::hex << hash;
#endif
}

}  // namespace
}  // namespace bass
