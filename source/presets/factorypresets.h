// The 40 factory presets, computed from formulas in the style and preset index.
#pragma once

#include <vector>

#include "presets/preset.h"

namespace bass {

constexpr int kNumFactoryStyles = 8;
constexpr int kPresetsPerStyle = 5;
constexpr int kNumFactoryPresets = kNumFactoryStyles * kPresetsPerStyle;

// The list built once per process on first use; read-only afterwards, safe from any thread.
const std::vector<Preset>& factoryPresets();

}  // namespace bass
