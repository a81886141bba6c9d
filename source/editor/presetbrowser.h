// bass::PresetBrowser: the editor's preset bar behind its clicks. It owns stepping through the
// presets, the preset menu, saving, loading, the user folder and the A/B comparison, and asks
// its Editor for the desktop services of the window it is shown in.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "editor/platform.h"
#include "presets/presetfiles.h"

namespace bass {

class Editor;

// The preset browser's dialog and message texts, the same on every platform.
constexpr const char* kPresetMessageTitle = "Vorn Bass 1.0 - Presets";
constexpr const char* kSaveDialogTitle = "Save Vorn Bass 1.0 preset - choose a name";
constexpr const char* kLoadDialogTitle = "Load Vorn Bass 1.0 preset";
constexpr const char* kPresetFilterName = "Vorn Bass 1.0 presets";
constexpr const char* kPresetFileExtension = "vornbass";

// The texts that name the system's own parts: its user folder, its file manager, and what
// brings file dialogs where a system may have none.
#ifdef _WIN32
constexpr const char* kNoUserFolderMessage = "Cannot locate your Windows user folder.";
constexpr const char* kOpenFolderFailedMessage = "Cannot open the preset folder in Explorer.";
constexpr const char* kSavedWithoutDialogHint = "";
constexpr const char* kLoadWithoutDialogMessage =
    "Loading a preset from another folder needs the file dialog. Your user presets are in the preset menu.";
#else
constexpr const char* kNoUserFolderMessage = "Cannot locate your home folder.";
constexpr const char* kOpenFolderFailedMessage = "Cannot open the preset folder in the file manager.";
constexpr const char* kSavedWithoutDialogHint = "Install zenity or kdialog to choose another name or folder.";
constexpr const char* kLoadWithoutDialogMessage =
    "Loading a preset from another folder needs a file dialog: install zenity or kdialog. "
    "Your user presets are in the preset menu.";
#endif

// The open (save false) or save dialog for preset files, starting in folder; a save dialog
// proposes suggestedName.
FileDialogRequest presetFileDialog(bool save, const std::filesystem::path& folder, const std::string& suggestedName);

class PresetBrowser {
 public:
  PresetBrowser(Editor& view, Controller& controller);
  PresetBrowser(const PresetBrowser&) = delete;
  PresetBrowser& operator=(const PresetBrowser&) = delete;

  // The user preset folder, created with its parents; false (after a message) when it cannot be.
  bool userPresetFolder(std::filesystem::path& folder);
  // A warning under the browser's title; done (when set) runs once it was closed.
  void showPresetMessage(const std::string& text, DesktopServices::MessageDone done = nullptr);
  // The preset menu; its choice is acted on when the menu closes.
  void showPresetMenu();
  // Previous (-1) or next (+1) of the factory presets followed by the user presets.
  void stepPreset(int direction);
  // "SAVE AS..." (save true) and "LOAD...".
  void runFileDialog(bool save);
  // False when the file could not be read or was refused (after its message).
  bool loadPresetFile(const std::filesystem::path& path);
  void openPresetFolder();

  // A/B comparison: stores the sound in the active slot, then flips to the other slot and
  // applies it (compare) or copies the active slot onto the other (copy).
  void clickComparison(bool compare);
  int abCurrent() const { return activeSlot; }
  const std::array<NormalizedValues, 2>& abSlots() const { return comparisonSlots; }

 private:
  // After a menu or dialog: true when the view was removed (or attached anew) since shownBy was
  // its window, and the browser must then touch nothing more of it.
  bool removedSince(const DesktopServices* shownBy) const;
  // What the preset menu's answer does, once the menu shown by that window has closed.
  void presetMenuChosen(const DesktopServices* shownBy, const std::vector<UserPresetEntry>& user, int chosen);
  // What the file dialog's outcome does.
  void fileDialogAnswered(bool save, const std::filesystem::path& folder, const std::string& suggestion,
                          const FileDialogResult& result);
  // Lists the user folder for the menu and the arrows; a listing error is shown, a missing
  // folder gives no entries.
  std::vector<UserPresetEntry> listUserFolder();
  // Saves the current sound to path under the path's stem and makes it the current preset;
  // false after a message.
  bool savePresetAs(const std::filesystem::path& path);
  // "SAVE AS..." and "LOAD..." on a system without any file dialog.
  void saveWithoutDialog(const std::filesystem::path& folder, const std::string& suggestedName);
  void loadWithoutDialog();

  Editor& view;
  Controller& controller;
  std::array<NormalizedValues, 2> comparisonSlots{};
  int activeSlot = 0;
  // The user preset an arrow click could not load, and the sound it left in place: while that
  // sound is still current, the next arrow click moves on from the preset that was tried, so a
  // damaged file cannot stop the arrows.
  struct UnloadedStep {
    bool active = false;
    std::string triedName;
    std::string presetName;
    int factoryIndex = -1;
    NormalizedValues values{};
  } unloadedStep;
};

}  // namespace bass
