// bass::Editor: the plug-in's editor view. It owns the window-free behaviour (refresh poll,
// edits, input, content scale, what is painted), asks its NativeWindow for the window's and the
// desktop's services, and leaves the preset bar's work to its PresetBrowser.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "editor/layout.h"
#include "editor/platform.h"
#include "editor/presetbrowser.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace bass {

class Canvas;

class Editor : public Steinberg::Vst::EditorView, public Steinberg::IPlugViewContentScaleSupport {
 public:
  static constexpr int kRefreshMilliseconds = 50;
  // The largest window the editor makes, whatever size the host asks for: the canvas at the
  // largest content scale. A larger window would only cost memory (its back buffer) and, past
  // 16 bits, wrap in the window system.
  static constexpr int kLargestWidth = kCanvasWidth * 3;
  static constexpr int kLargestHeight = kCanvasHeight * 3;

  explicit Editor(Controller* controller);
  ~Editor() override;

  // IPlugView
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API removed() SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
  // IPlugViewContentScaleSupport
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

  // Completes an attach with a window made for this editor (the native one, or a test's):
  // starts the refresh timer, forgets the values seen so far, so the first tick repaints.
  // kResultFalse, and nothing attached, when window is null.
  Steinberg::tresult attachWindow(std::unique_ptr<NativeWindow> window, void* parent, Steinberg::FIDString type);

  // Called by the window on every timer tick: repaints when a parameter value or the preset
  // name changed since the last tick.
  void refreshPoll();
  // Draws the whole editor onto a canvas of width x height pixels.
  void paint(Canvas& canvas, int width, int height);

  // The two ways the editor changes a parameter. editParameter is one complete edit (begin,
  // set, perform, end); dragParameter sets and performs inside a drag's begin and end.
  void editParameter(Steinberg::Vst::ParamID id, double value);
  void dragParameter(Steinberg::Vst::ParamID id, double value);
  // Starts a knob drag on a control of the table at pointer y (window pixels): its beginEdit,
  // and the mouse captured.
  void beginDrag(int controlIndex, int pointerY);
  // Ends a knob drag in progress with its endEdit; releases the capture when asked to (not
  // when the capture was taken away).
  void endDrag(bool releaseCapture);

  // Mouse input from the window.
  void mouseMove(const PointerEvent& pointer);
  void mouseDown(const PointerEvent& pointer);
  void mouseUp();
  void doubleClick(const PointerEvent& pointer);
  // notches: the wheel's signed turn, positive away from the user; fractions from fine wheels.
  void mouseWheel(const PointerEvent& pointer, double notches);
  void captureLost();
  void mouseLeave();
  // Index of the visible control under a client pixel position, or -1.
  int hitTest(int px, int py) const;
  // The value menu of a selector control; its choice is applied when the menu closes.
  void showValueMenu(int controlIndex);

  // The preset bar's work: stepping, the preset menu, save, load, folder and A/B.
  PresetBrowser& presetBrowser() { return presets; }
  const PresetBrowser& presetBrowser() const { return presets; }

  // Shows page 0-3 (a tab click); clears the hovered control, so the footer shows its help line.
  void selectPage(int page);

  int page() const { return currentPage; }
  int hoverIndex() const { return hoveredControl; }
  HeaderButton hoverButton() const { return hoveredButton; }
  int dragIndex() const { return draggedControl; }
  double scaleFactor() const { return contentScale; }
  const std::vector<EditorControl>& controls() const { return controlList; }
  bool hasWindow() const { return window != nullptr; }
  // The desktop services of the attached window; null when none is attached.
  DesktopServices* desktop() const { return window.get(); }
  // Repaints the window soon, when there is one.
  void invalidate();
  // The host's plug frame given to setFrame (null when none): a native window asks it for the
  // host's services, such as the run loop on Linux.
  Steinberg::IPlugFrame* frame() const { return plugFrame; }

  OBJ_METHODS(Editor, EditorView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    DEF_INTERFACE(Steinberg::IPlugView)
  END_DEFINE_INTERFACES(EditorView)
  REFCOUNT_METHODS(EditorView)

 public:
  // Held by every input handler that may open a menu or dialog, and by their answers. The host
  // may remove and release the view while one is open (their loops run the host's messages):
  // the editor then lives on until the outermost handler returns, and so does a window removed
  // meanwhile, whose own menu or dialog call is still running.
  class InputScope {
   public:
    explicit InputScope(Editor& editor);
    ~InputScope();
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

   private:
    Editor& editor;
  };

 private:
  // After a menu: true when the view was removed (or attached anew) since shownBy was its
  // window, and the handler must then touch nothing more of it.
  bool removedSince(const NativeWindow* shownBy) const { return window.get() != shownBy; }

  void closeWindow();
  // The view rectangle's size, at most the largest window.
  int windowWidth() const;
  int windowHeight() const;

  Controller* controller;
  std::unique_ptr<NativeWindow> window;
  // Windows removed while an input handler ran, kept until it returns; and how deep those run.
  std::vector<std::unique_ptr<NativeWindow>> removedWindows;
  int inputDepth = 0;
  std::unique_ptr<NativeGraphics> graphics;
  double contentScale = 1.0;
  const std::vector<EditorControl>& controlList;
  NormalizedValues lastValues{};
  int draggedControl = -1;
  int hoveredControl = -1;
  int dragStartY = 0;
  int currentPage = 0;
  HeaderButton hoveredButton = HeaderButton::kNone;
  double dragStartValue = 0.0;
  std::string lastPresetName;
  PresetBrowser presets;
};

// The controller's view factory for the editor: a new Editor, or null where this build's editor
// has no native window to attach to.
Steinberg::IPlugView* createEditorView(Controller& owner);

}  // namespace bass
