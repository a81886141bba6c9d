#include "editor/x11/cairocanvas_x11.h"

#include <cmath>

#include "editor/utf8text.h"

namespace bass {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kEllipsis = "\xe2\x80\xa6";  // U+2026

double advance(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// A path of the ellipse inside bounds, built under a scaled matrix that is undone again so the
// pen keeps its width all round.
void ellipsePath(cairo_t* cr, const Rect& bounds, double startRadians, double endRadians, bool negative) {
  cairo_save(cr);
  cairo_translate(cr, bounds.x + bounds.w / 2.0, bounds.y + bounds.h / 2.0);
  cairo_scale(cr, bounds.w / 2.0, bounds.h / 2.0);
  cairo_new_path(cr);
  if (negative) {
    cairo_arc_negative(cr, 0, 0, 1, startRadians, endRadians);
  } else {
    cairo_arc(cr, 0, 0, 1, startRadians, endRadians);
  }
  cairo_restore(cr);
}

void stroke(cairo_t* cr, Argb colour, float penWidth) {
  setSourceArgb(cr, colour);
  cairo_set_line_width(cr, penWidth);
  cairo_stroke(cr);
}

}  // namespace

void setSourceArgb(cairo_t* cr, Argb colour) {
  cairo_set_source_rgba(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0, (colour & 0xff) / 255.0,
                        ((colour >> 24) & 0xff) / 255.0);
}

constexpr double kSmallestTextScale = 0.85;

void selectTextFont(cairo_t* cr, float sizePx, bool bold, const char* family) {
  cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, sizePx);
}

std::string fitText(cairo_t* cr, const std::string& text, double width) {
  if (advance(cr, text) <= width) return text;
  // Character starts: bytes that are not UTF-8 continuation bytes.
  size_t keep = text.size();
  while (keep > 0) {
    do {
      --keep;
    } while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80);
    std::string cut = text.substr(0, keep);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    cut += kEllipsis;
    if (advance(cr, cut) <= width) return cut;
  }
  return advance(cr, kEllipsis) <= width ? kEllipsis : "";
}

CairoCanvas::CairoCanvas(cairo_t* context) : cr(context) {
  if (!usable()) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

bool CairoCanvas::usable() const { return cr != nullptr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

void CairoCanvas::scaleWorld(float sx, float sy) {
  if (usable()) cairo_scale(cr, sx, sy);
}

void CairoCanvas::clear(Argb colour) {
  if (!usable()) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  setSourceArgb(cr, colour);
  cairo_paint(cr);
  cairo_restore(cr);
}

void CairoCanvas::fillRect(const Rect& r, Argb colour) {
  if (!usable()) return;
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  setSourceArgb(cr, colour);
  cairo_fill(cr);
}

void CairoCanvas::fillEllipse(const Rect& bounds, Argb colour) {
  if (!usable() || bounds.w <= 0 || bounds.h <= 0) return;
  ellipsePath(cr, bounds, 0, 2 * kPi, false);
  setSourceArgb(cr, colour);
  cairo_fill(cr);
}

void CairoCanvas::drawEllipse(const Rect& bounds, Argb colour, float penWidth) {
  if (!usable() || bounds.w <= 0 || bounds.h <= 0) return;
  ellipsePath(cr, bounds, 0, 2 * kPi, false);
  stroke(cr, colour, penWidth);
}

// Degrees clockwise from +x with y down are cairo's angle direction too.
void CairoCanvas::drawArc(const Rect& bounds, float startDegrees, float sweepDegrees, Argb colour, float penWidth) {
  if (!usable() || bounds.w <= 0 || bounds.h <= 0 || sweepDegrees == 0) return;
  const double start = startDegrees * kPi / 180.0;
  const double end = (startDegrees + sweepDegrees) * kPi / 180.0;
  ellipsePath(cr, bounds, start, end, sweepDegrees < 0);
  stroke(cr, colour, penWidth);
}

void CairoCanvas::drawLine(Point from, Point to, Argb colour, float penWidth) {
  if (!usable()) return;
  cairo_new_path(cr);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  stroke(cr, colour, penWidth);
}

void CairoCanvas::drawPolyline(const Point* points, int count, Argb colour, float penWidth) {
  if (!usable() || points == nullptr || count < 2) return;
  cairo_new_path(cr);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
  stroke(cr, colour, penWidth);
}

void CairoCanvas::drawText(const std::string& given, const Rect& r, const TextStyle& style, Argb colour) {
  if (!usable() || given.empty() || r.w <= 0 || r.h <= 0 || !(style.sizePx > 0)) return;
  // Ill-formed UTF-8 (a file name) would put the context into an error state for good.
  const std::string text = withValidUtf8(given);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  cairo_clip(cr);
  selectTextFont(cr, style.sizePx, style.bold, kTextFontFamily);
  // A label a little too wide keeps all its letters: in the condensed face, and if need be up to
  // 15 % smaller; only longer texts are cut.
  if (advance(cr, text) > r.w) {
    selectTextFont(cr, style.sizePx, style.bold, kCondensedFontFamily);
    const double condensed = advance(cr, text);
    if (condensed > r.w && condensed * kSmallestTextScale <= r.w) {
      cairo_set_font_size(cr, style.sizePx * r.w / condensed);
    }
  }
  const std::string shown = fitText(cr, text, r.w);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double width = advance(cr, shown);
  const double x = style.align == Align::kCentre ? r.x + (r.w - width) / 2.0 : r.x;
  // The line box (ascent and descent) centred in r.
  const double baseline = r.y + (r.h - (font.ascent + font.descent)) / 2.0 + font.ascent;
  cairo_move_to(cr, x, baseline);
  setSourceArgb(cr, colour);
  cairo_show_text(cr, shown.c_str());
  cairo_restore(cr);
}

}  // namespace bass
