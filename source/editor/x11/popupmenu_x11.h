// Popup menus drawn by the editor itself: one override-redirect window per open level, kept on
// the monitor the pointer is on, with the pointer and the keyboard grabbed. A PopupMenu runs on
// its owner's event loop (events, ticks) until it is finished; runPopupMenu runs one to its end
// in a loop of its own, for the few callers that must wait.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>

#include "editor/platform.h"

namespace bass {

struct PopupHost {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_visualtype_t* visual = nullptr;
  double scale = 1.0;
  // runPopupMenu only. Raised while the menu runs when the window it belongs to goes away: it
  // then ends with no choice.
  const bool* closed = nullptr;
  // runPopupMenu only. Events that are not the menu's (the editor window's exposes) go here.
  std::function<void(xcb_generic_event_t*)> otherEvent;
};

struct PopupStyle {
  // Grayed items drawn as plain text lines (a message's lines) rather than dimmed.
  bool grayedAsText = false;
  // (x, y) is the centre of the menu rather than its top-left corner.
  bool centred = false;
};

class PopupMenu {
 public:
  // Keeps its own copies of host and menu.
  PopupMenu(const PopupHost& host, const Menu& menu, PopupStyle style = {});
  // Closes every level and gives back the grabs.
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Shows the menu at root position (x, y). False, and finished with no choice, when it cannot
  // be shown (an empty menu, the pointer grab refused).
  bool open(int x, int y);
  // Takes an event read from the connection when it is the menu's: true then.
  bool handleEvent(const xcb_generic_event_t* event);
  // Every menumetrics::kScrollTickMs or so: scrolls while the pointer rests on an arrow area,
  // and dismisses a menu left without input for too long.
  void tick();
  // Paints what changed since the last call (after a batch of events).
  void paintChanged();

  bool finished() const;
  // The chosen item's id once finished, or 0 when the menu was dismissed (a click outside,
  // Escape, no input for a while).
  int choice() const;

 private:
  class Levels;
  std::unique_ptr<Levels> levels;
};

// Shows menu at root position (x, y) and waits for it, serving the connection meanwhile: the
// chosen item's id, or 0 when it was dismissed, the connection lost or its window closed.
int runPopupMenu(const PopupHost& host, const Menu& menu, int x, int y, PopupStyle style = {});

}  // namespace bass
