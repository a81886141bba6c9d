// The editor's Win32 child window: it turns window messages into calls on its Editor, paints
// through a GDI+ canvas into an off-screen bitmap, and offers the window services the editor
// asks for (timer, capture, menus, message boxes, file dialogs, shell, user folder).

// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <commdlg.h>
#include <windowsx.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "editor/editor.h"
#include "editor/platform.h"
#include "editor/win32/gdipluscanvas_win.h"
#include "editor/win32/widestring_win.h"

namespace bass {

namespace {

constexpr wchar_t kWindowClass[] = L"VornBassEditorV1_0";
constexpr wchar_t kWindowTitle[] = L"Vorn Bass 1.0";
constexpr UINT_PTR kRefreshTimer = 1;

// The dialogs' file name buffer, in UTF-16 units.
constexpr size_t kFileNameCapacity = 32768;
constexpr DWORD kSaveDialogFlags =
    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr DWORD kLoadDialogFlags =
    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;

// Editor windows alive in this process. The class is registered while there is one, so a class
// left behind by an unloaded copy of the module never outlives its windows.
int liveWindows = 0;

// GDI+ sessions started and not yet shut down.
int graphicsSessions = 0;

// The module (plug-in or test program) this code is linked into.
HINSTANCE thisModule();

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The modifier keys of a mouse message's key state.
unsigned modifiers(WPARAM keyState) { return (keyState & MK_SHIFT) != 0 ? kShiftModifier : kNoModifiers; }

// A mouse message's client position and keys.
PointerEvent pointerAt(WPARAM wParam, LPARAM lParam) {
  return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), modifiers(GET_KEYSTATE_WPARAM(wParam))};
}

// A menu item's text for Windows, which shows a single "&" as a mnemonic mark: each one doubled.
std::wstring menuText(const std::string& text) {
  std::wstring shown;
  for (const wchar_t c : toUtf16(text)) {
    shown += c;
    if (c == L'&') shown += L'&';
  }
  return shown;
}

class Win32Window final : public NativeWindow {
 public:
  explicit Win32Window(Editor& owner) : editor(owner) {}
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the child window; false when Windows refused.
  bool create(HWND parent, int width, int height);

  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Called on WM_NCDESTROY, whoever destroys the window: no message reaches the editor after it.
  void forgetHandle() { hwnd = nullptr; }
  void setHandle(HWND handle) { hwnd = handle; }

  void setSize(int width, int height) override;
  void close() override;
  void invalidate() override;
  void startTimer(int milliseconds) override;
  void stopTimer() override;
  void captureMouse() override;
  void releaseMouse() override;
  void trackMouseLeave() override;
  void showMenu(const Menu& menu, int x, int y, MenuDone done) override;
  void showMessage(const std::string& text, const std::string& title, MessageDone done) override;
  void runFileDialog(const FileDialogRequest& request, FileDialogDone done) override;
  bool openFolder(const std::filesystem::path& folder) override;
  bool userDataFolder(std::filesystem::path& folder) override;

 private:
  void paintWindow();

  Editor& editor;
  HWND hwnd = nullptr;
  bool counted = false;
  bool trackingMenu = false;  // inside TrackPopupMenu
};

HINSTANCE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&windowProcedure), &module);
  return module;
}

void registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = kWindowClass;
  // Not checked: while another editor is open the class exists already, which is harmless.
  RegisterClassExW(&windowClass);
}

bool Win32Window::create(HWND parent, int width, int height) {
  const HINSTANCE instance = thisModule();
  if (liveWindows == 0) registerWindowClass(instance);
  ++liveWindows;
  counted = true;
  // WM_NCCREATE stores the handle in this object before CreateWindowExW returns.
  const HWND created = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                       width, height, parent, nullptr, instance, this);
  if (created == nullptr) {
    hwnd = nullptr;
    return false;
  }
  hwnd = created;
  return true;
}

Win32Window::~Win32Window() {
  close();
  if (counted && --liveWindows == 0) UnregisterClassW(kWindowClass, thisModule());
}

void Win32Window::close() {
  // Only our own menu: the thread's menu loop may be the host's when it is not.
  if (trackingMenu) EndMenu();
  const HWND handle = hwnd;
  hwnd = nullptr;
  if (handle != nullptr && IsWindow(handle)) {
    // Detached first, so the messages of its destruction no longer reach the editor.
    SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    KillTimer(handle, kRefreshTimer);
    DestroyWindow(handle);
  }
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = hwnd;
  switch (message) {
    case WM_PAINT:
      paintWindow();
      return 0;
    case WM_ERASEBKGND:
      // The paint covers every pixel; erasing first would only flicker.
      return 1;
    case WM_TIMER:
      callGuarded([&] { editor.refreshPoll(); });
      return 0;
    case WM_MOUSEMOVE:
      callGuarded([&] { editor.mouseMove(pointerAt(wParam, lParam)); });
      return 0;
    case WM_LBUTTONDOWN:
      callGuarded([&] { editor.mouseDown(pointerAt(wParam, lParam)); });
      return 0;
    case WM_LBUTTONUP:
      callGuarded([&] { editor.mouseUp(); });
      return 0;
    case WM_LBUTTONDBLCLK:
      callGuarded([&] { editor.doubleClick(pointerAt(wParam, lParam)); });
      return 0;
    case WM_MOUSEWHEEL: {
      // The wheel reports screen coordinates.
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(self, &point);
      const PointerEvent pointer{point.x, point.y, modifiers(GET_KEYSTATE_WPARAM(wParam))};
      const double notches = static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
      callGuarded([&] { editor.mouseWheel(pointer, notches); });
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Someone else took the capture: the drag ends without releasing it.
      callGuarded([&] { editor.captureLost(); });
      return 0;
    case WM_MOUSELEAVE:
      callGuarded([&] { editor.mouseLeave(); });
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(self, GWLP_USERDATA, 0);
      forgetHandle();
      break;
    default:
      break;
  }
  return DefWindowProcW(self, message, wParam, lParam);
}

// The whole client area painted into a bitmap and copied to the window in one block.
void Win32Window::paintWindow() {
  PAINTSTRUCT paint;
  const HDC windowDc = BeginPaint(hwnd, &paint);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (windowDc != nullptr && width > 0 && height > 0) {
    const HDC memoryDc = CreateCompatibleDC(windowDc);
    // Compatible with the window's context: one made for the memory context would be monochrome.
    const HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
    if (memoryDc != nullptr && bitmap != nullptr) {
      const HGDIOBJ previous = SelectObject(memoryDc, bitmap);
      callGuarded([&] {
        GdiplusCanvas canvas(memoryDc);
        editor.paint(canvas, width, height);
      });
      BitBlt(windowDc, 0, 0, width, height, memoryDc, 0, 0, SRCCOPY);
      SelectObject(memoryDc, previous);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memoryDc != nullptr) DeleteDC(memoryDc);
  }
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (window != nullptr) {
      window->setHandle(hwnd);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
  }
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return window->handleMessage(message, wParam, lParam);
}

void Win32Window::setSize(int width, int height) {
  if (hwnd == nullptr) return;
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
  invalidate();
}

void Win32Window::invalidate() {
  if (hwnd != nullptr) InvalidateRect(hwnd, nullptr, FALSE);
}

// Ticks arrive as WM_TIMER; a window without a handle would get a thread timer, so none is set.
void Win32Window::startTimer(int milliseconds) {
  if (hwnd != nullptr) SetTimer(hwnd, kRefreshTimer, static_cast<UINT>(std::max(milliseconds, 1)), nullptr);
}

void Win32Window::stopTimer() {
  if (hwnd != nullptr) KillTimer(hwnd, kRefreshTimer);
}

void Win32Window::captureMouse() {
  if (hwnd != nullptr) SetCapture(hwnd);
}

void Win32Window::releaseMouse() { ReleaseCapture(); }

void Win32Window::trackMouseLeave() {
  if (hwnd == nullptr) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd;
  track.dwHoverTime = 0;
  TrackMouseEvent(&track);
}

// Appends the items to menu, submenus included; false when Windows refused one.
bool appendMenuItems(HMENU menu, const Menu& items) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::kSeparator:
        if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) return false;
        break;
      case MenuItem::kSubmenu: {
        const HMENU submenu = CreatePopupMenu();
        if (submenu == nullptr) return false;
        if (!appendMenuItems(submenu, item.items) ||
            !AppendMenuW(menu, MF_STRING | MF_POPUP | (item.grayed ? MF_GRAYED : 0u),
                         reinterpret_cast<UINT_PTR>(submenu), menuText(item.text).c_str())) {
          DestroyMenu(submenu);
          return false;
        }
        break;
      }
      case MenuItem::kCommand:
        if (!AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : 0u) | (item.grayed ? MF_GRAYED : 0u),
                         static_cast<UINT_PTR>(item.id), menuText(item.text).c_str())) {
          return false;
        }
        break;
    }
  }
  return true;
}

void Win32Window::showMenu(const Menu& menu, int x, int y, MenuDone done) {
  if (hwnd == nullptr) return;
  const HMENU popup = CreatePopupMenu();
  int chosen = 0;
  if (popup != nullptr) {
    // Destroying the popup destroys the submenus attached to it.
    std::unique_ptr<std::remove_pointer_t<HMENU>, decltype(&DestroyMenu)> owner(popup, &DestroyMenu);
    if (appendMenuItems(popup, menu)) {
      POINT corner{x, y};
      ClientToScreen(hwnd, &corner);
      // The system's menu loop waits for the user (and runs the host's messages meanwhile).
      trackingMenu = true;
      chosen = static_cast<int>(TrackPopupMenu(popup, TPM_RETURNCMD, corner.x, corner.y, 0, hwnd, nullptr));
      trackingMenu = false;
    }
  }
  // Closed meanwhile: whatever the menu answered belongs to a view that is gone.
  if (hwnd != nullptr && done) done(chosen);
}

void Win32Window::showMessage(const std::string& text, const std::string& title, MessageDone done) {
  MessageBoxW(hwnd, toUtf16(text).c_str(), toUtf16(title).c_str(), MB_ICONWARNING | MB_OK);
  if (done) done();
}

void Win32Window::runFileDialog(const FileDialogRequest& request, FileDialogDone done) {
  const bool save = request.save;
  std::vector<wchar_t> fileName(kFileNameCapacity, L'\0');
  if (save) {
    const std::wstring name = toUtf16(request.suggestedName);
    std::copy_n(name.begin(), std::min(name.size(), kFileNameCapacity - 1), fileName.begin());
  }
  const std::wstring initialFolder = request.folder.wstring();
  // One filter pair, each part ending in a null, the list in a second one.
  const std::wstring extension = toUtf16(request.extension);
  const std::wstring pattern = L"*." + extension;
  std::wstring filter = toUtf16(request.filterName) + L" (" + pattern + L")";
  filter.push_back(L'\0');
  filter += pattern;
  filter.push_back(L'\0');
  const std::wstring title = toUtf16(request.title);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  dialog.lpstrDefExt = extension.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = save ? kSaveDialogFlags : kLoadDialogFlags;

  FileDialogResult result;
  if (save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog)) {
    result.outcome = FileDialogResult::kChosen;
    result.path = std::filesystem::path(std::wstring(fileName.data()));
  } else {
    // No extended error means the user cancelled.
    result.outcome = CommDlgExtendedError() != 0 ? FileDialogResult::kFailed : FileDialogResult::kCancelled;
  }
  if (done) done(result);
}

bool Win32Window::openFolder(const std::filesystem::path& folder) {
  const HINSTANCE result = ShellExecuteW(hwnd, L"open", folder.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool Win32Window::userDataFolder(std::filesystem::path& folder) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(hwnd, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
    return false;
  }
  folder = std::filesystem::path(std::wstring(buffer));
  return true;
}

}  // namespace

const char* nativePlatformType() { return "HWND"; }

int liveGdiplusSessions() { return graphicsSessions; }

std::unique_ptr<NativeWindow> createNativeWindow(Editor& editor, void* parent, int width, int height) {
  auto window = std::make_unique<Win32Window>(editor);
  if (!window->create(static_cast<HWND>(parent), width, height)) return nullptr;
  return window;
}

namespace {

// One GDI+ session, shut down with the editor that started it.
class GdiplusSession final : public NativeGraphics {
 public:
  explicit GdiplusSession(ULONG_PTR startedToken) : token(startedToken) { ++graphicsSessions; }
  ~GdiplusSession() override {
    Gdiplus::GdiplusShutdown(token);
    // The fallback font family belongs to GDI+ and goes with its last session.
    if (--graphicsSessions == 0) forgetFallbackFontFamily();
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

 private:
  ULONG_PTR token;
};

}  // namespace

std::unique_ptr<NativeGraphics> startNativeGraphics() {
  const Gdiplus::GdiplusStartupInput input(nullptr, FALSE, FALSE);
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return nullptr;
  return std::make_unique<GdiplusSession>(token);
}

}  // namespace bass
