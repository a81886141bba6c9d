// The editor's fixed layout: the logical canvas, the pages, and the control table that binds
// each on-screen knob and selector to its parameter.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/canvas.h"

namespace bass {

constexpr int kCanvasWidth = 1040;
constexpr int kCanvasHeight = 900;
constexpr int kNumPages = 4;
constexpr int kNumControls = 78;
constexpr int kEqPage = 2;

extern const char* const kPageNames[kNumPages];

// The header's buttons, the page tabs and the comparison buttons, in logical units: the painter
// draws them from these rectangles and the hit test reads its zones from them. A click in one
// of these zones (edges included) goes to it before the controls are tried.
constexpr Rect kPresetField{478, 26, 401, 43};      // a click left of the arrows opens the preset menu
constexpr Rect kPresetNameText{494, 26, 306, 43};   // the current preset's name inside the field
constexpr Rect kPreviousPresetButton{814, 26, 28, 43};  // "<"; its zone reaches to ">"
constexpr Rect kNextPresetButton{846, 26, 28, 43};      // ">"; its zone reaches to the field's right end
constexpr Rect kPresetKindText{478, 74, 138, 20};   // "USER PRESET" or "40 FACTORY PRESETS"
constexpr Point kPresetMenuAnchor{478, 72};         // the preset menu's top-left corner, under the field
constexpr Rect kSaveAsButton{620, 74, 104, 21};
constexpr Rect kLoadButton{734, 74, 64, 21};
constexpr Rect kFolderButton{809, 74, 70, 21};
constexpr Rect kPlayButton{895, 91, 32, 21};
constexpr Rect kStopAllButton{933, 91, 76, 21};
constexpr Rect kFirstTab{22, 320, 246, 30};  // tab i lies i * kTabPitch to its right
constexpr float kTabPitch = 250;
constexpr Rect kCompareButton{32, 278, 100, 24};
constexpr Rect kCopyButton{142, 278, 100, 24};

// The tab of page 0-3.
constexpr Rect tabRect(int page) {
  return {kFirstTab.x + kTabPitch * static_cast<float>(page), kFirstTab.y, kFirstTab.w, kFirstTab.h};
}

// The part of the header under the pointer, for the hover: the preset bar's three buttons show
// it; the preset field (its arrows included) is told apart but drawn the same.
enum class HeaderButton { kNone, kSaveAs, kLoad, kFolder, kPresetField };

struct EditorControl {
  uint32_t paramId;
  float x;  // knob: centre; selector: left
  float y;  // knob: centre; selector: top
  float w;  // knob: radius; selector: width
  float h;  // knob: 0; selector: height
  const char* label;  // may be empty
  bool isSelector;
  int32_t page;  // -1: always shown; 0-3: only on that page
};

// The 78 controls in drawing and hit-testing order; built once.
const std::vector<EditorControl>& controlTable();

inline bool isShownOnPage(const EditorControl& control, int page) {
  return control.page == -1 || control.page == page;
}

// Values of the EQ, dynamics, drive, width and effect parameters (ids 40-74) are drawn warm.
Argb valueColour(uint32_t paramId);

}  // namespace bass
