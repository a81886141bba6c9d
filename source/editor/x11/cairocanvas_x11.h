// The editor's canvas on Linux: cairo drawing onto any cairo context (the window's back buffer
// here), anti-aliased, with text in DejaVu Sans; text too wide for its box is set condensed (and
// up to 15 % smaller), and cut with an ellipsis when even that does not fit.
#pragma once

#include <cairo.h>

#include <string>

#include "editor/canvas.h"

namespace bass {

// The family every text is set in: Debian's fonts-dejavu-core installs it, and fontconfig
// substitutes its default sans-serif face where it is missing.
constexpr const char* kTextFontFamily = "DejaVu Sans";
// The same face condensed (fonts-dejavu-extra); where it is missing fontconfig gives the plain one.
constexpr const char* kCondensedFontFamily = "DejaVu Sans Condensed";

class CairoCanvas final : public Canvas {
 public:
  // Draws onto cr (not owned) until destroyed; a context in an error state draws nothing.
  explicit CairoCanvas(cairo_t* cr);
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void scaleWorld(float sx, float sy) override;
  void clear(Argb colour) override;
  void fillRect(const Rect& r, Argb colour) override;
  void fillEllipse(const Rect& bounds, Argb colour) override;
  void drawEllipse(const Rect& bounds, Argb colour, float penWidth) override;
  void drawArc(const Rect& bounds, float startDegrees, float sweepDegrees, Argb colour, float penWidth) override;
  void drawLine(Point from, Point to, Argb colour, float penWidth) override;
  void drawPolyline(const Point* points, int count, Argb colour, float penWidth) override;
  void drawText(const std::string& text, const Rect& r, const TextStyle& style, Argb colour) override;

 private:
  bool usable() const;

  cairo_t* cr;
};

// Sets cr's font to family (the text family unless told) at sizePx.
void selectTextFont(cairo_t* cr, float sizePx, bool bold, const char* family = kTextFontFamily);
// The longest start of text (well-formed UTF-8, cut between whole characters) that, followed by "…", is at most width
// wide in cr's current font; text itself when it fits.
std::string fitText(cairo_t* cr, const std::string& text, double width);
void setSourceArgb(cairo_t* cr, Argb colour);

}  // namespace bass
