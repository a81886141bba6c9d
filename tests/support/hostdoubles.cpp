#include "support/hostdoubles.h"

#include <algorithm>
#include <cstring>

namespace bass::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API ValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  if (failFromIndex >= 0 && index >= failFromIndex) return kResultFalse;
  sampleOffset = points[static_cast<size_t>(index)].offset;
  value = points[static_cast<size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  points.push_back({sampleOffset, value});
  index = getPointCount() - 1;
  return kResultOk;
}

tresult PLUGIN_API ValueQueue::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
  QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
  *obj = nullptr;
  return kNoInterface;
}

void ParameterChanges::add(ParamID id, int32 offset, double value) {
  ValueQueue* queue = find(id);
  if (queue == nullptr) {
    queues.emplace_back(id);
    queue = &queues.back();
  }
  queue->points.push_back({offset, value});
}

ValueQueue* ParameterChanges::find(ParamID id) {
  for (ValueQueue& queue : queues) {
    if (queue.id == id) return &queue;
  }
  return nullptr;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  if (refuseAdd) return nullptr;
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i].id == id) {
      index = static_cast<int32>(i);
      return &queues[i];
    }
  }
  queues.emplace_back(id);
  index = getParameterCount() - 1;
  return &queues.back();
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
  QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
  *obj = nullptr;
  return kNoInterface;
}

void EventList::noteOn(int32 offset, int16 pitch, float velocity, int32 noteId, int32 bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = noteId;
  events.push_back(e);
}

void EventList::noteOff(int32 offset, int16 pitch, int32 noteId, int32 bus) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.pitch = pitch;
  e.noteOff.noteId = noteId;
  events.push_back(e);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kInvalidArgument;
  e = events[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  events.push_back(e);
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IEventList)
  QUERY_INTERFACE(iid, obj, IEventList::iid, IEventList)
  *obj = nullptr;
  return kNoInterface;
}

Block::Block(int numSamples, bool use64) : numSamples(numSamples), use64(use64) {
  const size_t n = static_cast<size_t>(std::max(numSamples, 1));
  for (int c = 0; c < 2; ++c) {
    out32[c].assign(n, -7.0f);  // a marker value: the processor must overwrite what it renders
    out64[c].assign(n, -7.0);
    outPtr32[c] = out32[c].data();
    outPtr64[c] = out64[c].data();
  }
  outputBus.numChannels = 2;
  outputBus.silenceFlags = 3;
  if (use64)
    outputBus.channelBuffers64 = outPtr64;
  else
    outputBus.channelBuffers32 = outPtr32;
  context.sampleRate = 48000.0;
  context.tempo = 120.0;
}

void Block::addSidechain(int channels, double value) {
  const size_t n = static_cast<size_t>(std::max(numSamples, 1));
  for (int c = 0; c < 2; ++c) {
    in32[c].assign(n, static_cast<float>(value));
    in64[c].assign(n, value);
    inPtr32[c] = in32[c].data();
    inPtr64[c] = in64[c].data();
  }
  inputBus.numChannels = channels;
  inputBus.silenceFlags = 0;
  if (use64)
    inputBus.channelBuffers64 = inPtr64;
  else
    inputBus.channelBuffers32 = inPtr32;
  hasInput = true;
}

ProcessData& Block::data() {
  processData.processMode = kRealtime;
  processData.symbolicSampleSize = use64 ? kSample64 : kSample32;
  processData.numSamples = numSamples;
  processData.numInputs = hasInput ? 1 : 0;
  processData.inputs = hasInput ? &inputBus : nullptr;
  processData.numOutputs = 1;
  processData.outputs = &outputBus;
  processData.inputParameterChanges = &inChanges;
  processData.outputParameterChanges = &outChanges;
  processData.inputEvents = &events;
  processData.outputEvents = nullptr;
  processData.processContext = &context;
  return processData;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  calls.push_back("begin " + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue) {
  calls.push_back("perform " + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  calls.push_back("end " + std::to_string(id));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
  calls.push_back(std::string("dirty ") + (state ? "1" : "0"));
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::startGroupEdit() {
  calls.push_back("group");
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit() {
  calls.push_back("finish");
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
  QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
  QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
  QUERY_INTERFACE(iid, obj, IComponentHandler2::iid, IComponentHandler2)
  *obj = nullptr;
  return kNoInterface;
}

int ComponentHandler::performCount() const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& c) { return c.rfind("perform ", 0) == 0; }));
}

}  // namespace bass::testing
