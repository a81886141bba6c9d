// Renders blocks of one of the workloads after its set-up, for counting the instructions that
// process() executes with callgrind: a machine's slow spells do not change that count. Under
// callgrind started with --instr-atstart=no only the blocks are counted, and the set-up runs
// uninstrumented; without that option the difference between a run of some blocks and a run of
// none is the cost of those blocks.
// Usage: vornbass_instructions default|heavy|tail|single|idle|idletail BLOCKS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "session.h"

int main(int argc, char** argv) {
  using benchsession::Workload;
  const struct {
    const char* name;
    Workload workload;
  } kWorkloads[] = {{"default", Workload::DefaultNote},
                    {"heavy", Workload::HeavyNote},
                    {"tail", Workload::HeavyTail},
                    {"single", Workload::HeavyNoteSingleSampleBlocks},
                    {"idle", Workload::IdleDefault},
                    {"idletail", Workload::IdleAfterTail}};
  const long blocks = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  for (const auto& entry : kWorkloads) {
    if (argc != 3 || std::strcmp(argv[1], entry.name) != 0 || blocks < 0) continue;
    auto session = benchsession::startWorkload(entry.workload);
    CALLGRIND_START_INSTRUMENTATION;
    for (long i = 0; i < blocks; ++i) session->process();
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%d samples per block, %s code path\n", session->block.numSamples,
                bass::codePathName(session->processor->engineState().codePath));
    return 0;
  }
  std::fprintf(stderr, "usage: vornbass_instructions default|heavy|tail|single|idle|idletail BLOCKS\n");
  return 2;
}
