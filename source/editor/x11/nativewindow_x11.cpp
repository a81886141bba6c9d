// The editor's X11 child window inside the host's window: its own xcb connection, whose file
// descriptor and a refresh timer are driven by the host's Linux::IRunLoop. It turns X events
// into calls on its Editor, paints through a cairo canvas into a back buffer copied to the
// window in one piece, and offers the window services the editor asks for. Its popup menus run
// on the same event handling and timer, so the host's run loop goes on while one is open.
//
// xcb rather than Xlib: its errors arrive on the connection that caused them, so nothing here
// installs a process-wide error handler, and a broken connection is an error state, not an exit.
#include <cairo-xcb.h>
#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor/editor.h"
#include "editor/menus.h"
#include "editor/platform.h"
#include "editor/x11/cairocanvas_x11.h"
#include "editor/x11/desktop_x11.h"
#include "editor/x11/portal_x11.h"
#include "editor/x11/popupmenu_x11.h"
#include "pluginterfaces/gui/iplugview.h"

namespace bass {

namespace {

using namespace Steinberg;

constexpr const char* kPlatformType = "X11EmbedWindowID";
// A second press this soon and this near the first is a double click.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;
constexpr int kOpenFolderWaitMs = 10000;
constexpr int kBrokenModalPauseMs = 20;

// The modifier keys of an event's key and button state.
unsigned modifiers(uint16_t state) { return (state & XCB_MOD_MASK_SHIFT) != 0 ? kShiftModifier : kNoModifiers; }

class X11Window;

// The handlers the run loop holds. Reference counted on their own, because a host may keep a
// reference after the window has gone; then they do nothing.
class RunLoopHandler final : public Linux::IEventHandler, public Linux::ITimerHandler {
 public:
  explicit RunLoopHandler(X11Window* owner) : owner(owner) {}
  void forget() { owner = nullptr; }

  void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override;
  void PLUGIN_API onTimer() override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --references;
    if (left == 0) delete this;
    return left;
  }

 private:
  X11Window* owner;
  std::atomic<uint32> references{1};
};

xcb_visualtype_t* findVisual(xcb_screen_t* screen, xcb_visualid_t id) {
  for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
    for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
         xcb_visualtype_next(&visual)) {
      if (visual.data->visual_id == id) return visual.data;
    }
  }
  return nullptr;
}

class X11Window final : public NativeWindow {
 public:
  explicit X11Window(Editor& owner) : editor(owner) {}
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // Connects, makes the child window and registers with the host's run loop; false (and
  // everything undone by the destructor) when any of it fails.
  bool create(xcb_window_t parent, int width, int height);

  void handleEvents();
  void tick();

  void setSize(int width, int height) override;
  void close() override;
  void invalidate() override { dirty = true; }
  void startTimer(int milliseconds) override;
  void stopTimer() override;
  void captureMouse() override;
  void releaseMouse() override;
  void trackMouseLeave() override { trackingLeave = true; }
  void showMenu(const Menu& menu, int x, int y, MenuDone done) override;
  void showMessage(const std::string& text, const std::string& title, MessageDone done) override;
  void runFileDialog(const FileDialogRequest& request, FileDialogDone done) override;
  bool openFolder(const std::filesystem::path& folder) override;
  bool userDataFolder(std::filesystem::path& folder) override;

 private:
  void dispatch(xcb_generic_event_t* event);
  // While a message or another program is open: only exposes and size changes are handled.
  void dispatchModal(xcb_generic_event_t* event);
  void drainModal();
  void paintIfDirty();
  void paint();
  PopupHost popupHost();
  // Hands the open menu's answer to its caller once it has finished; false when the window went
  // away meanwhile (the caller may remove the view).
  bool deliverMenuAnswer();
  void leaveRunLoop();
  // True once the connection has broken; on first seeing that, takes the handlers out of the
  // host's run loop.
  bool connectionBroken();
  // Root coordinates of a point of the window.
  bool toRoot(int x, int y, int& rootX, int& rootY);

  Editor& editor;
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_visualtype_t* visual = nullptr;
  xcb_window_t window = XCB_NONE;
  IPtr<Linux::IRunLoop> runLoop;
  RunLoopHandler* handler = nullptr;
  bool fdRegistered = false;
  bool timerRegistered = false;
  cairo_surface_t* windowSurface = nullptr;
  cairo_surface_t* backBuffer = nullptr;
  int width = 0;
  int height = 0;
  bool dirty = true;
  bool captured = false;
  bool trackingLeave = false;
  bool inModal = false;
  // The open popup menu, served by this window's event handling and timer, and whom it answers.
  std::unique_ptr<PopupMenu> menu;
  MenuDone menuDone;
  // Set by close(): a menu running on this connection ends, and nothing is drawn any more.
  bool closed = false;
  // Set when the connection broke: nothing is read or drawn any more, until removed.
  bool broken = false;
  // Cleared by the destructor. An event handler holds a copy while it calls the editor, which
  // may destroy this window (a view removed during a click), and then stops at once.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  uint32_t lastPressTime = 0;
  int lastPressX = 0;
  int lastPressY = 0;
  bool lastPressCounts = false;
};

void PLUGIN_API RunLoopHandler::onFDIsSet(Linux::FileDescriptor) {
  if (owner != nullptr) owner->handleEvents();
}

void PLUGIN_API RunLoopHandler::onTimer() {
  if (owner != nullptr) owner->tick();
}

bool X11Window::create(xcb_window_t parent, int w, int h) {
  // The run loop first: without one nothing would ever be drawn, so no connection is made.
  IPlugFrame* frame = editor.frame();
  if (frame == nullptr || parent == XCB_NONE) return false;
  Linux::IRunLoop* loop = nullptr;
  if (frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk || loop == nullptr) {
    return false;
  }
  runLoop = owned(loop);

  connection = xcb_connect(nullptr, nullptr);
  if (connection == nullptr || xcb_connection_has_error(connection)) return false;
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, parent), &error);
  std::free(error);
  if (geometry == nullptr) return false;  // no such window
  const xcb_window_t root = geometry->root;
  std::free(geometry);
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
    if (it.data->root == root) screen = it.data;
  }
  if (screen == nullptr) return false;
  visual = findVisual(screen, screen->root_visual);
  if (visual == nullptr) return false;

  width = std::max(w, 1);
  height = std::max(h, 1);
  window = xcb_generate_id(connection);
  // The screen's own visual and colormap, so the window can sit in a parent of another depth.
  // No background: every paint covers the whole window.
  const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                 XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                             screen->default_colormap};
  error = xcb_request_check(
      connection, xcb_create_window_checked(connection, screen->root_depth, window, parent, 0, 0,
                                            static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                                            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values));
  if (error != nullptr) {
    std::free(error);
    window = XCB_NONE;
    return false;
  }
  xcb_map_window(connection, window);
  windowSurface = cairo_xcb_surface_create(connection, window, visual, width, height);
  if (cairo_surface_status(windowSurface) != CAIRO_STATUS_SUCCESS) return false;
  xcb_flush(connection);

  handler = new RunLoopHandler(this);
  if (runLoop->registerEventHandler(handler, xcb_get_file_descriptor(connection)) != kResultOk) return false;
  fdRegistered = true;
  return true;
}

void X11Window::leaveRunLoop() {
  stopTimer();
  if (fdRegistered) runLoop->unregisterEventHandler(handler);
  fdRegistered = false;
  if (handler != nullptr) {
    handler->forget();
    handler->release();
    handler = nullptr;
  }
}

// A connection the server closed (this client killed, the server gone) or whose socket failed
// leaves that socket readable for good: its handler would be called without pause, so the
// handlers leave the host's run loop at once. A drag ends, as its button release cannot come.
// The window object stays until the view is removed, which then works as usual.
bool X11Window::connectionBroken() {
  if (broken) return true;
  if (xcb_connection_has_error(connection) == 0) return false;
  broken = true;
  leaveRunLoop();
  captured = false;
  callGuarded([&] { editor.captureLost(); });
  return true;
}

void X11Window::close() {
  // The connection stays open: a menu's loop further up the stack is still reading it.
  closed = true;
  menu.reset();
  menuDone = nullptr;
  leaveRunLoop();
  if (captured) xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  captured = false;
  if (window != XCB_NONE) xcb_destroy_window(connection, window);
  window = XCB_NONE;
  xcb_flush(connection);
}

X11Window::~X11Window() {
  *alive = false;
  menu.reset();
  leaveRunLoop();
  if (connection != nullptr) {
    if (captured) xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    if (backBuffer != nullptr) cairo_surface_destroy(backBuffer);
    if (windowSurface != nullptr) {
      // cairo keeps a device per connection: finished here, before the connection closes.
      cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(windowSurface));
      cairo_surface_destroy(windowSurface);
      if (device != nullptr) {
        cairo_device_finish(device);
        cairo_device_destroy(device);
      }
    }
    // The host may have destroyed its window, and ours with it: that error only arrives here.
    if (window != XCB_NONE) xcb_destroy_window(connection, window);
    // One round trip, so the server has destroyed the window before the host looks again:
    // a closed connection's windows would otherwise go only when the server gets to it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
  }
}

void X11Window::handleEvents() {
  if (connection == nullptr || closed || broken) return;
  const std::shared_ptr<bool> stillAlive = alive;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    if (menu != nullptr && menu->handleEvent(event)) {
      // The menu's own windows and input.
    } else if (inModal) {
      dispatchModal(event);
    } else {
      dispatch(event);
    }
    std::free(event);
    if (!deliverMenuAnswer() || !*stillAlive || closed) return;
  }
  // A broken connection also answers no event; and a paint's write may be what finds it broken.
  if (connectionBroken()) return;
  if (menu != nullptr) menu->paintChanged();
  paintIfDirty();
  connectionBroken();
}

bool X11Window::deliverMenuAnswer() {
  if (menu == nullptr || !menu->finished()) return true;
  const int chosen = menu->choice();
  // The menu's windows and grabs go before the answer is acted on, which may open a dialog.
  menu.reset();
  xcb_flush(connection);
  const MenuDone done = std::move(menuDone);
  menuDone = nullptr;
  const std::shared_ptr<bool> stillAlive = alive;
  if (done) callGuarded([&] { done(chosen); });
  return *stillAlive && !closed;
}

void X11Window::tick() {
  const std::shared_ptr<bool> stillAlive = alive;
  // Events read along with a reply wait in the connection's queue without waking the host.
  handleEvents();
  if (!*stillAlive || closed || broken) return;
  if (menu != nullptr) {
    menu->tick();
    if (!deliverMenuAnswer()) return;
  }
  if (!inModal) callGuarded([&] { editor.refreshPoll(); });
  paintIfDirty();
}

void X11Window::dispatch(xcb_generic_event_t* event) {
  switch (event->response_type & 0x7f) {
    case XCB_EXPOSE:
      if (reinterpret_cast<xcb_expose_event_t*>(event)->window == window) dirty = true;
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      if (configure->window == window && (configure->width != width || configure->height != height)) {
        width = configure->width;
        height = configure->height;
        cairo_xcb_surface_set_size(windowSurface, width, height);
        dirty = true;
      }
      break;
    }
    case XCB_BUTTON_PRESS: {
      const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
      const int x = press->event_x;
      const int y = press->event_y;
      const PointerEvent pointer{x, y, modifiers(press->state)};
      switch (press->detail) {
        case 1: {
          const bool second = lastPressCounts && press->time - lastPressTime <= kDoubleClickMs &&
                              std::abs(x - lastPressX) <= kDoubleClickDistance &&
                              std::abs(y - lastPressY) <= kDoubleClickDistance;
          // A third press starts a new pair, as on Windows.
          lastPressCounts = !second;
          lastPressTime = press->time;
          lastPressX = x;
          lastPressY = y;
          if (second) {
            callGuarded([&] { editor.doubleClick(pointer); });
          } else {
            callGuarded([&] { editor.mouseDown(pointer); });
          }
          break;
        }
        // Wheel up and down; the horizontal wheel's right and left turn the same way.
        case 4:
        case 7:
          callGuarded([&] { editor.mouseWheel(pointer, 1.0); });
          break;
        case 5:
        case 6:
          callGuarded([&] { editor.mouseWheel(pointer, -1.0); });
          break;
        default:
          break;
      }
      break;
    }
    case XCB_BUTTON_RELEASE:
      if (reinterpret_cast<xcb_button_release_event_t*>(event)->detail == 1) callGuarded([&] { editor.mouseUp(); });
      break;
    case XCB_MOTION_NOTIFY: {
      const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
      callGuarded([&] { editor.mouseMove({motion->event_x, motion->event_y, modifiers(motion->state)}); });
      break;
    }
    case XCB_ENTER_NOTIFY: {
      const auto* enter = reinterpret_cast<xcb_enter_notify_event_t*>(event);
      if (enter->mode == XCB_NOTIFY_MODE_NORMAL) {
        callGuarded([&] { editor.mouseMove({enter->event_x, enter->event_y, modifiers(enter->state)}); });
      }
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      const auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
      if (leave->mode == XCB_NOTIFY_MODE_GRAB && captured) {
        // Another grab (a menu's, another client's) took the pointer: the drag ends.
        captured = false;
        callGuarded([&] { editor.captureLost(); });
      } else if (leave->mode == XCB_NOTIFY_MODE_NORMAL && leave->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
                 trackingLeave) {
        trackingLeave = false;
        callGuarded([&] { editor.mouseLeave(); });
      }
      break;
    }
    case XCB_UNMAP_NOTIFY:
      if (captured) {
        captured = false;
        callGuarded([&] { editor.captureLost(); });
      }
      break;
    default:
      // Errors of requests nobody checks (a window the host destroyed first) are dropped.
      break;
  }
}

void X11Window::dispatchModal(xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_EXPOSE || type == XCB_CONFIGURE_NOTIFY) dispatch(event);
}

void X11Window::drainModal() {
  if (connectionBroken()) {
    // The dialog's loop wakes on this connection's socket, which now reads as ready at once:
    // a pause here keeps that loop from spinning while the dialog stays open.
    const timespec pause{0, kBrokenModalPauseMs * 1000000L};
    nanosleep(&pause, nullptr);
    return;
  }
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    dispatchModal(event);
    std::free(event);
  }
  paintIfDirty();
}

void X11Window::paintIfDirty() {
  if (!dirty) return;
  dirty = false;
  paint();
}

void X11Window::paint() {
  if (closed || broken || windowSurface == nullptr || width <= 0 || height <= 0) return;
  // The window can be larger than the editor makes it (the host may size it directly): the
  // buffer stays at most the largest window, and the rest of the window is painted black.
  const int bufferWidth = std::min(width, Editor::kLargestWidth);
  const int bufferHeight = std::min(height, Editor::kLargestHeight);
  if (backBuffer == nullptr || cairo_image_surface_get_width(backBuffer) != bufferWidth ||
      cairo_image_surface_get_height(backBuffer) != bufferHeight) {
    if (backBuffer != nullptr) cairo_surface_destroy(backBuffer);
    backBuffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bufferWidth, bufferHeight);
  }
  if (cairo_surface_status(backBuffer) != CAIRO_STATUS_SUCCESS) return;
  cairo_t* cr = cairo_create(backBuffer);
  callGuarded([&] {
    CairoCanvas canvas(cr);
    editor.paint(canvas, bufferWidth, bufferHeight);
  });
  cairo_destroy(cr);
  cairo_surface_flush(backBuffer);
  cairo_t* target = cairo_create(windowSurface);
  cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(target, backBuffer, 0, 0);
  cairo_rectangle(target, 0, 0, bufferWidth, bufferHeight);
  cairo_fill(target);
  if (bufferWidth < width || bufferHeight < height) {
    cairo_set_source_rgb(target, 0, 0, 0);
    cairo_rectangle(target, bufferWidth, 0, width - bufferWidth, height);
    cairo_rectangle(target, 0, bufferHeight, bufferWidth, height - bufferHeight);
    cairo_fill(target);
  }
  cairo_destroy(target);
  cairo_surface_flush(windowSurface);
  xcb_flush(connection);
}

void X11Window::setSize(int w, int h) {
  if (window == XCB_NONE) return;
  width = std::max(w, 1);
  height = std::max(h, 1);
  const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  cairo_xcb_surface_set_size(windowSurface, width, height);
  xcb_flush(connection);
  dirty = true;
}

void X11Window::startTimer(int milliseconds) {
  if (handler == nullptr || timerRegistered) return;
  timerRegistered = runLoop->registerTimer(handler, static_cast<Linux::TimerInterval>(std::max(milliseconds, 1))) ==
                    kResultOk;
}

void X11Window::stopTimer() {
  if (!timerRegistered) return;
  runLoop->unregisterTimer(handler);
  timerRegistered = false;
}

void X11Window::captureMouse() {
  if (window == XCB_NONE) return;
  const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
      connection, 0, window,
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
      XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  xcb_discard_reply(connection, cookie.sequence);
  xcb_flush(connection);
  captured = true;
}

void X11Window::releaseMouse() {
  if (connection == nullptr) return;
  captured = false;
  xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

bool X11Window::toRoot(int x, int y, int& rootX, int& rootY) {
  xcb_translate_coordinates_reply_t* moved = xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y)),
      nullptr);
  if (moved == nullptr) return false;
  rootX = moved->dst_x;
  rootY = moved->dst_y;
  std::free(moved);
  return true;
}

PopupHost X11Window::popupHost() {
  PopupHost host;
  host.connection = connection;
  host.screen = screen;
  host.visual = visual;
  host.scale = editor.scaleFactor();
  host.closed = &closed;
  host.otherEvent = [this](xcb_generic_event_t* event) {
    dispatchModal(event);
    paintIfDirty();
  };
  return host;
}

void X11Window::showMenu(const Menu& items, int x, int y, MenuDone done) {
  int rootX = 0;
  int rootY = 0;
  if (closed) return;
  // The menu runs on this window's event handling and timer, so the call returns to the host's
  // run loop at once; one that is still open is dismissed first.
  if (menu != nullptr) {
    menu.reset();
    const MenuDone previous = std::move(menuDone);
    menuDone = nullptr;
    const std::shared_ptr<bool> stillAlive = alive;
    if (previous) callGuarded([&] { previous(0); });
    if (!*stillAlive || closed) return;
  }
  auto opened = std::make_unique<PopupMenu>(popupHost(), items);
  if (window == XCB_NONE || !toRoot(x, y, rootX, rootY) || !opened->open(rootX, rootY)) {
    opened.reset();
    if (done) done(0);
    return;
  }
  menu = std::move(opened);
  menuDone = std::move(done);
}

void X11Window::showMessage(const std::string& text, const std::string& title, MessageDone done) {
  if (window == XCB_NONE) {
    if (done) done();
    return;
  }
  inModal = true;
  const std::string program = dialogProgram();
  const int fd = xcb_get_file_descriptor(connection);
  bool shown = false;
  if (!program.empty()) {
    const ProgramResult run =
        runProgram(messageArguments(program, text, title), false, -1, fd, [this] { drainModal(); });
    shown = run.kind == ProgramResult::kExited && run.exitCode <= 1;
  }
  int centreX = 0;
  int centreY = 0;
  if (!shown && toRoot(width / 2, height / 2, centreX, centreY)) {
    // Drawn here: the title, the text's lines, and OK.
    Menu box;
    box.push_back({MenuItem::kCommand, 0, title, false, true});
    box.push_back({MenuItem::kSeparator});
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      box.push_back({MenuItem::kCommand, 0, text.substr(start, end - start), false, true});
      start = end + 1;
    }
    box.push_back({MenuItem::kSeparator});
    box.push_back({MenuItem::kCommand, 1, "OK"});
    runPopupMenu(popupHost(), box, centreX, centreY, PopupStyle{true, true});
  }
  inModal = false;
  if (done) done();
}

void X11Window::runFileDialog(const FileDialogRequest& request, FileDialogDone done) {
  char parent[32];
  std::snprintf(parent, sizeof parent, "x11:%x", static_cast<unsigned>(window));
  inModal = true;
  const FileDialogResult result = runDesktopFileDialog(request, parent, xcb_get_file_descriptor(connection),
                                                       [this] { drainModal(); }, kPortalReplyMs);
  inModal = false;
  if (done) done(result);
}

bool X11Window::openFolder(const std::filesystem::path& folder) {
  inModal = true;
  const bool opened =
      openInFileManager(folder, kOpenFolderWaitMs, xcb_get_file_descriptor(connection), [this] { drainModal(); });
  inModal = false;
  return opened;
}

bool X11Window::userDataFolder(std::filesystem::path& folder) { return xdgDataHome(folder); }

}  // namespace

const char* nativePlatformType() { return kPlatformType; }

std::unique_ptr<NativeWindow> createNativeWindow(Editor& editor, void* parent, int width, int height) {
  // X window ids are 32 bits wide: a larger value names no window.
  const uintptr_t id = reinterpret_cast<uintptr_t>(parent);
  if (id > UINT32_MAX) return nullptr;
  auto window = std::make_unique<X11Window>(editor);
  if (!window->create(static_cast<xcb_window_t>(id), width, height)) return nullptr;
  return window;
}

// Cairo needs no session.
std::unique_ptr<NativeGraphics> startNativeGraphics() { return nullptr; }

}  // namespace bass
