// Feeds arbitrary bytes through a memory stream into readProcessorState. A rejection must leave
// the output as it was; an accepted state must hold only normalized values, defaults outside the
// stored parameters, and come back unchanged through writeProcessorState.
#include <cmath>
#include <cstring>
#include <limits>

#include "fuzz_check.h"
#include "params/processorstate.h"
#include "public.sdk/source/common/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<double, bass::kNumParams> sentinel;
  for (size_t i = 0; i < sentinel.size(); ++i) sentinel[i] = 2.0 + static_cast<double>(i);
  sentinel[3] = std::numeric_limits<double>::quiet_NaN();

  Steinberg::MemoryStream stream(const_cast<uint8_t*>(data), static_cast<Steinberg::TSize>(size));
  std::array<double, bass::kNumParams> values = sentinel;
  if (!bass::readProcessorState(&stream, values)) {
    FUZZ_CHECK(std::memcmp(values.data(), sentinel.data(), sizeof values) == 0);
    return 0;
  }
  for (uint32_t id = 0; id < static_cast<uint32_t>(bass::kNumParams); ++id) {
    const double v = values[id];
    FUZZ_CHECK(std::isfinite(v) && v >= 0.0 && v <= 1.0);
    if (!bass::isStoredParam(id)) FUZZ_CHECK(v == bass::defaultNormalized(id));
  }

  Steinberg::MemoryStream written;
  FUZZ_CHECK(bass::writeProcessorState(&written, values) == Steinberg::kResultOk);
  FUZZ_CHECK(written.getSize() == 12 + 8 * bass::kNumParams);
  written.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  std::array<double, bass::kNumParams> back = sentinel;
  FUZZ_CHECK(bass::readProcessorState(&written, back));
  FUZZ_CHECK(std::memcmp(back.data(), values.data(), sizeof values) == 0);
  return 0;
}
