// The editor's colours.
#pragma once

#include "editor/canvas.h"

namespace bass {

struct Palette {
  Argb background = 0xff0f1418;  // whole canvas
  Argb panel = 0xff181f24;       // panels, preset field, buttons, unselected tabs
  Argb text = 0xffe7edef;        // titles, knob pointers, most button texts
  Argb textDim = 0xff97aab0;     // captions, control labels, help and footer text
  Argb accent = 0xff94edae;      // logo, preset name, selected tab text, most value colours
  Argb accentWarm = 0xffffa75c;  // STOP ALL, page bar, EQ curve, values of ids 40-74
  Argb line = 0xff303e43;        // knob tracks, footer rule, EQ zero line
};

constexpr Palette kPalette{};

constexpr Argb kHoveredButtonFill = 0xff2b3a3e;
constexpr Argb kStopButtonFill = 0xff412e24;
constexpr Argb kSelectedTabFill = 0xff2d4539;
constexpr Argb kSelectorFill = 0xff263136;
constexpr Argb kKnobBodyFill = 0xff12181c;
constexpr Argb kSpectrumBarFill = 0x6e3c6e55;
constexpr Argb kHoverRing = 0x78dcebf0;

}  // namespace bass
