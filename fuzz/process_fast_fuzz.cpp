// Drives bass::Processor::process with the blocks an input describes (see process_input.h), like
// process_fuzz, but keeps one prepared processor per rate and sample size for the whole run:
// preparing one sizes and clears seconds of delay lines, which costs far more than the blocks.
// Between inputs the processor is stopped, given the state of a new processor and started
// again, as a host reusing an instance would. Values that glide (the parameters' smoothing, the
// echo time) start where the previous input left them, so replay a finding with process_fuzz;
// if only this target shows it, the inputs run before it are part of the finding.
// With VORNBASS_FUZZ_COMPARE set, every input also plays on a new processor, and the run ends
// by counting the inputs whose rendered samples differ between the two.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "process_input.h"
#include "public.sdk/source/common/memorystream.h"

namespace {

using namespace bass::fuzz;

// The state a new processor reports, to put every kept processor back to its defaults.
const std::vector<char>& newProcessorState() {
  static const std::vector<char> state = [] {
    IPtr<bass::Processor> processor = owned(new bass::Processor());
    FUZZ_CHECK(processor->initialize(nullptr) == kResultOk);
    MemoryStream stream;
    FUZZ_CHECK(processor->getState(&stream) == kResultOk);
    processor->terminate();
    const char* bytes = stream.getData();
    return std::vector<char>(bytes, bytes + stream.getSize());
  }();
  return state;
}

// A processor initialised and set up for the setup's rate and sample size, created on first use
// and kept (stopped) between inputs. Never destroyed: the run ends with the process.
bass::Processor& keptProcessor(const Setup& setup) {
  static std::array<std::array<bass::Processor*, 2>, kRateCount> kept{};
  bass::Processor*& slot = kept[static_cast<size_t>(setup.rateIndex)][setup.sampleSize == kSample64 ? 1 : 0];
  if (slot == nullptr) {
    slot = new bass::Processor();
    FUZZ_CHECK(slot->initialize(nullptr) == kResultOk);
    ProcessSetup processSetup{kRealtime, setup.sampleSize, kMaxSamples, setup.rate()};
    FUZZ_CHECK(slot->setupProcessing(processSetup) == kResultOk);
  }
  return *slot;
}

// The comparison with new processors, when asked for.
struct Comparison {
  bool enabled = std::getenv("VORNBASS_FUZZ_COMPARE") != nullptr;
  long same = 0;
  long different = 0;
  ~Comparison() {
    if (enabled) std::fprintf(stderr, "compared with a new processor: %ld inputs the same, %ld different\n", same, different);
  }
};
Comparison comparison;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const Setup setup = readSetup(in);
  bass::Processor& processor = keptProcessor(setup);
  const std::vector<char>& state = newProcessorState();
  MemoryStream stream(const_cast<char*>(state.data()), static_cast<TSize>(state.size()));
  FUZZ_CHECK(processor.setState(&stream) == kResultOk);
  startProcessor(processor, setup);
  uint64_t kept = 0xcbf29ce484222325ull;
  playBlocks(processor, setup, in, comparison.enabled ? &kept : nullptr);
  stopProcessor(processor);
  if (comparison.enabled) {
    uint64_t fresh = 0xcbf29ce484222325ull;
    playOnNewProcessor(data, size, &fresh);
    ++(kept == fresh ? comparison.same : comparison.different);
  }
  return 0;
}
