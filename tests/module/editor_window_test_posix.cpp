// The editor in real X11 windows, drawn by cairo (under Xvfb here): a small host with a plug
// frame and a poll run loop attaches views made through the module's factory, lets the refresh
// timer run, and reads the window's pixels where the layout fixes a colour: the background, the
// panels, the CUTOFF knob's value arc and track, the current tab. Input comes through XTest as
// from a real mouse. Pages other than the first are reached through bass::Editor linked into
// this program. Every capture is saved as PNG into the build folder's editor-screenshots.
// Without an X display the window tests fail (editor_window_fixture.h says how to skip them);
// the dialog program tests need none.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "controller/controller.h"
#include "editor/editor.h"
#include "editor/eqgraph.h"
#include "editor/layout.h"
#include "editor/menus.h"
#include "editor/palette.h"
#include "editor/presetbrowser.h"
#include "editor/x11/desktop_x11.h"
#include "editor/x11/menumetrics_x11.h"
#include "editor_points.h"
#include "module_fixture.h"
#include "params/identifiers.h"
#include "params/paramtable.h"
#include "presets/factorypresets.h"
#include "presets/presetfiles.h"
#include "presets/presetformat.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "host/hostdoubles.h"
// Last: it brings in Xlib, whose macros (None, Bool, Status) would clash with the headers above.
#include "editor_window_fixture.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace bass::moduletest {
namespace {

std::string screenshotPath(const std::string& name) {
  const std::string folder = VORNBASS_BINARY_DIR "/editor-screenshots";
  mkdir(folder.c_str(), 0755);
  return folder + "/" + name;
}

bool savePicture(const EditorPicture& picture, const std::string& name) {
  return savePng(picture.capture, screenshotPath(name));
}

// Answers the next popup menu once it is open, from a thread with its own X connection (the
// test's thread serves the run loop meanwhile, or waits inside a message's loop): the pointer
// rests on item path[0] of the menu, then on item path[1] of the submenu that opens, and so on,
// and clicks the last; an empty path clicks beside the menu, which dismisses it. The first level
// is saved as PNG when named. With go, it waits (at most 5 s) for go before it moves. Joined on
// destruction.
class MenuClicker {
 public:
  static constexpr int kLastItem = -1;  // in a path: the menu's last item (a message's OK)

  MenuClicker(Window host, std::vector<int> path, std::string screenshot = {}, const std::atomic<bool>* go = nullptr) {
    worker = std::thread([=] {
      Display* display = XOpenDisplay(nullptr);
      if (display == nullptr) return;
      std::vector<Popup> open;
      const long long end = monotonicMs() + 5000;
      while (monotonicMs() < end && (open = findPopups(display, host)).empty()) sleepMs(20);
      found = !open.empty();
      if (found) {
        sleepMs(200);  // the menu grabs the pointer just after it shows
        if (!screenshot.empty()) savePng(captureWindow(open.back().window, display), screenshotPath(screenshot));
        for (const long long until = monotonicMs() + 5000; go != nullptr && !*go && monotonicMs() < until;) sleepMs(10);
        int x = open.back().x + open.back().width + 40;
        int y = open.back().y + open.back().height + 40;
        for (size_t level = 0; level < path.size(); ++level) {
          const Popup& menu = open.back();
          x = menu.x + menu.width / 2;
          y = path[level] == kLastItem
                  ? menu.y + menu.height - static_cast<int>(menumetrics::kPadding + menumetrics::kItemHeight * 0.5)
                  : menu.y + static_cast<int>(menumetrics::kPadding + menumetrics::kItemHeight * (path[level] + 0.5));
          pointerTo(display, x, y);
          sleepMs(150);
          if (level + 1 < path.size()) {
            const size_t before = open.size();
            open = findPopups(display, host);
            if (open.size() != before + 1) {
              submenuMissing = true;
              break;
            }
          }
        }
        pointerTo(display, x, y);
        sleepMs(50);
        button(display, 1, true);
        sleepMs(30);
        button(display, 1, false);
      }
      XCloseDisplay(display);
      done = true;
    });
  }
  ~MenuClicker() { worker.join(); }
  MenuClicker(const MenuClicker&) = delete;
  MenuClicker& operator=(const MenuClicker&) = delete;

  std::atomic<bool> found{false};
  std::atomic<bool> submenuMissing{false};
  std::atomic<bool> done{false};

 private:
  std::thread worker;
};

// The shared fixture, and a check that the host's own connection saw no X error.
class EditorWindowTest : public EditorViewFixture {
 protected:
  void SetUp() override {
    EditorViewFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    hostXErrors() = 0;
  }

  void TearDown() override {
    if (hostDisplay() != nullptr) {
      XSync(hostDisplay(), False);
      EXPECT_EQ(hostXErrors(), 0) << "X errors on the host's connection";
    }
    EditorViewFixture::TearDown();
  }

  // Nothing of an editor is left: no window, no handler, no connection.
  void expectNothingLeft(const HostWindow& host, int descriptors) {
    EXPECT_TRUE(host.children().empty());
    EXPECT_EQ(runLoop_.eventHandlers(), 0u);
    EXPECT_EQ(runLoop_.timerHandlers(), 0u);
    EXPECT_EQ(openDescriptors(), descriptors);
  }
};

TEST_F(EditorWindowTest, RefusesWhatItCannotAttachToAndLeavesNothingBehind) {
  HostWindow host;
  ASSERT_NE(host.window, 0u);
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  for (FIDString type : {kPlatformTypeHWND, kPlatformTypeNSView, "", static_cast<FIDString>(nullptr)}) {
    EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << (type ? type : "null");
  }
  const int descriptors = openDescriptors();

  // No frame, and a frame without a run loop.
  EXPECT_EQ(view->attached(host.parent(), kPlatformTypeX11EmbedWindowID), kResultFalse) << "no frame";
  HostFrame withoutRunLoop(nullptr);
  ASSERT_EQ(view->setFrame(&withoutRunLoop), kResultOk);
  EXPECT_EQ(view->attached(host.parent(), kPlatformTypeX11EmbedWindowID), kResultFalse) << "no run loop";
  expectNothingLeft(host, descriptors);

  ASSERT_EQ(view->setFrame(&frame_), kResultOk);
  // A window id the server does not know, and one wider than X ids are.
  const Window gone = XCreateSimpleWindow(hostDisplay(), host.window, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(hostDisplay(), gone);
  XSync(hostDisplay(), False);
  for (uintptr_t id : {static_cast<uintptr_t>(gone), static_cast<uintptr_t>(0x5fffffffu), uintptr_t{1} << 40}) {
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(id), kPlatformTypeX11EmbedWindowID), kResultFalse) << id;
  }
  expectNothingLeft(host, descriptors);

  // No display to connect to.
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(view->attached(host.parent(), kPlatformTypeX11EmbedWindowID), kResultFalse) << "no DISPLAY";
  setenv("DISPLAY", display.c_str(), 1);
  expectNothingLeft(host, descriptors);

  // After all the refusals the view still attaches.
  ASSERT_EQ(view->attached(host.parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(host.children().size(), 1u);
  EXPECT_EQ(runLoop_.eventHandlers(), 1u);
  EXPECT_EQ(runLoop_.timerHandlers(), 1u);
  EXPECT_EQ(view->removed(), kResultOk);
  expectNothingLeft(host, descriptors);
  view->setFrame(nullptr);
}

TEST_F(EditorWindowTest, EachAttachMakesAWindowThatRemovalOrReleaseDestroys) {
  HostWindow host;
  IPtr<IPlugView> view = createEditor();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->setFrame(&frame_), kResultOk);
  const int descriptors = openDescriptors();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view->attached(host.parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    const std::vector<Window> windows = host.children();
    ASSERT_EQ(windows.size(), 1u);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(hostDisplay(), windows[0], &attributes), 0);
    EXPECT_EQ(attributes.width, kCanvasWidth);
    EXPECT_EQ(attributes.height, kCanvasHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);
    runLoop_.pump(100);
    ASSERT_EQ(view->removed(), kResultOk);
    expectNothingLeft(host, descriptors);
  }
  // Released by the host while still attached: the window and its handlers go with the view.
  ASSERT_EQ(view->attached(host.parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
  runLoop_.pump(100);
  view = nullptr;
  expectNothingLeft(host, descriptors);
}

TEST_F(EditorWindowTest, DrawsTheLayoutAtEachContentScaleAndFollowsTheController) {
  HostWindow host;
  IPtr<IPlugView> view = attachWithFrame(host);
  ASSERT_TRUE(view);
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
  ASSERT_TRUE(scaling);
  const double cutoff = controller_->getParamNormalized(kFilterCutoff);

  struct Case {
    float factor;
    int width;
    int height;
    const char* file;
  };
  for (const Case& c : {Case{1.0f, 1040, 900, "editor-linux-scale-1.png"},
                        Case{0.5f, 520, 450, "editor-linux-scale-0.5.png"},
                        Case{2.0f, 2080, 1800, "editor-linux-scale-2.png"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(scaling->setContentScaleFactor(c.factor), kResultOk);
    const EditorPicture shown = picture(host, c.factor);
    ASSERT_EQ(shown.capture.width, c.width);
    ASSERT_EQ(shown.capture.height, c.height);
    shown.expectLayout(0, cutoff);
    EXPECT_TRUE(savePicture(shown, c.file));
  }

  // A value set elsewhere shows after the next ticks.
  ASSERT_EQ(scaling->setContentScaleFactor(1.0f), kResultOk);
  runLoop_.pump(kTickWaitMs);
  constexpr double kNewCutoff = 0.8;
  ASSERT_EQ(controller_->setParamNormalized(kFilterCutoff, kNewCutoff), kResultOk);
  const EditorPicture changed = picture(host, 1.0);
  changed.expectCutoffArc(kNewCutoff);
  EXPECT_EQ(view->removed(), kResultOk);
  view->setFrame(nullptr);
}

// The shared fixture, with clicks from a real mouse and a run loop served during menus.
class EditorWindowInProcessTest : public EditorInProcessFixture {
 protected:
  // A click as a real mouse makes it, at window pixels (the host window is at the origin).
  void click(int x, int y) {
    pointerTo(hostDisplay(), x, y);
    button(hostDisplay(), 1, true);
    button(hostDisplay(), 1, false);
    runLoop.pump(100);
  }

  // Serves the run loop, as a host does while a menu is open, until the clicker has finished.
  void serve(const MenuClicker& clicker) {
    for (const long long end = monotonicMs() + 10000; !clicker.done && monotonicMs() < end;) runLoop.pump(20);
    runLoop.pump(100);
  }
};

TEST_F(EditorWindowInProcessTest, DrawsEachPageWithItsTabAtScalesOneAndTwo) {
  const double cutoff = controller->getParamNormalized(kFilterCutoff);
  const std::array<Point, kEqCurvePoints> curve = showShapedEqAndSpectrum(*controller);
  for (double scale : {1.0, 2.0}) {
    ASSERT_EQ(editor->setContentScaleFactor(static_cast<float>(scale)), kResultOk);
    for (int page = 0; page < kNumPages; ++page) {
      SCOPED_TRACE("page " + std::to_string(page) + " at scale " + std::to_string(scale));
      editor->selectPage(page);
      runLoop.pump(kTickWaitMs);
      const EditorPicture shown(captureWindow(host->editorWindow()), scale);
      ASSERT_EQ(shown.capture.width, static_cast<int>(kCanvasWidth * scale));
      shown.expectLayout(page, cutoff);
      if (page == kEqPage) {
        for (int k : {10, 60, 120, 170}) EXPECT_TRUE(shown.strokeNear(curve[k].x, curve[k].y, kPalette.accentWarm)) << k;
        shown.expectSpectrumBars();
      }
      const std::string suffix = scale == 1.0 ? "" : "-scale-2";
      EXPECT_TRUE(savePicture(shown, "editor-linux-page-" + std::to_string(page) + suffix + ".png"));
    }
  }
}

TEST_F(EditorWindowInProcessTest, PointerDragsWheelsAndSwitchesPages) {
  Display* display = hostDisplay();
  controller->setParamNormalized(kFilterCutoff, 0.2);
  handler.calls.clear();
  pointerTo(display, 930, 205);
  button(display, 1, true);
  runLoop.pump(50);
  pointerTo(display, 930, 155);
  runLoop.pump(50);
  pointerTo(display, 930, 105);
  runLoop.pump(50);
  button(display, 1, false);
  runLoop.pump(100);
  ASSERT_GE(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls.front(), "begin 19");
  EXPECT_EQ(handler.calls.back(), "end 19");
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "begin 19"), 1);
  EXPECT_NEAR(controller->getParamNormalized(kFilterCutoff), 0.6, 1e-12);
  EXPECT_EQ(editor->dragIndex(), -1);

  // A double click resets the knob; the hover ends when the pointer leaves the window.
  handler.calls.clear();
  pointerTo(display, 930, 205);
  for (int press = 0; press < 2; ++press) {
    button(display, 1, true);
    button(display, 1, false);
  }
  runLoop.pump(100);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), defaultNormalized(kFilterCutoff));
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "perform 19"), 1) << "one edit, the reset";
  EXPECT_EQ(editor->hoverIndex(), controlIndex("CUTOFF"));
  pointerTo(display, HostWindow::kWidth - 10, 10);
  runLoop.pump(100);
  EXPECT_EQ(editor->hoverIndex(), -1);

  // One notch up (button 4) and one down (button 5) on OSC A TUNE.
  const double tune = controller->getParamNormalized(kOscATune);
  pointerTo(display, 437, 415);
  button(display, 4, true);
  button(display, 4, false);
  runLoop.pump(100);
  EXPECT_NEAR(controller->getParamNormalized(kOscATune), tune + 1.0 / 48.0, 1e-12);
  button(display, 5, true);
  button(display, 5, false);
  runLoop.pump(100);
  EXPECT_NEAR(controller->getParamNormalized(kOscATune), tune, 1e-12);

  click(400, 335);
  EXPECT_EQ(editor->page(), 1);
  runLoop.pump(kTickWaitMs);
  const EditorPicture shown(captureWindow(host->editorWindow()), 1.0);
  EXPECT_TRUE(shown.fillAt(280, 335, kSelectedTabFill));
  EXPECT_TRUE(shown.fillAt(30, 335, kPalette.panel));
}

TEST_F(EditorWindowInProcessTest, MenusAnswerWithTheChosenItemOrNothing) {
  controller->setParamNormalized(kFilterMode, 0.0);
  handler.calls.clear();
  {
    MenuClicker clicker(host->window, {2}, "editor-linux-value-menu.png");  // "HIGH-PASS"
    click(100, 680);
    serve(clicker);
    EXPECT_TRUE(clicker.found) << "no menu opened";
  }
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 21", "perform 21", "end 21"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterMode), 1.0);

  // A factory preset from the preset menu's first submenu.
  {
    MenuClicker clicker(host->window, {0, 3});
    click(600, 40);
    serve(clicker);
    EXPECT_TRUE(clicker.found) << "no menu opened";
    EXPECT_FALSE(clicker.submenuMissing) << "the submenu did not open";
  }
  EXPECT_EQ(controller->currentFactoryIndex(), 3);
  EXPECT_EQ(controller->currentPresetDisplayName(), factoryPresets()[3].name);

  // The preset menu dismissed by a click beside it: no edit, the same preset.
  const std::string before = controller->currentPresetDisplayName();
  handler.calls.clear();
  {
    MenuClicker clicker(host->window, {});
    click(600, 40);
    serve(clicker);
    EXPECT_TRUE(clicker.found) << "no menu opened";
  }
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->currentPresetDisplayName(), before);
  EXPECT_TRUE(findPopups(hostDisplay(), host->window).empty()) << "a menu window is left open";
}

// XDG_DATA_HOME pointed at a fresh folder for one test, so the editor's user preset folder is
// a folder of the test's own.
class TemporaryDataHome {
 public:
  TemporaryDataHome() {
    char pattern[] = "/tmp/vornbass-datahome-XXXXXX";
    folder = mkdtemp(pattern) != nullptr ? pattern : "";
    const char* saved = std::getenv("XDG_DATA_HOME");
    hadValue = saved != nullptr;
    savedValue = hadValue ? saved : "";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~TemporaryDataHome() {
    if (hadValue) {
      setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path presets() const { return std::filesystem::path(folder) / "Vorn Audio" / "Vorn Bass 1.0" / "Presets"; }

  std::string folder;

 private:
  bool hadValue = false;
  std::string savedValue;
};

// Pixels in a band of a capture that differ from the menu's background.
int inkInBand(const Capture& capture, int x, int y, int w, int h) {
  int ink = 0;
  for (int row = std::max(0, y); row < std::min(capture.height, y + h); ++row) {
    for (int col = std::max(0, x); col < std::min(capture.width, x + w); ++col) {
      ink += colourDistance(capture.at(col, row), kPalette.panel & 0xffffffu) > 40;
    }
  }
  return ink;
}

// A user list taller than the screen: its submenu stays on the screen and painted, a file name
// with invalid UTF-8 blanks none of the entries after it, and the list scrolls to its last
// entry, which is then chosen: by resting the pointer on the lower arrow area, or by the wheel.
TEST_F(EditorWindowInProcessTest, LongUserListsStayOnTheScreenAndScrollToTheirEnd) {
  TemporaryDataHome dataHome;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(serializePreset(factoryPresets()[6], bytes, error)) << error;
  const int screenHeight = DisplayHeight(hostDisplay(), DefaultScreen(hostDisplay()));
  const int itemHeight = menumetrics::kItemHeight;
  const int arrowHeight = menumetrics::kScrollArrowHeight;
  const struct {
    int count;
    bool wheel;
  } cases[] = {{100, false}, {3000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " user presets");
    std::filesystem::remove_all(dataHome.presets());
    std::filesystem::create_directories(dataHome.presets());
    const auto write = [&](const std::string& name) {
      std::ofstream(dataHome.presets() / (name + ".vornbass"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    char name[32];
    for (int i = 1; i <= c.count; ++i) {
      std::snprintf(name, sizeof name, "Bass %04d", i);
      write(name);
    }
    write("Bass 0001 \xff\xfe x");  // sorts second
    std::snprintf(name, sizeof name, "Bass %04d", c.count);
    const std::string last = name;
    controller->applyFactoryPreset(0);

    std::atomic<bool> done{false};
    Popup submenu;
    Capture shown;
    bool reachedEnd = false;
    long long openMs = -1;
    std::thread script([&] {
      Display* display = XOpenDisplay(nullptr);
      if (display != nullptr) {
        std::vector<Popup> open;
        long long end = monotonicMs() + 5000;
        while (monotonicMs() < end && (open = findPopups(display, host->window)).empty()) sleepMs(20);
        if (!open.empty()) {
          sleepMs(200);
          const Popup menu = open.back();
          // "USER PRESETS", the second item.
          const long long hovered = monotonicMs();
          pointerTo(display, menu.x + menu.width / 2,
                    menu.y + menumetrics::kPadding + static_cast<int>(itemHeight * 1.5));
          end = monotonicMs() + 10000;
          while (monotonicMs() < end && (open = findPopups(display, host->window)).size() < 2) sleepMs(10);
          if (open.size() == 2) {
            openMs = monotonicMs() - hovered;
            sleepMs(150);
            submenu = open.back();
            shown = captureWindow(submenu.window, display);
            const int arrowY = submenu.y + submenu.height - arrowHeight / 2;
            if (c.wheel) {
              pointerTo(display, submenu.x + submenu.width / 2, submenu.y + submenu.height / 2);
              sleepMs(100);
              for (int notch = 0; notch < c.count / menumetrics::kWheelItems + 10; ++notch) {
                button(display, 5, true);
                button(display, 5, false);
              }
            } else {
              pointerTo(display, submenu.x + submenu.width / 2, arrowY);
            }
            // At the end of the list the lower arrow dims.
            end = monotonicMs() + 20000;
            while (monotonicMs() < end && !reachedEnd) {
              sleepMs(100);
              const Capture arrow = captureWindow(submenu.window, display);
              reachedEnd = arrow.width > 0 &&
                           colourDistance(arrow.at(submenu.width / 2, submenu.height - arrowHeight / 2),
                                          kPalette.line & 0xffffffu) <= 8;
            }
            // The last entry lies just above the lower arrow area.
            pointerTo(display, submenu.x + submenu.width / 2, submenu.y + submenu.height - arrowHeight - itemHeight);
            sleepMs(150);
          }
          button(display, 1, true);
          sleepMs(30);
          button(display, 1, false);
        }
        XCloseDisplay(display);
      }
      done = true;
    });
    click(600, 40);
    for (const long long end = monotonicMs() + 60000; !done && monotonicMs() < end;) runLoop.pump(20);
    script.join();
    runLoop.pump(100);

    ASSERT_GT(submenu.height, 0) << "the user submenu did not open";
    std::printf("user submenu of %d entries: %d x %d at (%d, %d), open after %lld ms\n", c.count + 1, submenu.width,
                submenu.height, submenu.x, submenu.y, openMs);
    EXPECT_GE(submenu.y, 0);
    EXPECT_LE(submenu.y + submenu.height, screenHeight);
    EXPECT_TRUE(savePng(shown, screenshotPath("editor-linux-user-menu-" + std::to_string(c.count) + ".png")));
    // The first entries all show their names, the one with invalid bytes and those after it.
    for (int row = 0; row < 4; ++row) {
      EXPECT_GT(inkInBand(shown, menumetrics::kCheckWidth, arrowHeight + row * itemHeight + 4, 120, itemHeight - 8), 30)
          << "entry " << row << " is blank";
    }
    EXPECT_TRUE(reachedEnd) << "the list did not scroll to its end";
    EXPECT_EQ(controller->presetName(), last);
    EXPECT_TRUE(findPopups(hostDisplay(), host->window).empty()) << "a menu window is left open";
  }
}

TEST_F(EditorWindowInProcessTest, DoubleClickOnStopAllOverOutputStopsOnceAndLeavesOutput) {
  int x = 0;
  int y = 0;
  overlapOf(*editor, kStopAllButton, controlIndex("OUTPUT"), x, y);
  controller->setParamNormalized(kOutput, 0.3);
  handler.calls.clear();
  Display* display = hostDisplay();
  pointerTo(display, x, y);
  for (int press = 0; press < 2; ++press) {
    button(display, 1, true);
    button(display, 1, false);
  }
  runLoop.pump(100);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 79", "perform 79", "end 79"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kAllSoundsOff), 1.0);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kOutput), 0.3);
}

// This process's open sockets (an X connection is one).
std::vector<int> openSockets() {
  std::vector<int> sockets;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(folder)) {
      struct stat info {};
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] != '.' && fd != dirfd(folder) && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
        sockets.push_back(fd);
      }
    }
    closedir(folder);
  }
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

// This process's resident memory in KiB.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The editor's own X connection breaks: the server drops it (the client killed from another
// connection), or its socket fails. That socket then reads as ready for good, so a handler left
// registered would be called without pause; instead the handlers leave the host's run loop, a
// drag in progress gets its endEdit, and removal and a new attach work as usual.
TEST_F(EditorWindowInProcessTest, ABrokenConnectionLeavesTheRunLoopAndTheViewAttachesAgain) {
  struct Case {
    const char* name;
    std::function<void(Window editorWindow, int editorSocket)> breakConnection;
  };
  const Case cases[] = {
      {"client killed",
       [](Window editorWindow, int) {
         XKillClient(hostDisplay(), editorWindow);
         XSync(hostDisplay(), False);
       }},
      {"socket shut down", [](Window, int editorSocket) { shutdown(editorSocket, SHUT_RDWR); }},
  };
  Display* display = hostDisplay();
  const double cutoff = controller->getParamNormalized(kFilterCutoff);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(editor->removed(), kResultOk);
    const int descriptors = openDescriptors();
    const std::vector<int> before = openSockets();
    ASSERT_EQ(editor->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    std::vector<int> added;
    const std::vector<int> after = openSockets();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "the editor's connection is one new socket";
    runLoop.pump(100);
    handler.calls.clear();
    pointerTo(display, 930, 205);  // CUTOFF
    button(display, 1, true);
    runLoop.pump(50);
    ASSERT_EQ(editor->dragIndex(), controlIndex("CUTOFF"));

    c.breakConnection(host->editorWindow(), added[0]);
    const long long callsBefore = runLoop.fdCalls;
    runLoop.pump(500);
    button(display, 1, false);
    EXPECT_LT(runLoop.fdCalls - callsBefore, 10) << "onFDIsSet calls in 0.5 s";
    EXPECT_EQ(runLoop.eventHandlers(), 0u);
    EXPECT_EQ(runLoop.timerHandlers(), 0u);
    EXPECT_EQ(editor->dragIndex(), -1);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 19", "end 19"}));

    ASSERT_EQ(editor->removed(), kResultOk);
    EXPECT_EQ(openDescriptors(), descriptors) << "the broken connection is closed";
    EXPECT_EQ(handler.calls.size(), 2u) << "no second endEdit at removal";
  }
  ASSERT_EQ(editor->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(runLoop.eventHandlers(), 1u);
  EXPECT_EQ(runLoop.timerHandlers(), 1u);
  runLoop.pump(kTickWaitMs);
  const EditorPicture shown(captureWindow(host->editorWindow()), 1.0);
  shown.expectLayout(0, cutoff);
}

// The connection breaks while a message's dialog program runs: the dialog's wait, woken by
// that socket, pauses between wakes instead of spinning on it until the dialog ends.
TEST_F(EditorWindowInProcessTest, ABrokenConnectionDuringADialogDoesNotSpin) {
  char pattern[] = "/tmp/vornbass-brokendialog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::ofstream(folder + "/zenity") << "#!/bin/sh\nexec /bin/sleep 1\n";
  chmod((folder + "/zenity").c_str(), 0755);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (folder + ":" + path).c_str(), 1);

  const Window editorWindow = host->editorWindow();
  std::thread killer([editorWindow] {
    sleepMs(200);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XKillClient(display, editorWindow);
    XCloseDisplay(display);
  });
  timespec cpuStart{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
  const long long start = monotonicMs();
  editor->presetBrowser().showPresetMessage("a message");
  const long long wallMs = monotonicMs() - start;
  timespec cpuEnd{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
  killer.join();
  setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(folder);

  const double cpuMs = 1e3 * static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) +
                       1e-6 * static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec);
  EXPECT_GE(wallMs, 900) << "the dialog ran its second";
  EXPECT_LT(cpuMs, 0.2 * static_cast<double>(wallMs)) << "CPU ms of the editor's thread while the dialog ran";
  EXPECT_EQ(runLoop.eventHandlers(), 0u);
  EXPECT_EQ(runLoop.timerHandlers(), 0u);
}

// A size beyond the largest window (the canvas at content scale 3, 3120 x 2700) gets that
// window and a back buffer no larger: 32767 x 32767 would be a 4.3 GB buffer, and 70000 wraps
// at 16 bits in X. So does a size set before attaching, and a window the host resizes through
// its own connection. The view keeps the rectangle the host gave.
TEST_F(EditorWindowInProcessTest, AHugeSizeGetsTheLargestWindowAndBufferOnly) {
  constexpr long kBufferBoundKiB = 200 * 1024;  // the largest buffer is 33 MB
  const auto windowSize = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(hostDisplay(), host->editorWindow(), &attributes);
    return std::make_pair(attributes.width, attributes.height);
  };
  struct Case {
    int width;
    int height;
    int shownWidth;
    int shownHeight;
  };
  for (const Case& c : {Case{32767, 32767, 3120, 2700}, Case{70000, 900, 3120, 900}, Case{1040, 70000, 1040, 2700},
                        Case{2000, 1000, 2000, 1000}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const long resident = residentKiB();
    ViewRect size(0, 0, c.width, c.height);
    ASSERT_EQ(editor->onSize(&size), kResultOk);
    runLoop.pump(kTickWaitMs);
    EXPECT_EQ(windowSize(), std::make_pair(c.shownWidth, c.shownHeight));
    EXPECT_LT(residentKiB() - resident, kBufferBoundKiB);
    ViewRect kept;
    ASSERT_EQ(editor->getSize(&kept), kResultOk);
    EXPECT_EQ(kept.getWidth(), c.width);
    EXPECT_EQ(kept.getHeight(), c.height);
  }

  ASSERT_EQ(editor->removed(), kResultOk);
  ViewRect huge(0, 0, 32767, 32767);
  ASSERT_EQ(editor->onSize(&huge), kResultOk);
  ASSERT_EQ(editor->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(windowSize(), std::make_pair(3120, 2700)) << "sized before attaching";

  const long resident = residentKiB();
  XResizeWindow(hostDisplay(), host->editorWindow(), 20000, 20000);
  XSync(hostDisplay(), False);
  runLoop.pump(kTickWaitMs);
  EXPECT_EQ(windowSize(), std::make_pair(20000, 20000));
  EXPECT_LT(residentKiB() - resident, kBufferBoundKiB) << "resized by the host";
}

// The host removes and releases the view from its run loop while a menu the click opened is
// still open: the menu goes with it, its grabs too, and its answer never comes.
TEST_F(EditorWindowInProcessTest, ViewRemovedWhileAMenuIsOpenEndsItAndLeavesNothing) {
  editor->removed();
  editor = nullptr;
  runLoop.pump(50);
  const int descriptors = openDescriptors();
  const struct {
    const char* menu;
    int x, y;
  } cases[] = {{"value menu", 100, 680}, {"preset menu", 600, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    attachEditor();
    handler.calls.clear();
    click(c.x, c.y);
    ASSERT_FALSE(findPopups(hostDisplay(), host->window).empty()) << "no menu open after the click";
    EXPECT_EQ(editor->removed(), kResultOk);
    editor = nullptr;  // the host's release
    runLoop.pump(50);
    EXPECT_TRUE(findPopups(hostDisplay(), host->window).empty()) << "the menu stayed open after its view was removed";
    // Nothing holds the pointer any more.
    EXPECT_EQ(XGrabPointer(hostDisplay(), host->window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0,
                           CurrentTime),
              GrabSuccess);
    XUngrabPointer(hostDisplay(), CurrentTime);
    EXPECT_TRUE(handler.calls.empty()) << ::testing::PrintToString(handler.calls);
    EXPECT_TRUE(host->children().empty());
    EXPECT_EQ(runLoop.eventHandlers(), 0u);
    EXPECT_EQ(runLoop.timerHandlers(), 0u);
    EXPECT_EQ(openDescriptors(), descriptors) << "the editor's X connection is left open";
  }
}

// A window of the host's own on a connection of its own, with a timer, both served by the host's
// run loop: it counts the exposes and ticks it gets.
class HostCounter : public Linux::IEventHandler, public Linux::ITimerHandler {
 public:
  HostCounter() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 2200, 100, 200, 200, 0, 0, 0);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XSync(display, False);
  }
  ~HostCounter() {
    if (display != nullptr) XCloseDisplay(display);
  }
  void askForExpose() {
    XClearArea(display, window, 0, 0, 0, 0, True);
    XFlush(display);
  }
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose) ++exposes;
    }
  }
  void PLUGIN_API onTimer() override { ++ticks; }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  Display* display = nullptr;
  Window window = 0;
  int exposes = 0;
  int ticks = 0;
};

// An open menu leaves the host running: its window and timer keep being served, and the choice
// made later still arrives as one edit. Escape closes a menu without a choice.
TEST_F(EditorWindowInProcessTest, AnOpenMenuLeavesTheHostsRunLoopRunning) {
  HostCounter counter;
  ASSERT_NE(counter.display, nullptr);
  ASSERT_EQ(runLoop.registerEventHandler(&counter, ConnectionNumber(counter.display)), kResultOk);
  ASSERT_EQ(runLoop.registerTimer(&counter, 20), kResultOk);
  runLoop.pump(100);
  controller->setParamNormalized(kFilterMode, 0.0);
  handler.calls.clear();
  {
    std::atomic<bool> go{false};
    MenuClicker clicker(host->window, {2}, {}, &go);  // "HIGH-PASS", once told to
    const long long clicked = monotonicMs();
    click(100, 680);
    const long long returnedMs = monotonicMs() - clicked;
    EXPECT_FALSE(findPopups(hostDisplay(), host->window).empty()) << "the click returned only after the menu closed";
    counter.exposes = 0;
    counter.ticks = 0;
    const long long start = monotonicMs();
    for (int round = 0; round < 10; ++round) {
      counter.askForExpose();
      runLoop.pump(30);
    }
    const long long servedMs = monotonicMs() - start;
    std::printf("with a menu open: the click returned after %lld ms; in %lld ms the host served %d exposes (10 asked for) and %d ticks of 20 ms\n",
                returnedMs, servedMs, counter.exposes, counter.ticks);
    EXPECT_GE(counter.exposes, 9);
    EXPECT_GE(counter.ticks, 10);
    EXPECT_FALSE(findPopups(hostDisplay(), host->window).empty()) << "the menu closed by itself";
    EXPECT_TRUE(handler.calls.empty()) << "an edit before the choice";
    go = true;
    serve(clicker);
    EXPECT_TRUE(clicker.found);
  }
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 21", "perform 21", "end 21"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterMode), 1.0);

  // Escape, on the value menu and on the preset menu with a submenu open.
  const std::string preset = controller->currentPresetDisplayName();
  handler.calls.clear();
  for (const auto& at : {std::make_pair(100, 680), std::make_pair(600, 40)}) {
    click(at.first, at.second);
    ASSERT_FALSE(findPopups(hostDisplay(), host->window).empty()) << "no menu open";
    if (at.second == 40) {
      pointerTo(hostDisplay(), 600, 72 + menumetrics::kPadding + menumetrics::kItemHeight / 2);
      runLoop.pump(150);
      EXPECT_EQ(findPopups(hostDisplay(), host->window).size(), 2u) << "the submenu did not open";
    }
    const KeyCode escape = XKeysymToKeycode(hostDisplay(), XK_Escape);
    XTestFakeKeyEvent(hostDisplay(), escape, True, CurrentTime);
    XTestFakeKeyEvent(hostDisplay(), escape, False, CurrentTime);
    XFlush(hostDisplay());
    runLoop.pump(150);
    EXPECT_TRUE(findPopups(hostDisplay(), host->window).empty()) << "Escape left the menu open";
  }
  EXPECT_TRUE(handler.calls.empty()) << ::testing::PrintToString(handler.calls);
  EXPECT_EQ(controller->currentPresetDisplayName(), preset);
  runLoop.unregisterEventHandler(&counter);
  runLoop.unregisterTimer(&counter);
}

// With no portal and no dialog program SAVE AS saves under a free name in the user folder and
// says so in a message the window draws itself.
TEST_F(EditorWindowInProcessTest, WithoutAFileDialogSaveAsSavesAndShowsWhere) {
  char pattern[] = "/tmp/vornbass-nodialog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return std::make_pair(value != nullptr, std::string(value != nullptr ? value : ""));
  };
  const auto path = saved("PATH");
  const auto data = saved("XDG_DATA_HOME");
  const auto bus = saved("DBUS_SESSION_BUS_ADDRESS");
  setenv("PATH", folder.c_str(), 1);  // no zenity, no kdialog
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no portal

  controller->applyFactoryPreset(5);
  const std::filesystem::path presets = std::filesystem::path(folder) / "Vorn Audio" / "Vorn Bass 1.0" / "Presets";
  const std::string stem =
      std::filesystem::u8path(suggestedPresetFileName("", factoryPresets(), 5)).stem().u8string();
  std::filesystem::create_directories(presets);
  std::ofstream(presets / std::filesystem::u8path(stem + ".vornbass")) << "taken";
  handler.calls.clear();
  bool found = false;
  {
    MenuClicker clicker(host->window, {MenuClicker::kLastItem}, "editor-linux-message.png");
    editor->presetBrowser().runFileDialog(true);
    found = clicker.found;
  }
  EXPECT_TRUE(found) << "no message was shown";
  EXPECT_TRUE(findPopups(hostDisplay(), host->window).empty()) << "the message is still open";
  EXPECT_EQ(controller->currentPresetDisplayName(), stem + " 2");
  Preset onDisk;
  std::string error;
  EXPECT_TRUE(readPresetFile(presets / std::filesystem::u8path(stem + " 2.vornbass"), onDisk, error)) << error;
  std::ifstream taken(presets / std::filesystem::u8path(stem + ".vornbass"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken") << "an existing file was replaced";

  for (const auto& [name, value] : {std::make_pair("PATH", path), std::make_pair("XDG_DATA_HOME", data),
                                    std::make_pair("DBUS_SESSION_BUS_ADDRESS", bus)}) {
    if (value.first) {
      setenv(name, value.second.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::filesystem::remove_all(folder);
}

// An environment variable set (or, with nullptr, removed) for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name(name) {
    const char* old = std::getenv(name);
    had = old != nullptr;
    if (had) saved = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (had) {
      setenv(name, saved.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  const char* name;
  bool had = false;
  std::string saved;
};

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// SAVE AS through a dialog program that misbehaves: the host's memory stays flat while one
// floods its output, one that leaves a child holding the output open does not hold the host,
// and a relative answer is neither saved beside the host nor adopted.
TEST_F(EditorWindowInProcessTest, SaveAsSurvivesADialogThatMisbehaves) {
  char pattern[] = "/tmp/vornbass-baddialog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::filesystem::path work = std::filesystem::path(folder) / "work";
  std::filesystem::create_directories(work);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);  // the host's working folder, where a relative path would land
  const ScopedVariable path("PATH", folder.c_str());
  const ScopedVariable data("XDG_DATA_HOME", folder.c_str());
  const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", nullptr);  // no portal
  const std::string message = folder + "/message";
  const std::string lingering = folder + "/lingering";

  const struct {
    const char* name;
    std::string answer;  // what the stand-in does as a file dialog
    const char* saved;   // the preset it saves and adopts, or nullptr for a failed dialog
  } cases[] = {
      {"floods its output", "exec /usr/bin/head -c 67108864 /dev/zero", nullptr},
      {"leaves a child holding its output",
       "/bin/sleep 20 & echo $! > '" + lingering + "'; printf '%s\\n' '" + folder + "/Kept.vornbass'", "Kept"},
      {"answers with a relative path", "printf 'Relative.vornbass\\n'", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(message);
    {
      std::ofstream program(folder + "/zenity");
      program << "#!/bin/sh\ncase \"$1\" in --warning) printf '%s\\n' \"$@\" > '" << message
              << "'; exit 0;; esac\n"
              << c.answer << "\nexit 0\n";
    }
    chmod((folder + "/zenity").c_str(), 0755);
    controller->applyFactoryPreset(5);
    const std::string shownBefore = controller->currentPresetDisplayName();

    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is in use now
    const long inUse = statusKiB("VmRSS");
    const long long start = monotonicMs();
    editor->presetBrowser().runFileDialog(true);
    const long long blocked = monotonicMs() - start;
    const long rise = statusKiB("VmHWM") - inUse;
    std::printf("  %s: host blocked %lld ms, peak memory %+ld KiB\n", c.name, blocked, rise);
    EXPECT_LT(blocked, 2000);
    EXPECT_LT(rise, 16 * 1024);

    std::ifstream shown(message);
    const std::string text((std::istreambuf_iterator<char>(shown)), {});
    if (c.saved == nullptr) {
      EXPECT_NE(text.find("--text=The file dialog could not be opened.\n"), std::string::npos) << text;
      EXPECT_EQ(controller->currentPresetDisplayName(), shownBefore);
    } else {
      EXPECT_EQ(text, "") << "a message was shown";
      EXPECT_EQ(controller->presetName(), c.saved);
      EXPECT_TRUE(std::filesystem::exists(folder + "/" + c.saved + ".vornbass"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(work)) << "something was saved in the host's working folder";

    std::ifstream pidFile(lingering);
    int leftBehind = 0;
    if (pidFile >> leftBehind && leftBehind > 0) kill(leftBehind, SIGKILL);
    std::filesystem::remove(lingering);
  }
  std::filesystem::current_path(before);
  std::filesystem::remove_all(folder);
}

// The dialog program runs without a shell: a stand-in "zenity" on PATH records its arguments
// and answers as a dialog would.
class DialogProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornbass-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    const char* path = std::getenv("PATH");
    savedPath = path != nullptr ? path : "";
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::remove_all(folder);
  }

  void writeProgram(const std::string& body, const std::string& name = "zenity") {
    const std::string file = folder + "/" + name;
    std::ofstream(file) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << folder << "/arguments\"\n" << body << "\n";
    chmod(file.c_str(), 0755);
  }
  std::vector<std::string> recordedArguments() const {
    std::ifstream in(folder + "/arguments");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string folder;
  std::string savedPath;
};

// This process's child processes, running or ended but not collected (zombies).
std::vector<int> childProcesses() {
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // pid (command) state ppid ...: the command may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid()) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// A dialog answers with one absolute path; a relative one, more output than a path, a kill or an
// unknown exit code is a failed dialog. The wait ends when the dialog does, even while a process
// it started holds its output open.
TEST_F(DialogProgramTest, OutcomesOfTheProgramAndNamesAShellWouldRead) {
  const std::string tricky = "a \"b\" $HOME; `c` 'd'.vornbass";
  const std::string lingering = "/bin/sleep 20 & echo $! > \"${0%/*}/lingering\"; ";
  const struct {
    std::string body;
    FileDialogResult::Outcome outcome;
    std::string path;  // the chosen path, below the test folder
  } cases[] = {
      {"printf '%s\\n' \"${0%/*}/x \\$HOME; \\\"q\\\".vornbass\"; exit 0", FileDialogResult::kChosen,
       "/x $HOME; \"q\".vornbass"},
      {"exit 1", FileDialogResult::kCancelled, ""},
      {"exit 5", FileDialogResult::kFailed, ""},
      {"kill -9 $$", FileDialogResult::kFailed, ""},
      {"printf 'x.vornbass\\n'; exit 0", FileDialogResult::kFailed, ""},
      {"printf '~/x.vornbass\\n'; exit 0", FileDialogResult::kFailed, ""},
      {"printf '/%09000d.vornbass\\n' 0; exit 0", FileDialogResult::kFailed, ""},
      {"while :; do printf '/x.vornbass\\n'; done", FileDialogResult::kFailed, ""},
      {lingering + "printf '%s\\n' \"${0%/*}/Kept.vornbass\"; exit 0", FileDialogResult::kChosen, "/Kept.vornbass"},
      {lingering + "exit 1", FileDialogResult::kCancelled, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    writeProgram(c.body);
    ASSERT_EQ(dialogProgram(), "zenity");
    const long long start = monotonicMs();
    const ProgramResult run = runProgram(fileDialogArguments("zenity", presetFileDialog(true, folder, tricky)), true, 5000, -1, nullptr);
    EXPECT_LT(monotonicMs() - start, 2000) << "waited past the dialog's end";
    EXPECT_LE(run.output.size(), kProgramOutputLimit);
    const FileDialogResult result = fileDialogOutcome(run);
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == FileDialogResult::kChosen) {
      EXPECT_EQ(result.path.string(), folder + c.path);
    }
    EXPECT_EQ(childProcesses(), std::vector<int>{}) << "a dialog is left for the host to collect";
    // The suggested name arrives as one argument, untouched.
    const std::vector<std::string> arguments = recordedArguments();
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "--filename=" + folder + "/" + tricky), arguments.end());

    std::ifstream pidFile(folder + "/lingering");
    int leftBehind = 0;
    if (pidFile >> leftBehind && leftBehind > 0) {
      EXPECT_EQ(kill(leftBehind, 0), 0) << "the process holding the output ended too soon to show anything";
      kill(leftBehind, SIGKILL);
      std::filesystem::remove(folder + "/lingering");
    }
  }

  // No program at all: nothing runs, which counts as a failure.
  std::filesystem::remove(folder + "/zenity");
  EXPECT_EQ(dialogProgram(), "");
  const ProgramResult missing = runProgram(fileDialogArguments("zenity", presetFileDialog(false, folder, "")), true, 5000, -1, nullptr);
  EXPECT_EQ(missing.kind, ProgramResult::kNotStarted);
  EXPECT_EQ(fileDialogOutcome(missing).outcome, FileDialogResult::kFailed);
}

TEST_F(DialogProgramTest, XdgOpenIsNeverLeftAsAZombie) {
  const std::string target = folder + "/Presets $HOME";
  const struct {
    const char* body;
    int waitMs;
    bool opened;
  } cases[] = {
      {"exit 0", 5000, true},
      {"exit 4", 5000, false},
      {"/bin/sleep 2", 200, true},  // still running when the wait ends: the file manager is up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    writeProgram(c.body, "xdg-open");
    int idles = 0;
    const long long start = monotonicMs();
    EXPECT_EQ(openInFileManager(target, c.waitMs, -1, [&] { ++idles; }), c.opened);
    EXPECT_LT(monotonicMs() - start, 1500);
    EXPECT_EQ(childProcesses(), std::vector<int>{}) << "a process is left for the host to collect";
    EXPECT_EQ(recordedArguments(), std::vector<std::string>{target});
  }
  std::filesystem::remove(folder + "/xdg-open");
  EXPECT_FALSE(openInFileManager(target, 200, -1, nullptr));
}

TEST(UserDataFolder, FollowsXdgDataHomeElseTheHomeFolder) {
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string data = savedData != nullptr ? savedData : "";
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
  setenv("HOME", "/home/someone", 1);
  const struct {
    const char* xdg;  // null: unset
    const char* expected;
  } cases[] = {{"/data/xdg", "/data/xdg"},
               {"relative/data", "/home/someone/.local/share"},
               {"", "/home/someone/.local/share"},
               {nullptr, "/home/someone/.local/share"}};
  for (const auto& c : cases) {
    if (c.xdg != nullptr) {
      setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    std::filesystem::path folder;
    ASSERT_TRUE(xdgDataHome(folder));
    EXPECT_EQ(folder.string(), c.expected) << (c.xdg ? c.xdg : "unset");
  }
  setenv("HOME", home.c_str(), 1);
  if (savedData != nullptr) {
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace bass::moduletest
