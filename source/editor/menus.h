// The editor's popup menus as data, and the file name it suggests for saving a preset.
#pragma once

#include <string>
#include <vector>

#include "editor/platform.h"
#include "presets/preset.h"
#include "presets/presetfiles.h"

namespace bass {

// Value menu: item 200 + i sets plain value i.
constexpr int kValueMenuFirstId = 200;
// Preset menu commands.
constexpr int kMenuSaveAs = 1;
constexpr int kMenuLoadFile = 2;
constexpr int kMenuOpenFolder = 3;
constexpr int kMenuFirstFactoryPreset = 100;
constexpr int kMenuFirstUserPreset = 1000;

// One item per position of a stepped parameter, the current one checked.
Menu valueMenu(uint32_t paramId, double currentNormalized);

// The preset menu: the factory and user submenus, then save, load and open-folder commands.
// currentName is the current preset's own name (empty for factory presets or none).
Menu presetMenu(const std::vector<Preset>& factory, const std::vector<UserPresetEntry>& user,
                const std::string& currentName, int currentFactoryIndex);

// The save dialog's proposal: the preset's own name, else the matching factory preset's, else
// "My Bass"; characters that file systems refuse become "-"; ".vornbass" appended.
std::string suggestedPresetFileName(const std::string& currentName, const std::vector<Preset>& factory,
                                    int currentFactoryIndex);

}  // namespace bass
