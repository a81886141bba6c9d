// A stream double for the state readers: it holds fixed bytes and hands them out at most a few
// per read, as IBStream allows, and can make its reads fail from a chosen one on. Beside it, the
// bytes a state writer left in a memory stream.
#pragma once

#include <cstdint>
#include <vector>

#include "public.sdk/source/common/memorystream.h"

namespace bass::testing {

class PiecewiseStream : public Steinberg::MemoryStream {
 public:
  static constexpr int kNeverFails = -1;

  // Delivers at most `maxPerRead` bytes per read; read number `failingRead` (0 is the first)
  // and every one after it answer kResultFalse with nothing read.
  PiecewiseStream(const std::vector<uint8_t>& bytes, Steinberg::int32 maxPerRead,
                  int failingRead = kNeverFails);

  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                     Steinberg::int32* numBytesRead) override;

  int reads() const { return reads_; }

 private:
  Steinberg::int32 maxPerRead_;
  int failingRead_;
  int reads_ = 0;
};

// Everything written to `stream` so far.
inline std::vector<uint8_t> streamBytes(Steinberg::MemoryStream& stream) {
  const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
  return std::vector<uint8_t>(data, data + stream.getSize());
}

}  // namespace bass::testing
