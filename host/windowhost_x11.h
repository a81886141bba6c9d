// A small X11 host for editor views, shared by the window tests and the paint benchmark: a
// top-level window to attach to, and a plug frame that resizes the view and offers
// Linux::IRunLoop (descriptor handlers and timers on a poll loop). Include it after the SDK's and
// the plug-in's headers: Xlib's macros (None, Bool, Status) would clash with them.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace bass::host {

inline long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// X errors the host's own connections received (the editor's connection is its own).
inline int& hostXErrors() {
  static int errors = 0;
  return errors;
}

inline int countHostXError(Display*, XErrorEvent*) {
  ++hostXErrors();
  return 0;
}

// The host's display, opened once (with Xlib's threads enabled first, so that other threads
// may open connections of their own); null when there is none.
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

}  // namespace bass::host
