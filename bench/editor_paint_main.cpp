// How long the editor takes to paint one frame and put it in its window, at content scale 1 and
// 2: the median of 21 full repaints of bass::Editor in a real window (X11 and cairo on Linux,
// Win32 and GDI+ on Windows), attached to a host window as a host attaches it. Needs a display
// (scripts/bench.sh runs it on a virtual X screen, and the Windows build under Wine). Prints
// one "editor paint: scale S: M ms" line per scale; exits non-zero when no window can be shown.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "controller/controller.h"
#include "editor/editor.h"
#ifdef _WIN32
#include "host/windowhost_win.h"
#else
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "host/windowhost_x11.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using bass::host::HostWindow;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

#ifdef _WIN32
const Steinberg::FIDString kPlatformType = Steinberg::kPlatformTypeHWND;

struct HostLoop {
  bass::host::ResizingFrame frame;
  void pump(int milliseconds) { bass::host::pumpMessages(milliseconds); }

  // A paint of the whole window, copied to the screen, before RedrawWindow returns.
  double paintOnce(const HostWindow& host) {
    const HWND window = host.editorWindow();
    const Clock::time_point start = Clock::now();
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return millisecondsSince(start);
  }
};
#else
const Steinberg::FIDString kPlatformType = Steinberg::kPlatformTypeX11EmbedWindowID;

struct HostLoop {
  bass::host::PollRunLoop runLoop;
  bass::host::HostFrame frame{&runLoop};
  void pump(int milliseconds) { runLoop.pump(milliseconds); }

  // An expose makes the editor paint once when its descriptor is served; the host's round trip
  // after it ends the measurement once the server has the picture.
  double paintOnce(const HostWindow& host) {
    Display* display = bass::host::hostDisplay();
    XClearArea(display, host.editorWindow(), 0, 0, 0, 0, True);
    XSync(display, False);
    const Clock::time_point start = Clock::now();
    runLoop.dispatchOnce(1000);
    XSync(display, False);
    return millisecondsSince(start);
  }
};
#endif

}  // namespace

int main() {
  using namespace Steinberg;
  HostWindow host;
  if (host.parent() == nullptr) {
    std::fprintf(stderr, "editor paint: no window can be shown (no display?)\n");
    return 1;
  }
  IPtr<bass::Controller> controller = owned(new bass::Controller());
  if (controller->initialize(nullptr) != kResultOk) return 1;
  int status = 0;
  {
    HostLoop loop;
    IPtr<bass::Editor> editor = owned(new bass::Editor(controller));
    editor->setFrame(&loop.frame);
    if (editor->attached(host.parent(), kPlatformType) != kResultOk) {
      std::fprintf(stderr, "editor paint: the editor refused the host window\n");
      status = 1;
    }
    for (float factor : {1.0f, 2.0f}) {
      if (status != 0) break;
      editor->setContentScaleFactor(factor);
      loop.pump(100);
      std::vector<double> ms;
      for (int i = 0; i < 21; ++i) ms.push_back(loop.paintOnce(host));
      std::nth_element(ms.begin(), ms.begin() + 10, ms.end());
      std::printf("editor paint: scale %g: %.1f ms\n", factor, ms[10]);
      std::fflush(stdout);
    }
    if (status == 0) editor->removed();
    editor->setFrame(nullptr);
  }
  controller->terminate();
  return status;
}
