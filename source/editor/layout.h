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
