#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "editor_fixture.h"

namespace bass::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST_F(EditorTest, AnswersTheViewAndContentScaleInterfaces) {
  void* obj = nullptr;
  ASSERT_EQ(editor->queryInterface(IPlugViewContentScaleSupport::iid, &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IPlugViewContentScaleSupport*>(editor.get()));
  static_cast<FUnknown*>(obj)->release();
  ASSERT_EQ(editor->queryInterface(IPlugView::iid, &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IPlugView*>(editor.get()));
  static_cast<FUnknown*>(obj)->release();
  EXPECT_EQ(size().getWidth(), 1040);
  EXPECT_EQ(size().getHeight(), 900);
}

TEST_F(EditorTest, SupportsOnlyTheNativePlatformType) {
  const char* native = nativePlatformType();
#ifdef _WIN32
  const std::string expected = "HWND";
#else
  const std::string expected = "X11EmbedWindowID";
#endif
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native, expected);
  EXPECT_EQ(editor->isPlatformTypeSupported(native), kResultTrue);
  for (const char* type : {"HWND", "X11EmbedWindowID", "NSView", "", "hwnd", "x11embedwindowid"}) {
    if (type == expected) continue;
    EXPECT_EQ(editor->isPlatformTypeSupported(type), kResultFalse) << type;
    EXPECT_EQ(editor->attached(&parentWindow, type), kResultFalse) << type;
  }
  EXPECT_EQ(editor->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(editor->attached(&parentWindow, nullptr), kResultFalse);
  EXPECT_EQ(editor->attached(nullptr, native), kResultFalse);
  EXPECT_FALSE(editor->hasWindow());
  EXPECT_EQ(editor->attachWindow(nullptr, &parentWindow, "HWND"), kResultFalse);
  EXPECT_FALSE(editor->hasWindow());
}

TEST_F(EditorTest, ControllerOffersTheEditorOnlyWhereItHasAWindow) {
  IPlugView* view = controller->createView(ViewType::kEditor);
  EXPECT_EQ(view != nullptr, nativePlatformType() != nullptr);
  if (view != nullptr) view->release();
  EXPECT_EQ(controller->createView("other"), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);
}

TEST_F(EditorTest, ContentScaleIsHeldBetweenHalfAndThree) {
  const struct {
    float factor;
    double scale;
    int32 width, height;
  } cases[] = {{1.0f, 1.0, 1040, 900},   {0.25f, 0.5, 520, 450},   {0.3f, 0.5, 520, 450},
               {4.0f, 3.0, 3120, 2700},  {3.5f, 3.0, 3120, 2700},  {1.5f, 1.5, 1560, 1350},
               {1.333f, 1.333, 1386, 1199}, {2.0f, 2.0, 2080, 1800}};
  ResizingFrame frame;
  for (bool withFrame : {false, true}) {
    editor->setFrame(withFrame ? &frame : nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.factor);
      ASSERT_EQ(editor->setContentScaleFactor(c.factor), kResultOk);
      EXPECT_NEAR(editor->scaleFactor(), c.scale, 1e-6);
      EXPECT_EQ(size().getWidth(), c.width);
      EXPECT_EQ(size().getHeight(), c.height);
    }
  }
  EXPECT_EQ(frame.requests, static_cast<int>(std::size(cases)));

  ASSERT_EQ(editor->setContentScaleFactor(2.0f), kResultOk);
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(editor->setContentScaleFactor(bad), kInvalidArgument) << bad;
    EXPECT_DOUBLE_EQ(editor->scaleFactor(), 2.0);
    EXPECT_EQ(size().getWidth(), 2080);
  }
  editor->setFrame(nullptr);
}

// The view keeps the host's rectangle; the window is at most the canvas at the largest scale,
// on every platform, and empty for a rectangle turned inside out.
TEST_F(EditorTest, OnSizeStoresTheRectangleAndSizesTheWindowUpToTheLargest) {
  EXPECT_EQ(editor->onSize(nullptr), kInvalidArgument);
  ScriptedWindow* window = attach(*editor);
  constexpr int32 kMin = std::numeric_limits<int32>::min();
  constexpr int32 kMax = std::numeric_limits<int32>::max();
  const struct {
    ViewRect rect;
    int width, height;
  } cases[] = {{{0, 0, 700, 500}, 700, 500},          {{0, 0, 3120, 2700}, 3120, 2700},
               {{0, 0, 32767, 32767}, 3120, 2700},    {{0, 0, 70000, 900}, 3120, 900},
               {{kMin, kMin, kMax, kMax}, 3120, 2700}, {{0, 0, -100, -5}, 0, 0},
               {{kMax, kMax, kMin, kMin}, 0, 0}};
  for (const auto& c : cases) {
    ViewRect r = c.rect;
    SCOPED_TRACE(std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                 std::to_string(r.bottom));
    EXPECT_EQ(editor->onSize(&r), kResultOk);
    EXPECT_EQ(size().left, c.rect.left);
    EXPECT_EQ(size().right, c.rect.right);
    EXPECT_EQ(size().bottom, c.rect.bottom);
    EXPECT_EQ(window->sizedWidth, c.width);
    EXPECT_EQ(window->sizedHeight, c.height);
  }
  editor->removed();
}

TEST_F(EditorTest, RefreshPollRepaintsOncePerChange) {
  ScriptedWindow* window = attach(*editor);
  EXPECT_EQ(window->timerMilliseconds, 50);
  editor->refreshPoll();
  EXPECT_EQ(window->invalidations, 1) << "the first tick after attaching repaints";
  editor->refreshPoll();
  EXPECT_EQ(window->invalidations, 1) << "nothing changed";

  const struct {
    const char* what;
    ParamID id;
    double value;
    int repaints;
  } steps[] = {
      {"automation", kFilterCutoff, 0.73, 1},
      {"the same bits again", kFilterCutoff, 0.73, 0},
      {"the processor's meter", kOutputMeter, 0.4, 1},
      {"a spectrum band", kSpectrumFirst + 11, 0.9, 1},
      {"a NaN is refused", kDrive, std::numeric_limits<double>::quiet_NaN(), 0},
      {"a NaN is refused again", kDrive, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& step : steps) {
    const int before = window->invalidations;
    EXPECT_EQ(controller->setParamNormalized(step.id, step.value),
              std::isnan(step.value) ? kInvalidArgument : kResultOk) << step.what;
    if (!std::isnan(step.value)) {
      ASSERT_EQ(controller->getParamNormalized(step.id), step.value);
    }
    editor->refreshPoll();
    EXPECT_EQ(window->invalidations - before, step.repaints) << step.what;
  }

  // A preset name of its own changes the display name without any value changing.
  Preset named;
  named.name = "NIGHT SHIFT";
  named.values = controller->snapshotValues();
  controller->adoptPreset(named);
  int before = window->invalidations;
  editor->refreshPoll();
  EXPECT_EQ(window->invalidations - before, 1);
  before = window->invalidations;
  editor->refreshPoll();
  EXPECT_EQ(window->invalidations - before, 0);

  // Every new attach forgets what was seen: its first tick repaints.
  editor->removed();
  window = attach(*editor);
  editor->refreshPoll();
  EXPECT_EQ(window->invalidations, 1);
  editor->removed();
}

TEST_F(EditorTest, EditsAreSnappedAndSentAsOneCompleteEdit) {
  ScriptedWindow* window = attach(*editor);
  const struct {
    ParamID id;
    double value;
    double sent;
  } cases[] = {
      {kOscATune, 0.51, 24.0 / 48.0},  // 48 steps: the nearest semitone
      {kOscATune, 0.53, 25.0 / 48.0},
      {kFilterCutoff, 1.7, 1.0},
      {kFilterCutoff, -0.2, 0.0},
      {kFilterCutoff, std::numeric_limits<double>::quiet_NaN(), 0.0},
      {kFilterCutoff, 0.3125, 0.3125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    handler.calls.clear();
    editor->editParameter(c.id, c.value);
    const std::string id = std::to_string(c.id);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin " + id, "perform " + id, "end " + id}));
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(c.id), c.sent);
  }
  const int before = window->invalidations;
  handler.calls.clear();
  editor->dragParameter(kOscATune, 0.02);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"perform 3"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kOscATune), 1.0 / 48.0);
  EXPECT_EQ(window->invalidations, before + 1);
  editor->removed();
}

TEST_F(EditorTest, RemovalOrReleaseDuringADragEndsItOnce) {
  const int cutoffControl = 5;
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "released without removed" : "removed");
    IPtr<Editor> view = owned(new Editor(controller));
    bool destroyed = false;
    ScriptedWindow* window = attach(*view, &destroyed);
    handler.calls.clear();
    view->beginDrag(cutoffControl, 300);
    EXPECT_TRUE(window->captured);
    view->dragParameter(kFilterCutoff, 0.6);
    if (release) {
      view = nullptr;
    } else {
      EXPECT_EQ(view->removed(), kResultOk);
      EXPECT_EQ(view->dragIndex(), -1);
      EXPECT_FALSE(view->hasWindow());
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 19", "perform 19", "end 19"}));
  }
}

TEST_F(EditorTest, EndOfDragReleasesTheCaptureUnlessItWasTakenAway) {
  ScriptedWindow* window = attach(*editor);
  editor->beginDrag(5, 100);
  editor->endDrag(true);
  EXPECT_FALSE(window->captured);
  editor->beginDrag(5, 100);
  editor->endDrag(false);
  EXPECT_TRUE(window->captured);
  editor->endDrag(true);  // nothing in progress: no second endEdit
  EXPECT_EQ(std::count(handler.calls.begin(), handler.calls.end(), "end 19"), 2);
  editor->beginDrag(6, 100);  // a selector is not dragged
  EXPECT_EQ(editor->dragIndex(), -1);
  editor->removed();
}

TEST_F(EditorTest, PageAndComparisonSlotsOutliveTheWindowAndEachEditorHasItsOwn) {
  controller->setParamNormalized(kSubLevel, 0.2);
  controller->setParamNormalized(kLockSub, 1.0);
  IPtr<Editor> first = owned(new Editor(controller));
  EXPECT_EQ(first->presetBrowser().abSlots()[0], controller->snapshotValues());
  EXPECT_EQ(first->presetBrowser().abSlots()[1], first->presetBrowser().abSlots()[0]);
  EXPECT_DOUBLE_EQ(first->presetBrowser().abSlots()[0][kSubLevel], 0.2);
  EXPECT_DOUBLE_EQ(first->presetBrowser().abSlots()[0][kLockSub], 0.0) << "ids 76-95 are kept at their defaults";
  EXPECT_EQ(first->presetBrowser().abCurrent(), 0);
  EXPECT_EQ(first->page(), 0);

  IPtr<Editor> second = owned(new Editor(controller));
  attach(*first);
  attach(*second);
  first->selectPage(2);
  EXPECT_EQ(first->page(), 2);
  EXPECT_EQ(second->page(), 0);
  first->removed();
  bool destroyed = false;
  attach(*first, &destroyed);
  EXPECT_EQ(first->page(), 2);
  EXPECT_DOUBLE_EQ(first->presetBrowser().abSlots()[0][kSubLevel], 0.2);
  EXPECT_EQ(first->attached(&parentWindow, "HWND"), kResultFalse) << "already attached";
  EXPECT_FALSE(destroyed);
  first->removed();
  second->removed();
}

TEST_F(EditorTest, PaintsWhatTheControllerHolds) {
  controller->setParamNormalized(kFilterCutoff, 0.5);
  Preset named;
  named.name = "NIGHT SHIFT";
  named.values = controller->snapshotValues();
  controller->adoptPreset(named);
  editor->selectPage(3);
  RecordingCanvas canvas;
  editor->paint(canvas, 2080, 1800);
  EXPECT_FLOAT_EQ(canvas.calls[0].start, 2.0f);
  EXPECT_NE(canvas.text("NIGHT SHIFT"), nullptr);
  EXPECT_NE(canvas.text("USER PRESET"), nullptr);
  EXPECT_NE(canvas.text("REVERB MIX"), nullptr);
  EXPECT_EQ(canvas.text("OSC A WAVE"), nullptr);
  bool halfSweep = false;
  for (const DrawCall& arc : canvas.of(DrawCall::kArc)) halfSweep = halfSweep || (arc.rect.x == 890 && arc.sweep == 135);
  EXPECT_TRUE(halfSweep) << "CUTOFF's value arc at 0.5";
}

}  // namespace
}  // namespace bass::testing
