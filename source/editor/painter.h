// Painting: the whole editor drawn from one frame of what it shows, onto any Canvas.
#pragma once

#include <string>
#include <vector>

#include "editor/canvas.h"
#include "editor/eqgraph.h"
#include "editor/layout.h"

namespace bass {

// Everything one paint shows, read from the controller and the editor when painting begins.
struct EditorFrame {
  ParamValues values{};           // normalized values of all 96 parameters
  std::string presetDisplayName;  // the preset field's text
  bool userPreset = false;        // the current preset has a name of its own
  int page = 0;
  int hoverIndex = -1;  // control under the mouse, -1 none
  HeaderButton hoverButton = HeaderButton::kNone;
  int abCurrent = 0;
};

void paintEditor(Canvas& canvas, const EditorFrame& frame, const std::vector<EditorControl>& controls, int width,
                 int height);

// The pieces, drawn in logical units.
void paintKnob(Canvas& canvas, const EditorControl& control, double value, bool hovered);
void paintSelector(Canvas& canvas, const EditorControl& control, double value);
void paintEqGraph(Canvas& canvas, const ParamValues& values);

// The footer's text: the help line, or the hovered control's parameter name and value.
std::string footerText(const EditorFrame& frame, const std::vector<EditorControl>& controls);

}  // namespace bass
