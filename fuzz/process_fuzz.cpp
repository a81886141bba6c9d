// Drives bass::Processor::process with the blocks an input describes (see process_input.h), on
// a processor created, initialised and set up for that input alone. Slower than
// process_fast_fuzz, which keeps its processors, but nothing from an earlier input reaches it:
// this is the target to replay and minimise findings with.
#include "process_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bass::fuzz::playOnNewProcessor(data, size);
  return 0;
}
