#include "editor/painter.h"

#include <cmath>

#include "editor/palette.h"
#include "params/paramtable.h"
#include "params/valuetext.h"

namespace bass {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr float kArcStart = 135.0f;
constexpr float kArcSweep = 270.0f;

constexpr TextStyle style(float size, bool bold, Align align) { return {size, bold, align}; }

constexpr const char* kFooterHelp =
    "Drag: adjust / Shift: fine / Double-click: reset / Mouse wheel: adjust / MIDI keyboard: play";

constexpr const char* kHelpLines[kNumPages][2] = {
    {"Sub bypasses the synth filter and distortion. Final EQ, compression and pump affect the complete bass.",
     "Click a preset name to browse. SAVE AS stores a .vornbass file. A/B comparison lasts while the editor "
     "stays open."},
    {"4/4 SYNC ducks every quarter note. EXTERNAL SC follows the kick routed to the optional sidechain input.",
     "TRANSFORM combines cutoff, drive and wobble. Tune its three destinations to design your own macro."},
    {"", ""},
    {"Chorus, phaser, flanger, delay and reverb work above FX LOW CUT. MONO BELOW protects the low end.",
     "Click a preset name to browse. SAVE AS stores a .vornbass file. A/B comparison lasts while the editor "
     "stays open."},
};

void paintLogo(Canvas& canvas) {
  const Point outline[] = {{25, 51}, {32, 25}, {47, 36}, {62, 25}, {69, 51}, {47, 67}, {25, 51}};
  canvas.drawPolyline(outline, 7, kPalette.accent, 2.5f);
  canvas.drawLine({32, 25}, {28, 14}, kPalette.accent, 2.5f);
  canvas.drawLine({35, 27}, {33, 16}, kPalette.accent, 2.5f);
  canvas.drawLine({62, 25}, {66, 14}, kPalette.accent, 2.5f);
  canvas.drawLine({59, 27}, {61, 16}, kPalette.accent, 2.5f);
}

// A filled button with its text centred on it.
void paintButton(Canvas& canvas, const Rect& r, Argb fill, const char* text, float size, Argb colour) {
  canvas.fillRect(r, fill);
  canvas.drawText(text, r, style(size, true, Align::kCentre), colour);
}

void paintHeader(Canvas& canvas, const EditorFrame& frame) {
  paintLogo(canvas);
  canvas.drawText("VORN BASS 1.0", {85, 20, 385, 42}, style(21, true, Align::kLeft), kPalette.text);
  canvas.drawText("DEEP FOUNDATIONS / WARMTH / MOVEMENT", {87, 59, 370, 22}, style(10, false, Align::kLeft),
                  kPalette.textDim);
  canvas.fillRect(kPresetField, kPalette.panel);
  canvas.drawText(frame.presetDisplayName, kPresetNameText, style(11, true, Align::kLeft), kPalette.accent);
  canvas.drawText("<", kPreviousPresetButton, style(19, true, Align::kCentre), kPalette.text);
  canvas.drawText(">", kNextPresetButton, style(19, true, Align::kCentre), kPalette.text);
  canvas.drawText(frame.userPreset ? "USER PRESET" : "40 FACTORY PRESETS", kPresetKindText,
                  style(10, false, Align::kLeft), kPalette.textDim);
  auto barFill = [&](HeaderButton button) {
    return frame.hoverButton == button ? kHoveredButtonFill : kPalette.panel;
  };
  paintButton(canvas, kSaveAsButton, barFill(HeaderButton::kSaveAs), "SAVE AS...", 10, kPalette.accent);
  paintButton(canvas, kLoadButton, barFill(HeaderButton::kLoad), "LOAD...", 10, kPalette.text);
  paintButton(canvas, kFolderButton, barFill(HeaderButton::kFolder), "FOLDER", 10, kPalette.text);
  paintButton(canvas, kPlayButton, kPalette.panel, "PLAY", 9, kPalette.accent);
  paintButton(canvas, kStopAllButton, kStopButtonFill, "STOP ALL", 9, kPalette.accentWarm);
}

// A panel with its coloured bar on the left, and its title and section mark on one line from
// headingY.
void paintPanel(Canvas& canvas, float y, float height, Argb barColour, const std::string& title, const char* mark,
                float headingY) {
  canvas.fillRect({22, y, 996, height}, kPalette.panel);
  canvas.fillRect({22, y, 3, height}, barColour);
  canvas.drawText(title, {38, headingY, 939, 21}, style(13, true, Align::kLeft), kPalette.text);
  canvas.drawText(mark, {979, headingY, 26, 21}, style(11, true, Align::kLeft), barColour);
}

void paintCore(Canvas& canvas, const EditorFrame& frame) {
  paintPanel(canvas, 122, 185, kPalette.accent, "THE CORE", "01", 130);
  canvas.drawText("Sub stays centered / MIDI mono + legato / 2 synth layers", {430, 130, 570, 20},
                  style(11, false, Align::kCentre), kPalette.textDim);
  paintButton(canvas, kCompareButton, kPalette.panel, frame.abCurrent == 0 ? "COMPARE: A" : "COMPARE: B", 10,
              kPalette.accent);
  paintButton(canvas, kCopyButton, kPalette.panel, "COPY TO OTHER", 9, kPalette.text);
  canvas.drawText("PRESET LOCKS:", {615, 278, 125, 24}, style(10, true, Align::kLeft), kPalette.textDim);
  // The lock captions sit low enough that PUMP clears the CUTOFF value above it; SUB keeps level
  // with it.
  canvas.drawText("SUB", {750, 260, 120, 20}, style(9, true, Align::kCentre), kPalette.textDim);
  canvas.drawText("PUMP", {890, 260, 120, 20}, style(9, true, Align::kCentre), kPalette.textDim);
}

void paintTabs(Canvas& canvas, int page) {
  for (int i = 0; i < kNumPages; ++i) {
    const bool current = i == page;
    paintButton(canvas, tabRect(i), current ? kSelectedTabFill : kPalette.panel, kPageNames[i], 12,
                current ? kPalette.accent : kPalette.text);
  }
}

void paintHelpLines(Canvas& canvas, int page) {
  canvas.drawText(kHelpLines[page][0], {38, 766, 964, 25}, style(11, false, Align::kCentre), kPalette.textDim);
  canvas.drawText(kHelpLines[page][1], {38, 804, 964, 25}, style(11, false, Align::kCentre), kPalette.textDim);
}

void paintFooter(Canvas& canvas, const EditorFrame& frame, const std::vector<EditorControl>& controls) {
  canvas.fillRect({22, 875, 996, 1}, kPalette.line);
  canvas.drawText(footerText(frame, controls), {24, 879, 885, 20}, style(10, false, Align::kLeft), kPalette.textDim);
  canvas.drawText("VORN AUDIO", {922, 879, 96, 20}, style(10, false, Align::kCentre), kPalette.textDim);
}

}  // namespace

void paintKnob(Canvas& canvas, const EditorControl& control, double value, bool hovered) {
  const float cx = control.x;
  const float cy = control.y;
  const float r = control.w;
  const Argb colour = valueColour(control.paramId);
  const Rect ring{cx - r - 4, cy - r - 4, 2 * r + 8, 2 * r + 8};
  canvas.fillEllipse({cx - r, cy - r, 2 * r, 2 * r}, kKnobBodyFill);
  canvas.drawArc(ring, kArcStart, kArcSweep, kPalette.line, 3);
  canvas.drawArc(ring, kArcStart, kArcSweep * static_cast<float>(value), colour, 3);
  const double angle = (kArcStart + kArcSweep * value) * kDegreesToRadians;
  const float dx = static_cast<float>(std::cos(angle)) * r;
  const float dy = static_cast<float>(std::sin(angle)) * r;
  canvas.drawLine({cx + 0.48f * dx, cy + 0.48f * dy}, {cx + 0.83f * dx, cy + 0.83f * dy}, kPalette.text, 2.3f);
  canvas.drawText(control.label, {cx - 38, cy - r - 23, 76, 18}, style(9, true, Align::kCentre), kPalette.textDim);
  canvas.drawText(formatParameterValue(control.paramId, value), {cx - 44, cy + r + 7, 88, 20},
                  style(10, false, Align::kCentre), colour);
  if (hovered) canvas.drawEllipse({cx - r - 8, cy - r - 8, 2 * r + 16, 2 * r + 16}, kHoverRing, 1);
}

void paintSelector(Canvas& canvas, const EditorControl& control, double value) {
  const Rect box{control.x, control.y, control.w, control.h};
  canvas.fillRect(box, kSelectorFill);
  canvas.drawText(control.label, {box.x, box.y - 21, box.w, 19}, style(9, true, Align::kLeft), kPalette.textDim);
  canvas.drawText(formatParameterValue(control.paramId, value) + "  v", box, style(11, true, Align::kCentre),
                  valueColour(control.paramId));
}

void paintEqGraph(Canvas& canvas, const ParamValues& values) {
  canvas.fillRect({22, 752, 996, 110}, kPalette.panel);
  canvas.drawText("EQ RESPONSE + OUTPUT SPECTRUM", {36, 756, 400, 18}, style(9, true, Align::kLeft),
                  kPalette.textDim);
  for (const Rect& bar : spectrumBars(values)) {
    if (bar.h > 0.0f) canvas.fillRect(bar, kSpectrumBarFill);
  }
  canvas.drawLine({42, 814}, {996, 814}, kPalette.line, 1);
  const std::array<Point, kEqCurvePoints> curve = eqCurve(values);
  canvas.drawPolyline(curve.data(), kEqCurvePoints, kPalette.accentWarm, 2);
  // Each frequency label centred under the curve's point for that frequency.
  const struct {
    const char* text;
    double frequency;
  } axis[] = {{"20 Hz", 20}, {"100 Hz", 100}, {"1 kHz", 1000}, {"10 kHz", 10000}};
  for (const auto& label : axis) {
    const float x = eqCurveX(label.frequency);
    canvas.drawText(label.text, {x - 30, 844, 60, 17}, style(9, false, Align::kCentre), kPalette.textDim);
  }
}

std::string footerText(const EditorFrame& frame, const std::vector<EditorControl>& controls) {
  if (frame.hoverIndex < 0 || frame.hoverIndex >= static_cast<int>(controls.size())) return kFooterHelp;
  const uint32_t id = controls[static_cast<size_t>(frame.hoverIndex)].paramId;
  return std::string(kParamTable[id].name) + " / " + formatParameterValue(id, frame.values[id]);
}

void paintEditor(Canvas& canvas, const EditorFrame& frame, const std::vector<EditorControl>& controls, int width,
                 int height) {
  const int page = frame.page >= 0 && frame.page < kNumPages ? frame.page : 0;
  canvas.scaleWorld(static_cast<float>(width) / kCanvasWidth, static_cast<float>(height) / kCanvasHeight);
  canvas.clear(kPalette.background);
  paintHeader(canvas, frame);
  paintCore(canvas, frame);
  paintTabs(canvas, page);
  // The page's heading sits 4 units higher than THE CORE's, so that it clears the labels of the
  // first row's selectors below it.
  paintPanel(canvas, 365, 375, kPalette.accentWarm, kPageNames[page], "02", 369);
  if (page == kEqPage) {
    paintEqGraph(canvas, frame.values);
  } else {
    paintHelpLines(canvas, page);
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    const EditorControl& control = controls[i];
    if (!isShownOnPage(control, page)) continue;
    const double value = frame.values[control.paramId];
    if (control.isSelector) {
      paintSelector(canvas, control, value);
    } else {
      paintKnob(canvas, control, value, static_cast<int>(i) == frame.hoverIndex);
    }
  }
  paintFooter(canvas, frame, controls);
}

}  // namespace bass
