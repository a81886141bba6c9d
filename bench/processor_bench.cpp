// Real-time factor (seconds of audio rendered per second of CPU) of bass::Processor at 48 kHz,
// driven through process() with 32-bit buffers as a host would, so the per-block work of the
// processor is counted along with the engine.
#include <benchmark/benchmark.h>

#include "base/source/fobject.h"
#include "processor/processor.h"
#include "support/chain_heavypatch.h"
#include "support/hostdoubles.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int16 kKey = 36;

// A set-up processor and one reusable block: after the first block nothing is allocated on the
// host side, so the timed loop measures the plug-in.
class Session {
 public:
  explicit Session(int blockSize) : block(blockSize) {
    processor = owned(new bass::Processor());
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, blockSize, kRate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    block.context.sampleRate = kRate;
    block.context.tempo = 124.0;
  }

  ~Session() {
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
  }

  void applyHeavyPatch() {
    for (const bass::testing::PatchSetting& s : bass::testing::kHeavyPatch)
      block.inChanges.add(s.id, 0, bass::toNormalized(s.id, s.plain));
  }
  void noteOn() { block.events.noteOn(0, kKey, 0.9f); }
  void noteOff() { block.events.noteOff(0, kKey); }

  // One process call; the transport plays and the position advances block by block.
  void process() {
    block.context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    block.context.projectTimeMusic = songPosition;
    songPosition += block.numSamples * block.context.tempo / (60.0 * kRate);
    for (bass::testing::ValueQueue& queue : block.outChanges.queues) queue.points.clear();
    processor->process(block.data());
    benchmark::DoNotOptimize(block.out32[0].data());
    benchmark::ClobberMemory();
    block.inChanges.queues.clear();
    block.events.events.clear();
  }

  // Renders `seconds` of audio outside the timed loop.
  void skip(double seconds) {
    const int blocks = static_cast<int>(seconds * kRate / block.numSamples);
    for (int i = 0; i < blocks; ++i) process();
  }

  IPtr<bass::Processor> processor;
  bass::testing::Block block;
  double songPosition = 0.0;
};

void timeBlocks(benchmark::State& state, Session& session) {
  for (auto _ : state) session.process();
  const double audioSeconds = static_cast<double>(state.iterations()) * session.block.numSamples / kRate;
  state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

// (a) The default patch holding a note.
void DefaultNote(benchmark::State& state) {
  Session session(64);
  session.noteOn();
  session.skip(0.5);
  timeBlocks(state, session);
}

// (b) The heavy patch holding a note.
void HeavyNote(benchmark::State& state) {
  Session session(64);
  session.applyHeavyPatch();
  session.noteOn();
  session.skip(0.5);
  timeBlocks(state, session);
}

// (c) The heavy patch's tail, from 30 s after the note was released: decaying echo, reverb and
// filter states, with no voice sounding.
void HeavyTail(benchmark::State& state) {
  Session session(64);
  session.applyHeavyPatch();
  session.noteOn();
  session.skip(0.5);
  session.noteOff();
  session.skip(30.0);
  timeBlocks(state, session);
}

// (d) The heavy patch holding a note, in blocks of one sample.
void HeavyNoteSingleSampleBlocks(benchmark::State& state) {
  Session session(1);
  session.applyHeavyPatch();
  session.noteOn();
  session.skip(0.5);
  timeBlocks(state, session);
}

BENCHMARK(DefaultNote);
BENCHMARK(HeavyNote);
BENCHMARK(HeavyTail);
BENCHMARK(HeavyNoteSingleSampleBlocks);

}  // namespace

BENCHMARK_MAIN();
