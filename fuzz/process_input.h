// What the process targets read from an input and do with a started processor: blocks with
// sample counts (also negative), 32- or 64-bit buffers after a 32- or 64-bit setup, output buses
// of 0 to 3 channels and missing pointers, a mono or stereo sidechain whose buffers claim 0 to 4
// channels over 2 pointers (one of them possibly missing), note events at any offset, parameter
// queues with any ids, offsets and values, and a host context with extreme or non-finite
// positions and tempos. Every sample rendered must be finite and within [-1, 1]; a refused
// block must leave the host's buffers as they were.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/source/fobject.h"
#include "fuzz_check.h"
#include "host/hostobjects.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "processor/processor.h"

namespace bass::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reads the input front to back; past its end every read gives zero bytes.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool done() const { return pos_ >= size_; }
  double raw() {
    uint8_t bytes[8];
    for (uint8_t& b : bytes) b = byte();
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // A value from a table of ordinary and extreme ones, or (past the table) eight raw bytes.
  double hostValue() {
    static const double kValues[] = {0.0,
                                     120.0,
                                     16.25,
                                     -3.5,
                                     1e-300,
                                     -1e-300,
                                     9.0e307,
                                     std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN()};
    constexpr size_t kCount = sizeof kValues / sizeof kValues[0];
    const uint8_t choice = byte();
    return choice < kCount ? kValues[choice] : raw();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

constexpr int kMaxBlocks = 6;
constexpr int kMaxSamples = 160;
constexpr int kRateCount = 4;
constexpr double kRates[kRateCount] = {8000.0, 22050.0, 44100.0, 48000.0};

// How the host sets the processor up, from the input's first two bytes.
struct Setup {
  int rateIndex;
  int32 sampleSize;
  SpeakerArrangement sidechain;
  double rate() const { return kRates[rateIndex]; }
};

inline Setup readSetup(Reader& in) {
  const uint8_t first = in.byte();
  Setup setup;
  setup.rateIndex = first % kRateCount;
  setup.sidechain = first & 4 ? SpeakerArr::kMono : SpeakerArr::kStereo;
  setup.sampleSize = in.byte() & 1 ? kSample64 : kSample32;
  return setup;
}

// Sets the sidechain arrangement of an inactive processor and starts it as a host would.
inline void startProcessor(bass::Processor& processor, const Setup& setup) {
  SpeakerArrangement input = setup.sidechain;
  SpeakerArrangement output = SpeakerArr::kStereo;
  FUZZ_CHECK(processor.setBusArrangements(&input, 1, &output, 1) == kResultTrue);
  FUZZ_CHECK(processor.setActive(true) == kResultOk);
  processor.setProcessing(true);
}

inline void stopProcessor(bass::Processor& processor) {
  processor.setProcessing(false);
  processor.setActive(false);
}

// Plays the rest of the input as blocks on a started processor. When `digest` is given, every
// sample rendered is folded into it (for comparing two processors on the same input).
inline void playBlocks(bass::Processor& processor, const Setup& setup, Reader& in, uint64_t* digest = nullptr) {
  constexpr float kMarker = -7.0f;
  // The host's objects and buffers live as long as the thread: building them costs more than
  // the blocks of a short input.
  static thread_local bass::host::ParameterChanges inChanges(16, 8);
  static thread_local bass::host::ParameterChanges outChanges;
  static thread_local bass::host::EventList events(16);
  static thread_local std::vector<float> out32[3];
  static thread_local std::vector<double> out64[3];
  static thread_local std::vector<float> side32[2];
  static thread_local std::vector<double> side64[2];
  const int32 setupSize = setup.sampleSize;

  for (int block = 0; block < kMaxBlocks && !in.done(); ++block) {
    const uint8_t shape = in.byte();
    const int32 numSamples = shape & 0x80 ? -1 - (in.byte() & 3) : in.byte() % kMaxSamples;
    const bool use64 = (shape & 1) ? setupSize != kSample64 : setupSize == kSample64;  // bit 0: the other size
    const int32 outChannels = (shape >> 1) & 3;
    const size_t length = static_cast<size_t>(std::max<int32>(numSamples, 1));

    float* outPtr32[3];
    double* outPtr64[3];
    for (int c = 0; c < 3; ++c) {
      out32[c].assign(length, kMarker);
      out64[c].assign(length, kMarker);
      outPtr32[c] = out32[c].data();
      outPtr64[c] = out64[c].data();
    }
    const uint8_t nulls = in.byte();
    if (nulls & 1) {
      outPtr32[1] = nullptr;
      outPtr64[1] = nullptr;
    }
    AudioBusBuffers output{};
    output.numChannels = outChannels;
    output.silenceFlags = 3;
    if (!(nulls & 2)) {
      if (use64)
        output.channelBuffers64 = outPtr64;
      else
        output.channelBuffers32 = outPtr32;
    }

    // The sidechain: two pointers to one value each, some flagged silent, under a channel count
    // of 0 to 4 whatever the arrangement.
    AudioBusBuffers sidechain{};
    float* sidePtr32[2];
    double* sidePtr64[2];
    const bool hasSidechain = (shape & 0x08) != 0;
    if (hasSidechain) {
      sidechain.numChannels = in.byte() % 5;
      sidechain.silenceFlags = in.byte() & 3;
      for (int c = 0; c < 2; ++c) {
        const double value = in.hostValue();
        side32[c].assign(length, static_cast<float>(value));
        side64[c].assign(length, value);
        sidePtr32[c] = side32[c].data();
        sidePtr64[c] = side64[c].data();
      }
      if (nulls & 4) {
        sidePtr32[0] = nullptr;
        sidePtr64[0] = nullptr;
      }
      if (use64)
        sidechain.channelBuffers64 = sidePtr64;
      else
        sidechain.channelBuffers32 = sidePtr32;
    }

    // The host context.
    ProcessContext context{};
    const bool hasContext = (shape & 0x10) != 0;
    if (hasContext) {
      context.state = ProcessContext::kPlaying * (in.byte() & 1) | ProcessContext::kTempoValid |
                      ProcessContext::kProjectTimeMusicValid;
      const uint8_t valid = in.byte();
      if (!(valid & 1)) context.state &= ~ProcessContext::kTempoValid;
      if (!(valid & 2)) context.state &= ~ProcessContext::kProjectTimeMusicValid;
      context.sampleRate = setup.rate();
      context.tempo = in.hostValue();
      context.projectTimeMusic = in.hostValue();
    }

    // Note events, then parameter queues.
    events.clear();
    const int eventCount = (shape & 0x20) ? in.byte() % 8 : 0;
    for (int e = 0; e < eventCount; ++e) {
      const uint8_t kind = in.byte();
      const int32 offset = static_cast<int8_t>(in.byte());
      const int16 pitch = static_cast<int16>(static_cast<int8_t>(in.byte()));
      const int32 bus = kind & 4 ? 1 : 0;
      if (kind & 1)
        events.noteOn(offset, pitch, static_cast<float>(in.hostValue()), static_cast<int8_t>(in.byte()), bus);
      else
        events.noteOff(offset, pitch, static_cast<int8_t>(in.byte()), bus);
    }
    inChanges.clear();
    const int queueCount = (shape & 0x40) ? in.byte() % 6 : 0;
    for (int q = 0; q < queueCount; ++q) {
      const ParamID id = in.byte();
      const int points = in.byte() % 4 + 1;
      for (int p = 0; p < points; ++p) {
        const int32 offset = static_cast<int8_t>(in.byte()) * 2;
        const uint8_t form = in.byte();
        const double value = form < 0xF0 ? form / 239.0 : in.hostValue();
        inChanges.addPoint(id, offset, value);
      }
    }
    outChanges.clear();

    ProcessData processData{};
    processData.processMode = kRealtime;
    processData.symbolicSampleSize = use64 ? kSample64 : kSample32;
    processData.numSamples = numSamples;
    processData.numInputs = hasSidechain ? 1 : 0;
    processData.inputs = hasSidechain ? &sidechain : nullptr;
    processData.numOutputs = outChannels > 0 ? 1 : 0;
    processData.outputs = outChannels > 0 ? &output : nullptr;
    processData.inputParameterChanges = &inChanges;
    processData.outputParameterChanges = &outChanges;
    processData.inputEvents = &events;
    processData.processContext = hasContext ? &context : nullptr;
    const tresult result = processor.process(processData);

    if (use64 != (setupSize == kSample64)) {
      FUZZ_CHECK(result != kResultOk);
      for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < length; ++i) FUZZ_CHECK(out32[c][i] == kMarker && out64[c][i] == kMarker);
      }
      FUZZ_CHECK(output.silenceFlags == 3);
      FUZZ_CHECK(outChanges.getParameterCount() == 0);
      continue;
    }
    FUZZ_CHECK(result == kResultOk);
    const bool written = outChannels >= 2 && !(nulls & 3);
    for (int c = 0; c < 2 && written; ++c) {
      for (int32 i = 0; i < numSamples; ++i) {
        const double sample = use64 ? out64[c][static_cast<size_t>(i)] : out32[c][static_cast<size_t>(i)];
        FUZZ_CHECK(std::isfinite(sample) && sample >= -1.0 && sample <= 1.0);
        if (digest != nullptr) {
          uint64_t bits;
          std::memcpy(&bits, &sample, sizeof bits);
          *digest = (*digest ^ bits) * 0x100000001b3ull;
        }
      }
    }
  }
}

// Plays a whole input on a processor created, initialised and set up for it alone.
inline void playOnNewProcessor(const uint8_t* data, size_t size, uint64_t* digest = nullptr) {
  Reader in(data, size);
  const Setup setup = readSetup(in);
  IPtr<bass::Processor> processor = owned(new bass::Processor());
  FUZZ_CHECK(processor->initialize(nullptr) == kResultOk);
  ProcessSetup processSetup{kRealtime, setup.sampleSize, kMaxSamples, setup.rate()};
  FUZZ_CHECK(processor->setupProcessing(processSetup) == kResultOk);
  startProcessor(*processor, setup);
  playBlocks(*processor, setup, in, digest);
  stopProcessor(*processor);
  processor->terminate();
}

}  // namespace bass::fuzz
