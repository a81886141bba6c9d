// Points the editor window tests click at, found with the editor's own hit test.
#pragma once

#include <algorithm>
#include <climits>

#include "editor/editor.h"
#include "editor/layout.h"

namespace bass::moduletest {

// The middle of the part of a zone that the hit test also gives to a control (scale 1), or the
// zone's centre should a layout change ever part them.
inline void overlapOf(const Editor& editor, const Rect& zone, int control, int& x, int& y) {
  int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
  for (int py = static_cast<int>(zone.y); py <= static_cast<int>(zone.y + zone.h); ++py) {
    for (int px = static_cast<int>(zone.x); px <= static_cast<int>(zone.x + zone.w); ++px) {
      if (editor.hitTest(px, py) != control) continue;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
  }
  x = right >= 0 ? (left + right) / 2 : static_cast<int>(zone.x + zone.w / 2);
  y = right >= 0 ? (top + bottom) / 2 : static_cast<int>(zone.y + zone.h / 2);
}

}  // namespace bass::moduletest
