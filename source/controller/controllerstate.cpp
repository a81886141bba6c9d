// The controller's state methods: parameters follow the processor state; the controller's own
// stream keeps the current preset's name and values with the project.
#include "controller/controller.h"
#include "params/processorstate.h"
#include "presets/controllerstate.h"

namespace bass {

using namespace Steinberg;
using namespace Steinberg::Vst;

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
  return writeControllerState(state, Preset{currentPresetName, currentPresetValues}) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Controller::setState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  Preset preset;
  if (!readControllerState(state, preset)) return kResultFalse;
  if (preset.name.empty()) {
    clearCurrentPreset();
  } else {
    restoreCurrentPreset(preset);
  }
  return kResultOk;
}

}  // namespace bass
