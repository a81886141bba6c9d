// The controller's state methods: parameters follow the processor state; the controller's own
// stream keeps the current preset's name and values with the project.
#include <vector>

#include "base/source/fstreamer.h"
#include "controller/controller.h"
#include "params/identifiers.h"
#include "params/processorstate.h"
#include "presets/presetformat.h"

namespace bass {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
constexpr uint32_t kMaxControllerPayload = 65536;
}

void Controller::clearCurrentPreset() {
  currentPresetName.clear();
  currentPresetValues = defaultNormalizedValues();
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
  NormalizedValues values;
  if (state == nullptr || !readProcessorState(state, values)) return kResultFalse;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) setParamNormalized(id, values[id]);
  clearCurrentPreset();
  // The values changed without edits, so a host that keeps its own copy would go on showing the
  // old ones: ask it to read them all again.
  if (componentHandler && restartAfterStateLoad) componentHandler->restartComponent(kParamValuesChanged);
  return kResultOk;
}

tresult PLUGIN_API Controller::getState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  std::vector<uint8_t> payload;
  if (!currentPresetName.empty()) {
    std::string error;
    if (!serializePreset(Preset{currentPresetName, currentPresetValues}, payload, error)) return kResultFalse;
  }
  IBStreamer streamer(state, kLittleEndian);
  if (!streamer.writeInt32u(kControllerStateMagic) || !streamer.writeInt32(kControllerStateVersion) ||
      !streamer.writeInt32u(static_cast<uint32>(payload.size())))
    return kResultFalse;
  if (payload.empty()) return kResultOk;
  int32 written = 0;
  if (state->write(payload.data(), static_cast<int32>(payload.size()), &written) != kResultOk ||
      written != static_cast<int32>(payload.size()))
    return kResultFalse;
  return kResultOk;
}

namespace {

uint32_t littleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

tresult PLUGIN_API Controller::setState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  uint8_t header[12];
  int32 got = 0;
  // A read that fails is no empty state: only a stream that ends before its first byte is.
  if (!readStreamBytes(state, header, 12, got)) return kResultFalse;
  if (got == 0) {
    clearCurrentPreset();
    return kResultOk;
  }
  if (got < 12 || littleEndian32(header) != kControllerStateMagic ||
      littleEndian32(header + 4) != static_cast<uint32_t>(kControllerStateVersion))
    return kResultFalse;
  const uint32_t size = littleEndian32(header + 8);
  if (size > kMaxControllerPayload) return kResultFalse;
  if (size == 0) {
    clearCurrentPreset();
    return kResultOk;
  }
  std::vector<uint8_t> payload(size);
  if (!readStreamBytes(state, payload.data(), static_cast<int32>(size), got) || got != static_cast<int32>(size))
    return kResultFalse;
  Preset preset;
  std::string error;
  if (!parsePreset(payload, preset, error)) return kResultFalse;
  restoreCurrentPreset(preset);
  return kResultOk;
}

}  // namespace bass
