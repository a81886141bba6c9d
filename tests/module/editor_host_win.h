// A small Windows host for editor views: top-level windows to attach to, a plug frame that
// resizes the view, a message pump, and captures of a window's pixels saved as PNG.
#pragma once

// windows.h first: gdiplus.h builds on its types.
#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_picture.h"
#include "pluginterfaces/gui/iplugview.h"

namespace bass::moduletest {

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


// BitBlt from the window's device context: what the screen shows of it.
inline Capture captureWindow(HWND hwnd) {
  Capture capture;
  RECT client{};
  if (hwnd == nullptr || !GetClientRect(hwnd, &client)) return capture;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return capture;
  const HDC windowDc = GetDC(hwnd);
  const HDC memoryDc = CreateCompatibleDC(windowDc);
  const HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
  const HGDIOBJ previous = SelectObject(memoryDc, bitmap);
  BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
  SelectObject(memoryDc, previous);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (GetDIBits(memoryDc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) == height) {
    capture.width = width;
    capture.height = height;
    capture.pixels = std::move(pixels);
  }
  DeleteObject(bitmap);
  DeleteDC(memoryDc);
  ReleaseDC(hwnd, windowDc);
  return capture;
}

// Saves a capture as PNG with GDI+'s encoder (GDI+ must be started); false when that failed.
inline bool savePng(const Capture& capture, const std::wstring& path) {
  namespace gdip = Gdiplus::DllExports;
  UINT count = 0;
  UINT bytes = 0;
  if (capture.pixels.empty() || gdip::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) {
    return false;
  }
  std::vector<unsigned char> storage(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
  if (gdip::GdipGetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
  const CLSID* png = nullptr;
  for (UINT i = 0; i < count; ++i) {
    if (encoders[i].MimeType != nullptr && std::wstring(encoders[i].MimeType) == L"image/png") png = &encoders[i].Clsid;
  }
  if (png == nullptr) return false;
  std::vector<uint32_t> pixels = capture.pixels;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (gdip::GdipCreateBitmapFromScan0(capture.width, capture.height, capture.width * 4, PixelFormat32bppRGB,
                                      reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Gdiplus::Ok) {
    return false;
  }
  const bool saved = gdip::GdipSaveImageToFile(bitmap, path.c_str(), png, nullptr) == Gdiplus::Ok;
  gdip::GdipDisposeImage(bitmap);
  return saved;
}

// A Unix path recorded by the cross build, as Wine opens it: through drive Z:.
inline std::wstring windowsPath(const std::string& path) {
  std::wstring wide = path.size() > 0 && path[0] == '/' ? L"Z:" : L"";
  for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace bass::moduletest
