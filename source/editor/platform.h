// The services the editor asks of its window and of the desktop, and the native window that
// provides them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bass {

class Editor;

// Keys held down during a pointer event, as bits.
enum PointerModifier : unsigned { kNoModifiers = 0, kShiftModifier = 1 };

// A pointer position in client pixels (signed: a captured pointer may be outside the window),
// with the modifier keys held when it happened.
struct PointerEvent {
  int x = 0;
  int y = 0;
  unsigned modifiers = kNoModifiers;
  bool shift() const { return (modifiers & kShiftModifier) != 0; }
};

// A popup menu as data; the platform shows it and answers with the chosen id.
struct MenuItem {
  enum Kind { kCommand, kSubmenu, kSeparator };
  Kind kind = kCommand;
  int id = 0;
  std::string text = {};  // UTF-8, shown as it stands
  bool checked = false;
  bool grayed = false;
  std::vector<MenuItem> items = {};  // a submenu's entries
};
using Menu = std::vector<MenuItem>;

// An open or save dialog for one kind of file.
struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::filesystem::path folder;  // where it starts
  std::string suggestedName;     // a save dialog's proposal
  std::string filterName;        // the file kind's name in the dialog's filter
  std::string extension;         // without the dot: the filter shows "*.<extension>" files
};

struct FileDialogResult {
  // kUnavailable: the system has no file dialog at all (no portal, no dialog program).
  enum Outcome { kChosen, kCancelled, kFailed, kUnavailable };
  Outcome outcome = kCancelled;
  std::filesystem::path path;
};

// What the editor asks of its window: repaints, the refresh timer, the mouse capture and the
// notice when the pointer leaves.
class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // Repaints the whole window soon, without erasing it first.
  virtual void invalidate() = 0;
  // One periodic timer whose ticks call Editor::refreshPoll.
  virtual void startTimer(int milliseconds) = 0;
  virtual void stopTimer() = 0;
  virtual void captureMouse() = 0;
  virtual void releaseMouse() = 0;
  // Asks for one notice when the pointer leaves the window.
  virtual void trackMouseLeave() = 0;
};

// What the editor asks of the desktop around its window: menus, messages, file dialogs, the
// file manager and the user's data folder. Menus, messages and dialogs answer through their
// done callback.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // Receives a menu's answer: the chosen item's id, or 0 when the menu was dismissed.
  using MenuDone = std::function<void(int chosen)>;
  // Shows a popup menu with its top-left corner at (x, y) in client pixels and hands the answer
  // to done when the menu closes: before returning where the system's menus wait for the user,
  // later from the window's event handling where the menu must leave the host's run loop free.
  // done is never called once the window is closed or gone.
  virtual void showMenu(const Menu& menu, int x, int y, MenuDone done) = 0;
  // Called once the message was closed; may be empty.
  using MessageDone = std::function<void()>;
  // A warning box with one OK button.
  virtual void showMessage(const std::string& text, const std::string& title, MessageDone done) = 0;
  // Receives a file dialog's outcome.
  using FileDialogDone = std::function<void(const FileDialogResult& result)>;
  // Shows the open or save dialog the request describes. Messages and dialogs call done before
  // they return, on every system; the caller checks that its view is still there.
  virtual void runFileDialog(const FileDialogRequest& request, FileDialogDone done) = 0;
  // Opens the folder in the system's file manager; false when that failed.
  virtual bool openFolder(const std::filesystem::path& folder) = 0;
  // The user's roaming application data folder; false when the system has none.
  virtual bool userDataFolder(std::filesystem::path& folder) = 0;
};

// The editor's child window inside the host's window: it turns window messages into calls on
// its Editor and offers the services above.
class NativeWindow : public WindowServices, public DesktopServices {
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
// The drawing library's session, held by each editor while it lives: some libraries must be
// started before a window draws and ended after. Null where none is needed or starting failed.
class NativeGraphics {
 public:
  virtual ~NativeGraphics() = default;
};
std::unique_ptr<NativeGraphics> startNativeGraphics();

}  // namespace bass
