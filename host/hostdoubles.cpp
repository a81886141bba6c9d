#include "host/hostdoubles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bass::testing {

using namespace Steinberg;
using namespace Steinberg::Vst;

void ParameterChanges::add(ParamID id, int32 offset, double value) {
  int32 index = 0;
  IParamValueQueue* queue = host::ParameterChanges::addParameterData(id, index);
  if (queue == nullptr || queue->addPoint(offset, value, index) != kResultOk) {
    std::fprintf(stderr, "ParameterChanges::add: no room for a point of parameter %u\n", static_cast<unsigned>(id));
    std::abort();
  }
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

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  restarts.push_back(flags);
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
