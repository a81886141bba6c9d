#include "editor/editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/painter.h"
#include "params/paramtable.h"

namespace bass {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double kMinimumScale = 0.5;
constexpr double kMaximumScale = 3.0;
static_assert(Editor::kLargestWidth == static_cast<int>(kCanvasWidth * kMaximumScale) &&
                  Editor::kLargestHeight == static_cast<int>(kCanvasHeight * kMaximumScale),
              "the largest window is the canvas at the largest scale");

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

IPlugView* createEditorView(Controller& owner) {
  if (nativePlatformType() == nullptr) return nullptr;
  return new Editor(&owner);
}

Editor::Editor(Controller* owner)
    : EditorView(owner), controller(owner), controlList(controlTable()), presets(*this, *owner) {
  rect = ViewRect(0, 0, kCanvasWidth, kCanvasHeight);
  graphics = startNativeGraphics();
  lastValues.fill(-1.0);
}

Editor::~Editor() {
  closeWindow();
  // The drawing library's session ends after the window that drew with it.
  graphics.reset();
}

tresult PLUGIN_API Editor::isPlatformTypeSupported(FIDString type) {
  const char* native = nativePlatformType();
  return type != nullptr && native != nullptr && std::strcmp(type, native) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Editor::attached(void* parent, FIDString type) {
  // A second attach without removed would leave the first window behind.
  if (parent == nullptr || window != nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  try {
    return attachWindow(createNativeWindow(*this, parent, windowWidth(), windowHeight()), parent, type);
  } catch (...) {
    closeWindow();
    return kResultFalse;
  }
}

tresult Editor::attachWindow(std::unique_ptr<NativeWindow> newWindow, void* parent, FIDString type) {
  if (newWindow == nullptr) return kResultFalse;
  window = std::move(newWindow);
  window->startTimer(kRefreshMilliseconds);
  // No normalized value equals -1, so the first tick repaints.
  lastValues.fill(-1.0);
  return EditorView::attached(parent, type);
}

tresult PLUGIN_API Editor::removed() {
  closeWindow();
  return EditorView::removed();
}

void Editor::closeWindow() {
  if (window == nullptr) return;
  endDrag(false);
  window->stopTimer();
  if (inputDepth > 0) {
    // A menu or dialog of this window is running further up the stack: the window leaves the
    // screen now and the object when that call has returned.
    window->close();
    removedWindows.push_back(std::move(window));
  } else {
    window.reset();
  }
}

Editor::InputScope::InputScope(Editor& owner) : editor(owner) {
  editor.addRef();
  ++editor.inputDepth;
}

Editor::InputScope::~InputScope() {
  if (--editor.inputDepth == 0) editor.removedWindows.clear();
  // Last: the host's release during a menu may have left this the only reference.
  editor.release();
}

tresult PLUGIN_API Editor::onSize(ViewRect* newSize) {
  if (newSize == nullptr) return kInvalidArgument;
  rect = *newSize;
  if (window != nullptr) window->setSize(windowWidth(), windowHeight());
  return kResultOk;
}

// In 64 bits: the difference of two host-given 32-bit edges may not fit in 32. A rectangle
// turned inside out makes an empty window.
int Editor::windowWidth() const {
  return static_cast<int>(std::clamp<int64>(int64{rect.right} - rect.left, 0, kLargestWidth));
}

int Editor::windowHeight() const {
  return static_cast<int>(std::clamp<int64>(int64{rect.bottom} - rect.top, 0, kLargestHeight));
}

tresult PLUGIN_API Editor::setContentScaleFactor(ScaleFactor factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) return kInvalidArgument;
  double scale = factor;
  if (scale < kMinimumScale) scale = kMinimumScale;
  if (scale > kMaximumScale) scale = kMaximumScale;
  contentScale = scale;
  ViewRect size(0, 0, static_cast<int32>(kCanvasWidth * scale), static_cast<int32>(kCanvasHeight * scale));
  if (plugFrame != nullptr) {
    plugFrame->resizeView(this, &size);  // the host answers with onSize
  } else {
    rect = size;
  }
  return kResultOk;
}

void Editor::refreshPoll() {
  bool changed = false;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    const double value = controller->getParamNormalized(id);
    // Compared bit for bit: a NaN that stays NaN is no change, a value that becomes NaN is.
    if (!sameBits(value, lastValues[id])) {
      lastValues[id] = value;
      changed = true;
    }
  }
  std::string name = controller->currentPresetDisplayName();
  if (name != lastPresetName) {
    lastPresetName = std::move(name);
    changed = true;
  }
  if (changed && window != nullptr) window->invalidate();
}

void Editor::paint(Canvas& canvas, int width, int height) {
  EditorFrame frame;
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) frame.values[id] = controller->getParamNormalized(id);
  frame.presetDisplayName = controller->currentPresetDisplayName();
  frame.userPreset = !controller->presetName().empty();
  frame.page = currentPage;
  frame.hoverIndex = hoveredControl;
  frame.hoverButton = hoveredButton;
  frame.abCurrent = presets.abCurrent();
  paintEditor(canvas, frame, controlList, width, height);
}

void Editor::editParameter(ParamID id, double value) {
  if (id >= static_cast<ParamID>(kNumParams)) return;
  controller->beginEdit(id);
  const double snapped = snapNormalized(id, value);
  controller->setParamNormalized(id, snapped);
  controller->performEdit(id, snapped);
  invalidate();
  controller->endEdit(id);
}

void Editor::dragParameter(ParamID id, double value) {
  if (id >= static_cast<ParamID>(kNumParams)) return;
  const double snapped = snapNormalized(id, value);
  controller->setParamNormalized(id, snapped);
  controller->performEdit(id, snapped);
  invalidate();
}

void Editor::beginDrag(int controlIndex, int pointerY) {
  if (controlIndex < 0 || controlIndex >= static_cast<int>(controlList.size())) return;
  const EditorControl& control = controlList[static_cast<size_t>(controlIndex)];
  if (control.isSelector) return;
  endDrag(true);
  draggedControl = controlIndex;
  dragStartY = pointerY;
  dragStartValue = controller->getParamNormalized(control.paramId);
  controller->beginEdit(control.paramId);
  if (window != nullptr) window->captureMouse();
}

void Editor::endDrag(bool releaseCapture) {
  if (draggedControl < 0) return;
  const ParamID id = controlList[static_cast<size_t>(draggedControl)].paramId;
  // Cleared first: releasing the capture reports the capture change back here at once.
  draggedControl = -1;
  controller->endEdit(id);
  if (releaseCapture && window != nullptr) window->releaseMouse();
}

void Editor::selectPage(int page) {
  currentPage = page < 0 ? 0 : page >= kNumPages ? kNumPages - 1 : page;
  hoveredControl = -1;
  invalidate();
}

void Editor::invalidate() {
  if (window != nullptr) window->invalidate();
}

}  // namespace bass
