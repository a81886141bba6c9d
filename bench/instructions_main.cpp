// Renders blocks of one of the four workloads after its set-up, for counting the instructions
// that process() executes with callgrind: a machine's slow spells do not change that count. The
// difference between a run of some blocks and a run of none is the cost of those blocks.
// Usage: vornbass_instructions default|heavy|tail|single BLOCKS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session.h"

int main(int argc, char** argv) {
  using benchsession::Workload;
  const struct {
    const char* name;
    Workload workload;
  } kWorkloads[] = {{"default", Workload::DefaultNote},
                    {"heavy", Workload::HeavyNote},
                    {"tail", Workload::HeavyTail},
                    {"single", Workload::HeavyNoteSingleSampleBlocks}};
  const long blocks = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  for (const auto& entry : kWorkloads) {
    if (argc != 3 || std::strcmp(argv[1], entry.name) != 0 || blocks < 0) continue;
    auto session = benchsession::startWorkload(entry.workload);
    for (long i = 0; i < blocks; ++i) session->process();
    std::printf("%d samples per block\n", session->block.numSamples);
    return 0;
  }
  std::fprintf(stderr, "usage: vornbass_instructions default|heavy|tail|single BLOCKS\n");
  return 2;
}
