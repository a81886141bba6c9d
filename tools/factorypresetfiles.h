// The factory presets as files for hosts: VST 3 preset files (.vstpreset) holding the processor
// state and the controller state with the preset's name, the file names they go under, and the
// table of presets by style.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presets/preset.h"

namespace bass::render {

// A factory preset's name split into its parts: "07 / MINIMAL / Round Steps".
struct FactoryPresetName {
  int number = 0;
  std::string style;
  std::string title;
};
FactoryPresetName splitFactoryPresetName(const std::string& name);

// The index of the factory preset that `name` names: its whole name, its title alone or its file
// name stem, with ASCII case and blanks at the ends ignored. -1 when none does, with up to three
// closest names in `closest`.
int findFactoryPreset(const std::string& name, std::vector<std::string>& closest);

// A name made safe for every file system by the rule the editor's save dialog follows: each
// character below 32 and each of < > : " / \ | ? * becomes "-".
std::string safeFileStem(const std::string& name);

// The bytes of a .vstpreset for the plug-in's processor class: the processor state of the
// preset's values and the controller state that names it as the current preset.
bool vstPresetBytes(const Preset& preset, std::vector<uint8_t>& bytes, std::string& error);

// True when the extension, with ASCII letters lowered, is ".vstpreset".
bool hasVstPresetExtension(const std::string& path);

// Reads the sound of a .vstpreset file made for the plug-in's processor class: the values of its
// processor state, named after the file. On failure `preset` is untouched.
bool readVstPresetFile(const std::string& path, Preset& preset, std::string& error);

// Writes one .vstpreset per factory preset into `folder` (which must exist); the file names are
// the safe stems of the presets' names.
bool writeFactoryVstPresets(const std::string& folder, std::string& error);

// A Markdown table of the factory presets: number, style, name.
std::string factoryPresetTable();

}  // namespace bass::render
