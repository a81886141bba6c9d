// A small X11 host for editor views: a top-level window to attach to, a plug frame that
// resizes the view and offers Linux::IRunLoop (fd handlers and timers on a poll loop), input
// through XTest, and captures of a window's pixels (XGetImage) saved as PNG through cairo.
#pragma once

// gtest before Xlib, whose macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <dirent.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "editor_picture.h"
#include "pluginterfaces/gui/iplugview.h"

namespace bass::moduletest {

inline long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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

// X errors the test's own connections received (the editor's connection is its own).
inline int& hostXErrors() {
  static int errors = 0;
  return errors;
}

inline int countHostXError(Display*, XErrorEvent*) {
  ++hostXErrors();
  return 0;
}

// The test's display, opened once (with Xlib's threads enabled first, for the menu clicker);
// null when there is none.
inline Display* hostDisplay() {
  static Display* display = [] {
    XInitThreads();
    XSetErrorHandler(countHostXError);
    return XOpenDisplay(nullptr);
  }();
  return display;
}

// A borderless top-level window at the screen's top-left corner, large enough for the editor
// at content scale 2, so every pixel of it is on the screen.
class HostWindow {
 public:
  static constexpr int kWidth = 2100;
  static constexpr int kHeight = 1850;

  HostWindow() {
    Display* display = hostDisplay();
    if (display == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
  }
  ~HostWindow() {
    if (window != 0) XDestroyWindow(hostDisplay(), window);
    if (hostDisplay() != nullptr) XSync(hostDisplay(), False);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  void* parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

  // The child windows in this one (the editor's, when attached).
  std::vector<Window> children() const {
    std::vector<Window> found;
    Window root = 0;
    Window parentWindow = 0;
    Window* list = nullptr;
    unsigned count = 0;
    XSync(hostDisplay(), False);
    if (XQueryTree(hostDisplay(), window, &root, &parentWindow, &list, &count) != 0) {
      found.assign(list, list + count);
      if (list != nullptr) XFree(list);
    }
    return found;
  }
  Window editorWindow() const {
    const std::vector<Window> list = children();
    return list.empty() ? 0 : list.front();
  }

  Window window = 0;
};

// The host's run loop: fd handlers and timers called from pump's poll loop.
class PollRunLoop : public Steinberg::Linux::IRunLoop {
 public:
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override {
    if (handler == nullptr) return Steinberg::kInvalidArgument;
    fds.push_back({Steinberg::shared(handler), fd});
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
    const size_t before = fds.size();
    fds.erase(std::remove_if(fds.begin(), fds.end(), [&](const FdEntry& e) { return e.handler.get() == handler; }),
              fds.end());
    return fds.size() < before ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override {
    if (handler == nullptr || milliseconds == 0) return Steinberg::kInvalidArgument;
    timers.push_back({Steinberg::shared(handler), static_cast<long long>(milliseconds),
                      monotonicMs() + static_cast<long long>(milliseconds)});
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
    const size_t before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const TimerEntry& e) { return e.handler.get() == handler; }),
                 timers.end());
    return timers.size() < before ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
  }

  // Runs the loop for the given time: ready descriptors and due timers call their handlers.
  void pump(int milliseconds) {
    const long long end = monotonicMs() + milliseconds;
    for (;;) {
      if (Display* display = hostDisplay()) {
        while (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
        }
      }
      const long long now = monotonicMs();
      // Copies: a handler may unregister itself or another one.
      const std::vector<TimerEntry> dueTimers = timers;
      for (const TimerEntry& timer : dueTimers) {
        auto live = std::find_if(timers.begin(), timers.end(),
                                 [&](const TimerEntry& e) { return e.handler.get() == timer.handler.get(); });
        if (live == timers.end() || live->next > now) continue;
        live->next = now + live->interval;
        timer.handler->onTimer();
      }
      if (now >= end) break;
      long long wait = end - now;
      for (const TimerEntry& timer : timers) wait = std::min(wait, std::max(0LL, timer.next - now));
      std::vector<pollfd> waits;
      for (const FdEntry& entry : fds) waits.push_back({entry.fd, POLLIN, 0});
      if (poll(waits.data(), waits.size(), static_cast<int>(std::min(wait, 10LL))) <= 0) continue;
      const std::vector<FdEntry> ready = fds;
      for (size_t i = 0; i < waits.size() && i < ready.size(); ++i) {
        if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const bool stillRegistered = std::any_of(fds.begin(), fds.end(), [&](const FdEntry& e) {
          return e.handler.get() == ready[i].handler.get();
        });
        if (!stillRegistered) continue;
        ++fdCalls;
        ready[i].handler->onFDIsSet(ready[i].fd);
      }
    }
  }

  // Waits up to timeoutMs for a registered descriptor to be ready and serves the ready ones.
  void dispatchOnce(int timeoutMs) {
    std::vector<pollfd> waits;
    for (const FdEntry& entry : fds) waits.push_back({entry.fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), timeoutMs) <= 0) return;
    const std::vector<FdEntry> ready = fds;
    for (size_t i = 0; i < waits.size(); ++i) {
      if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ++fdCalls;
      ready[i].handler->onFDIsSet(ready[i].fd);
    }
  }

  size_t eventHandlers() const { return fds.size(); }
  // onFDIsSet calls made so far.
  long long fdCalls = 0;
  size_t timerHandlers() const { return timers.size(); }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = this;
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  struct FdEntry {
    Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    int fd;
  };
  struct TimerEntry {
    Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
    long long interval;
    long long next;
  };
  std::vector<FdEntry> fds;
  std::vector<TimerEntry> timers;
};

// A host's plug frame: answers a resize request by sizing the view, and hands out its run
// loop (unless made without one).
class HostFrame : public Steinberg::IPlugFrame {
 public:
  explicit HostFrame(PollRunLoop* loop) : runLoop(loop) {}

  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override {
    return view->onSize(newSize);
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = this;
      return Steinberg::kResultOk;
    }
    if (runLoop != nullptr && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
      *obj = runLoop;
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  PollRunLoop* runLoop;
};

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

}  // namespace bass::moduletest
