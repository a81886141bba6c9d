// The preset browser: the user preset folder, the preset menu, the arrows, the file dialogs,
// loading a file, opening the folder and A/B. Every failure shows one message and changes nothing.
#include "editor/presetbrowser.h"

#include "editor/editor.h"
#include "editor/menus.h"
#include "presets/factorypresets.h"

namespace bass {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRefusedPreset = "Invalid preset name or settings. The current sound was kept.";
constexpr const char* kPresetExtension = ".vornbass";
// How far the numbers appended to a taken name go before saving gives up.
constexpr int kMaxNameNumber = 9999;

// A file name's stem in UTF-8. False for a name that is not valid UTF-16 (an unpaired
// surrogate), which no preset name can hold.
bool utf8Stem(const fs::path& path, std::string& stem) {
  const fs::path::string_type native = path.stem().native();
  if constexpr (sizeof(fs::path::value_type) == 2) {
    for (size_t i = 0; i < native.size(); ++i) {
      const unsigned unit = static_cast<unsigned>(native[i]);
      if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const unsigned next = i + 1 < native.size() ? static_cast<unsigned>(native[i + 1]) : 0;
        if (next < 0xDC00 || next > 0xDFFF) return false;
        ++i;
      }
    }
  }
  try {
    stem = path.stem().u8string();
  } catch (...) {
    return false;
  }
  return true;
}

// The combined place (after the factory presets) of the first user entry of that name, or -1.
int userPlace(const std::vector<UserPresetEntry>& user, const std::string& name, int factoryCount) {
  for (size_t j = 0; j < user.size(); ++j) {
    if (user[j].name == name) return factoryCount + static_cast<int>(j);
  }
  return -1;
}

}  // namespace

FileDialogRequest presetFileDialog(bool save, const fs::path& folder, const std::string& suggestedName) {
  FileDialogRequest request;
  request.save = save;
  request.title = save ? kSaveDialogTitle : kLoadDialogTitle;
  request.folder = folder;
  request.suggestedName = suggestedName;
  request.filterName = kPresetFilterName;
  request.extension = kPresetFileExtension;
  return request;
}

PresetBrowser::PresetBrowser(Editor& editor, Controller& owner) : view(editor), controller(owner) {
  comparisonSlots[1] = controller.snapshotValues();
  comparisonSlots[0] = comparisonSlots[1];
}

bool PresetBrowser::removedSince(const DesktopServices* shownBy) const { return view.desktop() != shownBy; }

void PresetBrowser::showPresetMessage(const std::string& text, DesktopServices::MessageDone done) {
  DesktopServices* const desktop = view.desktop();
  if (desktop == nullptr) return;
  const Editor::InputScope scope(view);
  desktop->showMessage(text, kPresetMessageTitle, std::move(done));
}

bool PresetBrowser::userPresetFolder(fs::path& folder) {
  fs::path appData;
  DesktopServices* const desktop = view.desktop();
  if (desktop == nullptr || !desktop->userDataFolder(appData)) {
    showPresetMessage(kNoUserFolderMessage);
    return false;
  }
  folder = appData / "Vorn Audio" / "Vorn Bass 1.0" / "Presets";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) {
    showPresetMessage("Cannot create your user preset folder.");
    return false;
  }
  return true;
}

std::vector<UserPresetEntry> PresetBrowser::listUserFolder() {
  fs::path folder;
  if (!userPresetFolder(folder)) return {};
  std::string error;
  std::vector<UserPresetEntry> entries = listUserPresets(folder, error);
  if (!error.empty()) showPresetMessage(error);
  return entries;
}

void PresetBrowser::showPresetMenu() {
  DesktopServices* const shownBy = view.desktop();
  if (shownBy == nullptr) return;
  const Editor::InputScope scope(view);
  const std::vector<UserPresetEntry> user = listUserFolder();
  if (removedSince(shownBy)) return;  // removed while a listing error was shown
  const std::vector<Preset>& factory = factoryPresets();
  const Menu menu = presetMenu(factory, user, controller.presetName(), controller.currentFactoryIndex());
  const double scale = view.scaleFactor();
  shownBy->showMenu(menu, static_cast<int>(kPresetMenuAnchor.x * scale), static_cast<int>(kPresetMenuAnchor.y * scale),
                    [this, shownBy, user](int chosen) { presetMenuChosen(shownBy, user, chosen); });
}

void PresetBrowser::presetMenuChosen(const DesktopServices* shownBy, const std::vector<UserPresetEntry>& user,
                                     int chosen) {
  const Editor::InputScope scope(view);
  if (removedSince(shownBy)) return;
  const int factoryCount = static_cast<int>(factoryPresets().size());
  const int userCount = static_cast<int>(user.size());
  if (chosen >= kMenuFirstFactoryPreset && chosen < kMenuFirstFactoryPreset + factoryCount) {
    controller.applyFactoryPreset(chosen - kMenuFirstFactoryPreset);
  } else if (chosen >= kMenuFirstUserPreset && chosen < kMenuFirstUserPreset + userCount) {
    loadPresetFile(user[static_cast<size_t>(chosen - kMenuFirstUserPreset)].path);
  } else if (chosen == kMenuSaveAs || chosen == kMenuLoadFile) {
    runFileDialog(chosen == kMenuSaveAs);
  } else if (chosen == kMenuOpenFolder) {
    openPresetFolder();
  }
  view.invalidate();
}

void PresetBrowser::stepPreset(int direction) {
  const Editor::InputScope scope(view);
  DesktopServices* const shownBy = view.desktop();
  const std::vector<UserPresetEntry> user = listUserFolder();
  if (removedSince(shownBy)) return;  // removed while a listing error was shown
  const int factoryCount = static_cast<int>(factoryPresets().size());
  const int total = factoryCount + static_cast<int>(user.size());
  // While the sound an unloadable preset left in place is still current, the step goes on from
  // that preset's place.
  int current = -1;
  const std::string& name = controller.presetName();
  if (unloadedStep.active && unloadedStep.presetName == name &&
      unloadedStep.factoryIndex == controller.currentFactoryIndex() &&
      unloadedStep.values == controller.snapshotValues()) {
    current = userPlace(user, unloadedStep.triedName, factoryCount);
  }
  unloadedStep.active = false;
  if (current < 0) current = name.empty() ? controller.currentFactoryIndex() : userPlace(user, name, factoryCount);
  // A sound that is neither a listed user preset nor a factory preset starts over at the first.
  const int next = current < 0 ? 0 : (current + direction + total) % total;
  if (next < factoryCount) {
    controller.applyFactoryPreset(next);
    return;
  }
  const UserPresetEntry& entry = user[static_cast<size_t>(next - factoryCount)];
  if (!loadPresetFile(entry.path) && !removedSince(shownBy)) {
    unloadedStep.active = true;
    unloadedStep.triedName = entry.name;
    unloadedStep.presetName = controller.presetName();
    unloadedStep.factoryIndex = controller.currentFactoryIndex();
    unloadedStep.values = controller.snapshotValues();
  }
}

void PresetBrowser::runFileDialog(bool save) {
  DesktopServices* const shownBy = view.desktop();
  if (shownBy == nullptr) return;
  const Editor::InputScope scope(view);
  fs::path folder;
  if (!userPresetFolder(folder)) return;
  const std::string suggestion =
      save ? suggestedPresetFileName(controller.presetName(), factoryPresets(), controller.currentFactoryIndex())
           : std::string();
  shownBy->runFileDialog(presetFileDialog(save, folder, suggestion),
                         [this, shownBy, save, folder, suggestion](const FileDialogResult& result) {
                           const Editor::InputScope answer(view);
                           // A file chosen after the view went away is neither saved nor loaded:
                           // no message could say so.
                           if (removedSince(shownBy)) return;
                           fileDialogAnswered(save, folder, suggestion, result);
                         });
}

void PresetBrowser::fileDialogAnswered(bool save, const fs::path& folder, const std::string& suggestion,
                                       const FileDialogResult& result) {
  if (result.outcome == FileDialogResult::kUnavailable) {
    if (save) {
      saveWithoutDialog(folder, suggestion);
    } else {
      loadWithoutDialog();
    }
    return;
  }
  if (result.outcome == FileDialogResult::kFailed) {
    showPresetMessage("The file dialog could not be opened.");
    return;
  }
  if (result.outcome != FileDialogResult::kChosen) return;
  if (!hasPresetExtension(result.path)) {
    showPresetMessage("Please use the .vornbass file extension.");
    return;
  }
  if (!save) {
    loadPresetFile(result.path);
    return;
  }
  savePresetAs(result.path);
}

bool PresetBrowser::savePresetAs(const fs::path& path) {
  Preset preset;
  if (!utf8Stem(path, preset.name)) {
    showPresetMessage(kRefusedPreset);
    return false;
  }
  preset.values = controller.snapshotValues();
  std::string error;
  if (!savePresetFile(path, preset, error)) {
    showPresetMessage(error);
    return false;
  }
  controller.adoptPreset(preset);
  view.invalidate();
  return true;
}

void PresetBrowser::saveWithoutDialog(const fs::path& folder, const std::string& suggestedName) {
  // The suggested name, or with " 2", " 3" ... appended while that name is taken: nothing the
  // user has is replaced.
  const std::string extension = kPresetExtension;
  std::string stem = suggestedName;
  if (stem.size() > extension.size() &&
      stem.compare(stem.size() - extension.size(), extension.size(), extension) == 0) {
    stem.resize(stem.size() - extension.size());
  }
  fs::path path;
  std::error_code error;
  for (int number = 1; number <= kMaxNameNumber && path.empty(); ++number) {
    const std::string name = number == 1 ? stem : stem + " " + std::to_string(number);
    const fs::path candidate = folder / fs::u8path(name + kPresetExtension);
    if (!fs::exists(fs::symlink_status(candidate, error))) path = candidate;
  }
  if (path.empty()) {
    showPresetMessage("Cannot find a free preset name. Rename or remove some of your user presets.");
    return;
  }
  if (!savePresetAs(path)) return;
  std::string message = "No file dialog is available, so the preset was saved as \"" + path.stem().u8string() +
                        "\" in your user preset folder:\n" + folder.u8string();
  if (kSavedWithoutDialogHint[0] != '\0') message += std::string("\n") + kSavedWithoutDialogHint;
  showPresetMessage(message);
}

void PresetBrowser::loadWithoutDialog() {
  // The menu with the user presets follows the message.
  showPresetMessage(kLoadWithoutDialogMessage, [this] { showPresetMenu(); });
}

bool PresetBrowser::loadPresetFile(const fs::path& path) {
  const Editor::InputScope scope(view);
  Preset preset;
  preset.values = defaultNormalizedValues();
  std::string error;
  if (!readPresetFile(path, preset, error)) {
    showPresetMessage(error);
    return false;
  }
  // The file's name is the preset's name, whatever name the file stores.
  if (!utf8Stem(path, preset.name) || !controller.applyPreset(preset)) {
    showPresetMessage(kRefusedPreset);
    return false;
  }
  view.invalidate();
  return true;
}

void PresetBrowser::openPresetFolder() {
  const Editor::InputScope scope(view);
  DesktopServices* const shownBy = view.desktop();
  fs::path folder;
  if (!userPresetFolder(folder)) return;
  if (!shownBy->openFolder(folder) && !removedSince(shownBy)) showPresetMessage(kOpenFolderFailedMessage);
}

void PresetBrowser::clickComparison(bool compare) {
  // The slot being left always holds the latest sound.
  comparisonSlots[static_cast<size_t>(activeSlot)] = controller.snapshotValues();
  if (compare) {
    activeSlot = 1 - activeSlot;
    Preset record;
    record.name = activeSlot == 0 ? "COMPARE A" : "COMPARE B";
    record.values = comparisonSlots[static_cast<size_t>(activeSlot)];
    controller.applyPreset(record);
  } else {
    comparisonSlots[static_cast<size_t>(1 - activeSlot)] = comparisonSlots[static_cast<size_t>(activeSlot)];
  }
  view.invalidate();
}

}  // namespace bass
