// No two texts of the editor cross, and no text crosses a button it is not written on: on every
// page, in both A/B slots, with every control showing the widest value text it can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "editor/painter.h"
#include "editor/palette.h"
#include "params/paramtable.h"
#include "params/valuetext.h"
#include "editor_doubles.h"

namespace bass::testing {
namespace {

// Advance widths of ASCII 32-126 in thousandths of an em, each the wider of the two faces the
// editor is drawn with here: DejaVu Sans (the Linux canvas) and Tahoma (GDI+ under Wine).
constexpr uint16_t kRegularAdvance[95] = {
    318, 401, 460, 838, 636, 977, 780, 275, 390, 390, 547, 838, 318, 363, 318, 382,   //  !"#$%&'()*+,-./
    636, 636, 636, 636, 636, 636, 636, 636, 636, 636, 354, 354, 838, 838, 838, 531,   // 0123456789:;<=>?
    1000, 684, 686, 698, 770, 632, 575, 775, 752, 373, 417, 656, 557, 863, 748, 787,  // @ABCDEFGHIJKLMNO
    603, 787, 695, 635, 611, 732, 684, 989, 685, 611, 685, 390, 382, 390, 838, 546,   // PQRSTUVWXYZ[\]^_
    546, 613, 635, 550, 635, 615, 352, 635, 634, 278, 283, 579, 278, 974, 634, 612,   // `abcdefghijklmno
    635, 635, 411, 521, 392, 634, 592, 818, 592, 592, 525, 636, 382, 636, 838,        // pqrstuvwxyz{|}~
};
constexpr uint16_t kBoldAdvance[95] = {
    348, 456, 521, 838, 696, 1199, 872, 306, 457, 457, 638, 838, 380, 431, 380, 577,   //  !"#$%&'()*+,-./
    696, 696, 696, 696, 696, 696,  696, 696, 696, 696, 400, 400, 838, 838, 838, 580,   // 0123456789:;<=>?
    1000, 774, 762, 734, 830, 683, 683, 821, 837, 483, 500, 775, 637, 995, 837, 850,   // @ABCDEFGHIJKLMNO
    733, 850, 770, 720, 682, 812,  774, 1103, 771, 724, 725, 457, 577, 457, 838, 637,  // PQRSTUVWXYZ[\]^_
    546, 675, 716, 593, 716, 678,  435, 716, 712, 343, 364, 665, 343, 1042, 712, 687,  // `abcdefghijklmno
    716, 716, 493, 595, 478, 712,  652, 924, 645, 652, 582, 712, 637, 712, 838,        // pqrstuvwxyz{|}~
};
// The taller of the two faces' line boxes, ascent plus descent: Tahoma's 1.207 em (DejaVu Sans
// has 1.164).
constexpr float kLineHeightEm = 1.21f;

float textWidth(const std::string& text, const TextStyle& style) {
  const uint16_t* advance = style.bold ? kBoldAdvance : kRegularAdvance;
  float em = 0.0f;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      em += advance[c - 32] / 1000.0f;
    } else if ((c & 0xc0) != 0x80) {
      em += 1.0f;  // a character outside ASCII counts one em
    }
  }
  return em * style.sizePx;
}

// Where a canvas puts a text: its width, cut to its rectangle, placed by its alignment, and its
// line box centred vertically in the rectangle.
Rect textBox(const DrawCall& call) {
  const Rect& r = call.rect;
  const float width = std::min(textWidth(call.text, call.style), r.w);
  const float height = std::min(kLineHeightEm * call.style.sizePx, r.h);
  const float x = call.style.align == Align::kCentre ? r.x + (r.w - width) / 2 : r.x;
  return {x, r.y + (r.h - height) / 2, width, height};
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// The filled boxes a user clicks: buttons, tabs, the preset field and the selectors, told from
// the panels they sit on by their height.
bool isButton(const DrawCall& fill) {
  const Argb colour = fill.colour;
  const bool buttonColour = colour == kPalette.panel || colour == kHoveredButtonFill || colour == kStopButtonFill ||
                            colour == kSelectedTabFill || colour == kSelectorFill;
  return buttonColour && fill.rect.h <= 50;
}

std::string describe(const std::string& text, const Rect& r) {
  std::ostringstream out;
  out << '"' << text << "\" (" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
  return out.str();
}

// For every parameter with a control, the normalized value whose text is the widest it shows.
ParamValues widestValues() {
  ParamValues values = defaultNormalizedValues();
  for (const EditorControl& control : controlTable()) {
    const uint32_t id = control.paramId;
    const int32_t steps = kParamTable[id].stepCount;
    const int points = steps != 0 ? steps : 4000;
    const TextStyle style{control.isSelector ? 11.0f : 10.0f, control.isSelector, Align::kCentre};
    float widest = -1.0f;
    for (int k = 0; k <= points; ++k) {
      const double value = static_cast<double>(k) / points;
      const float width = textWidth(formatParameterValue(id, value), style);
      if (width > widest) {
        widest = width;
        values[id] = value;
      }
    }
  }
  return values;
}

TEST(TextLayout, NoTextCrossesAnotherOrAButtonOnAnyPageWithTheWidestValues) {
  EditorFrame frame;
  frame.values = widestValues();
  frame.presetDisplayName = std::string(60, 'W');  // longer than the field: cut at its end
  // As wide as the widest texts these controls show.
  const TextStyle valueStyle{10, false, Align::kCentre};
  EXPECT_FLOAT_EQ(textWidth(formatParameterValue(kFilterCutoff, frame.values[kFilterCutoff]), valueStyle),
                  textWidth("18000.00 Hz", valueStyle));
  EXPECT_EQ(formatParameterValue(kOutput, frame.values[kOutput]), "-36.00 dB");
  for (int page = 0; page < kNumPages; ++page) {
    for (int ab = 0; ab < 2; ++ab) {
      for (bool userPreset : {false, true}) {
        SCOPED_TRACE("page " + std::to_string(page) + ", slot " + std::to_string(ab) +
                     (userPreset ? ", user preset" : ", factory preset"));
        frame.page = page;
        frame.abCurrent = ab;
        frame.userPreset = userPreset;
        RecordingCanvas canvas;
        paintEditor(canvas, frame, controlTable(), kCanvasWidth, kCanvasHeight);
        std::vector<DrawCall> texts;
        for (const DrawCall& text : canvas.of(DrawCall::kText)) {
          if (!text.text.empty()) texts.push_back(text);
        }
        ASSERT_GT(texts.size(), 40u);
        for (size_t i = 0; i < texts.size(); ++i) {
          const Rect a = textBox(texts[i]);
          for (size_t j = i + 1; j < texts.size(); ++j) {
            const Rect b = textBox(texts[j]);
            EXPECT_FALSE(overlap(a, b)) << describe(texts[i].text, a) << " crosses " << describe(texts[j].text, b);
          }
          for (const DrawCall& fill : canvas.of(DrawCall::kFillRect)) {
            if (!isButton(fill) || inside(a, fill.rect)) continue;
            EXPECT_FALSE(overlap(a, fill.rect))
                << describe(texts[i].text, a) << " crosses the button " << describe("", fill.rect);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace bass::testing
