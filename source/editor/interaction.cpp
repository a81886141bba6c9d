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

bool within(double value, double low, double high) { return value >= low && value <= high; }

bool inside(const Rect& r, double x, double y) { return within(x, r.x, r.x + r.w) && within(y, r.y, r.y + r.h); }

// What a click at a logical point does before the controls are tried, in the order the zones
// are tried; kNone for the controls (a gap between buttons among them).
enum class Zone { kNone, kPresetMenu, kPreviousPreset, kNextPreset, kSaveAs, kLoad, kFolder, kPlay, kStopAll, kTab,
                  kCompare, kCopy };

Zone zoneAt(double x, double y) {
  if (inside(kPresetField, x, y)) {
    return x >= kNextPresetButton.x       ? Zone::kNextPreset
           : x >= kPreviousPresetButton.x ? Zone::kPreviousPreset
                                          : Zone::kPresetMenu;
  }
  if (inside(kSaveAsButton, x, y)) return Zone::kSaveAs;
  if (inside(kLoadButton, x, y)) return Zone::kLoad;
  if (inside(kFolderButton, x, y)) return Zone::kFolder;
  if (inside(kPlayButton, x, y)) return Zone::kPlay;
  if (inside(kStopAllButton, x, y)) return Zone::kStopAll;
  // The gaps between the tabs count as the tab on their left; the right edge is the bar's end.
  const float tabBarEnd = kFirstTab.x + (kNumPages - 1) * kTabPitch + kFirstTab.w;
  if (within(y, kFirstTab.y, kFirstTab.y + kFirstTab.h) && x >= kFirstTab.x && x < tabBarEnd) return Zone::kTab;
  // The gap between the two comparison buttons counts as COPY TO OTHER.
  if (within(y, kCompareButton.y, kCompareButton.y + kCompareButton.h) &&
      within(x, kCompareButton.x, kCopyButton.x + kCopyButton.w)) {
    return x <= kCompareButton.x + kCompareButton.w ? Zone::kCompare : Zone::kCopy;
  }
  return Zone::kNone;
}

HeaderButton headerButtonAt(double x, double y) {
  switch (zoneAt(x, y)) {
    case Zone::kSaveAs: return HeaderButton::kSaveAs;
    case Zone::kLoad: return HeaderButton::kLoad;
    case Zone::kFolder: return HeaderButton::kFolder;
    case Zone::kPresetMenu:
    case Zone::kPreviousPreset:
    case Zone::kNextPreset: return HeaderButton::kPresetField;
    default: return HeaderButton::kNone;
  }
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

void Editor::mouseDown(const PointerEvent& pointer) {
  // A menu or dialog opened here may outlast the view; the editor stays alive until this returns.
  const InputScope scope(*this);
  const double x = pointer.x / contentScale;
  const double y = pointer.y / contentScale;
  const Zone zone = zoneAt(x, y);
  switch (zone) {
    case Zone::kPresetMenu:
      presets.showPresetMenu();
      invalidate();
      return;
    case Zone::kPreviousPreset:
    case Zone::kNextPreset:
      presets.stepPreset(zone == Zone::kNextPreset ? +1 : -1);
      invalidate();
      return;
    case Zone::kSaveAs:
    case Zone::kLoad:
      presets.runFileDialog(zone == Zone::kSaveAs);
      invalidate();
      return;
    case Zone::kFolder:
      presets.openPresetFolder();
      invalidate();
      return;
    case Zone::kPlay:
    case Zone::kStopAll: {
      // Each click flips the parameter between 0 and 1 as one complete edit.
      const ParamID id = zone == Zone::kPlay ? kAudition : kAllSoundsOff;
      editParameter(id, 1.0 - controller->getParamNormalized(id));
      return;
    }
    case Zone::kTab:
      selectPage(static_cast<int>((x - kFirstTab.x) / kTabPitch));
      return;
    case Zone::kCompare:
    case Zone::kCopy:
      presets.clickComparison(zone == Zone::kCompare);
      return;
    case Zone::kNone:
      break;
  }
  const int index = hitTest(pointer.x, pointer.y);
  if (index < 0) return;
  if (controlList[static_cast<size_t>(index)].isSelector) {
    showValueMenu(index);
  } else {
    beginDrag(index, pointer.y);
  }
}

void Editor::mouseMove(const PointerEvent& pointer) {
  if (draggedControl >= 0) {
    const double rate = pointer.shift() ? kFineDragRate : kDragRate;
    // Always from the drag's start, so pressing or releasing Shift mid-drag jumps to that rate's value.
    const double value = dragStartValue + (dragStartY - pointer.y) * rate / contentScale;
    dragParameter(controlList[static_cast<size_t>(draggedControl)].paramId, value);
    return;
  }
  const int index = hitTest(pointer.x, pointer.y);
  const HeaderButton button = headerButtonAt(pointer.x / contentScale, pointer.y / contentScale);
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
  hoveredButton = HeaderButton::kNone;
  invalidate();
}

void Editor::doubleClick(const PointerEvent& pointer) {
  // The second click of a double click on a button, a tab or the preset bar does nothing: its
  // first click has acted already, and a control under the same point is not meant.
  if (zoneAt(pointer.x / contentScale, pointer.y / contentScale) != Zone::kNone) return;
  const int index = hitTest(pointer.x, pointer.y);
  if (index < 0) return;
  endDrag(true);
  const ParamID id = controlList[static_cast<size_t>(index)].paramId;
  editParameter(id, defaultNormalized(id));
}

void Editor::mouseWheel(const PointerEvent& pointer, double notches) {
  const int index = hitTest(pointer.x, pointer.y);
  if (index < 0) return;
  const ParamID id = controlList[static_cast<size_t>(index)].paramId;
  const int32_t steps = kParamTable[id].stepCount;
  const double step = steps != 0 ? 1.0 / steps : pointer.shift() ? kFineWheelStep : kWheelStep;
  const double change = notches * step;
  editParameter(id, controller->getParamNormalized(id) + change);
}

void Editor::showValueMenu(int controlIndex) {
  if (window == nullptr || controlIndex < 0 || controlIndex >= static_cast<int>(controlList.size())) return;
  const InputScope scope(*this);
  NativeWindow* const shownBy = window.get();
  const ParamID id = controlList[static_cast<size_t>(controlIndex)].paramId;
  const EditorControl& control = controlList[static_cast<size_t>(controlIndex)];
  const int32_t steps = kParamTable[id].stepCount;
  const Menu menu = valueMenu(id, controller->getParamNormalized(id));
  // Below the box's lower-left corner. The choice is one complete edit of the chosen value.
  shownBy->showMenu(menu, static_cast<int>(control.x * contentScale),
                    static_cast<int>((control.y + control.h) * contentScale), [this, shownBy, id, steps](int chosen) {
                      const InputScope answer(*this);
                      if (removedSince(shownBy)) return;
                      if (chosen >= kValueMenuFirstId && chosen <= kValueMenuFirstId + steps) {
                        editParameter(id, toNormalized(id, chosen - kValueMenuFirstId));
                      }
                    });
}

}  // namespace bass
