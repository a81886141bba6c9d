#include "support/piecewise_stream.h"

#include <algorithm>

namespace bass::testing {

using namespace Steinberg;

PiecewiseStream::PiecewiseStream(const std::vector<uint8_t>& bytes, int32 maxPerRead, int failingRead)
    : maxPerRead_(maxPerRead), failingRead_(failingRead) {
  if (!bytes.empty()) {
    MemoryStream::write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), nullptr);
  }
  MemoryStream::seek(0, kIBSeekSet, nullptr);
}

tresult PLUGIN_API PiecewiseStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  const int index = reads_++;
  if (failingRead_ != kNeverFails && index >= failingRead_) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    return kResultFalse;
  }
  return MemoryStream::read(buffer, std::min(numBytes, maxPerRead_), numBytesRead);
}

}  // namespace bass::testing
