// VST 3 preset files (.vstpreset) for the plug-in's processor class: the processor state of a
// preset's values and the controller state that names it as the current preset. The factory
// presets are written as such files for hosts, and the renderer reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presets/preset.h"

namespace bass {

// The bytes of a .vstpreset holding the preset's sound and name.
bool vstPresetBytes(const Preset& preset, std::vector<uint8_t>& bytes, std::string& error);

// True when the extension, with ASCII letters lowered, is ".vstpreset".
bool hasVstPresetExtension(const std::string& path);

// Reads the sound of a .vstpreset file made for the plug-in's processor class: the values of its
// processor state, named after the file. On failure `preset` is untouched.
bool readVstPresetFile(const std::string& path, Preset& preset, std::string& error);

// Writes one .vstpreset per factory preset into `folder` (which must exist), each named by
// presetFileStem of the preset's name.
bool writeFactoryVstPresets(const std::string& folder, std::string& error);

}  // namespace bass
