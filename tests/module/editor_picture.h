// What the editor window tests check in a capture, on every platform: its pixels, and the
// colours the layout fixes at logical points, at any content scale.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/canvas.h"
#include "editor/eqgraph.h"
#include "editor/layout.h"
#include "editor/palette.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace bass::moduletest {

// The CUTOFF knob in THE CORE: centre, and the radius of its track and value arc.
constexpr float kCutoffX = 930.0f;
constexpr float kCutoffY = 205.0f;
constexpr float kCutoffArcRadius = 40.0f;

// One channel-wise comparison of 0x00RRGGBB colours: the largest difference of a channel.
inline int colourDistance(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
    largest = std::max(largest, d);
  }
  return largest;
}

// The pixels of a window's client area as read from the screen, top row first, 0x00RRGGBB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xff000000u;  // off the capture: matches nothing
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xffffffu;
  }

  // The smallest distance to colour among the pixels within radius of (x, y).
  int bestDistance(int x, int y, int radius, uint32_t colour) const {
    int best = 256;
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) best = std::min(best, colourDistance(at(x + dx, y + dy), colour));
    }
    return best;
  }
};

// A capture of the editor drawn at a content scale, checked in logical coordinates.
class EditorPicture {
 public:
  EditorPicture(Capture captured, double scale) : capture(std::move(captured)), scale(scale) {}

  // A fill is exact on a 24-bit screen, within two steps per channel.
  ::testing::AssertionResult fillAt(float x, float y, Argb colour) const {
    const int px = pixel(x);
    const int py = pixel(y);
    const uint32_t seen = capture.at(px, py);
    if (colourDistance(seen, colour & 0xffffff) <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(x, y, px, py) << " is " << hex(seen) << ", expected fill "
                                         << hex(colour & 0xffffff);
  }

  // A stroke is anti-aliased: its best pixel in a small patch comes close to the pen's colour.
  ::testing::AssertionResult strokeNear(float x, float y, Argb colour) const {
    const int px = pixel(x);
    const int py = pixel(y);
    const int radius = std::max(1, static_cast<int>(std::lround(1.5 * scale)));
    const int best = capture.bestDistance(px, py, radius, colour & 0xffffff);
    if (best <= kStrokeTolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(x, y, px, py) << " (" << hex(capture.at(px, py))
                                         << ") has no pixel within " << radius << " closer than " << best
                                         << " to stroke " << hex(colour & 0xffffff);
  }

  // Text is drawn (a font was found): some pixel in the box comes close to the text's colour.
  ::testing::AssertionResult textIn(const Rect& box, Argb colour) const {
    int best = 256;
    for (int y = pixel(box.y); y < pixel(box.y + box.h); ++y) {
      for (int x = pixel(box.x); x < pixel(box.x + box.w); ++x)
        best = std::min(best, colourDistance(capture.at(x, y), colour & 0xffffff));
    }
    if (best <= kStrokeTolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no pixel closer than " << best << " to text colour "
                                         << hex(colour & 0xffffff) << " in (" << box.x << ", " << box.y << ", " << box.w
                                         << ", " << box.h << ")";
  }

  // The point of the CUTOFF knob's arc a fraction of the way along its 270 degrees.
  static Point cutoffArc(double fraction) {
    const double radians = (135.0 + 270.0 * fraction) * 3.14159265358979323846 / 180.0;
    return {kCutoffX + kCutoffArcRadius * static_cast<float>(std::cos(radians)),
            kCutoffY + kCutoffArcRadius * static_cast<float>(std::sin(radians))};
  }

  // Value arc up to the value, track past it.
  void expectCutoffArc(double value) const {
    const Point inside = cutoffArc(value / 2);
    const Point past = cutoffArc((value + 1) / 2);
    EXPECT_TRUE(strokeNear(inside.x, inside.y, kPalette.accent)) << "value arc at " << value;
    EXPECT_TRUE(strokeNear(past.x, past.y, kPalette.line)) << "track past " << value;
  }

  // What every page shows where nothing else is drawn, and the tab of the current page.
  void expectLayout(int page, double cutoff) const {
    EXPECT_TRUE(fillAt(4, 4, kPalette.background)) << "top-left corner";
    EXPECT_TRUE(fillAt(1035, 895, kPalette.background)) << "bottom-right corner";
    EXPECT_TRUE(fillAt(230, 205, kPalette.panel)) << "THE CORE between TRANSFORM and WOBBLE";
    EXPECT_TRUE(fillAt(30, 730, kPalette.panel)) << "page panel, left of the first column";
    EXPECT_TRUE(textIn({85, 20, 385, 42}, kPalette.text)) << "the title VORN BASS 1.0";
    for (int tab = 0; tab < kNumPages; ++tab) {
      EXPECT_TRUE(
          fillAt(30.0f + 250.0f * static_cast<float>(tab), 335, tab == page ? kSelectedTabFill : kPalette.panel))
          << "tab " << tab << " on page " << page;
    }
    // Left of the EQ curve on its page; background below the page panel elsewhere.
    EXPECT_TRUE(fillAt(30, 800, page == kEqPage ? kPalette.panel : kPalette.background)) << "lower area, page " << page;
    expectCutoffArc(cutoff);
  }

  // On the EQ page, with every band at 0.3 or more (a bar of 20 units or more): each band's bar
  // at its centre frequency on the curve's axis, and the panel halfway between two bars. Looked
  // at below the curve and above the axis labels.
  void expectSpectrumBars() const {
    constexpr float y = 838;
    const Argb bar = blend(kSpectrumBarFill, kPalette.panel);
    float previous = 0;
    for (int band = 0; band < kSpectrumBars; ++band) {
      const float centre = eqCurveX(25.0 * std::pow(2.0, 0.8 * band));
      EXPECT_TRUE(fillAt(centre, y, bar)) << "bar of band " << band;
      if (band > 0) {
        EXPECT_TRUE(fillAt((previous + centre) / 2, y, kPalette.panel)) << "before band " << band;
      }
      previous = centre;
    }
  }

  Capture capture;
  double scale;

 private:
  // Near-black panels and the track are 24-31 steps apart, accent and track far more.
  static constexpr int kStrokeTolerance = 12;

  // A partly transparent colour drawn over an opaque one.
  static Argb blend(Argb over, Argb under) {
    const double alpha = ((over >> 24) & 0xff) / 255.0;
    Argb mixed = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double top = (over >> shift) & 0xff;
      const double bottom = (under >> shift) & 0xff;
      mixed |= static_cast<Argb>(std::lround(bottom + (top - bottom) * alpha)) << shift;
    }
    return mixed;
  }
  int pixel(float logical) const { return static_cast<int>(std::floor(logical * scale)); }
  std::string describe(float x, float y, int px, int py) const {
    char text[96];
    std::snprintf(text, sizeof text, "logical (%g, %g) = pixel (%d, %d) at scale %g", x, y, px, py, scale);
    return text;
  }
  static std::string hex(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06x", static_cast<unsigned>(colour));
    return text;
  }
};

// Gives the controller an EQ with a shape and a spectrum as the processor would report it while
// a note plays; answers the curve the EQ page must then draw.
inline std::array<Point, kEqCurvePoints> showShapedEqAndSpectrum(Steinberg::Vst::IEditController& controller) {
  const struct {
    Steinberg::Vst::ParamID id;
    double plain;
  } eq[] = {{kLowShelfGain, 6}, {kLowMidGain, -5}, {kLowMidFrequency, 350}, {kHighMidGain, 4},
            {kHighMidFrequency, 2500}, {kHighShelfGain, -8}};
  for (const auto& band : eq) controller.setParamNormalized(band.id, toNormalized(band.id, band.plain));
  for (int band = 0; band < kSpectrumBars; ++band) {
    controller.setParamNormalized(kSpectrumFirst + band, 0.85 - 0.05 * band);
  }
  ParamValues values{};
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) values[id] = controller.getParamNormalized(id);
  return eqCurve(values);
}

}  // namespace bass::moduletest
