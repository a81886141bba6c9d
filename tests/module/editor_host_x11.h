// The X11 host of the editor window tests: host/windowhost_x11.h's window, run loop and plug
// frame, input through XTest, and captures of a window's pixels (XGetImage) saved as PNG through
// cairo. It names what editor_window_fixture.h needs of a platform.
#pragma once

// gtest before Xlib, whose macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <dirent.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_picture.h"
#include "host/windowhost_x11.h"
#include "pluginterfaces/gui/iplugview.h"

namespace bass::moduletest {

using host::HostFrame;
using host::HostWindow;
using host::PollRunLoop;
using host::hostDisplay;
using host::hostXErrors;
using host::monotonicMs;

inline void sleepMs(int milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

// This process's open file descriptors: an X connection left open shows here.
inline int openDescriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count;
}

// Pointer input as the X server sees it from a real mouse, in screen pixels.
inline void pointerTo(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XFlush(display);
}
inline void button(Display* display, unsigned number, bool down) {
  XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
  XFlush(display);
}

// A capture as PNG through cairo; false when that failed.
inline bool savePng(const Capture& capture, const std::string& path) {
  if (capture.pixels.empty()) return false;
  std::vector<uint32_t> copy = capture.pixels;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(copy.data()), CAIRO_FORMAT_RGB24, capture.width, capture.height, capture.width * 4);
  const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

inline Capture captureWindow(Window window, Display* display = hostDisplay()) {
  Capture capture;
  XWindowAttributes attributes{};
  if (display == nullptr || window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return capture;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return capture;
  capture.width = attributes.width;
  capture.height = attributes.height;
  capture.pixels.resize(static_cast<size_t>(capture.width) * static_cast<size_t>(capture.height));
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      capture.pixels[static_cast<size_t>(y) * static_cast<size_t>(capture.width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
    }
  }
  XDestroyImage(image);
  return capture;
}

// The mapped override-redirect top-level windows other than the host's (open popup menus),
// bottom first.
struct Popup {
  Window window = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

inline std::vector<Popup> findPopups(Display* display, Window except) {
  std::vector<Popup> found;
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &list, &count) == 0) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (list[i] == except || XGetWindowAttributes(display, list[i], &attributes) == 0) continue;
    if (attributes.override_redirect && attributes.map_state == IsViewable) {
      found.push_back({list[i], attributes.x, attributes.y, attributes.width, attributes.height});
    }
  }
  if (list != nullptr) XFree(list);
  return found;
}

// What the shared editor window fixtures need of the platform.
inline const Steinberg::FIDString kHostPlatformType = Steinberg::kPlatformTypeX11EmbedWindowID;
using HostRunLoop = PollRunLoop;
using HostPlugFrame = HostFrame;
inline HostFrame hostFrameFor(PollRunLoop& runLoop) { return HostFrame(&runLoop); }
inline std::string displayMissing() { return hostDisplay() == nullptr ? "no X display" : ""; }

}  // namespace bass::moduletest
