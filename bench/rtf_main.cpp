// The same four workloads timed with the standard clock, for builds without Google Benchmark
// (the Windows module's code under Wine): prints the median real-time factor of five runs of
// each and the per-sample cost ratios. Usage: vornbass_rtf [seconds of audio per run, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "session.h"

namespace {

using benchsession::Workload;

double medianRtf(Workload workload, double audioSeconds) {
  std::vector<double> rtfs;
  for (int run = 0; run < 5; ++run) {
    auto session = benchsession::startWorkload(workload);
    const int blocks = static_cast<int>(audioSeconds * benchsession::kRate / session->block.numSamples);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) session->process();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    rtfs.push_back(blocks * session->block.numSamples / benchsession::kRate / elapsed.count());
  }
  std::sort(rtfs.begin(), rtfs.end());
  return rtfs[rtfs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "usage: vornbass_rtf [seconds of audio per run]\n");
    return 2;
  }
  const double a = medianRtf(Workload::DefaultNote, seconds);
  const double b = medianRtf(Workload::HeavyNote, seconds);
  const double c = medianRtf(Workload::HeavyTail, seconds);
  const double d = medianRtf(Workload::HeavyNoteSingleSampleBlocks, seconds);
  std::printf("real-time factor at 48 kHz, median of 5 (seconds of audio per second)\n");
  std::printf("%-14s %-14s %-14s %-14s\n", "(a) default", "(b) heavy", "(c) tail", "(d) heavy 1-smp");
  std::printf("%-14.2f %-14.2f %-14.2f %-14.2f\n", a, b, c, d);
  std::printf("cost per sample: (c)/(b) = %.3f, (d)/(b) = %.3f\n", b / c, b / d);
  return 0;
}
