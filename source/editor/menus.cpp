#include "editor/menus.h"

#include <cstring>

#include "editor/utf8text.h"
#include "params/paramtable.h"
#include "params/valuetext.h"

namespace bass {

Menu valueMenu(uint32_t paramId, double currentNormalized) {
  const int32_t steps = kParamTable[paramId].stepCount;
  const long current = static_cast<long>(toPlain(paramId, currentNormalized));
  Menu menu;
  for (int32_t i = 0; i <= steps; ++i) {
    MenuItem item;
    item.id = kValueMenuFirstId + i;
    item.text = formatParameterValue(paramId, toNormalized(paramId, i));
    item.checked = i == current;
    menu.push_back(item);
  }
  return menu;
}

Menu presetMenu(const std::vector<Preset>& factory, const std::vector<UserPresetEntry>& user,
                const std::string& currentName, int currentFactoryIndex) {
  MenuItem factoryMenu{MenuItem::kSubmenu, 0, "FACTORY PRESETS"};
  for (size_t i = 0; i < factory.size(); ++i) {
    MenuItem item{MenuItem::kCommand, kMenuFirstFactoryPreset + static_cast<int>(i), factory[i].name};
    item.checked = currentName.empty() && static_cast<int>(i) == currentFactoryIndex;
    factoryMenu.items.push_back(item);
  }
  MenuItem userMenu{MenuItem::kSubmenu, 0, "USER PRESETS"};
  if (user.empty()) {
    MenuItem placeholder{MenuItem::kCommand, 0, "No presets yet - use SAVE AS..."};
    placeholder.grayed = true;
    userMenu.items.push_back(placeholder);
  }
  for (size_t j = 0; j < user.size(); ++j) {
    // A file name may hold any bytes; the menu shows ill-formed ones as U+FFFD.
    MenuItem item{MenuItem::kCommand, kMenuFirstUserPreset + static_cast<int>(j), withValidUtf8(user[j].name)};
    item.checked = user[j].name == currentName;
    userMenu.items.push_back(item);
  }
  return {factoryMenu,
          userMenu,
          {MenuItem::kSeparator},
          {MenuItem::kCommand, kMenuSaveAs, "Save as..."},
          {MenuItem::kCommand, kMenuLoadFile, "Load file..."},
          {MenuItem::kCommand, kMenuOpenFolder, "Open user preset folder"}};
}

std::string suggestedPresetFileName(const std::string& currentName, const std::vector<Preset>& factory,
                                    int currentFactoryIndex) {
  std::string name = currentName;
  if (name.empty()) {
    name = currentFactoryIndex >= 0 && currentFactoryIndex < static_cast<int>(factory.size())
               ? factory[static_cast<size_t>(currentFactoryIndex)].name
               : "My Bass";
  }
  return presetFileStem(name) + ".vornbass";
}

}  // namespace bass
