#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "params/processorstate.h"
#include "processor/processor_fixture.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/piecewise_stream.h"

namespace bass {
namespace {

using Steinberg::MemoryStream;
using testing::PiecewiseStream;
using testing::streamBytes;

using ProcessorStateTest = testing::ProcessorTest;

// The component's own state reader, fed a byte at a time, ends with the same state as one read
// whole.
TEST_F(ProcessorStateTest, ComponentTakesItsStateInPieces) {
  std::array<double, kNumParams> values;
  for (uint32_t id = 0; id < kNumParams; ++id) values[id] = 1.0 / (id + 3);
  MemoryStream written;
  ASSERT_EQ(writeProcessorState(&written, values), Steinberg::kResultOk);
  const std::vector<uint8_t> bytes = streamBytes(written);
  PiecewiseStream stream(bytes, 1);
  ASSERT_EQ(processor->setState(&stream), Steinberg::kResultOk);
  MemoryStream back;
  ASSERT_EQ(processor->getState(&back), Steinberg::kResultOk);
  EXPECT_EQ(streamBytes(back), bytes);

  PiecewiseStream failing(bytes, 1, 0);
  EXPECT_EQ(processor->setState(&failing), Steinberg::kResultFalse);
}

}  // namespace
}  // namespace bass
