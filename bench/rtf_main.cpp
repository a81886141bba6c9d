// The same workloads timed with the standard clock, for builds without Google Benchmark
// (the Windows module's code under Wine): prints the median real-time factor of nine runs of
// each, the workloads taking turns, and the per-sample cost ratios; then the cost of a reset block
// beside a normal block at 384 kHz.
// Usage: vornbass_rtf [seconds of audio per run, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "session.h"

namespace {

using benchsession::Workload;

constexpr int kRounds = 9;

// Real-time factor of one fresh session rendering audioSeconds of the workload.
double runRtf(Workload workload, double audioSeconds) {
  auto session = benchsession::startWorkload(workload);
  const int blocks = static_cast<int>(audioSeconds * benchsession::kRate / session->block.numSamples);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < blocks; ++i) session->process();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return blocks * session->block.numSamples / benchsession::kRate / elapsed.count();
}

// Microseconds of one process call.
double timeBlock(benchsession::Session& session) {
  const auto start = std::chrono::steady_clock::now();
  session.process();
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "usage: vornbass_rtf [seconds of audio per run]\n");
    return 2;
  }
  // The workloads take turns, round after round, so that a slow spell of the machine falls on
  // all of them alike and the ratios between them stay meaningful.
  constexpr int kWorkloads = 6;
  const Workload workloads[kWorkloads] = {Workload::DefaultNote,
                                          Workload::HeavyNote,
                                          Workload::HeavyTail,
                                          Workload::HeavyNoteSingleSampleBlocks,
                                          Workload::IdleDefault,
                                          Workload::IdleAfterTail};
  std::vector<double> rtfs[kWorkloads];
  for (int round = 0; round < kRounds; ++round) {
    for (int w = 0; w < kWorkloads; ++w) rtfs[w].push_back(runRtf(workloads[w], seconds));
  }
  const double a = median(rtfs[0]);
  const double b = median(rtfs[1]);
  const double c = median(rtfs[2]);
  const double d = median(rtfs[3]);
  const double e = median(rtfs[4]);
  const double f = median(rtfs[5]);
  std::printf("real-time factor at 48 kHz, median of %d interleaved runs (seconds of audio per second)\n", kRounds);
  std::printf("%-14s %-14s %-14s %-16s %-14s %-14s\n", "(a) default", "(b) heavy", "(c) tail", "(d) heavy 1-smp",
              "(e) idle", "(f) idle tail");
  std::printf("%-14.2f %-14.2f %-14.2f %-16.2f %-14.2f %-14.2f\n", a, b, c, d, e, f);
  std::printf("cost per sample: (c)/(b) = %.3f, (d)/(b) = %.3f, (e)/(a) = %.3f, (f)/(a) = %.3f\n", b / c, b / d,
              a / e, a / f);
  // The same ratios taken within each round, where the four ran back to back.
  std::vector<double> tailRatios;
  std::vector<double> singleRatios;
  for (int round = 0; round < kRounds; ++round) {
    tailRatios.push_back(rtfs[1][round] / rtfs[2][round]);
    singleRatios.push_back(rtfs[1][round] / rtfs[3][round]);
  }
  std::printf("within each round, median: (c)/(b) = %.3f, (d)/(b) = %.3f\n", median(tailRatios), median(singleRatios));

  // A reset block (a transport stop after 16 blocks of the note) beside the last block of the
  // note before it, at 384 kHz in 64-sample blocks.
  auto session = benchsession::startHighRateNote();
  std::vector<double> normal;
  std::vector<double> reset;
  for (int i = 0; i < 50 * kRounds; ++i) {
    session->playing = true;
    session->noteOn();
    for (int b = 0; b < 15; ++b) session->process();
    normal.push_back(timeBlock(*session));
    session->playing = false;
    reset.push_back(timeBlock(*session));
  }
  std::printf("64-sample blocks at 384 kHz (budget 166.7 us), median: normal %.1f us, reset block %.1f us\n",
              median(normal), median(reset));
  return 0;
}
