#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "params/identifiers.h"
#include "params/processorstate.h"
#include "public.sdk/source/common/memorystream.h"
#include "support/piecewise_stream.h"

namespace bass {
namespace {

using Steinberg::MemoryStream;
using Steinberg::int32;
using Steinberg::tresult;
using testing::PiecewiseStream;
using testing::streamBytes;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A memory stream that takes at most `capacity` bytes in total and then writes short.
class LimitedStream : public MemoryStream {
 public:
  explicit LimitedStream(int32 capacity) : capacity_(capacity) {}
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    const int32 allowed = std::min(numBytes, capacity_ - written_);
    int32 done = 0;
    const tresult result = MemoryStream::write(buffer, allowed, &done);
    written_ += done;
    if (numBytesWritten != nullptr) *numBytesWritten = done;
    return result;
  }

 private:
  int32 capacity_;
  int32 written_ = 0;
};

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

double valueAt(const std::vector<uint8_t>& bytes, uint32_t id) {
  double v = 0;
  std::memcpy(&v, &bytes.at(12 + 8 * id), 8);  // the test host is little-endian
  return v;
}

TEST(ProcessorState, WriterPutsStoredValuesAndDefaultsForTheRest) {
  std::array<double, kNumParams> values;
  values.fill(0.3);
  values[kBypass] = 1.0;
  values[kAudition] = 1.0;
  values[kLockPump] = 1.0;
  values[kTransform] = 1.5;  // a state must stay readable, so it is clamped
  MemoryStream stream;
  ASSERT_EQ(writeProcessorState(&stream, values), Steinberg::kResultOk);
  const std::vector<uint8_t> bytes = streamBytes(stream);
  ASSERT_EQ(bytes.size(), 780u);
  const uint8_t header[] = {0x10, 0x53, 0x42, 0x56, 1, 0, 0, 0, 96, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), header, sizeof header), 0);
  for (uint32_t id = 0; id < kNumParams; ++id) {
    const double expected = id == kTransform                         ? 1.0
                            : id == kBypass || id == kLockPump       ? 1.0
                            : isStoredParam(id)                      ? 0.3
                                                                     : defaultNormalized(id);
    EXPECT_EQ(valueAt(bytes, id), expected) << id;
  }

  MemoryStream fresh;
  ASSERT_EQ(writeProcessorState(&fresh, defaultNormalizedValues()), Steinberg::kResultOk);
  EXPECT_NEAR(valueAt(streamBytes(fresh), kFilterCutoff), 0.480821, 5e-7);
}

TEST(ProcessorState, WriterReportsShortWrites) {
  EXPECT_EQ(writeProcessorState(nullptr, defaultNormalizedValues()), Steinberg::kInvalidArgument);
  for (const int32 capacity : {0, 3, 4, 11, 12, 19, 20, 779}) {
    LimitedStream stream(capacity);
    EXPECT_EQ(writeProcessorState(&stream, defaultNormalizedValues()), Steinberg::kResultFalse) << capacity;
  }
  LimitedStream exact(780);
  EXPECT_EQ(writeProcessorState(&exact, defaultNormalizedValues()), Steinberg::kResultOk);
}

struct StateBytes {
  uint32_t magic = kStateMagic;
  uint32_t version = 1;
  std::optional<uint32_t> count;  // declared count, if not values.size()
  std::vector<double> values;
  size_t keepBytes = SIZE_MAX;  // truncate to this many bytes

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    putU32(out, magic);
    putU32(out, version);
    putU32(out, count.value_or(static_cast<uint32_t>(values.size())));
    for (double v : values) {
      uint64_t bits = 0;
      std::memcpy(&bits, &v, 8);
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    if (keepBytes < out.size()) out.resize(keepBytes);
    return out;
  }
};

std::vector<double> ramp(size_t count) {
  std::vector<double> v;
  for (size_t i = 0; i < count; ++i) v.push_back(0.01 * static_cast<double>(i % 100));
  return v;
}

TEST(ProcessorState, ReaderLoadsStoredParametersOnly) {
  struct Case {
    const char* what;
    StateBytes state;
    std::vector<std::pair<uint32_t, double>> expected;  // differences from the defaults
  };
  const auto rampExpected = [](size_t count) {
    std::vector<std::pair<uint32_t, double>> e;
    for (uint32_t id = 0; id < count; ++id) {
      if (isStoredParam(id)) e.push_back({id, 0.01 * (id % 100)});
    }
    return e;
  };
  StateBytes clamped{};
  clamped.values = ramp(3);
  clamped.values[0] = 1.5;
  clamped.values[2] = -0.5;
  StateBytes withTail{};
  withTail.values = ramp(96);
  withTail.values[kPitchBend] = 1.0;
  withTail.values[kSustainPedal] = 1.0;
  withTail.values[kOutputMeter] = 0.9;
  StateBytes extra{};
  extra.values = ramp(79);
  extra.count = 78;
  const Case cases[] = {
      {"count 0", StateBytes{}, {}},
      {"count 78: bypass keeps its default", [] { StateBytes s; s.values = ramp(78); return s; }(), rampExpected(78)},
      {"count 96: performance and output values ignored", withTail, rampExpected(96)},
      {"clamped", clamped, {{0, 1.0}, {1, 0.01}, {2, 0.0}}},
      {"bytes after the values ignored", extra, rampExpected(78)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = c.state.bytes();
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::TSize>(bytes.size()));
    std::array<double, kNumParams> values;
    values.fill(0.777);
    ASSERT_TRUE(readProcessorState(&stream, values));
    std::array<double, kNumParams> expected = defaultNormalizedValues();
    for (const auto& e : c.expected) expected[e.first] = e.second;
    for (uint32_t id = 0; id < kNumParams; ++id) EXPECT_EQ(values[id], expected[id]) << id;
    Steinberg::int64 position = 0;
    stream.tell(&position);
    EXPECT_EQ(position, 12 + 8 * static_cast<Steinberg::int64>(c.state.count.value_or(c.state.values.size())));
  }
}

TEST(ProcessorState, ReaderRejectsAndLeavesValuesUntouched) {
  struct Case {
    const char* what;
    StateBytes state;
  };
  const auto full = [](auto change) {
    StateBytes s;
    s.values = ramp(96);
    change(s);
    return s;
  };
  const Case cases[] = {
      {"other magic", full([](StateBytes& s) { s.magic = 0x10534256; })},
      {"controller state magic", full([](StateBytes& s) { s.magic = kControllerStateMagic; })},
      {"version 2", full([](StateBytes& s) { s.version = 2; })},
      {"version 0", full([](StateBytes& s) { s.version = 0; })},
      {"count 97", full([](StateBytes& s) { s.values.push_back(0.5); })},
      {"count -1", full([](StateBytes& s) { s.count = 0xFFFFFFFFu; })},
      {"fifth value NaN", full([](StateBytes& s) { s.values[4] = kNaN; })},
      {"infinite value", full([](StateBytes& s) { s.values[70] = -HUGE_VAL; })},
      {"NaN in an ignored ID", full([](StateBytes& s) { s.values[kPitchBend] = kNaN; })},
      {"ends inside the values", full([](StateBytes& s) { s.keepBytes = 12 + 8 * 50 + 3; })},
      {"ends after a value", full([](StateBytes& s) { s.keepBytes = 12 + 8 * 95; })},
      {"ends in the count", full([](StateBytes& s) { s.keepBytes = 10; })},
      {"ends in the magic", full([](StateBytes& s) { s.keepBytes = 3; })},
      {"empty", full([](StateBytes& s) { s.keepBytes = 0; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = c.state.bytes();
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::TSize>(bytes.size()));
    std::array<double, kNumParams> values;
    values.fill(0.777);
    EXPECT_FALSE(readProcessorState(&stream, values));
    for (double v : values) ASSERT_EQ(v, 0.777);
  }
  std::array<double, kNumParams> values{};
  EXPECT_FALSE(readProcessorState(nullptr, values));
}

TEST(ProcessorState, WrittenStateReadsBack) {
  std::array<double, kNumParams> values;
  for (uint32_t id = 0; id < kNumParams; ++id) values[id] = 1.0 / (id + 2);
  MemoryStream stream;
  ASSERT_EQ(writeProcessorState(&stream, values), Steinberg::kResultOk);
  stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  std::array<double, kNumParams> back{};
  ASSERT_TRUE(readProcessorState(&stream, back));
  for (uint32_t id = 0; id < kNumParams; ++id) {
    EXPECT_EQ(back[id], isStoredParam(id) ? values[id] : defaultNormalized(id)) << id;
  }
}


// Bytes per read for the stream that delivers a state in pieces; the last one takes it whole.
constexpr int32 kPieceSizes[] = {1, 3, 7, std::numeric_limits<int32>::max()};

// A state delivered in pieces reads as if read whole, an end inside it is still refused, and a
// read that fails anywhere is refused rather than taken for the stream's end.
TEST(ProcessorState, ReaderTakesAStateInPiecesAndRefusesFailedReads) {
  StateBytes full{};
  full.values = ramp(96);
  StateBytes trailing{};
  trailing.values = ramp(79);
  trailing.count = 78;
  StateBytes cut{};
  cut.values = ramp(96);
  cut.keepBytes = 12 + 8 * 50 + 3;
  for (const StateBytes& state : {full, trailing, cut}) {
    const std::vector<uint8_t> bytes = state.bytes();
    MemoryStream whole(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::TSize>(bytes.size()));
    std::array<double, kNumParams> expected;
    expected.fill(0.777);
    const bool accepted = readProcessorState(&whole, expected);
    EXPECT_EQ(accepted, state.keepBytes == SIZE_MAX);
    Steinberg::int64 expectedPosition = 0;
    whole.tell(&expectedPosition);
    for (const int32 piece : kPieceSizes) {
      SCOPED_TRACE(::testing::Message() << bytes.size() << " bytes, " << piece << " per read");
      PiecewiseStream stream(bytes, piece);
      std::array<double, kNumParams> values;
      values.fill(0.777);
      EXPECT_EQ(readProcessorState(&stream, values), accepted);
      for (uint32_t id = 0; id < kNumParams; ++id) ASSERT_EQ(values[id], expected[id]) << id;
      Steinberg::int64 position = 0;
      stream.tell(&position);
      EXPECT_EQ(position, expectedPosition);
    }
  }

  const std::vector<uint8_t> bytes = full.bytes();
  // The first read, one inside the header, the first value and the last value (in 4-byte pieces
  // the header takes three reads and each value two).
  for (const int failingRead : {0, 1, 3, 3 + 2 * 95 + 1}) {
    SCOPED_TRACE(::testing::Message() << "read " << failingRead << " fails");
    PiecewiseStream stream(bytes, 4, failingRead);
    std::array<double, kNumParams> values;
    values.fill(0.777);
    EXPECT_FALSE(readProcessorState(&stream, values));
    for (double v : values) ASSERT_EQ(v, 0.777);
  }
}

}  // namespace
}  // namespace bass
