// Mouse interaction: the header and tab zones, the hit test, knob drags, hover, double-click
// reset, the wheel and the selectors' value menus.
#include "editor/editor.h"

#include "editor/menus.h"
#include "params/paramtable.h"

namespace bass {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Drag rates in normalized units per logical unit of travel: 250 units cover the range, 2000 fine.
constexpr double kDragRate = 0.004;
constexpr double kFineDragRate = 0.0005;
constexpr double kWheelStep = 0.015;
constexpr double kFineWheelStep = 0.001;
constexpr int kWheelNotch = 120;

bool within(double value, double low, double high) { return value >= low && value <= high; }

// The preset bar's hovered item: 1 "SAVE AS...", 2 "LOAD...", 3 "FOLDER", 4 the name field.
int presetBarItemAt(double x, double y) {
  if (within(y, 74, 95)) {
    if (within(x, 620, 724)) return 1;
    if (within(x, 734, 798)) return 2;
    if (within(x, 809, 879)) return 3;
  }
  if (within(y, 26, 69) && within(x, 478, 879)) return 4;
  return 0;
}

}  // namespace

int Editor::hitTest(int px, int py) const {
  const double x = px / contentScale;
  const double y = py / contentScale;
  for (size_t i = 0; i < controlList.size(); ++i) {
    const EditorControl& c = controlList[i];
    if (!isShownOnPage(c, currentPage)) continue;
    // A knob's area takes in its ring, part of its label above and its value below.
    const bool inside = c.isSelector ? within(x, c.x, c.x + c.w) && within(y, c.y, c.y + c.h)
                                     : within(x, c.x - c.w - 14, c.x + c.w + 14) &&
                                           within(y, c.y - c.w - 12, c.y + c.w + 26);
    if (inside) return static_cast<int>(i);
  }
  return -1;
}

void Editor::mouseDown(int px, int py) {
  const double x = px / contentScale;
  const double y = py / contentScale;
  // The preset field: the arrows at its right end, the menu elsewhere.
  if (within(y, 26, 69) && within(x, 478, 879)) {
    if (x >= 846) {
      stepPreset(+1);
    } else if (x >= 814) {
      stepPreset(-1);
    } else {
      showPresetMenu();
    }
    invalidate();
    return;
  }
  bool transportRow = y > 95 && y <= 112;
  if (within(y, 74, 95)) {
    const int item = presetBarItemAt(x, y);
    if (item == 1 || item == 2) {
      runFileDialog(item == 1);
      invalidate();
      return;
    }
    if (item == 3) {
      openPresetFolder();
      invalidate();
      return;
    }
    // PLAY and STOP ALL reach up into the button row's height.
    transportRow = x > 879 && y >= 91;
  }
  if (transportRow) {
    if (within(x, 895, 927) || within(x, 933, 1009)) {
      const ParamID id = x <= 927 ? kAudition : kAllSoundsOff;
      editParameter(id, 1.0 - controller->getParamNormalized(id));
      return;
    }
  }
  if (within(y, 320, 350) && x >= 22 && x < 1018) {
    selectPage(static_cast<int>((x - 22) / 250));
    return;
  }
  if (within(y, 278, 302) && within(x, 32, 242)) {
    clickComparison(x <= 132);
    return;
  }
  const int index = hitTest(px, py);
  if (index < 0) return;
  if (controlList[static_cast<size_t>(index)].isSelector) {
    showValueMenu(index);
  } else {
    beginDrag(index, py);
  }
}

void Editor::mouseMove(int px, int py) {
  if (draggedControl >= 0) {
    const bool fine = window != nullptr && window->shiftDown();
    const double rate = fine ? kFineDragRate : kDragRate;
    // Always from the drag's start, so pressing or releasing Shift mid-drag jumps to that rate's value.
    const double value = dragStartValue + (dragStartY - py) * rate / contentScale;
    dragParameter(controlList[static_cast<size_t>(draggedControl)].paramId, value);
    return;
  }
  const int index = hitTest(px, py);
  const int button = presetBarItemAt(px / contentScale, py / contentScale);
  if (index != hoveredControl || button != hoveredButton) {
    hoveredControl = index;
    hoveredButton = button;
    invalidate();
  }
  if (window != nullptr) window->trackMouseLeave();
}

void Editor::mouseUp() { endDrag(true); }

void Editor::captureLost() { endDrag(false); }

void Editor::mouseLeave() {
  if (draggedControl >= 0) return;
  hoveredControl = -1;
  hoveredButton = 0;
  invalidate();
}

void Editor::doubleClick(int px, int py) {
  const int index = hitTest(px, py);
  if (index < 0) return;
  endDrag(true);
  const ParamID id = controlList[static_cast<size_t>(index)].paramId;
  editParameter(id, defaultNormalized(id));
}

void Editor::mouseWheel(int px, int py, int delta, bool shift) {
  const int index = hitTest(px, py);
  if (index < 0) return;
  const ParamID id = controlList[static_cast<size_t>(index)].paramId;
  const int32_t steps = kParamTable[id].stepCount;
  const double step = steps != 0 ? 1.0 / steps : shift ? kFineWheelStep : kWheelStep;
  const double change = static_cast<double>(delta) / kWheelNotch * step;
  editParameter(id, controller->getParamNormalized(id) + change);
}

void Editor::showValueMenu(int controlIndex) {
  if (window == nullptr || controlIndex < 0 || controlIndex >= static_cast<int>(controlList.size())) return;
  const EditorControl& control = controlList[static_cast<size_t>(controlIndex)];
  const int32_t steps = kParamTable[control.paramId].stepCount;
  const Menu menu = valueMenu(control.paramId, controller->getParamNormalized(control.paramId));
  // Below the box's lower-left corner.
  const int chosen = window->showMenu(menu, static_cast<int>(control.x * contentScale),
                                      static_cast<int>((control.y + control.h) * contentScale));
  if (chosen >= kValueMenuFirstId && chosen <= kValueMenuFirstId + steps) {
    editParameter(control.paramId, toNormalized(control.paramId, chosen - kValueMenuFirstId));
  }
}

}  // namespace bass
