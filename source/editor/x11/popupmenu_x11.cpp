#include "editor/x11/popupmenu_x11.h"

#include <cairo-xcb.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "editor/palette.h"
#include "editor/x11/cairocanvas_x11.h"
#include "editor/x11/desktop_x11.h"
#include "editor/x11/menumetrics_x11.h"

namespace bass {

namespace {

using namespace menumetrics;

constexpr Argb kMenuBorder = 0xff3d4d53;
constexpr int kGrabAttempts = 20;  // 10 ms apart: another client's grab may just be ending

// The text a menu item shows: "&&" stands for "&", a single "&" marks a mnemonic and is dropped.
std::string shownText(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += text[i];
  }
  return shown;
}

// One open level: a menu's window, its items' positions, the item under the pointer.
struct Level {
  const Menu* items = nullptr;
  int x = 0;  // root coordinates
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<int> tops;  // each item's top, window pixels
  xcb_window_t window = XCB_NONE;
  cairo_surface_t* surface = nullptr;
  int hovered = -1;
  int openedSubmenu = -1;

  bool contains(int rx, int ry) const { return rx >= x && rx < x + width && ry >= y && ry < y + height; }
};

class PopupLoop {
 public:
  PopupLoop(const PopupHost& host, PopupStyle style) : host(host), style(style) {
    measure = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    measureContext = cairo_create(measure);
  }
  ~PopupLoop() {
    while (!levels.empty()) closeLevel();
    xcb_ungrab_pointer(host.connection, XCB_CURRENT_TIME);
    xcb_flush(host.connection);
    cairo_destroy(measureContext);
    cairo_surface_destroy(measure);
  }
  PopupLoop(const PopupLoop&) = delete;
  PopupLoop& operator=(const PopupLoop&) = delete;

  int run(const Menu& menu, int x, int y);

 private:
  int px(double logical) const { return static_cast<int>(std::lround(logical * host.scale)); }
  int itemHeight(const MenuItem& item) const {
    return px(item.kind == MenuItem::kSeparator ? kSeparatorHeight : kItemHeight);
  }
  bool openLevel(const Menu& items, int x, int y, bool centred);
  void closeLevel();
  void paintLevel(Level& level);
  // The level and item under a root position; item -1 on a level's padding, level -1 outside.
  std::pair<int, int> find(int rx, int ry) const;
  void hover(int rx, int ry);
  bool enabledCommand(int level, int item) const;

  const PopupHost& host;
  PopupStyle style;
  std::vector<Level> levels;
  cairo_surface_t* measure = nullptr;
  cairo_t* measureContext = nullptr;
};

bool PopupLoop::openLevel(const Menu& items, int x, int y, bool centred) {
  Level level;
  level.items = &items;
  selectTextFont(measureContext, static_cast<float>(kTextSize * host.scale), false);
  double widest = 0;
  int height = px(kPadding);
  for (const MenuItem& item : items) {
    level.tops.push_back(height);
    height += itemHeight(item);
    if (item.kind == MenuItem::kSeparator) continue;
    cairo_text_extents_t extents;
    cairo_text_extents(measureContext, shownText(item.text).c_str(), &extents);
    widest = std::max(widest, extents.x_advance);
  }
  height += px(kPadding);
  level.width = std::max(px(kMinimumWidth), static_cast<int>(std::ceil(widest)) + px(kCheckWidth + kArrowWidth));
  level.height = height;
  if (centred) {
    x -= level.width / 2;
    y -= level.height / 2;
  }
  // Kept on the screen.
  const int screenWidth = host.screen->width_in_pixels;
  const int screenHeight = host.screen->height_in_pixels;
  level.x = std::max(0, std::min(x, screenWidth - level.width));
  level.y = std::max(0, std::min(y, screenHeight - level.height));

  level.window = xcb_generate_id(host.connection);
  const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_SAVE_UNDER |
                        XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, 1, 1, XCB_EVENT_MASK_EXPOSURE, host.screen->default_colormap};
  xcb_create_window(host.connection, host.screen->root_depth, level.window, host.screen->root,
                    static_cast<int16_t>(level.x), static_cast<int16_t>(level.y), static_cast<uint16_t>(level.width),
                    static_cast<uint16_t>(level.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, host.screen->root_visual, mask,
                    values);
  xcb_map_window(host.connection, level.window);
  level.surface =
      cairo_xcb_surface_create(host.connection, level.window, host.visual, level.width, level.height);
  levels.push_back(std::move(level));
  paintLevel(levels.back());
  xcb_flush(host.connection);
  return true;
}

void PopupLoop::closeLevel() {
  Level& level = levels.back();
  if (level.surface != nullptr) cairo_surface_destroy(level.surface);
  xcb_destroy_window(host.connection, level.window);
  levels.pop_back();
  if (!levels.empty()) levels.back().openedSubmenu = -1;
}

void PopupLoop::paintLevel(Level& level) {
  cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, level.width, level.height);
  cairo_t* cr = cairo_create(buffer);
  setSourceArgb(cr, kPalette.panel);
  cairo_paint(cr);
  setSourceArgb(cr, kMenuBorder);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, 0.5, 0.5, level.width - 1.0, level.height - 1.0);
  cairo_stroke(cr);
  const float textSize = static_cast<float>(kTextSize * host.scale);
  const double checkWidth = px(kCheckWidth);
  const double arrowWidth = px(kArrowWidth);
  for (size_t i = 0; i < level.items->size(); ++i) {
    const MenuItem& item = (*level.items)[i];
    const double top = level.tops[i];
    const double h = itemHeight(item);
    if (item.kind == MenuItem::kSeparator) {
      setSourceArgb(cr, kPalette.line);
      cairo_rectangle(cr, px(6), top + std::floor(h / 2), level.width - px(12), std::max(1, px(1)));
      cairo_fill(cr);
      continue;
    }
    const bool label = item.grayed && style.grayedAsText;
    const bool active = static_cast<int>(i) == level.hovered && !item.grayed;
    if (active || static_cast<int>(i) == level.openedSubmenu) {
      setSourceArgb(cr, kSelectedTabFill);
      cairo_rectangle(cr, 2, top, level.width - 4, h);
      cairo_fill(cr);
    }
    const Argb colour = label ? kPalette.text : item.grayed ? kPalette.line : active ? kPalette.accent : kPalette.text;
    CairoCanvas canvas(cr);
    const TextStyle text{textSize, false, Align::kLeft};
    const float textWidth = static_cast<float>(level.width - checkWidth - arrowWidth);
    canvas.drawText(shownText(item.text), {static_cast<float>(checkWidth), static_cast<float>(top), textWidth,
                                           static_cast<float>(h)},
                    text, colour);
    if (item.checked) {
      const double cx = checkWidth / 2;
      const double cy = top + h / 2;
      const double s = host.scale;
      cairo_move_to(cr, cx - 5 * s, cy);
      cairo_line_to(cr, cx - 1.5 * s, cy + 4 * s);
      cairo_line_to(cr, cx + 5 * s, cy - 4.5 * s);
      setSourceArgb(cr, kPalette.accent);
      cairo_set_line_width(cr, 2 * s);
      cairo_stroke(cr);
    }
    if (item.kind == MenuItem::kSubmenu) {
      const double ax = level.width - arrowWidth / 2;
      const double ay = top + h / 2;
      const double s = host.scale;
      cairo_move_to(cr, ax - 3 * s, ay - 5 * s);
      cairo_line_to(cr, ax + 3 * s, ay);
      cairo_line_to(cr, ax - 3 * s, ay + 5 * s);
      cairo_close_path(cr);
      setSourceArgb(cr, item.grayed ? kPalette.line : kPalette.textDim);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  if (level.surface != nullptr) {
    cairo_t* window = cairo_create(level.surface);
    cairo_set_source_surface(window, buffer, 0, 0);
    cairo_set_operator(window, CAIRO_OPERATOR_SOURCE);
    cairo_paint(window);
    cairo_destroy(window);
    cairo_surface_flush(level.surface);
  }
  cairo_surface_destroy(buffer);
}

std::pair<int, int> PopupLoop::find(int rx, int ry) const {
  // Deepest level first: submenus lie above their parents.
  for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
    const Level& level = levels[static_cast<size_t>(l)];
    if (!level.contains(rx, ry)) continue;
    const int wy = ry - level.y;
    for (size_t i = 0; i < level.items->size(); ++i) {
      const int top = level.tops[i];
      if (wy >= top && wy < top + itemHeight((*level.items)[i])) return {l, static_cast<int>(i)};
    }
    return {l, -1};
  }
  return {-1, -1};
}

bool PopupLoop::enabledCommand(int level, int item) const {
  if (level < 0 || item < 0) return false;
  const MenuItem& entry = (*levels[static_cast<size_t>(level)].items)[static_cast<size_t>(item)];
  return entry.kind == MenuItem::kCommand && !entry.grayed;
}

void PopupLoop::hover(int rx, int ry) {
  const auto [l, item] = find(rx, ry);
  if (l < 0) return;  // outside every level: what is open stays open
  // Levels deeper than the one under the pointer close, unless it is their own parent item.
  while (static_cast<int>(levels.size()) > l + 1 && levels[static_cast<size_t>(l)].openedSubmenu != item) {
    closeLevel();
  }
  Level& level = levels[static_cast<size_t>(l)];
  if (level.hovered != item) {
    level.hovered = item;
    paintLevel(level);
  }
  if (item >= 0 && static_cast<int>(levels.size()) == l + 1) {
    const MenuItem& entry = (*level.items)[static_cast<size_t>(item)];
    if (entry.kind == MenuItem::kSubmenu && !entry.grayed && !entry.items.empty()) {
      level.openedSubmenu = item;
      const int x = level.x + level.width - 2;
      const int y = level.y + level.tops[static_cast<size_t>(item)] - px(kPadding);
      paintLevel(level);
      openLevel(entry.items, x, y, false);
    }
  }
  xcb_flush(host.connection);
}

int PopupLoop::run(const Menu& menu, int x, int y) {
  if (menu.empty() || measureContext == nullptr) return 0;
  openLevel(menu, x, y, style.centred);
  // The pointer grabbed so a click anywhere else reaches the menu (and dismisses it).
  bool grabbed = false;
  for (int attempt = 0; attempt < kGrabAttempts && !grabbed; ++attempt) {
    const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
        host.connection, 0, levels.front().window,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(host.connection, cookie, nullptr);
    grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (!grabbed) {
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  if (!grabbed) return 0;

  // The release of the click that opened the menu picks nothing; a press in it or a move onto
  // an item arms the next release.
  bool armed = false;
  long long lastInput = nowMilliseconds();
  const int fd = xcb_get_file_descriptor(host.connection);
  for (;;) {
    if (xcb_connection_has_error(host.connection) || (host.closed != nullptr && *host.closed)) return 0;
    xcb_generic_event_t* event = xcb_poll_for_event(host.connection);
    if (event == nullptr) {
      const long long idle = nowMilliseconds() - lastInput;
      if (idle >= kIdleTimeoutMs) return 0;
      pollfd wait{fd, POLLIN, 0};
      poll(&wait, 1, static_cast<int>(std::min<long long>(kIdleTimeoutMs - idle, 100)));
      continue;
    }
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
    switch (event->response_type & 0x7f) {
      case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
        bool mine = false;
        for (Level& level : levels) {
          if (level.window == expose->window) {
            mine = true;
            if (expose->count == 0) paintLevel(level);
          }
        }
        if (!mine && host.otherEvent) host.otherEvent(event);
        xcb_flush(host.connection);
        break;
      }
      case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        lastInput = nowMilliseconds();
        const auto before = find(motion->root_x, motion->root_y);
        hover(motion->root_x, motion->root_y);
        if (before.first >= 0 && before.second >= 0) armed = true;
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
        lastInput = nowMilliseconds();
        if (press->detail > 3) break;  // the wheel
        if (find(press->root_x, press->root_y).first < 0) return 0;
        hover(press->root_x, press->root_y);
        armed = true;
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
        lastInput = nowMilliseconds();
        if (release->detail > 3 || !armed) break;
        const auto [l, item] = find(release->root_x, release->root_y);
        if (enabledCommand(l, item)) {
          return (*levels[static_cast<size_t>(l)].items)[static_cast<size_t>(item)].id;
        }
        break;
      }
      default:
        if (host.otherEvent) host.otherEvent(event);
        break;
    }
  }
}

}  // namespace

int runPopupMenu(const PopupHost& host, const Menu& menu, int x, int y, PopupStyle style) {
  if (host.connection == nullptr || host.screen == nullptr || host.visual == nullptr) return 0;
  PopupLoop loop(host, style);
  return loop.run(menu, x, y);
}

}  // namespace bass
