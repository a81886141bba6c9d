// A small Windows host for editor views, shared by the window tests and the paint benchmark:
// top-level windows to attach to, a plug frame that resizes the view, and a message pump.
#pragma once

#include <windows.h>

#include <algorithm>

#include "pluginterfaces/gui/iplugview.h"

namespace bass::host {

constexpr wchar_t kEditorWindowClass[] = L"VornBassEditorV1_0";

// A borderless top-level window at the screen's top-left corner, large enough for the editor
// at content scale 2, so every pixel of it is on the screen a capture reads.
class HostWindow {
 public:
  static constexpr int kWidth = 2100;
  static constexpr int kHeight = 1850;

  HostWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"VornBassTestHost";
    RegisterClassExW(&windowClass);  // registered once per process; later calls fail harmlessly
    hwnd = CreateWindowExW(0, L"VornBassTestHost", L"test host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                           kHeight, nullptr, nullptr, instance, nullptr);
  }
  ~HostWindow() {
    if (hwnd != nullptr) DestroyWindow(hwnd);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  void* parent() const { return hwnd; }

  // The editor's child window inside this one, or null.
  HWND editorWindow() const { return FindWindowExW(hwnd, nullptr, kEditorWindowClass, nullptr); }

  HWND hwnd = nullptr;
};

// A host's plug frame: answers a resize request by sizing the view, as hosts do.
class ResizingFrame : public Steinberg::IPlugFrame {
 public:
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override {
    return view->onSize(newSize);
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = this;
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// Dispatches this thread's messages (paints, timer ticks) for the given time.
inline void pumpMessages(int milliseconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  MSG message;
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
  }
}

}  // namespace bass::host
