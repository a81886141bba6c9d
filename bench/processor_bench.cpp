// Real-time factor (seconds of audio rendered per second of CPU) of bass::Processor at 48 kHz,
// for the workloads of bench/session.h, and the cost of a reset block beside a normal one at
// 384 kHz, with Google Benchmark.
#include <benchmark/benchmark.h>

#include "session.h"

namespace {

using benchsession::Workload;

// Every benchmark reports the counter: the CSV file takes its columns from the first run, and
// with the repetitions interleaved any benchmark can come first.
void countRealTime(benchmark::State& state, const benchsession::Session& session) {
  const double audioSeconds = static_cast<double>(state.iterations()) * session.block.numSamples / session.rate;
  state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void run(benchmark::State& state, Workload workload) {
  auto session = benchsession::startWorkload(workload);
  for (auto _ : state) session->process();
  countRealTime(state, *session);
}

// (a) The default patch holding a note.
void DefaultNote(benchmark::State& state) { run(state, Workload::DefaultNote); }
// (b) The heavy patch holding a note.
void HeavyNote(benchmark::State& state) { run(state, Workload::HeavyNote); }
// (c) The heavy patch's tail, from 30 s after the note was released.
void HeavyTail(benchmark::State& state) { run(state, Workload::HeavyTail); }
// (d) The heavy patch holding a note, in blocks of one sample.
void HeavyNoteSingleSampleBlocks(benchmark::State& state) { run(state, Workload::HeavyNoteSingleSampleBlocks); }
// (e) The default patch, idle a minute after its note.
void IdleDefault(benchmark::State& state) { run(state, Workload::IdleDefault); }
// (f) The heavy patch, idle a minute after its note, long after its tail.
void IdleAfterTail(benchmark::State& state) { run(state, Workload::IdleAfterTail); }

// Each repetition starts a fresh session and renders 10 s of audio, so the figures describe the
// first seconds of a note rather than a state reached only after minutes.
constexpr int64_t kBlocksOf64 = 10 * 48000 / 64;
BENCHMARK(DefaultNote)->Iterations(kBlocksOf64);
BENCHMARK(HeavyNote)->Iterations(kBlocksOf64);
BENCHMARK(HeavyTail)->Iterations(kBlocksOf64);
BENCHMARK(HeavyNoteSingleSampleBlocks)->Iterations(kBlocksOf64 * 64);
BENCHMARK(IdleDefault)->Iterations(kBlocksOf64);
BENCHMARK(IdleAfterTail)->Iterations(kBlocksOf64);

// A 64-sample block of the heavy patch holding a note at 384 kHz, where the budget is 167 us.
void HeavyBlock384k(benchmark::State& state) {
  auto session = benchsession::startHighRateNote();
  for (auto _ : state) session->process();
  countRealTime(state, *session);
}
// The reset block beside it: a transport stop after 16 blocks of the note, which runs the
// engine's full reset (the echo lines hold 8.1 s each); only the reset block is timed.
void ResetBlock384k(benchmark::State& state) {
  auto session = benchsession::startHighRateNote();
  for (auto _ : state) {
    state.PauseTiming();
    benchsession::prepareResetBlock(*session);
    state.ResumeTiming();
    session->process();
  }
  countRealTime(state, *session);
}
BENCHMARK(HeavyBlock384k)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ResetBlock384k)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
