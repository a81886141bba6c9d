// Popup menus drawn by the editor itself: one override-redirect window per open level, the
// pointer grabbed, and a nested event loop on the editor's own X connection until an item is
// chosen or the menu dismissed.
#pragma once

#include <xcb/xcb.h>

#include <functional>

#include "editor/platform.h"

namespace bass {

struct PopupHost {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_visualtype_t* visual = nullptr;
  double scale = 1.0;
  // Raised while the menu runs when the window it belongs to goes away: it then ends with no choice.
  const bool* closed = nullptr;
  // Events that are not the menu's (the editor window's exposes) go here while it is open.
  std::function<void(xcb_generic_event_t*)> otherEvent;
};

struct PopupStyle {
  // Grayed items drawn as plain text lines (a message's lines) rather than dimmed.
  bool grayedAsText = false;
  // (x, y) is the centre of the menu rather than its top-left corner.
  bool centred = false;
};

// Shows menu at root position (x, y) and answers the chosen item's id, or 0 when it was
// dismissed (a click outside, the grab refused, the connection lost, no input for a while, its
// window closed).
int runPopupMenu(const PopupHost& host, const Menu& menu, int x, int y, PopupStyle style = {});

}  // namespace bass
