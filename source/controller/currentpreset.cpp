// The current preset: its name and values, the factory match, and applying a preset as one
// group edit that honours the sub and pump locks.
#include <cmath>
#include <vector>

#include "controller/controller.h"
#include "presets/factorypresets.h"
#include "presets/presetformat.h"

namespace bass {

namespace {

constexpr double kPresetTolerance = 1e-5;

bool soundValuesEqual(const NormalizedValues& a, const NormalizedValues& b) {
  for (int id = 0; id < kNumSoundParams; ++id) {
    if (!(std::fabs(a[id] - b[id]) <= kPresetTolerance)) return false;
  }
  return true;
}

bool lockedByPresetLock(uint32_t id, bool subLocked, bool pumpLocked) {
  return (subLocked && id >= kSubLevel && id <= kSubRelease) ||
         (pumpLocked && id >= kPumpMode && id <= kSidechainRelease);
}

}  // namespace

NormalizedValues Controller::snapshotValues() {
  NormalizedValues values = defaultNormalizedValues();
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) values[id] = getParamNormalized(id);
  return values;
}

void Controller::applyValues(const NormalizedValues& values) {
  startGroupEdit();
  const bool subLocked = getParamNormalized(kLockSub) > 0.5;
  const bool pumpLocked = getParamNormalized(kLockPump) > 0.5;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumSoundParams); ++id) {
    if (lockedByPresetLock(id, subLocked, pumpLocked)) continue;
    beginEdit(id);
    setParamNormalized(id, values[id]);
    performEdit(id, values[id]);
    endEdit(id);
  }
  finishGroupEdit();
  setDirty(true);
}

void Controller::adoptPreset(const Preset& preset) {
  currentPresetName = preset.name;
  currentPresetValues = preset.values;
  setDirty(true);
}

bool Controller::applyPreset(const Preset& preset) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!serializePreset(preset, bytes, error)) return false;
  currentPresetName = preset.name;
  currentPresetValues = preset.values;
  applyValues(preset.values);
  return true;
}

void Controller::applyFactoryPreset(int index) {
  const std::vector<Preset>& presets = factoryPresets();
  if (index < 0 || index >= static_cast<int>(presets.size())) return;
  clearCurrentPreset();
  applyValues(presets[static_cast<size_t>(index)].values);
}

void Controller::restoreCurrentPreset(const Preset& preset) {
  // A factory preset's own name and sound (a factory .vstpreset that a host loaded) make it
  // current the way choosing it in the editor does: with no name, recognised by its values.
  for (const Preset& factory : factoryPresets()) {
    if (preset.name == factory.name && soundValuesEqual(preset.values, factory.values)) {
      clearCurrentPreset();
      return;
    }
  }
  currentPresetName = preset.name;
  currentPresetValues = preset.values;
}

int Controller::currentFactoryIndex() {
  const NormalizedValues current = snapshotValues();
  const std::vector<Preset>& presets = factoryPresets();
  for (size_t k = 0; k < presets.size(); ++k) {
    if (soundValuesEqual(current, presets[k].values)) return static_cast<int>(k);
  }
  return -1;
}

std::string Controller::currentPresetDisplayName() {
  if (!currentPresetName.empty()) {
    return soundValuesEqual(snapshotValues(), currentPresetValues) ? currentPresetName : currentPresetName + " *";
  }
  const int index = currentFactoryIndex();
  if (index >= 0) return factoryPresets()[static_cast<size_t>(index)].name;
  return "CUSTOM / MODIFIED";
}

}  // namespace bass
