// bass::Editor: the plug-in's editor view. It owns the window-free behaviour (refresh poll,
// edits, content scale, what is painted) and hands window services to its NativeWindow.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "editor/layout.h"
#include "editor/platform.h"
#include "presets/presetfiles.h"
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

  // Mouse input from the window; positions in client pixels (signed), the wheel's too.
  void mouseMove(int px, int py);
  void mouseDown(int px, int py);
  void mouseUp();
  void doubleClick(int px, int py);
  // delta: the wheel's signed distance, 120 per notch.
  void mouseWheel(int px, int py, int delta, bool shift);
  void captureLost();
  void mouseLeave();
  // Index of the visible control under a client pixel position, or -1.
  int hitTest(int px, int py) const;
  // The value menu of a selector control; its choice is applied when the menu closes.
  void showValueMenu(int controlIndex);

  // The preset browser.
  // The user preset folder, created with its parents; false (after a message) when it cannot be.
  bool userPresetFolder(std::filesystem::path& folder);
  void showPresetMessage(const std::string& text);
  // The preset menu; its choice is acted on when the menu closes.
  void showPresetMenu();
  // Previous (-1) or next (+1) of the factory presets followed by the user presets.
  void stepPreset(int direction);
  // "SAVE AS..." (save true) and "LOAD...".
  void runFileDialog(bool save);
  // False when the file could not be read or was refused (after its message).
  bool loadPresetFile(const std::filesystem::path& path);
  void openPresetFolder();

  // A/B comparison: stores the sound in the active slot, then flips to the other slot and
  // applies it (compare) or copies the active slot onto the other (copy).
  void clickComparison(bool compare);

  // Shows page 0-3 (a tab click); clears the hovered control, so the footer shows its help line.
  void selectPage(int page);

  int page() const { return currentPage; }
  int hoverIndex() const { return hoveredControl; }
  int hoverButton() const { return hoveredButton; }
  int dragIndex() const { return draggedControl; }
  double scaleFactor() const { return contentScale; }
  int abCurrent() const { return activeSlot; }
  const std::array<NormalizedValues, 2>& abSlots() const { return comparisonSlots; }
  const std::vector<EditorControl>& controls() const { return controlList; }
  bool hasWindow() const { return window != nullptr; }
  // The host's plug frame given to setFrame (null when none): a native window asks it for the
  // host's services, such as the run loop on Linux.
  Steinberg::IPlugFrame* frame() const { return plugFrame; }

  OBJ_METHODS(Editor, EditorView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    DEF_INTERFACE(Steinberg::IPlugView)
  END_DEFINE_INTERFACES(EditorView)
  REFCOUNT_METHODS(EditorView)

 private:
  // Held by every input handler that may open a menu or dialog. The host may remove and release
  // the view while one is open (their loops run the host's messages): the editor then lives on
  // until the outermost handler returns, and so does a window removed meanwhile, whose own
  // menu or dialog call is still running.
  class InputScope {
   public:
    explicit InputScope(Editor& editor);
    ~InputScope();
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

   private:
    Editor& editor;
  };

  // After a menu or dialog: true when the view was removed (or attached anew) since shownBy was
  // its window, and the handler must then touch nothing more of it.
  bool removedSince(const NativeWindow* shownBy) const { return window.get() != shownBy; }

  void closeWindow();
  void invalidate();
  // What the preset menu's answer does, once the menu shown by that window has closed.
  void presetMenuChosen(const NativeWindow* shownBy, const std::vector<UserPresetEntry>& user, int chosen);
  // The view rectangle's size, at most the largest window.
  int windowWidth() const;
  int windowHeight() const;
  // Lists the user folder for the menu and the arrows; a listing error is shown, a missing
  // folder gives no entries.
  std::vector<UserPresetEntry> listUserFolder();
  // Saves the current sound to path under the path's stem and makes it the current preset;
  // false after a message.
  bool savePresetAs(const std::filesystem::path& path);
  // "SAVE AS..." and "LOAD..." on a system without any file dialog.
  void saveWithoutDialog(const std::filesystem::path& folder, const std::string& suggestedName);
  void loadWithoutDialog();

  Controller* controller;
  std::unique_ptr<NativeWindow> window;
  // Windows removed while an input handler ran, kept until it returns; and how deep those run.
  std::vector<std::unique_ptr<NativeWindow>> removedWindows;
  int inputDepth = 0;
  uintptr_t gdiplusToken = 0;
  double contentScale = 1.0;
  const std::vector<EditorControl>& controlList;
  NormalizedValues lastValues{};
  int draggedControl = -1;
  int hoveredControl = -1;
  int dragStartY = 0;
  int currentPage = 0;
  int hoveredButton = 0;  // 1 "SAVE AS...", 2 "LOAD...", 3 "FOLDER", 4 the preset name field
  double dragStartValue = 0.0;
  std::string lastPresetName;
  std::array<NormalizedValues, 2> comparisonSlots{};
  int activeSlot = 0;
  // The user preset an arrow click could not load, and the sound it left in place: while that
  // sound is still current, the next arrow click moves on from the preset that was tried, so a
  // damaged file cannot stop the arrows.
  struct UnloadedStep {
    bool active = false;
    std::string triedName;
    std::string presetName;
    int factoryIndex = -1;
    NormalizedValues values{};
  } unloadedStep;
};

// The controller's view factory for the editor: a new Editor, or null where this build's editor
// has no native window to attach to.
Steinberg::IPlugView* createEditorView(Controller& owner);

}  // namespace bass
