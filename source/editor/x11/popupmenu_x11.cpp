#include "editor/x11/popupmenu_x11.h"

#include <cairo-xcb.h>
#include <dlfcn.h>
#include <poll.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "editor/palette.h"
#include "editor/utf8text.h"
#include "editor/x11/cairocanvas_x11.h"
#include "editor/x11/desktop_x11.h"
#include "editor/x11/menumetrics_x11.h"

namespace bass {

namespace {

using namespace menumetrics;

constexpr Argb kMenuBorder = 0xff3d4d53;
constexpr int kGrabAttempts = 20;  // 10 ms apart: another client's grab may just be ending
constexpr uint32_t kEscapeKeysym = 0xff1b;
// What find answers besides an item's index.
constexpr int kNoItem = -1;  // a level's padding
constexpr int kUpArrow = -2;
constexpr int kDownArrow = -3;

// The text a menu item shows: its own, with ill-formed UTF-8 (a file name's) as U+FFFD.
std::string shownText(const std::string& text) { return withValidUtf8(text); }

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// RandR's client library, loaded when the system has it, so the bundle needs no more than
// libxcb: without it a menu keeps to the whole screen.
struct RandrLibrary {
  xcb_extension_t* id = nullptr;
  decltype(&xcb_randr_query_version) queryVersion = nullptr;
  decltype(&xcb_randr_query_version_reply) queryVersionReply = nullptr;
  decltype(&xcb_randr_get_monitors) getMonitors = nullptr;
  decltype(&xcb_randr_get_monitors_reply) getMonitorsReply = nullptr;
  decltype(&xcb_randr_get_monitors_monitors_iterator) monitors = nullptr;
  decltype(&xcb_randr_monitor_info_next) next = nullptr;
  bool loaded = false;
};

const RandrLibrary& randrLibrary() {
  static const RandrLibrary library = [] {
    RandrLibrary found;
    void* handle = dlopen("libxcb-randr.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return found;
    const auto lookup = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      return function != nullptr;
    };
    found.loaded = lookup(found.id, "xcb_randr_id") && lookup(found.queryVersion, "xcb_randr_query_version") &&
                   lookup(found.queryVersionReply, "xcb_randr_query_version_reply") &&
                   lookup(found.getMonitors, "xcb_randr_get_monitors") &&
                   lookup(found.getMonitorsReply, "xcb_randr_get_monitors_reply") &&
                   lookup(found.monitors, "xcb_randr_get_monitors_monitors_iterator") &&
                   lookup(found.next, "xcb_randr_monitor_info_next");
    return found;
  }();
  return library;
}

// The monitor (RandR 1.5) that holds (px, py), clipped to the screen; the whole screen when the
// server names no monitors or none holds the point.
Area monitorAt(xcb_connection_t* connection, const xcb_screen_t* screen, int px, int py) {
  const Area whole{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  const RandrLibrary& randr = randrLibrary();
  if (!randr.loaded) return whole;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, randr.id);
  if (extension == nullptr || !extension->present) return whole;
  xcb_randr_query_version_reply_t* version =
      randr.queryVersionReply(connection, randr.queryVersion(connection, 1, 5), nullptr);
  const bool monitors = version != nullptr && (version->major_version > 1 || version->minor_version >= 5);
  std::free(version);
  if (!monitors) return whole;
  xcb_randr_get_monitors_reply_t* reply =
      randr.getMonitorsReply(connection, randr.getMonitors(connection, screen->root, 1), nullptr);
  if (reply == nullptr) return whole;
  Area found = whole;
  for (xcb_randr_monitor_info_iterator_t it = randr.monitors(reply); it.rem; randr.next(&it)) {
    const Area monitor{it.data->x, it.data->y, it.data->width, it.data->height};
    if (monitor.width > 0 && monitor.height > 0 && monitor.contains(px, py)) {
      found = monitor;
      break;
    }
  }
  std::free(reply);
  const int left = std::max(found.x, whole.x);
  const int top = std::max(found.y, whole.y);
  const int right = std::min(found.x + found.width, whole.x + whole.width);
  const int bottom = std::min(found.y + found.height, whole.y + whole.height);
  if (right <= left || bottom <= top) return whole;
  return {left, top, right - left, bottom - top};
}

// The key codes that give Escape on this keyboard.
std::vector<xcb_keycode_t> escapeKeycodes(xcb_connection_t* connection) {
  std::vector<xcb_keycode_t> codes;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
  if (mapping == nullptr) return codes;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
  const int perCode = mapping->keysyms_per_keycode;
  const int length = xcb_get_keyboard_mapping_keysyms_length(mapping);
  for (int i = 0; i < length; ++i) {
    if (keysyms[i] == kEscapeKeysym && perCode > 0) {
      codes.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i / perCode));
    }
  }
  std::free(mapping);
  return codes;
}

// The window an event of the kinds a menu takes belongs to; none for other kinds.
xcb_window_t eventWindow(const xcb_generic_event_t* event) {
  switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t*>(event)->window;
    case XCB_MOTION_NOTIFY: return reinterpret_cast<const xcb_motion_notify_event_t*>(event)->event;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: return reinterpret_cast<const xcb_key_press_event_t*>(event)->event;
    default: return XCB_NONE;
  }
}

// One open level: a menu's window, its items' positions, the item under the pointer. A list
// taller than its monitor shows the items from `first` between two arrow areas.
struct Level {
  const Menu* items = nullptr;
  int x = 0;  // root coordinates
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<int> tops;  // each item's top in the whole list, the padding above it included
  std::vector<int> heights;
  bool scrolls = false;
  int arrowHeight = 0;
  int first = 0;
  int lastFirst = 0;  // the largest `first` that still fills the window
  xcb_window_t window = XCB_NONE;
  cairo_surface_t* surface = nullptr;
  int hovered = kNoItem;
  int openedSubmenu = kNoItem;
  int autoScroll = 0;  // -1 up, +1 down while the pointer rests on an arrow area
  int autoScrollTicks = 0;
  bool changed = false;

  bool contains(int rx, int ry) const { return rx >= x && rx < x + width && ry >= y && ry < y + height; }
  // An item's top in the window.
  int itemTop(size_t i) const { return scrolls ? arrowHeight + tops[i] - tops[static_cast<size_t>(first)] : tops[i]; }
  bool shown(size_t i) const {
    if (!scrolls) return true;
    return static_cast<int>(i) >= first && itemTop(i) + heights[i] <= height - arrowHeight;
  }
};

}  // namespace

class PopupMenu::Levels {
 public:
  Levels(const PopupHost& host, const Menu& menu, PopupStyle style) : host(host), menu(menu), style(style) {
    measure = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    measureContext = cairo_create(measure);
  }
  ~Levels() {
    while (!levels.empty()) closeLevel();
    if (pointerGrabbed) xcb_ungrab_pointer(host.connection, XCB_CURRENT_TIME);
    if (keyboardGrabbed) xcb_ungrab_keyboard(host.connection, XCB_CURRENT_TIME);
    xcb_flush(host.connection);
    cairo_destroy(measureContext);
    cairo_surface_destroy(measure);
  }
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;

  bool open(int x, int y);
  bool handleEvent(const xcb_generic_event_t* event);
  void tick();
  void paintChanged();
  void finish(int id) {
    done = true;
    chosen = id;
  }

  bool done = false;
  int chosen = 0;

 private:
  int px(double logical) const { return static_cast<int>(std::lround(logical * host.scale)); }
  int itemHeight(const MenuItem& item) const {
    return px(item.kind == MenuItem::kSeparator ? kSeparatorHeight : kItemHeight);
  }
  // Opens a level at (x, y); leftX is where it goes instead when it does not fit to the right
  // (a submenu: left of its parent), or INT_MIN to be pushed back onto the monitor.
  void openLevel(const Menu& items, int x, int y, bool centred, int leftX);
  void closeLevel();
  void closeBelow(size_t level) {
    while (levels.size() > level + 1) closeLevel();
  }
  void paintLevel(Level& level);
  // The level and item under a root position: an item's index, kNoItem on a level's padding,
  // kUpArrow or kDownArrow on an arrow area; level -1 outside every level.
  std::pair<int, int> find(int rx, int ry) const;
  void hover(int rx, int ry);
  // Scrolls a level by count items (negative: up); false when it is at that end already.
  bool scroll(size_t level, int count);
  bool enabledCommand(int level, int item) const;
  bool isMine(xcb_window_t window) const {
    return std::any_of(levels.begin(), levels.end(), [&](const Level& l) { return l.window == window; });
  }

  const PopupHost host;
  const Menu menu;
  PopupStyle style;
  Area area;
  std::vector<Level> levels;
  std::vector<xcb_keycode_t> escapeCodes;
  cairo_surface_t* measure = nullptr;
  cairo_t* measureContext = nullptr;
  bool pointerGrabbed = false;
  bool keyboardGrabbed = false;
  // The release of the click that opened the menu picks nothing; a press in it or a move onto
  // an item arms the next release.
  bool armed = false;
  long long lastInput = 0;
  int pointerX = 0;
  int pointerY = 0;
};

void PopupMenu::Levels::openLevel(const Menu& items, int x, int y, bool centred, int leftX) {
  Level level;
  level.items = &items;
  selectTextFont(measureContext, static_cast<float>(kTextSize * host.scale), false);
  double widest = 0;
  int height = px(kPadding);
  for (const MenuItem& item : items) {
    level.tops.push_back(height);
    level.heights.push_back(itemHeight(item));
    height += itemHeight(item);
    if (item.kind == MenuItem::kSeparator) continue;
    cairo_text_extents_t extents;
    cairo_text_extents(measureContext, shownText(item.text).c_str(), &extents);
    widest = std::max(widest, extents.x_advance);
  }
  height += px(kPadding);
  level.width = std::min(area.width, std::max(px(kMinimumWidth), static_cast<int>(std::ceil(widest)) +
                                                                       px(kCheckWidth + kArrowWidth)));
  if (height <= area.height) {
    level.height = height;
  } else {
    // Taller than the monitor: the whole monitor's height, scrolled between two arrow areas.
    level.scrolls = true;
    level.height = area.height;
    level.arrowHeight = px(kScrollArrowHeight);
    const int room = level.height - 2 * level.arrowHeight;
    const int end = level.tops.back() + level.heights.back();
    int lastFirst = static_cast<int>(items.size()) - 1;
    while (lastFirst > 0 && end - level.tops[static_cast<size_t>(lastFirst - 1)] <= room) --lastFirst;
    level.lastFirst = lastFirst;
  }
  if (centred) {
    x -= level.width / 2;
    y -= level.height / 2;
  }
  // On the monitor: a submenu that does not fit on its parent's right opens on its left.
  if (x + level.width > area.x + area.width && leftX != INT32_MIN) x = leftX - level.width;
  level.x = std::max(area.x, std::min(x, area.x + area.width - level.width));
  level.y = std::max(area.y, std::min(y, area.y + area.height - level.height));

  level.window = xcb_generate_id(host.connection);
  const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_SAVE_UNDER |
                        XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, 1, 1, XCB_EVENT_MASK_EXPOSURE, host.screen->default_colormap};
  xcb_create_window(host.connection, host.screen->root_depth, level.window, host.screen->root,
                    static_cast<int16_t>(level.x), static_cast<int16_t>(level.y), static_cast<uint16_t>(level.width),
                    static_cast<uint16_t>(level.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, host.screen->root_visual, mask,
                    values);
  xcb_map_window(host.connection, level.window);
  level.surface = cairo_xcb_surface_create(host.connection, level.window, host.visual, level.width, level.height);
  levels.push_back(std::move(level));
  paintLevel(levels.back());
  xcb_flush(host.connection);
}

void PopupMenu::Levels::closeLevel() {
  Level& level = levels.back();
  if (level.surface != nullptr) cairo_surface_destroy(level.surface);
  xcb_destroy_window(host.connection, level.window);
  levels.pop_back();
  if (!levels.empty()) {
    levels.back().openedSubmenu = kNoItem;
    levels.back().changed = true;
  }
}

void PopupMenu::Levels::paintLevel(Level& level) {
  level.changed = false;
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
  const double s = host.scale;
  const size_t from = level.scrolls ? static_cast<size_t>(level.first) : 0;
  for (size_t i = from; i < level.items->size() && level.shown(i); ++i) {
    const MenuItem& item = (*level.items)[i];
    const double top = level.itemTop(i);
    const double h = level.heights[i];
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
    canvas.drawText(shownText(item.text),
                    {static_cast<float>(checkWidth), static_cast<float>(top), textWidth, static_cast<float>(h)}, text,
                    colour);
    if (item.checked) {
      const double cx = checkWidth / 2;
      const double cy = top + h / 2;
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
      cairo_move_to(cr, ax - 3 * s, ay - 5 * s);
      cairo_line_to(cr, ax + 3 * s, ay);
      cairo_line_to(cr, ax - 3 * s, ay + 5 * s);
      cairo_close_path(cr);
      setSourceArgb(cr, item.grayed ? kPalette.line : kPalette.textDim);
      cairo_fill(cr);
    }
  }
  if (level.scrolls) {
    // The arrow areas, each with a triangle that dims at its end of the list.
    for (int direction : {-1, 1}) {
      const double top = direction < 0 ? 1 : level.height - level.arrowHeight;
      setSourceArgb(cr, kPalette.panel);
      cairo_rectangle(cr, 1, top, level.width - 2, level.arrowHeight - 1);
      cairo_fill(cr);
      const double cx = level.width / 2.0;
      const double cy = top + level.arrowHeight / 2.0;
      cairo_move_to(cr, cx - 5 * s, cy - direction * 3 * s);
      cairo_line_to(cr, cx + 5 * s, cy - direction * 3 * s);
      cairo_line_to(cr, cx, cy + direction * 3 * s);
      cairo_close_path(cr);
      const bool atEnd = direction < 0 ? level.first == 0 : level.first >= level.lastFirst;
      setSourceArgb(cr, atEnd ? kPalette.line : kPalette.textDim);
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

std::pair<int, int> PopupMenu::Levels::find(int rx, int ry) const {
  // Deepest level first: submenus lie above their parents.
  for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
    const Level& level = levels[static_cast<size_t>(l)];
    if (!level.contains(rx, ry)) continue;
    const int wy = ry - level.y;
    if (level.scrolls && wy < level.arrowHeight) return {l, kUpArrow};
    if (level.scrolls && wy >= level.height - level.arrowHeight) return {l, kDownArrow};
    const size_t from = level.scrolls ? static_cast<size_t>(level.first) : 0;
    for (size_t i = from; i < level.items->size() && level.shown(i); ++i) {
      const int top = level.itemTop(i);
      if (wy >= top && wy < top + level.heights[i]) return {l, static_cast<int>(i)};
    }
    return {l, kNoItem};
  }
  return {-1, kNoItem};
}

bool PopupMenu::Levels::enabledCommand(int level, int item) const {
  if (level < 0 || item < 0) return false;
  const MenuItem& entry = (*levels[static_cast<size_t>(level)].items)[static_cast<size_t>(item)];
  return entry.kind == MenuItem::kCommand && !entry.grayed;
}

void PopupMenu::Levels::hover(int rx, int ry) {
  pointerX = rx;
  pointerY = ry;
  const auto [l, item] = find(rx, ry);
  for (size_t i = 0; i < levels.size(); ++i) {
    const int direction = static_cast<int>(i) == l ? (item == kUpArrow ? -1 : item == kDownArrow ? 1 : 0) : 0;
    if (levels[i].autoScroll != direction) levels[i].autoScrollTicks = 0;
    levels[i].autoScroll = direction;
  }
  if (l < 0) return;  // outside every level: what is open stays open
  // Levels deeper than the one under the pointer close, unless it is their own parent item.
  if (static_cast<int>(levels.size()) > l + 1 && levels[static_cast<size_t>(l)].openedSubmenu != item) {
    closeBelow(static_cast<size_t>(l));
  }
  Level& level = levels[static_cast<size_t>(l)];
  const int hovered = item >= 0 ? item : kNoItem;
  if (level.hovered != hovered) {
    level.hovered = hovered;
    level.changed = true;
  }
  if (item >= 0 && static_cast<int>(levels.size()) == l + 1) {
    const MenuItem& entry = (*level.items)[static_cast<size_t>(item)];
    if (entry.kind == MenuItem::kSubmenu && !entry.grayed && !entry.items.empty()) {
      level.openedSubmenu = item;
      const int x = level.x + level.width - 2;
      const int y = level.y + level.itemTop(static_cast<size_t>(item)) - px(kPadding);
      paintLevel(level);
      openLevel(entry.items, x, y, false, level.x + 2);
    }
  }
}

bool PopupMenu::Levels::scroll(size_t index, int count) {
  Level& level = levels[index];
  if (!level.scrolls) return false;
  const int first = std::max(0, std::min(level.first + count, level.lastFirst));
  if (first == level.first) return false;
  // A submenu opened from this level would no longer sit beside its item.
  closeBelow(index);
  level.openedSubmenu = kNoItem;
  level.first = first;
  level.changed = true;
  hover(pointerX, pointerY);
  return true;
}

bool PopupMenu::Levels::open(int x, int y) {
  if (menu.empty() || measureContext == nullptr || cairo_status(measureContext) != CAIRO_STATUS_SUCCESS) return false;
  xcb_query_pointer_reply_t* pointer =
      xcb_query_pointer_reply(host.connection, xcb_query_pointer(host.connection, host.screen->root), nullptr);
  pointerX = pointer != nullptr ? pointer->root_x : x;
  pointerY = pointer != nullptr ? pointer->root_y : y;
  std::free(pointer);
  area = monitorAt(host.connection, host.screen, pointerX, pointerY);
  openLevel(menu, x, y, style.centred, INT32_MIN);
  // The pointer grabbed so a click anywhere else reaches the menu (and dismisses it).
  for (int attempt = 0; attempt < kGrabAttempts && !pointerGrabbed; ++attempt) {
    const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
        host.connection, 0, levels.front().window,
        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(host.connection, cookie, nullptr);
    pointerGrabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (!pointerGrabbed) {
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  if (!pointerGrabbed) return false;
  // The keyboard too, for Escape; a menu whose keyboard grab is refused still works by mouse.
  xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
      host.connection,
      xcb_grab_keyboard(host.connection, 0, levels.front().window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                        XCB_GRAB_MODE_ASYNC),
      nullptr);
  keyboardGrabbed = keyboard != nullptr && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(keyboard);
  if (keyboardGrabbed) escapeCodes = escapeKeycodes(host.connection);
  lastInput = nowMilliseconds();
  xcb_flush(host.connection);
  return true;
}

bool PopupMenu::Levels::handleEvent(const xcb_generic_event_t* event) {
  if (done || !isMine(eventWindow(event))) return false;
  switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: {
      const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
      for (Level& level : levels) {
        if (level.window == expose->window && expose->count == 0) level.changed = true;
      }
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      lastInput = nowMilliseconds();
      hover(motion->root_x, motion->root_y);
      if (find(motion->root_x, motion->root_y).second >= 0) armed = true;
      break;
    }
    case XCB_BUTTON_PRESS: {
      const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
      lastInput = nowMilliseconds();
      const auto [l, item] = find(press->root_x, press->root_y);
      if (press->detail == 4 || press->detail == 5) {
        pointerX = press->root_x;
        pointerY = press->root_y;
        if (l >= 0) scroll(static_cast<size_t>(l), press->detail == 4 ? -kWheelItems : kWheelItems);
        break;
      }
      if (press->detail > 3) break;  // the horizontal wheel
      if (l < 0) {
        finish(0);
        break;
      }
      if (item == kUpArrow || item == kDownArrow) {
        scroll(static_cast<size_t>(l), item == kUpArrow ? -1 : 1);
        break;
      }
      hover(press->root_x, press->root_y);
      armed = true;
      break;
    }
    case XCB_BUTTON_RELEASE: {
      const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event);
      lastInput = nowMilliseconds();
      if (release->detail > 3 || !armed) break;
      const auto [l, item] = find(release->root_x, release->root_y);
      if (enabledCommand(l, item)) finish((*levels[static_cast<size_t>(l)].items)[static_cast<size_t>(item)].id);
      break;
    }
    case XCB_KEY_PRESS: {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      lastInput = nowMilliseconds();
      if (std::find(escapeCodes.begin(), escapeCodes.end(), key->detail) != escapeCodes.end()) finish(0);
      break;
    }
    default:
      break;
  }
  return true;
}

void PopupMenu::Levels::tick() {
  if (done) return;
  for (size_t i = 0; i < levels.size(); ++i) {
    Level& level = levels[i];
    if (level.autoScroll == 0) continue;
    const int step = 1 + level.autoScrollTicks / kScrollSpeedUpTicks;
    ++level.autoScrollTicks;
    // Scrolling by itself counts as input: the menu is in use.
    if (scroll(i, level.autoScroll * step)) lastInput = nowMilliseconds();
    break;  // scroll may close the levels below this one
  }
  if (nowMilliseconds() - lastInput >= kIdleTimeoutMs) finish(0);
}

void PopupMenu::Levels::paintChanged() {
  bool painted = false;
  for (Level& level : levels) {
    if (!level.changed) continue;
    paintLevel(level);
    painted = true;
  }
  if (painted) xcb_flush(host.connection);
}

PopupMenu::PopupMenu(const PopupHost& host, const Menu& menu, PopupStyle style)
    : levels(std::make_unique<Levels>(host, menu, style)) {}

PopupMenu::~PopupMenu() = default;

bool PopupMenu::open(int x, int y) {
  if (levels->open(x, y)) return true;
  levels->finish(0);
  return false;
}

bool PopupMenu::handleEvent(const xcb_generic_event_t* event) { return levels->handleEvent(event); }

void PopupMenu::tick() { levels->tick(); }

void PopupMenu::paintChanged() { levels->paintChanged(); }

bool PopupMenu::finished() const { return levels->done; }

int PopupMenu::choice() const { return levels->done ? levels->chosen : 0; }

int runPopupMenu(const PopupHost& host, const Menu& menu, int x, int y, PopupStyle style) {
  if (host.connection == nullptr || host.screen == nullptr || host.visual == nullptr) return 0;
  PopupMenu popup(host, menu, style);
  if (!popup.open(x, y)) return 0;
  const int fd = xcb_get_file_descriptor(host.connection);
  long long nextTick = nowMilliseconds() + kScrollTickMs;
  while (!popup.finished()) {
    if (xcb_connection_has_error(host.connection) || (host.closed != nullptr && *host.closed)) return 0;
    xcb_generic_event_t* event = xcb_poll_for_event(host.connection);
    if (event != nullptr) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      if (!popup.handleEvent(event) && host.otherEvent) host.otherEvent(event);
      continue;
    }
    popup.paintChanged();
    const long long now = nowMilliseconds();
    if (now >= nextTick) {
      popup.tick();
      nextTick = now + kScrollTickMs;
      continue;
    }
    pollfd wait{fd, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(nextTick - now));
  }
  return popup.choice();
}

}  // namespace bass
