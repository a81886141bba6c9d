#include "processor/processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/denormals.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace bass {

using namespace Steinberg;
using namespace Steinberg::Vst;

static_assert(std::atomic<double>::is_always_lock_free, "the parameter mirror must be lock-free");

Processor::Processor() {
  processContextRequirements = IProcessContextRequirements::kNeedProjectTimeMusic |
                               IProcessContextRequirements::kNeedTempo |
                               IProcessContextRequirements::kNeedTimeSignature |
                               IProcessContextRequirements::kNeedTransportState;
  setControllerClass(FUID(kControllerUid[0], kControllerUid[1], kControllerUid[2], kControllerUid[3]));
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) paramMirror[id].store(defaultNormalized(id));
}

FUnknown* Processor::createInstance(void* /*context*/) {
  return static_cast<IAudioProcessor*>(new Processor());
}

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
  const tresult result = AudioEffect::initialize(context);
  if (result != kResultOk) return result;
  addEventInput(STR16("MIDI In"), 16, kMain, BusInfo::kDefaultActive);
  addAudioInput(STR16("Kick Sidechain"), SpeakerArr::kStereo, kAux, 0);
  sidechainChannels = 2;
  addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
  return kResultOk;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
  if (state) {
    applyStoredParameters();
    engine.reset();
  }
  return AudioEffect::setActive(state);
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
  std::array<double, kNumParams> values;
  if (!readProcessorState(state, values)) return kResultFalse;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) paramMirror[id].store(values[id]);
  resetRequested.exchange(true);
  return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
  std::array<double, kNumParams> values;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) values[id] = paramMirror[id].load();
  return writeProcessorState(state, values);
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
  if (numOuts != 1 || outputs == nullptr || outputs[0] != SpeakerArr::kStereo || numIns > 1) return kResultFalse;
  if (numIns <= 0) return kResultTrue;
  if (inputs == nullptr || (inputs[0] != SpeakerArr::kMono && inputs[0] != SpeakerArr::kStereo)) return kResultFalse;
  AudioBus* sidechain = getAudioInput(0);
  if (sidechain == nullptr) return kResultFalse;
  sidechain->setArrangement(inputs[0]);
  sidechainChannels = SpeakerArr::getChannelCount(inputs[0]);
  return kResultTrue;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
  const double rate = setup.sampleRate;
  if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return kInvalidArgument;
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  applyStoredParameters();
  engine.prepare(rate);
  return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
  if (!state) {
    engine.reset();
    wasPlaying = false;
  }
  return AudioEffect::setProcessing(state);
}

uint32 PLUGIN_API Processor::getTailSamples() { return static_cast<uint32>(60.0 * engine.sampleRate); }

void Processor::applyStoredParameters() {
  engine.reset();
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    if (!isStoredParam(id)) continue;
    engine.setParameter(id, clampNormalized(paramMirror[id].load()));
  }
  // The audition is not stored, but its last value stays, so that only a change starts it.
  engine.setParameter(kAudition, paramMirror[kAudition].load());
}

void Processor::applyPoint(ParamID id, double value) {
  if (id > kBypass) return;  // output parameters are written only by the processor
  value = clampNormalized(value);
  paramMirror[id].store(value);
  const bool changed = value != engine.params.normalized[id];
  engine.setParameter(id, value);
  switch (id) {
    case kAudition:
      if (changed) engine.startAudition();
      break;
    case kAllSoundsOff: engine.reset(); break;
    case kSustainPedal:
      if (value < 0.5) engine.releaseSustainedKeys();
      break;
    default: break;
  }
}

void Processor::handleEvent(const Event& event) {
  if (event.busIndex != 0) return;
  if (event.type == Event::kNoteOnEvent) {
    engine.noteOn(event.noteOn.pitch, event.noteOn.velocity, event.noteOn.noteId);
  } else if (event.type == Event::kNoteOffEvent) {
    engine.noteOff(event.noteOff.pitch, event.noteOff.noteId);
  }
}

// The sidechain channels a block reads: at most as many as the bus arrangement has, whatever
// channel count the host's buffers claim, and only those with a buffer and no silence flag.
struct SidechainInput {
  const float* channels32[2];
  const double* channels64[2];
  int32 count;
  bool wide;

  SidechainInput(const ProcessData& data, int32 arrangementChannels)
      : channels32{}, channels64{}, count(0), wide(data.symbolicSampleSize == kSample64) {
    if (data.numInputs <= 0 || data.inputs == nullptr) return;
    const AudioBusBuffers& bus = data.inputs[0];
    const int32 channels = std::min({bus.numChannels, arrangementChannels, int32(2)});
    for (int32 c = 0; c < channels; ++c) {
      if (bus.silenceFlags & (uint64(1) << c)) continue;
      if (wide) {
        if (bus.channelBuffers64 == nullptr || bus.channelBuffers64[c] == nullptr) continue;
        channels64[count++] = bus.channelBuffers64[c];
      } else {
        if (bus.channelBuffers32 == nullptr || bus.channelBuffers32[c] == nullptr) continue;
        channels32[count++] = bus.channelBuffers32[c];
      }
    }
  }

  // Peaks of the channels at n samples from first; non-finite samples are ignored.
  void peaks(int32 first, int32 n, double* out) const {
    if (wide) {
      peaksOf(channels64, first, n, out);
    } else {
      peaksOf(channels32, first, n, out);
    }
  }

 private:
  template <typename Sample>
  void peaksOf(const Sample* const* channels, int32 first, int32 n, double* out) const {
    for (int32 i = 0; i < n; ++i) out[i] = 0.0;
    for (int32 c = 0; c < count; ++c) {
      const Sample* samples = channels[c] + first;
      for (int32 i = 0; i < n; ++i) {
        const double sample = samples[i];
        if (std::isfinite(sample)) out[i] = std::max(out[i], std::fabs(sample));
      }
    }
  }
};

namespace {

// One parameter queue taken for this block, with the next point to apply.
struct TakenQueue {
  IParamValueQueue* queue;
  ParamID id;
  int32 readIndex;
  int32 pointCount;
  int32 offset;
  ParamValue value;
};

}  // namespace

tresult PLUGIN_API Processor::process(ProcessData& data) {
  // Buffers of another sample size than the one set up would be read and written at the wrong
  // width: such a call is a wrong argument, and nothing is rendered or touched.
  if (data.symbolicSampleSize != processSetup.symbolicSampleSize) return kInvalidArgument;
  const ScopedFlushDenormals flushDenormals;

  // A state loaded on another thread takes effect here, at the block boundary.
  // The plain load keeps the locked exchange off the blocks that have nothing to take.
  if (resetRequested.load(std::memory_order_acquire) && resetRequested.exchange(false)) applyStoredParameters();

  // Host context: position, tempo and the transport. The host's position is taken only while
  // its transport plays: a stopped host keeps reporting the same position in every block, and
  // taking it would pull the wobble and the pump back at each block. While stopped the engine's
  // own position runs on at the tempo, as when the host sends none.
  double tempo = 120.0;
  if (const ProcessContext* context = data.processContext) {
    const bool playing = (context->state & ProcessContext::kPlaying) != 0;
    if (playing && (context->state & ProcessContext::kProjectTimeMusicValid) &&
        std::isfinite(context->projectTimeMusic))
      engine.songPosition = context->projectTimeMusic;
    if ((context->state & ProcessContext::kTempoValid) && std::isfinite(context->tempo) && context->tempo > 0.0)
      tempo = context->tempo;
    if (wasPlaying && !playing) engine.reset();
    wasPlaying = playing;
  }
  engine.tempo = tempo;

  // Parameter queues, at most one per parameter.
  TakenQueue queues[kNumParams];
  int32 queueCount = 0;
  if (IParameterChanges* changes = data.inputParameterChanges) {
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count && queueCount < kNumParams; ++i) {
      IParamValueQueue* queue = changes->getParameterData(i);
      if (queue == nullptr) continue;
      const ParamID id = queue->getParameterId();
      const int32 points = queue->getPointCount();
      if (id > static_cast<ParamID>(kNumParams - 1) || points < 1) continue;
      TakenQueue& taken = queues[queueCount];
      taken.queue = queue;
      taken.id = id;
      taken.readIndex = 0;
      taken.pointCount = points;
      if (queue->getPoint(0, taken.offset, taken.value) != kResultOk) taken.pointCount = 0;
      ++queueCount;
    }
  }

  // Events.
  IEventList* events = data.inputEvents;
  int32 eventIndex = 0;
  int32 eventCount = events ? events->getEventCount() : 0;
  Event pending{};
  bool hasPending = false;
  if (eventCount > 0) hasPending = events->getEvent(0, pending) == kResultOk;

  // The output bus must be stereo or wider to be written.
  const bool canWrite = data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].numChannels >= 2;
  uint64 soundingChannels = 0;  // bit c: channel c got a sample other than exactly zero

  // Every sample: its points, its events, one engine frame. Between two offsets with points or
  // events the engine renders the samples as one run. A negative sample count renders nothing,
  // like an empty block.
  const int32 numSamples = data.numSamples > 0 ? data.numSamples : 0;
  const bool flushOnly = numSamples == 0;
  const SidechainInput sidechain(data, sidechainChannels);
  int32 k = 0;
  while (flushOnly || k < numSamples) {
    int32 next = numSamples;  // the next offset with something to apply
    for (int32 q = 0; q < queueCount; ++q) {
      TakenQueue& taken = queues[q];
      while (taken.readIndex < taken.pointCount && (taken.offset <= k || flushOnly)) {
        applyPoint(taken.id, taken.value);
        ++taken.readIndex;
        if (taken.readIndex < taken.pointCount &&
            taken.queue->getPoint(taken.readIndex, taken.offset, taken.value) != kResultOk)
          taken.pointCount = taken.readIndex;
      }
      if (taken.readIndex < taken.pointCount) next = std::min(next, taken.offset);
    }
    while (hasPending && (pending.sampleOffset <= k || flushOnly)) {
      handleEvent(pending);
      ++eventIndex;
      hasPending = eventIndex < eventCount && events->getEvent(eventIndex, pending) == kResultOk;
    }
    if (hasPending) next = std::min(next, pending.sampleOffset);
    if (flushOnly) break;

    const int32 end = std::min(next, k + static_cast<int32>(kRunFrames));
    soundingChannels |= renderFrames(data, sidechain, k, end - k, canWrite);
    k = end;
  }
  // Each channel whose samples were all exactly zero is flagged silent, so that the host may skip
  // work downstream; the flags of a block with nothing rendered are cleared.
  if (canWrite) data.outputs[0].silenceFlags = numSamples > 0 ? ~soundingChannels & 3 : 0;

  // Meter and spectrum, one point each per block.
  writeOutputParameters(data);
  return kResultOk;
}

namespace {

// Writes count frames from offset first into a stereo pair of 32- or 64-bit channels, if both
// exist. Returns a bit per channel that got a sample other than exactly zero; a missing pair
// counts as sounding, since nothing is known of what it holds.
template <typename Sample>
[[gnu::always_inline]] inline uint64 writeStereo(Sample** channels, int32 first, int32 count, const double* left,
                                                 const double* right) {
  if (channels == nullptr || channels[0] == nullptr || channels[1] == nullptr) return 3;
  // The samples' bits are or-ed together: a channel is silent when no sample had a bit set
  // besides the sign (minus zero is zero too). That is one vector instruction per few samples.
  using Bits = std::conditional_t<sizeof(Sample) == 4, uint32, uint64>;
  constexpr Bits kMagnitude = ~Bits(0) >> 1;
  Bits leftBits = 0;
  Bits rightBits = 0;
  if (count == 1) {
    // A 1-sample block, as hosts send them for sample-accurate automation, skips the set-up of
    // the vector loop.
    const Sample l = static_cast<Sample>(left[0]);
    const Sample r = static_cast<Sample>(right[0]);
    channels[0][first] = l;
    channels[1][first] = r;
    std::memcpy(&leftBits, &l, sizeof leftBits);
    std::memcpy(&rightBits, &r, sizeof rightBits);
    return uint64((leftBits & kMagnitude) != 0) | uint64((rightBits & kMagnitude) != 0) << 1;
  }
  for (int32 i = 0; i < count; ++i) {
    const Sample l = static_cast<Sample>(left[i]);
    const Sample r = static_cast<Sample>(right[i]);
    channels[0][first + i] = l;
    channels[1][first + i] = r;
    Bits b;
    std::memcpy(&b, &l, sizeof b);
    leftBits |= b;
    std::memcpy(&b, &r, sizeof b);
    rightBits |= b;
  }
  return uint64((leftBits & kMagnitude) != 0) | uint64((rightBits & kMagnitude) != 0) << 1;
}

// writeStereo on each code path: conversion and rounding are the same IEEE operations on both,
// the AVX2 form takes four samples per instruction.
template <typename Sample>
uint64 writeStereoBaseline(Sample** channels, int32 first, int32 count, const double* left, const double* right) {
  return writeStereo(channels, first, count, left, right);
}

#if VORNBASS_HAS_AVX2_PATH
template <typename Sample>
[[gnu::target("arch=x86-64-v3")]] uint64 writeStereoAvx2(Sample** channels, int32 first, int32 count,
                                                         const double* left, const double* right) {
  return writeStereo(channels, first, count, left, right);
}
#endif

template <typename Sample>
[[gnu::always_inline]] inline uint64 writeStereoOnPath(CodePath path, Sample** channels, int32 first, int32 count,
                                                       const double* left, const double* right) {
  // One sample has no loop to speed up: it is written here, without a call.
  if (count == 1) return writeStereo(channels, first, count, left, right);
#if VORNBASS_HAS_AVX2_PATH
  if (path == CodePath::Avx2) return writeStereoAvx2(channels, first, count, left, right);
#endif
  return writeStereoBaseline(channels, first, count, left, right);
}

}  // namespace

// Inline in process, like writeOutputParameters: a 1-sample block pays no call for either.
[[gnu::always_inline]] inline uint64 Processor::renderFrames(ProcessData& data, const SidechainInput& sidechain,
                                                             int32 first, int32 count, bool canWrite) {
  // Without a sidechain channel to read, every level is 0.
  static constexpr double kNoLevels[kRunFrames] = {};
  double levels[kRunFrames];
  double left[kRunFrames];
  double right[kRunFrames];
  if (sidechain.count > 0) sidechain.peaks(first, count, levels);
  engine.renderBlock(count, sidechain.count > 0 ? levels : kNoLevels, left, right);
  if (!canWrite) return 0;
  AudioBusBuffers& out = data.outputs[0];
  if (data.symbolicSampleSize == kSample64)
    return writeStereoOnPath(engine.codePath, out.channelBuffers64, first, count, left, right);
  return writeStereoOnPath(engine.codePath, out.channelBuffers32, first, count, left, right);
}

[[gnu::always_inline]] inline void Processor::writeOutputParameters(ProcessData& data) {
  IParameterChanges* changes = data.outputParameterChanges;
  if (changes == nullptr) return;
  const int32 offset = data.numSamples > 1 ? data.numSamples - 1 : 0;
  // The meter, then the bands; both index arguments are answers of the host that nothing reads.
  int32 index = 0;
  const auto report = [&](ParamID id, double value) {
    if (IParamValueQueue* queue = changes->addParameterData(id, index)) queue->addPoint(offset, value, index);
  };
  report(kOutputMeter, clampNormalized(engine.analysis.outputMeter));
  const double* bands = engine.analysis.analyser.bands;
#pragma GCC unroll 12
  for (int32 b = 0; b < kSpectrumBands; ++b) report(kOutputMeter + 1 + b, bands[b]);
}

}  // namespace bass
