// The factory presets by name for the tools: a name's parts, finding a preset by its name, title
// or file name, and the table of presets by style. Their .vstpreset files are
// presets/vstpresetfile.h.
#pragma once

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

// A Markdown table of the factory presets: number, style, name.
std::string factoryPresetTable();

}  // namespace bass::render
