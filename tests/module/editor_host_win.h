// The Windows host of the editor window tests: host/windowhost_win.h's windows, plug frame and
// message pump, and captures of a window's pixels saved as PNG. It names what
// editor_window_fixture.h needs of a platform.
#pragma once

// windows.h first: gdiplus.h builds on its types.
#include <windows.h>

#include <gdiplus.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_picture.h"
#include "host/windowhost_win.h"
#include "pluginterfaces/gui/iplugview.h"

namespace bass::moduletest {

using host::HostWindow;
using host::ResizingFrame;
using host::kEditorWindowClass;
using host::pumpMessages;

// GDI+ for this program's own use (saving PNGs, measuring texts); the editor starts its own
// session.
class GdiplusSession {
 public:
  GdiplusSession() {
    const Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  }
  ~GdiplusSession() {
    if (token != 0) Gdiplus::GdiplusShutdown(token);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  ULONG_PTR token = 0;
};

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

// Saves a capture as PNG with GDI+'s encoder; false when that failed.
inline bool savePng(const Capture& capture, const std::wstring& path) {
  namespace gdip = Gdiplus::DllExports;
  const GdiplusSession gdiplus;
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

// The host's loop on Windows is the thread's message queue.
class MessageLoop {
 public:
  void pump(int milliseconds) { pumpMessages(milliseconds); }
};

// What the shared editor window fixtures need of the platform.
inline const Steinberg::FIDString kHostPlatformType = Steinberg::kPlatformTypeHWND;
using HostRunLoop = MessageLoop;
using HostPlugFrame = ResizingFrame;
inline ResizingFrame hostFrameFor(MessageLoop&) { return ResizingFrame(); }
// Windows need a display, which under Wine is an X server's.
inline std::string displayMissing() {
  static const bool shown = [] { return HostWindow().hwnd != nullptr; }();
  return shown ? "" : "no window can be made (no display?)";
}

}  // namespace bass::moduletest
