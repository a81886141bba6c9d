// The window services the editor asks of its platform, and the native window that provides them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bass {

class Editor;

// A popup menu as data; the platform shows it and answers with the chosen id.
struct MenuItem {
  enum Kind { kCommand, kSubmenu, kSeparator };
  Kind kind = kCommand;
  int id = 0;
  std::string text = {};  // UTF-8, shown as it stands (an "&" must already be doubled)
  bool checked = false;
  bool grayed = false;
  std::vector<MenuItem> items = {};  // a submenu's entries
};
using Menu = std::vector<MenuItem>;

// The preset browser's dialog and message texts, the same on every platform.
constexpr const char* kPresetMessageTitle = "Vorn Bass 1.0 - Presets";
constexpr const char* kSaveDialogTitle = "Save Vorn Bass 1.0 preset - choose a name";
constexpr const char* kLoadDialogTitle = "Load Vorn Bass 1.0 preset";
constexpr const char* kPresetFilterName = "Vorn Bass 1.0 presets";
constexpr const char* kPresetFilePattern = "*.vornbass";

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

struct FileDialogResult {
  // kUnavailable: the system has no file dialog at all (no portal, no dialog program).
  enum Outcome { kChosen, kCancelled, kFailed, kUnavailable };
  Outcome outcome = kCancelled;
  std::filesystem::path path;
};

class EditorPlatform {
 public:
  virtual ~EditorPlatform() = default;

  // Repaints the whole window soon, without erasing it first.
  virtual void invalidate() = 0;
  // One periodic timer whose ticks call Editor::refreshPoll.
  virtual void startTimer(int milliseconds) = 0;
  virtual void stopTimer() = 0;
  virtual void captureMouse() = 0;
  virtual void releaseMouse() = 0;
  // Asks for one notice when the pointer leaves the window.
  virtual void trackMouseLeave() = 0;
  virtual bool shiftDown() = 0;

  // Receives a menu's answer: the chosen item's id, or 0 when the menu was dismissed.
  using MenuDone = std::function<void(int chosen)>;
  // Shows a popup menu with its top-left corner at (x, y) in client pixels and hands the answer
  // to done when the menu closes: before returning where the system's menus wait for the user
  // (Windows), later from the window's event handling where they do not (X11, whose menu must
  // leave the host's run loop free). done is never called once the window is closed or gone.
  virtual void showMenu(const Menu& menu, int x, int y, MenuDone done) = 0;
  // A modal warning box with one OK button.
  virtual void showMessage(const std::string& text, const std::string& title) = 0;
  // The open (save false) or save dialog for preset files, starting in folder; a save dialog
  // proposes suggestedName.
  virtual FileDialogResult runFileDialog(bool save, const std::filesystem::path& folder,
                                         const std::string& suggestedName) = 0;
  // Opens the folder in the system's file manager; false when that failed.
  virtual bool openFolder(const std::filesystem::path& folder) = 0;
  // The user's roaming application data folder; false when the system has none.
  virtual bool userDataFolder(std::filesystem::path& folder) = 0;
};

// The editor's child window inside the host's window: it turns window messages into calls on
// its Editor and offers the services above.
class NativeWindow : public EditorPlatform {
 public:
  // Resizes the window to width x height pixels and repaints it.
  virtual void setSize(int width, int height) = 0;
  // The view was removed while a call of this window (a menu, a dialog) runs further up the
  // stack: the window leaves the screen and the host's run loop at once, a menu it shows ends
  // with no choice, and the object is destroyed once that call has returned.
  virtual void close() = 0;
};

// Runs an editor call from a window's message or event handler, which no exception may leave.
template <class Call>
void callGuarded(Call&& call) {
  try {
    call();
  } catch (...) {
  }
}

// One implementation per platform.
// The view platform type this build's window can attach to, or null when it has none.
const char* nativePlatformType();
// Creates the child window in parent, or null when that failed.
std::unique_ptr<NativeWindow> createNativeWindow(Editor& editor, void* parent, int width, int height);
// The drawing library's per-editor start and end (GDI+ on Windows); the token goes back to
// stopNativeGraphics.
uintptr_t startNativeGraphics();
void stopNativeGraphics(uintptr_t token);

}  // namespace bass
