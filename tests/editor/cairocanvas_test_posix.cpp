// The Linux canvas on an image surface: what one text draws must not depend on the texts drawn
// before it.
#include <gtest/gtest.h>

#include <cairo.h>

#include "editor/palette.h"
#include "editor/x11/cairocanvas_x11.h"

namespace bass::testing {
namespace {

// Pixels in a box of an RGB24 surface that differ from the background.
int inkIn(cairo_surface_t* surface, int x, int y, int w, int h, uint32_t background) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int ink = 0;
  for (int row = y; row < y + h; ++row) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(data + row * stride);
    for (int col = x; col < x + w; ++col) ink += (pixels[col] & 0xffffff) != (background & 0xffffff);
  }
  return ink;
}

TEST(CairoCanvas, TextWithInvalidUtf8IsDrawnAndLeavesLaterTextsAlone) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 90);
  cairo_t* cr = cairo_create(surface);
  {
    CairoCanvas canvas(cr);
    canvas.clear(kPalette.panel);
    const TextStyle style{14.0f, false, Align::kLeft};
    canvas.drawText("Bass \xff\xfe name", {0, 0, 300, 30}, style, kPalette.text);
    // Too wide for its box: cut with an ellipsis after the replacement characters.
    canvas.drawText("\xc3\x28 \xe2\x82 cut short and far too long for this box", {0, 30, 120, 30}, style,
                    kPalette.text);
    canvas.drawText("Later", {0, 60, 300, 30}, style, kPalette.text);
  }
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  EXPECT_GT(inkIn(surface, 0, 0, 300, 30, kPalette.panel), 50) << "the invalid name drew nothing";
  EXPECT_GT(inkIn(surface, 0, 30, 120, 30, kPalette.panel), 50) << "the cut text drew nothing";
  EXPECT_GT(inkIn(surface, 0, 60, 300, 30, kPalette.panel), 50) << "a text after the invalid one drew nothing";
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace bass::testing
