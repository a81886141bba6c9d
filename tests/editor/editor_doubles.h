// Test doubles for the editor: a canvas that records what is drawn, and a window that records
// what the editor asks of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/canvas.h"
#include "editor/platform.h"

namespace bass::testing {

struct DrawCall {
  enum Kind { kScale, kClear, kFillRect, kFillEllipse, kDrawEllipse, kArc, kLine, kPolyline, kText };
  Kind kind;
  Rect rect{};
  Argb colour = 0;
  float penWidth = 0;
  float start = 0;  // arc start; scale x
  float sweep = 0;  // arc sweep; scale y
  std::vector<Point> points = {};  // line ends or polyline points
  std::string text = {};
  TextStyle style{};
};

class RecordingCanvas : public Canvas {
 public:
  void scaleWorld(float sx, float sy) override { add({DrawCall::kScale, {}, 0, 0, sx, sy}); }
  void clear(Argb colour) override { add({DrawCall::kClear, {}, colour}); }
  void fillRect(const Rect& r, Argb colour) override { add({DrawCall::kFillRect, r, colour}); }
  void fillEllipse(const Rect& r, Argb colour) override { add({DrawCall::kFillEllipse, r, colour}); }
  void drawEllipse(const Rect& r, Argb colour, float width) override { add({DrawCall::kDrawEllipse, r, colour, width}); }
  void drawArc(const Rect& r, float start, float sweep, Argb colour, float width) override {
    add({DrawCall::kArc, r, colour, width, start, sweep});
  }
  void drawLine(Point from, Point to, Argb colour, float width) override {
    add({DrawCall::kLine, {}, colour, width, 0, 0, {from, to}});
  }
  void drawPolyline(const Point* points, int count, Argb colour, float width) override {
    add({DrawCall::kPolyline, {}, colour, width, 0, 0, std::vector<Point>(points, points + count)});
  }
  void drawText(const std::string& text, const Rect& r, const TextStyle& style, Argb colour) override {
    DrawCall call{DrawCall::kText, r, colour};
    call.text = text;
    call.style = style;
    add(call);
  }

  std::vector<DrawCall> of(DrawCall::Kind kind) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : calls) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  // The first text call with exactly this text, or null.
  const DrawCall* text(const std::string& wanted) const {
    for (const DrawCall& call : calls) {
      if (call.kind == DrawCall::kText && call.text == wanted) return &call;
    }
    return nullptr;
  }

  std::vector<DrawCall> calls;

 private:
  void add(const DrawCall& call) { calls.push_back(call); }
};

// What the editor asked of its window, with the user's answers scripted: the menu choices
// (0, dismissed, once they run out), the file dialog's outcome, the user data folder, whether
// the shell opens a folder. `destroyed` is raised when the editor lets the window go.
// `whileOpen`, when set, runs once inside the next menu, message, dialog or folder opening, as a
// host's code can while their loops run.
class ScriptedWindow : public NativeWindow {
 public:
  explicit ScriptedWindow(bool* destroyedFlag = nullptr) : destroyed(destroyedFlag) {}
  ~ScriptedWindow() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  void invalidate() override { ++invalidations; }
  void startTimer(int milliseconds) override { timerMilliseconds = milliseconds; }
  void stopTimer() override { timerMilliseconds = 0; }
  void captureMouse() override { captured = true; }
  void releaseMouse() override { captured = false; }
  void trackMouseLeave() override { ++leaveTrackings; }
  void showMenu(const Menu& menu, int x, int y, MenuDone done) override {
    runWhileOpen();
    menus.push_back(menu);
    menuPositions.push_back({static_cast<float>(x), static_cast<float>(y)});
    if (closes > 0) return;  // a closed window answers no menu
    if (deferMenus) {
      pendingMenu = std::move(done);
      return;
    }
    done(nextAnswer());
  }
  // With deferMenus: closes the open menu with the next scripted answer, as a menu that does
  // not wait answers later from the event loop.
  void finishMenu() {
    MenuDone done = std::move(pendingMenu);
    pendingMenu = nullptr;
    if (done) done(nextAnswer());
  }
  void showMessage(const std::string& text, const std::string& title, MessageDone done) override {
    runWhileOpen();
    messages.push_back(text);
    messageTitle = title;
    if (done) done();
  }
  void runFileDialog(const FileDialogRequest& request, FileDialogDone done) override {
    runWhileOpen();
    dialogs.push_back({request.save, request.folder, request.suggestedName});
    dialogRequests.push_back(request);
    done(dialogAnswer);
  }
  bool openFolder(const std::filesystem::path& folder) override {
    runWhileOpen();
    openedFolders.push_back(folder);
    return shellOpens;
  }
  bool userDataFolder(std::filesystem::path& folder) override {
    if (appData.empty()) return false;
    folder = appData;
    return true;
  }
  void setSize(int width, int height) override {
    sizedWidth = width;
    sizedHeight = height;
  }
  void close() override {
    ++closes;
    pendingMenu = nullptr;
  }

  struct Dialog {
    bool save;
    std::filesystem::path folder;
    std::string suggestedName;
  };

  bool* destroyed;
  std::function<void()> whileOpen;
  bool deferMenus = false;  // menus answer only at finishMenu
  MenuDone pendingMenu;
  int closes = 0;
  int invalidations = 0;
  int timerMilliseconds = 0;
  bool captured = false;
  int leaveTrackings = 0;
  int sizedWidth = 0;
  int sizedHeight = 0;
  std::vector<int> menuAnswers;
  std::vector<Menu> menus;
  std::vector<Point> menuPositions;
  std::vector<std::string> messages;
  std::string messageTitle;
  FileDialogResult dialogAnswer;
  std::vector<Dialog> dialogs;
  std::vector<FileDialogRequest> dialogRequests;
  bool shellOpens = true;
  std::vector<std::filesystem::path> openedFolders;
  std::filesystem::path appData;  // empty: the system has no user data folder

 private:
  int nextAnswer() {
    if (menuAnswers.empty()) return 0;
    const int answer = menuAnswers.front();
    menuAnswers.erase(menuAnswers.begin());
    return answer;
  }
  void runWhileOpen() {
    if (!whileOpen) return;
    const std::function<void()> call = std::move(whileOpen);
    whileOpen = nullptr;
    call();
  }
};

}  // namespace bass::testing
