#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/painter.h"
#include "editor/palette.h"
#include "params/paramtable.h"
#include "params/valuetext.h"
#include "editor_doubles.h"

namespace bass::testing {
namespace {

constexpr Argb kText = kPalette.text, kDim = kPalette.textDim, kAccent = kPalette.accent,
               kWarm = kPalette.accentWarm, kPanel = kPalette.panel;

EditorFrame defaultFrame(int page = 0) {
  EditorFrame frame;
  frame.values = defaultNormalizedValues();
  frame.presetDisplayName = "DEEP ROOTS";
  frame.page = page;
  return frame;
}

RecordingCanvas painted(const EditorFrame& frame, int width = kCanvasWidth, int height = kCanvasHeight) {
  RecordingCanvas canvas;
  paintEditor(canvas, frame, controlTable(), width, height);
  return canvas;
}

void expectRect(const Rect& actual, const Rect& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.w, expected.w);
  EXPECT_FLOAT_EQ(actual.h, expected.h);
}

struct TextRow {
  const char* text;
  Rect rect;
  float size;
  bool bold;
  Align align;
  Argb colour;
};

constexpr Align L = Align::kLeft, C = Align::kCentre;

TEST(Painter, DrawsTheHeaderCoreAndTabsTextsInOrder) {
  const TextRow expected[] = {
      {"VORN BASS 1.0", {85, 20, 385, 42}, 21, true, L, kText},
      {"DEEP FOUNDATIONS / WARMTH / MOVEMENT", {87, 59, 370, 22}, 10, false, L, kDim},
      {"DEEP ROOTS", {494, 26, 306, 43}, 11, true, L, kAccent},
      {"<", {814, 26, 28, 43}, 19, true, C, kText},
      {">", {846, 26, 28, 43}, 19, true, C, kText},
      {"40 FACTORY PRESETS", {478, 74, 138, 20}, 10, false, L, kDim},
      {"SAVE AS...", {620, 74, 104, 21}, 10, true, C, kAccent},
      {"LOAD...", {734, 74, 64, 21}, 10, true, C, kText},
      {"FOLDER", {809, 74, 70, 21}, 10, true, C, kText},
      {"PLAY", {895, 91, 32, 21}, 9, true, C, kAccent},
      {"STOP ALL", {933, 91, 76, 21}, 9, true, C, kWarm},
      {"THE CORE", {38, 130, 939, 21}, 13, true, L, kText},
      {"01", {979, 130, 26, 21}, 11, true, L, kAccent},
      {"Sub stays centered / MIDI mono + legato / 2 synth layers", {430, 130, 570, 20}, 11, false, C, kDim},
      {"COMPARE: A", {32, 278, 100, 24}, 10, true, C, kAccent},
      {"COPY TO OTHER", {142, 278, 100, 24}, 9, true, C, kText},
      {"PRESET LOCKS:", {615, 278, 125, 24}, 10, true, L, kDim},
      {"SUB", {750, 260, 120, 20}, 9, true, C, kDim},
      {"PUMP", {890, 260, 120, 20}, 9, true, C, kDim},
      {"SYNTH / SUB", {22, 320, 246, 30}, 12, true, C, kAccent},
      {"MOTION / PUMP", {272, 320, 246, 30}, 12, true, C, kText},
      {"EQ / DYNAMICS", {522, 320, 246, 30}, 12, true, C, kText},
      {"SPACE / FX", {772, 320, 246, 30}, 12, true, C, kText},
      {"SYNTH / SUB", {38, 369, 939, 21}, 13, true, L, kText},
      {"02", {979, 369, 26, 21}, 11, true, L, kWarm},
      {"Sub bypasses the synth filter and distortion. Final EQ, compression and pump affect the complete bass.",
       {38, 766, 964, 25}, 11, false, C, kDim},
      {"Click a preset name to browse. SAVE AS stores a .vornbass file. A/B comparison lasts while the editor stays "
       "open.",
       {38, 804, 964, 25}, 11, false, C, kDim},
  };
  const std::vector<DrawCall> texts = painted(defaultFrame()).of(DrawCall::kText);
  ASSERT_GT(texts.size(), std::size(expected) + 2);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(texts[i].text, expected[i].text);
    expectRect(texts[i].rect, expected[i].rect);
    EXPECT_FLOAT_EQ(texts[i].style.sizePx, expected[i].size);
    EXPECT_EQ(texts[i].style.bold, expected[i].bold);
    EXPECT_EQ(texts[i].style.align, expected[i].align);
    EXPECT_EQ(texts[i].colour, expected[i].colour);
  }
  // The footer comes last: the help line and the maker mark.
  const DrawCall& help = texts[texts.size() - 2];
  EXPECT_EQ(help.text, "Drag: adjust / Shift: fine / Double-click: reset / Mouse wheel: adjust / MIDI keyboard: play");
  expectRect(help.rect, {24, 879, 885, 20});
  EXPECT_EQ(texts.back().text, "VORN AUDIO");
  expectRect(texts.back().rect, {922, 879, 96, 20});
}

TEST(Painter, FillsTheCanvasPanelsButtonsAndTabs) {
  const RecordingCanvas canvas = painted(defaultFrame(1));
  ASSERT_GE(canvas.calls.size(), 3u);
  EXPECT_EQ(canvas.calls[0].kind, DrawCall::kScale);
  EXPECT_EQ(canvas.calls[1].kind, DrawCall::kClear);
  EXPECT_EQ(canvas.calls[1].colour, kPalette.background);
  const struct {
    Rect rect;
    Argb colour;
  } expected[] = {
      {{478, 26, 401, 43}, kPanel},          {{620, 74, 104, 21}, kPanel},   {{734, 74, 64, 21}, kPanel},
      {{809, 74, 70, 21}, kPanel},           {{895, 91, 32, 21}, kPanel},    {{933, 91, 76, 21}, 0xff412e24},
      {{22, 122, 996, 185}, kPanel},         {{22, 122, 3, 185}, kAccent},   {{32, 278, 100, 24}, kPanel},
      {{142, 278, 100, 24}, kPanel},         {{22, 320, 246, 30}, kPanel},   {{272, 320, 246, 30}, 0xff2d4539},
      {{522, 320, 246, 30}, kPanel},         {{772, 320, 246, 30}, kPanel},  {{22, 365, 996, 375}, kPanel},
      {{22, 365, 3, 375}, kWarm},
  };
  const std::vector<DrawCall> fills = canvas.of(DrawCall::kFillRect);
  ASSERT_GT(fills.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    expectRect(fills[i].rect, expected[i].rect);
    EXPECT_EQ(fills[i].colour, expected[i].colour);
  }
  expectRect(fills.back().rect, {22, 875, 996, 1});
  EXPECT_EQ(fills.back().colour, kPalette.line);

  // The logo: a closed outline and four strokes, 2.5 wide in accent.
  const std::vector<DrawCall> outline = canvas.of(DrawCall::kPolyline);
  ASSERT_EQ(outline.size(), 1u);
  ASSERT_EQ(outline[0].points.size(), 7u);
  EXPECT_FLOAT_EQ(outline[0].points.front().x, outline[0].points.back().x);
  EXPECT_FLOAT_EQ(outline[0].points[3].x, 62);
  EXPECT_FLOAT_EQ(outline[0].penWidth, 2.5f);
  EXPECT_EQ(outline[0].colour, kAccent);
}

TEST(Painter, ShowsTheStateOfPresetCompareAndHoveredButtons) {
  EditorFrame frame = defaultFrame();
  frame.userPreset = true;
  frame.abCurrent = 1;
  frame.hoverButton = HeaderButton::kLoad;
  const RecordingCanvas canvas = painted(frame);
  EXPECT_NE(canvas.text("USER PRESET"), nullptr);
  EXPECT_EQ(canvas.text("40 FACTORY PRESETS"), nullptr);
  EXPECT_NE(canvas.text("COMPARE: B"), nullptr);
  const std::vector<DrawCall> fills = canvas.of(DrawCall::kFillRect);
  EXPECT_EQ(fills[1].colour, kPanel);               // SAVE AS...
  EXPECT_EQ(fills[2].colour, kHoveredButtonFill);  // LOAD...
  EXPECT_EQ(fills[3].colour, kPanel);               // FOLDER

  frame.hoverButton = HeaderButton::kPresetField;  // nothing changes colour
  for (const DrawCall& fill : painted(frame).of(DrawCall::kFillRect)) EXPECT_NE(fill.colour, kHoveredButtonFill);
}

TEST(Painter, DrawsOnlyTheCurrentPagesControls) {
  const char* const atSharedCorner[kNumPages] = {"OSC A WAVE", "WOBBLE RATE", "EQ ENABLE", "MOD EFFECT"};
  for (int page = 0; page < kNumPages; ++page) {
    SCOPED_TRACE(page);
    const RecordingCanvas canvas = painted(defaultFrame(page));
    int boxesAtCorner = 0;
    for (const DrawCall& fill : canvas.of(DrawCall::kFillRect)) {
      if (fill.rect.x == 33 && fill.rect.y == 405) ++boxesAtCorner;
    }
    EXPECT_EQ(boxesAtCorner, 1);
    EXPECT_NE(canvas.text(atSharedCorner[page]), nullptr);
    for (const EditorControl& control : controlTable()) {
      const bool shown = isShownOnPage(control, page);
      if (control.label[0] != '\0') {
        EXPECT_EQ(canvas.text(control.label) != nullptr, shown) << control.label;
      }
    }
    // The EQ graph replaces the help lines on its page.
    EXPECT_EQ(canvas.text("EQ RESPONSE + OUTPUT SPECTRUM") != nullptr, page == kEqPage);
    EXPECT_EQ(canvas.of(DrawCall::kPolyline).size(), page == kEqPage ? 2u : 1u);
  }
  EXPECT_NE(painted(defaultFrame(1)).text("TRANSFORM combines cutoff, drive and wobble. Tune its three destinations "
                                          "to design your own macro."),
            nullptr);
}

TEST(Painter, KnobSweepsItsValueAndPointsAlongIt) {
  const EditorControl& cutoff = controlTable()[5];
  ASSERT_STREQ(cutoff.label, "CUTOFF");
  const struct {
    double value;
    float sweep;
    Point inner, outer;
  } cases[] = {
      {0.0, 0, {930 - 0.48f * 36 * 0.70710678f, 205 + 0.48f * 36 * 0.70710678f},
       {930 - 0.83f * 36 * 0.70710678f, 205 + 0.83f * 36 * 0.70710678f}},
      {0.5, 135, {930, 205 - 0.48f * 36}, {930, 205 - 0.83f * 36}},
      {1.0, 270, {930 + 0.48f * 36 * 0.70710678f, 205 + 0.48f * 36 * 0.70710678f},
       {930 + 0.83f * 36 * 0.70710678f, 205 + 0.83f * 36 * 0.70710678f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    RecordingCanvas canvas;
    paintKnob(canvas, cutoff, c.value, false);
    const std::vector<DrawCall> bodies = canvas.of(DrawCall::kFillEllipse);
    ASSERT_EQ(bodies.size(), 1u);
    expectRect(bodies[0].rect, {894, 169, 72, 72});
    EXPECT_EQ(bodies[0].colour, kKnobBodyFill);
    const std::vector<DrawCall> arcs = canvas.of(DrawCall::kArc);
    ASSERT_EQ(arcs.size(), 2u);
    for (const DrawCall& arc : arcs) {
      expectRect(arc.rect, {890, 165, 80, 80});
      EXPECT_FLOAT_EQ(arc.start, 135);
      EXPECT_FLOAT_EQ(arc.penWidth, 3);
    }
    EXPECT_FLOAT_EQ(arcs[0].sweep, 270);
    EXPECT_EQ(arcs[0].colour, kPalette.line);
    EXPECT_NEAR(arcs[1].sweep, c.sweep, 1e-4);
    EXPECT_EQ(arcs[1].colour, kAccent);
    const std::vector<DrawCall> pointer = canvas.of(DrawCall::kLine);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_NEAR(pointer[0].points[0].x, c.inner.x, 1e-3);
    EXPECT_NEAR(pointer[0].points[0].y, c.inner.y, 1e-3);
    EXPECT_NEAR(pointer[0].points[1].x, c.outer.x, 1e-3);
    EXPECT_NEAR(pointer[0].points[1].y, c.outer.y, 1e-3);
    EXPECT_EQ(pointer[0].colour, kText);
    EXPECT_FLOAT_EQ(pointer[0].penWidth, 2.3f);
    EXPECT_TRUE(canvas.of(DrawCall::kDrawEllipse).empty());
    const std::vector<DrawCall> texts = canvas.of(DrawCall::kText);
    ASSERT_EQ(texts.size(), 2u);
    expectRect(texts[0].rect, {892, 146, 76, 18});
    EXPECT_EQ(texts[0].colour, kDim);
    EXPECT_EQ(texts[1].text, formatParameterValue(kFilterCutoff, c.value));
    expectRect(texts[1].rect, {886, 248, 88, 20});
    EXPECT_EQ(texts[1].colour, kAccent);
  }

  RecordingCanvas hovered;
  paintKnob(hovered, cutoff, 0.3, true);
  const std::vector<DrawCall> ring = hovered.of(DrawCall::kDrawEllipse);
  ASSERT_EQ(ring.size(), 1u);
  expectRect(ring[0].rect, {886, 161, 88, 88});
  EXPECT_EQ(ring[0].colour, kHoverRing);
  EXPECT_FLOAT_EQ(ring[0].penWidth, 1);
}

TEST(Painter, SelectorShowsItsValueWithTheMenuMark) {
  const EditorControl& filterMode = controlTable()[26];
  const EditorControl& character = controlTable()[61];
  ASSERT_STREQ(filterMode.label, "FILTER MODE");
  ASSERT_STREQ(character.label, "CHARACTER");
  RecordingCanvas canvas;
  paintSelector(canvas, filterMode, toNormalized(kFilterMode, 2));
  paintSelector(canvas, character, 0.0);
  const std::vector<DrawCall> fills = canvas.of(DrawCall::kFillRect);
  ASSERT_EQ(fills.size(), 2u);
  expectRect(fills[0].rect, {33, 666, 144, 27});
  EXPECT_EQ(fills[0].colour, kSelectorFill);
  const std::vector<DrawCall> texts = canvas.of(DrawCall::kText);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "FILTER MODE");
  expectRect(texts[0].rect, {33, 645, 144, 19});
  EXPECT_EQ(texts[0].style.align, Align::kLeft);
  EXPECT_EQ(texts[1].text, "HIGH-PASS  v");
  expectRect(texts[1].rect, {33, 666, 144, 27});
  EXPECT_FLOAT_EQ(texts[1].style.sizePx, 11);
  EXPECT_TRUE(texts[1].style.bold);
  EXPECT_EQ(texts[1].colour, kAccent);
  EXPECT_EQ(texts[3].colour, kWarm);
  EXPECT_TRUE(canvas.of(DrawCall::kDrawEllipse).empty());
}

TEST(Painter, FooterNamesTheHoveredControlAndItsValue) {
  EditorFrame frame = defaultFrame();
  frame.values[kStereoWidth] = 0.123;
  frame.hoverIndex = 19;  // WIDTH
  EXPECT_EQ(footerText(frame, controlTable()), "Stereo width / " + formatParameterValue(kStereoWidth, 0.123));
  const RecordingCanvas canvas = painted(frame);
  const std::vector<DrawCall> rings = canvas.of(DrawCall::kDrawEllipse);
  ASSERT_EQ(rings.size(), 1u);
  expectRect(rings[0].rect, {935 - 30, 502 - 30, 60, 60});
  // WIDTH's value is drawn warm although it sits on the first page.
  EXPECT_EQ(canvas.text(formatParameterValue(kStereoWidth, 0.123))->colour, kWarm);
}

TEST(Painter, ScalesTheCanvasToTheClientArea) {
  const struct {
    int width, height;
    float sx, sy;
  } cases[] = {{1040, 900, 1, 1}, {520, 450, 0.5f, 0.5f}, {2080, 1800, 2, 2}, {1040, 450, 1, 0.5f}};
  for (const auto& c : cases) {
    const RecordingCanvas canvas = painted(defaultFrame(), c.width, c.height);
    ASSERT_EQ(canvas.calls[0].kind, DrawCall::kScale);
    EXPECT_FLOAT_EQ(canvas.calls[0].start, c.sx);
    EXPECT_FLOAT_EQ(canvas.calls[0].sweep, c.sy);
  }
}

TEST(Painter, EqGraphStandsSpectrumBarsUnderTheCurve) {
  ParamValues values = defaultNormalizedValues();
  for (int i = 0; i < kSpectrumBars; ++i) values[kSpectrumFirst + i] = i % 2 == 0 ? 0.0 : 1.0;
  values[kSpectrumFirst + 2] = 0.5;
  RecordingCanvas canvas;
  paintEqGraph(canvas, values);
  std::vector<DrawCall> bars;
  for (const DrawCall& fill : canvas.of(DrawCall::kFillRect)) {
    if (fill.colour == kSpectrumBarFill) bars.push_back(fill);
  }
  ASSERT_EQ(bars.size(), 7u);  // six full bars and one half bar; bands at 0 draw nothing
  const std::array<Rect, kSpectrumBars> placed = spectrumBars(values);
  expectRect(bars[0].rect, placed[1]);
  EXPECT_FLOAT_EQ(bars[0].rect.h, 66);
  expectRect(bars[1].rect, placed[2]);
  EXPECT_FLOAT_EQ(bars[1].rect.h, 33);
  const std::vector<DrawCall> lines = canvas.of(DrawCall::kLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].points[0].y, 814);
  EXPECT_EQ(lines[0].colour, kPalette.line);
  const std::vector<DrawCall> curve = canvas.of(DrawCall::kPolyline);
  ASSERT_EQ(curve.size(), 1u);
  EXPECT_EQ(curve[0].points.size(), 180u);
  EXPECT_EQ(curve[0].colour, kWarm);
  EXPECT_FLOAT_EQ(curve[0].penWidth, 2);
  // The axis labels sit under their frequencies on the curve: 20 Hz at its first point, 10 kHz
  // at 954 * log10(500) / 3 units right of it.
  const struct {
    const char* text;
    float centre;
  } axis[] = {{"20 Hz", 42}, {"100 Hz", 42 + 954 * 0.69897f / 3}, {"1 kHz", 42 + 954 * 1.69897f / 3},
              {"10 kHz", 42 + 954 * 2.69897f / 3}};
  for (const auto& label : axis) {
    const DrawCall* text = canvas.text(label.text);
    ASSERT_NE(text, nullptr) << label.text;
    EXPECT_NEAR(text->rect.x + text->rect.w / 2, label.centre, 0.01) << label.text;
    EXPECT_FLOAT_EQ(text->rect.y, 844);
    EXPECT_EQ(text->style.align, Align::kCentre);
  }
  EXPECT_FLOAT_EQ(curve[0].points[0].x, 42);
}

}  // namespace
}  // namespace bass::testing
