#include <gtest/gtest.h>

#include <cmath>

#include "editor/layout.h"
#include "editor/menus.h"
#include "editor/painter.h"
#include "editor_fixture.h"
#include "params/valuetext.h"
#include "support/temp_folder.h"

namespace bass::testing {
namespace {

constexpr int kCutoffControl = 5;  // "CUTOFF", centre (930, 205)
constexpr int kTuneControl = 10;   // "OSC A TUNE", centre (437, 415)

class InteractionTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    window = attach(*editor);
  }
  void TearDown() override {
    editor->removed();
    EditorTest::TearDown();
  }
  // Client pixels of a logical point at the current scale.
  int px(double logical) const { return static_cast<int>(logical * editor->scaleFactor()); }
  std::vector<std::string> callsAndClear() {
    std::vector<std::string> calls = handler.calls;
    handler.calls.clear();
    return calls;
  }
  // Every parameter's value, the performance ones included.
  std::vector<double> allValues() const {
    std::vector<double> values;
    for (ParamID id = 0; id < static_cast<ParamID>(kNumParams); ++id) values.push_back(controller->getParamNormalized(id));
    return values;
  }
  ScriptedWindow* window = nullptr;
};

TEST_F(InteractionTest, DragsFollowTheMouseFromTheirStart) {
  const struct {
    float scale;
    bool shift;
    double expected;
  } cases[] = {{1, false, 0.6}, {1, true, 0.25}, {2, false, 0.4}, {2, true, 0.225}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << (c.shift ? " shift" : ""));
    ASSERT_EQ(editor->setContentScaleFactor(c.scale), kResultOk);
    controller->setParamNormalized(kFilterCutoff, 0.2);
    const unsigned keys = c.shift ? kShiftModifier : kNoModifiers;
    handler.calls.clear();
    editor->mouseDown({px(930), px(205)});
    EXPECT_EQ(editor->dragIndex(), kCutoffControl);
    EXPECT_TRUE(window->captured);
    editor->mouseMove({px(930), px(205) - 50, keys});
    editor->mouseMove({px(930), px(205) - 100, keys});
    editor->mouseUp();
    EXPECT_FALSE(window->captured);
    EXPECT_EQ(editor->dragIndex(), -1);
    EXPECT_EQ(callsAndClear(), (std::vector<std::string>{"begin 19", "perform 19", "perform 19", "end 19"}));
    EXPECT_NEAR(controller->getParamNormalized(kFilterCutoff), c.expected, 1e-12);
  }
}

TEST_F(InteractionTest, DragsStopAtTheEndsAndStepStepped) {
  controller->setParamNormalized(kFilterCutoff, 0.9);
  editor->mouseDown({930, 205});
  editor->mouseMove({930, 205 - 100});  // computed 1.3
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), 1.0);
  editor->mouseMove({930, 205 - 30});   // computed 1.02: still the top
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), 1.0);
  editor->mouseMove({930, 205 - 20});   // computed 0.98
  EXPECT_NEAR(controller->getParamNormalized(kFilterCutoff), 0.98, 1e-12);
  editor->mouseMove({930, 205 + 400});
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kFilterCutoff), 0.0);
  editor->mouseUp();

  // One semitone is 1/48 of the tune range: 5.2 units of travel.
  controller->setParamNormalized(kOscATune, 0.5);
  editor->mouseDown({437, 415});
  EXPECT_EQ(editor->dragIndex(), kTuneControl);
  editor->mouseMove({437, 415 - 11});  // 0.544: the nearest semitone is 26/48
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kOscATune), 26.0 / 48.0);
  editor->mouseUp();
}

TEST_F(InteractionTest, EveryCutOffDragGetsItsEndEdit) {
  editor->mouseDown({930, 205});
  editor->captureLost();
  EXPECT_EQ(editor->dragIndex(), -1);
  EXPECT_TRUE(window->captured) << "a capture that was taken away is not released again";
  editor->mouseUp();  // no second end
  editor->mouseDown({930, 205});
  editor->doubleClick({930, 205});
  EXPECT_EQ(editor->dragIndex(), -1);
  EXPECT_EQ(callsAndClear(), (std::vector<std::string>{"begin 19", "end 19", "begin 19", "end 19", "begin 19",
                                                       "perform 19", "end 19"}));
}

TEST_F(InteractionTest, WheelStepsTheControlUnderThePointer) {
  const struct {
    const char* what;
    int x, y;
    ParamID id;
    double start;
    double notches;
    bool shift;
    double expected;
  } cases[] = {
      {"cutoff up", 930, 205, kFilterCutoff, 0.5, 1, false, 0.515},
      {"cutoff fine", 930, 205, kFilterCutoff, 0.5, 1, true, 0.501},
      {"cutoff two notches down", 930, 205, kFilterCutoff, 0.5, -2, false, 0.47},
      {"cutoff down at zero", 930, 205, kFilterCutoff, 0.0, -1, false, 0.0},
      {"tune one semitone", 437, 415, kOscATune, 0.5, 1, true, 25.0 / 48.0},
      {"sub lock on", 800, 290, kLockSub, 0.0, 1, false, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller->setParamNormalized(c.id, c.start);
    handler.calls.clear();
    editor->mouseWheel({c.x, c.y, c.shift ? kShiftModifier : kNoModifiers}, c.notches);
    const std::string id = std::to_string(c.id);
    EXPECT_EQ(callsAndClear(), (std::vector<std::string>{"begin " + id, "perform " + id, "end " + id}));
    EXPECT_NEAR(controller->getParamNormalized(c.id), c.expected, 1e-12);
  }
  editor->mouseWheel({725, 80}, 1);  // between buttons: no control
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(InteractionTest, ZonesAreTriedBeforeTheControls) {
  // (950, 93) is inside STOP ALL and inside the OUTPUT knob's area: STOP ALL wins.
  editor->mouseDown({950, 93});
  EXPECT_EQ(callsAndClear(), (std::vector<std::string>{"begin 79", "perform 79", "end 79"}));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kAllSoundsOff), 1.0);
  editor->mouseDown({950, 93});
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kAllSoundsOff), 0.0) << "each click flips it";
  editor->mouseDown({910, 100});
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kAudition), 1.0);
  callsAndClear();

  // Between "SAVE AS..." and "LOAD...": no zone and no control.
  editor->mouseDown({730, 80});
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_TRUE(window->menus.empty());
  EXPECT_TRUE(window->dialogs.empty());

  editor->mouseMove({930, 205});
  EXPECT_EQ(editor->hoverIndex(), kCutoffControl);
  const struct {
    int x;
    int page;
  } tabs[] = {{22, 0}, {271, 0}, {272, 1}, {600, 2}, {1017, 3}};
  for (const auto& tab : tabs) {
    editor->mouseDown({tab.x, 335});
    EXPECT_EQ(editor->page(), tab.page) << tab.x;
    EXPECT_EQ(editor->hoverIndex(), -1) << "the footer shows its help line until the mouse moves";
  }
  editor->mouseDown({1018, 335});
  EXPECT_EQ(editor->page(), 3);

  // On the EQ page (33, 405) is "EQ ENABLE", not "OSC A WAVE".
  editor->mouseDown({522, 335});
  EXPECT_EQ(editor->hitTest(40, 410), 45);
  editor->mouseDown({22, 335});
  EXPECT_EQ(editor->hitTest(40, 410), 8);
  EXPECT_EQ(editor->hitTest(930 + 36 + 14, 205), kCutoffControl);
  EXPECT_EQ(editor->hitTest(930 + 36 + 15, 205), -1);
  EXPECT_EQ(editor->hitTest(930, 205 + 36 + 26), kCutoffControl);
  EXPECT_EQ(editor->hitTest(930, 205 - 36 - 13), -1);
}

TEST_F(InteractionTest, DoubleClickResetsToTheDefault) {
  controller->setParamNormalized(kFilterCutoff, 0.9);
  controller->setParamNormalized(kOscAWaveform, 1.0);
  editor->doubleClick({930, 205});
  EXPECT_EQ(formatParameterValue(kFilterCutoff, controller->getParamNormalized(kFilterCutoff)), "650.00 Hz");
  editor->doubleClick({100, 415});
  EXPECT_EQ(formatParameterValue(kOscAWaveform, controller->getParamNormalized(kOscAWaveform)), "SAW");
  callsAndClear();
  editor->doubleClick({910, 100});  // PLAY ignores the second click of a double-click
  EXPECT_TRUE(handler.calls.empty());
}

Point centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// The second click of a double click arrives as a double click in place of a button-down.
TEST_F(InteractionTest, DoubleClickInAZoneDoesOnlyWhatItsFirstClickDid) {
  testfiles::TempFolder appData;
  window->appData = appData.path();
  // The middle of the part of STOP ALL that the hit test also gives to a control (OUTPUT), or
  // its centre should a layout change ever part them.
  float left = 1e9f, right = -1, top = 1e9f, bottom = -1;
  for (float y = kStopAllButton.y; y <= kStopAllButton.y + kStopAllButton.h; ++y) {
    for (float x = kStopAllButton.x; x <= kStopAllButton.x + kStopAllButton.w; ++x) {
      if (editor->hitTest(static_cast<int>(x), static_cast<int>(y)) < 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const Point overlap = right >= 0 ? Point{(left + right) / 2, (top + bottom) / 2} : centre(kStopAllButton);

  const Point field = centre(kPresetField);
  const float fieldRight = kPresetField.x + kPresetField.w;
  const Point tab = centre(kFirstTab);
  const struct {
    const char* zone;
    Point at;
  } cases[] = {
      {"preset menu", {(kPresetField.x + kPreviousPresetButton.x) / 2, field.y}},
      {"previous preset", {(kPreviousPresetButton.x + kNextPresetButton.x) / 2, field.y}},
      {"next preset", {(kNextPresetButton.x + fieldRight) / 2, field.y}},
      {"SAVE AS", centre(kSaveAsButton)},
      {"LOAD", centre(kLoadButton)},
      {"FOLDER", centre(kFolderButton)},
      {"PLAY", centre(kPlayButton)},
      {"STOP ALL", centre(kStopAllButton)},
      {"STOP ALL over OUTPUT", overlap},
      {"tab 1", {tab.x + kTabPitch, tab.y}},
      {"tab 3", {tab.x + 3 * kTabPitch, tab.y}},
      {"tab 0", tab},
      {"COMPARE", centre(kCompareButton)},
      {"COPY TO OTHER", centre(kCopyButton)},
  };
  const int underOverlap = editor->hitTest(static_cast<int>(overlap.x), static_cast<int>(overlap.y));
  if (underOverlap >= 0) {
    EXPECT_EQ(std::string(editor->controls()[static_cast<size_t>(underOverlap)].label), "OUTPUT");
  }
  for (const float scale : {1.0f, 2.0f}) {
    ASSERT_EQ(editor->setContentScaleFactor(scale), kResultOk);
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.zone << " at scale " << scale);
      controller->setParamNormalized(kOutput, 0.3);  // not its default, so a reset would show
      const int x = px(c.at.x);
      const int y = px(c.at.y);
      editor->mouseDown({x, y});
      editor->mouseUp();
      const std::vector<std::string> firstCalls = callsAndClear();
      const std::vector<double> values = allValues();
      const size_t shown = window->menus.size() + window->messages.size() + window->dialogs.size() +
                           window->openedFolders.size();
      const int page = editor->page();
      const int slot = editor->presetBrowser().abCurrent();

      editor->doubleClick({x, y});
      editor->mouseUp();
      EXPECT_TRUE(handler.calls.empty()) << "first click: " << ::testing::PrintToString(firstCalls)
                                         << ", second: " << ::testing::PrintToString(callsAndClear());
      EXPECT_EQ(allValues(), values);
      EXPECT_EQ(window->menus.size() + window->messages.size() + window->dialogs.size() + window->openedFolders.size(),
                shown);
      EXPECT_EQ(editor->page(), page);
      EXPECT_EQ(editor->presetBrowser().abCurrent(), slot);
      EXPECT_EQ(editor->dragIndex(), -1);
    }
  }
}

TEST_F(InteractionTest, HoverFollowsTheMouseUntilItLeaves) {
  const int before = window->invalidations;
  editor->mouseMove({930, 205});
  EXPECT_EQ(editor->hoverIndex(), kCutoffControl);
  editor->mouseMove({931, 206});
  EXPECT_EQ(window->invalidations, before + 1) << "the same control again repaints nothing";
  EXPECT_EQ(window->leaveTrackings, 2);
  const struct {
    int x, y;
    HeaderButton button;
  } bar[] = {{620, 74, HeaderButton::kSaveAs}, {724, 95, HeaderButton::kSaveAs}, {760, 80, HeaderButton::kLoad},
             {879, 90, HeaderButton::kFolder}, {600, 40, HeaderButton::kPresetField}, {730, 80, HeaderButton::kNone},
             {900, 40, HeaderButton::kNone}};
  for (const auto& b : bar) {
    editor->mouseMove({b.x, b.y});
    EXPECT_EQ(editor->hoverButton(), b.button) << b.x << "," << b.y;
  }
  editor->mouseLeave();
  EXPECT_EQ(editor->hoverIndex(), -1);
  EXPECT_EQ(editor->hoverButton(), HeaderButton::kNone);

  editor->mouseMove({930, 205});
  editor->mouseDown({930, 205});
  editor->mouseMove({100, 700});  // a drag does not move the hover
  editor->mouseLeave();         // and leaving during a drag is ignored
  EXPECT_EQ(editor->hoverIndex(), kCutoffControl);
  editor->mouseUp();
}

// What one click did, read from the window's record and the controller.
enum class Effect { kNothing, kSaveDialog, kLoadDialog, kFolderOpened, kPresetMenu, kPreviousPreset, kNextPreset,
                    kPlay, kStopAll, kTab, kCompare, kCopy };

TEST_F(InteractionTest, AClickAtTheCentreOfEachDrawnButtonTriggersIt) {
  testfiles::TempFolder appData;
  window->appData = appData.path();
  constexpr int kStartPreset = 5;
  int round = 0;
  for (const float scale : {1.0f, 1.5f}) {
    ASSERT_EQ(editor->setContentScaleFactor(scale), kResultOk);
    controller->applyFactoryPreset(kStartPreset);
    RecordingCanvas canvas;
    editor->paint(canvas, kCanvasWidth, kCanvasHeight);
    const std::string presetName = controller->currentPresetDisplayName();
    const struct {
      std::string label;  // the drawn text whose rectangle is the button
      Effect effect;
      HeaderButton hover;
      int page;
    } cases[] = {
        {"SAVE AS...", Effect::kSaveDialog, HeaderButton::kSaveAs, 0},
        {"LOAD...", Effect::kLoadDialog, HeaderButton::kLoad, 0},
        {"FOLDER", Effect::kFolderOpened, HeaderButton::kFolder, 0},
        {presetName, Effect::kPresetMenu, HeaderButton::kPresetField, 0},
        {"<", Effect::kPreviousPreset, HeaderButton::kPresetField, 0},
        {">", Effect::kNextPreset, HeaderButton::kPresetField, 0},
        {"PLAY", Effect::kPlay, HeaderButton::kNone, 0},
        {"STOP ALL", Effect::kStopAll, HeaderButton::kNone, 0},
        {kPageNames[1], Effect::kTab, HeaderButton::kNone, 1},
        {kPageNames[2], Effect::kTab, HeaderButton::kNone, 2},
        {kPageNames[3], Effect::kTab, HeaderButton::kNone, 3},
        {kPageNames[0], Effect::kTab, HeaderButton::kNone, 0},
        {"COMPARE: A", Effect::kCompare, HeaderButton::kNone, 0},
        {"COPY TO OTHER", Effect::kCopy, HeaderButton::kNone, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.label << " at scale " << scale);
      // The first text of that label: the tabs are drawn before the page's own title.
      const DrawCall* drawn = canvas.text(c.label);
      ASSERT_NE(drawn, nullptr);
      const Point at = centre(drawn->rect);
      const int x = px(at.x);
      const int y = px(at.y);
      editor->mouseMove({x, y});
      EXPECT_EQ(editor->hoverButton(), c.hover);

      controller->applyFactoryPreset(kStartPreset);
      // A sound of its own, so that the slots differ before COPY TO OTHER; not before an arrow,
      // which would then start over at the first preset.
      ++round;
      if (c.effect != Effect::kPreviousPreset && c.effect != Effect::kNextPreset) {
        controller->setParamNormalized(kSubLevel, 0.01 * round);
      }
      const size_t dialogs = window->dialogs.size();
      const size_t folders = window->openedFolders.size();
      const size_t menus = window->menus.size();
      const double play = controller->getParamNormalized(kAudition);
      const double stop = controller->getParamNormalized(kAllSoundsOff);
      const int page = editor->page();
      const int slot = editor->presetBrowser().abCurrent();
      const bool slotsEqual = editor->presetBrowser().abSlots()[0] == editor->presetBrowser().abSlots()[1];
      editor->mouseDown({x, y});
      editor->mouseUp();

      Effect effect = Effect::kNothing;
      if (window->dialogs.size() > dialogs) {
        effect = window->dialogs.back().save ? Effect::kSaveDialog : Effect::kLoadDialog;
      } else if (window->openedFolders.size() > folders) {
        effect = Effect::kFolderOpened;
      } else if (window->menus.size() > menus) {
        effect = Effect::kPresetMenu;
      } else if (controller->getParamNormalized(kAudition) != play) {
        effect = Effect::kPlay;
      } else if (controller->getParamNormalized(kAllSoundsOff) != stop) {
        effect = Effect::kStopAll;
      } else if (editor->page() != page || c.effect == Effect::kTab) {
        effect = editor->page() == c.page ? Effect::kTab : Effect::kNothing;
      } else if (editor->presetBrowser().abCurrent() != slot) {
        effect = Effect::kCompare;
      } else if (!slotsEqual && editor->presetBrowser().abSlots()[0] == editor->presetBrowser().abSlots()[1]) {
        effect = Effect::kCopy;
      } else if (controller->currentFactoryIndex() == kStartPreset - 1) {
        effect = Effect::kPreviousPreset;
      } else if (controller->currentFactoryIndex() == kStartPreset + 1) {
        effect = Effect::kNextPreset;
      }
      EXPECT_EQ(effect, c.effect);
      // Back to a plain state for the next button.
      if (controller->getParamNormalized(kAudition) != 0.0) editor->editParameter(kAudition, 0.0);
      if (controller->getParamNormalized(kAllSoundsOff) != 0.0) editor->editParameter(kAllSoundsOff, 0.0);
      if (editor->presetBrowser().abCurrent() != 0) editor->presetBrowser().clickComparison(true);
    }
    editor->selectPage(0);
  }
}

TEST_F(InteractionTest, EveryControlsDrawnBoxIsInsideItsHitArea) {
  for (int page = 0; page < kNumPages; ++page) {
    editor->selectPage(page);
    for (size_t i = 0; i < editor->controls().size(); ++i) {
      const EditorControl& control = editor->controls()[i];
      if (!isShownOnPage(control, page)) continue;
      SCOPED_TRACE(::testing::Message() << "page " << page << " " << control.label << " (" << i << ")");
      // A selector's box, a knob's hover ring (the largest shape it draws); the texts around a
      // knob may reach past its area.
      RecordingCanvas canvas;
      Rect box{};
      if (control.isSelector) {
        paintSelector(canvas, control, 0.5);
        ASSERT_FALSE(canvas.of(DrawCall::kFillRect).empty());
        box = canvas.of(DrawCall::kFillRect).front().rect;
      } else {
        paintKnob(canvas, control, 0.5, true);
        ASSERT_FALSE(canvas.of(DrawCall::kDrawEllipse).empty());
        box = canvas.of(DrawCall::kDrawEllipse).front().rect;
      }
      const int left = static_cast<int>(std::ceil(box.x));
      const int top = static_cast<int>(std::ceil(box.y));
      const int right = static_cast<int>(std::floor(box.x + box.w));
      const int bottom = static_cast<int>(std::floor(box.y + box.h));
      const int expected = static_cast<int>(i);
      EXPECT_EQ(editor->hitTest(left, top), expected);
      EXPECT_EQ(editor->hitTest(right, top), expected);
      EXPECT_EQ(editor->hitTest(left, bottom), expected);
      EXPECT_EQ(editor->hitTest(right, bottom), expected);
      EXPECT_EQ(editor->hitTest((left + right) / 2, (top + bottom) / 2), expected);
    }
  }
}

TEST_F(InteractionTest, SelectorsOpenTheirValueMenu) {
  ASSERT_EQ(editor->setContentScaleFactor(1.5f), kResultOk);
  controller->setParamNormalized(kFilterMode, toNormalized(kFilterMode, 1));
  window->menuAnswers = {202, 0, 203, 199};
  for (int click = 0; click < 4; ++click) editor->mouseDown({px(100), px(680)});
  ASSERT_EQ(window->menus.size(), 4u);
  const Menu& menu = window->menus[0];
  ASSERT_EQ(menu.size(), 3u);
  const char* const texts[] = {"LOW-PASS", "BAND-PASS", "HIGH-PASS"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu[i].id, 200 + i);
    EXPECT_EQ(menu[i].text, texts[i]);
    EXPECT_EQ(menu[i].checked, i == 1);
  }
  EXPECT_FLOAT_EQ(window->menuPositions[0].x, static_cast<int>(33 * 1.5));
  EXPECT_FLOAT_EQ(window->menuPositions[0].y, static_cast<int>(693 * 1.5));
  // Only the first answer is in the list; dismissing or an id outside it sends nothing.
  EXPECT_EQ(callsAndClear(), (std::vector<std::string>{"begin 21", "perform 21", "end 21"}));
  EXPECT_EQ(formatParameterValue(kFilterMode, controller->getParamNormalized(kFilterMode)), "HIGH-PASS");

  EXPECT_EQ(valueMenu(kWobbleDivision, 0.0).size(), 18u);
  const Menu locks = valueMenu(kLockPump, 1.0);
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0].text, "OFF");
  EXPECT_TRUE(locks[1].checked);
}

}  // namespace
}  // namespace bass::testing
