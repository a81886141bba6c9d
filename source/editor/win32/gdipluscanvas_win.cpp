#include "editor/win32/gdipluscanvas_win.h"

#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "editor/win32/widestring_win.h"

namespace bass {

namespace {

namespace gdip = Gdiplus::DllExports;
using Gdiplus::GpBrush;
using Gdiplus::GpFont;
using Gdiplus::GpFontFamily;
using Gdiplus::GpGraphics;
using Gdiplus::GpPen;
using Gdiplus::GpSolidFill;
using Gdiplus::GpStringFormat;
using Gdiplus::Ok;

// Owners that delete their GDI+ object when the element is drawn.
struct PenDeleter {
  void operator()(GpPen* pen) const { gdip::GdipDeletePen(pen); }
};
struct BrushDeleter {
  void operator()(GpSolidFill* brush) const { gdip::GdipDeleteBrush(brush); }
};
struct FontDeleter {
  void operator()(GpFont* font) const { gdip::GdipDeleteFont(font); }
};
struct FamilyDeleter {
  void operator()(GpFontFamily* family) const { gdip::GdipDeleteFontFamily(family); }
};
struct FormatDeleter {
  void operator()(GpStringFormat* format) const { gdip::GdipDeleteStringFormat(format); }
};
using Pen = std::unique_ptr<GpPen, PenDeleter>;
using Brush = std::unique_ptr<GpSolidFill, BrushDeleter>;
using Font = std::unique_ptr<GpFont, FontDeleter>;
using FontFamily = std::unique_ptr<GpFontFamily, FamilyDeleter>;
using StringFormat = std::unique_ptr<GpStringFormat, FormatDeleter>;

// Null when GDI+ refuses.
Pen makePen(Argb colour, float width) {
  GpPen* pen = nullptr;
  if (gdip::GdipCreatePen1(colour, width, Gdiplus::UnitWorld, &pen) != Ok) return nullptr;
  return Pen(pen);
}

Brush makeBrush(Argb colour) {
  GpSolidFill* brush = nullptr;
  if (gdip::GdipCreateSolidFill(colour, &brush) != Ok) return nullptr;
  return Brush(brush);
}

// The generic sans-serif family texts fall back to when the system lacks the editor's font.
// Looked up when first needed and kept, never deleted: GDI+ owns it.
GpFontFamily* fallbackFamily = nullptr;

GpFontFamily* genericSansSerif() {
  if (fallbackFamily == nullptr) {
    GpFontFamily* family = nullptr;
    if (gdip::GdipGetGenericFontFamilySansSerif(&family) == Ok) fallbackFamily = family;
  }
  return fallbackFamily;
}

// Null when the system has no family of that name.
FontFamily findFamily(const wchar_t* name) {
  GpFontFamily* family = nullptr;
  if (gdip::GdipCreateFontFamilyFromName(name, nullptr, &family) != Ok) return nullptr;
  return FontFamily(family);
}

constexpr float kSmallestTextScale = 0.85f;
// Each try at a smaller size is this much below the last (as a part of the full size): hinting
// does not scale widths in proportion, so the size the width asks for may still be too wide.
constexpr float kTextScaleStep = 0.02f;
constexpr wchar_t kEllipsis[] = L"\x2026";
constexpr wchar_t kDotsEllipsis[] = L"...";

bool isLowSurrogate(wchar_t c) { return c >= 0xdc00 && c <= 0xdfff; }

// The families, format and measuring of one text: one line, centred vertically, never wrapped.
// GDI+'s own ellipsis trimming stays on as a guard, but texts are fitted before they are drawn,
// so it does not come into play (and under Wine it cuts without an ellipsis).
class TextSetter {
 public:
  TextSetter(GpGraphics* graphics, const TextStyle& style) : graphics(graphics), style(style) {
    ownRegular = findFamily(kTextFontFamily);
    regular = ownRegular != nullptr ? ownRegular.get() : genericSansSerif();
    GpStringFormat* created = nullptr;
    if (regular == nullptr || gdip::GdipCreateStringFormat(0, LANG_NEUTRAL, &created) != Ok) return;
    StringFormat made(created);
    const Gdiplus::StringAlignment align =
        style.align == Align::kCentre ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear;
    if (gdip::GdipSetStringFormatLineAlign(made.get(), Gdiplus::StringAlignmentCenter) != Ok ||
        gdip::GdipSetStringFormatAlign(made.get(), align) != Ok ||
        gdip::GdipSetStringFormatFlags(made.get(), Gdiplus::StringFormatFlagsNoWrap) != Ok ||
        gdip::GdipSetStringFormatTrimming(made.get(), Gdiplus::StringTrimmingEllipsisCharacter) != Ok) {
      return;
    }
    stringFormat = std::move(made);
  }

  bool usable() const { return regular != nullptr && stringFormat != nullptr; }
  GpStringFormat* format() const { return stringFormat.get(); }

  Font font(TextFace face, float sizePx) const {
    GpFontFamily* family = regular;
    if (face == TextFace::kNarrow) {
      if (!narrowLooked) {
        for (const wchar_t* name : kNarrowFontFamilies) {
          ownNarrow = findFamily(name);
          if (ownNarrow != nullptr) break;
        }
        narrowLooked = true;
      }
      if (ownNarrow != nullptr) family = ownNarrow.get();
    }
    GpFont* created = nullptr;
    const int fontStyle = style.bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
    if (gdip::GdipCreateFont(family, sizePx, fontStyle, Gdiplus::UnitPixel, &created) != Ok) return nullptr;
    return Font(created);
  }

  // Width in logical units of text on one line, unbounded; negative when GDI+ refuses.
  float measure(const std::wstring& text, GpFont* font) const {
    const Gdiplus::RectF unbounded(0, 0, 0, 0);
    Gdiplus::RectF bounds;
    if (gdip::GdipMeasureString(graphics, text.c_str(), static_cast<INT>(text.size()), font, &unbounded,
                                stringFormat.get(), &bounds, nullptr, nullptr) != Ok) {
      return -1;
    }
    return bounds.Width;
  }

  // Fills fitted and answers the font it is set in (null when none can be made).
  Font fit(const std::wstring& text, float width, FittedText& fitted) const {
    fitted = FittedText{text, TextFace::kRegular, style.sizePx, -1};
    Font regularFont = font(TextFace::kRegular, style.sizePx);
    if (regularFont == nullptr) return nullptr;
    fitted.width = measure(text, regularFont.get());
    // Unmeasurable text is drawn as it is and left to GDI+.
    if (fitted.width <= width) return regularFont;

    // A text a little too wide keeps all its letters: in the narrow face, and if need be smaller.
    Font narrowFont = font(TextFace::kNarrow, style.sizePx);
    const float narrowWidth = narrowFont == nullptr ? -1 : measure(text, narrowFont.get());
    if (narrowWidth < 0) return regularFont;
    fitted.face = TextFace::kNarrow;
    fitted.width = narrowWidth;
    if (narrowWidth <= width) return narrowFont;
    float scale = std::max(width / narrowWidth, kSmallestTextScale);
    for (;; scale = std::max(scale - kTextScaleStep, kSmallestTextScale)) {
      Font smaller = font(TextFace::kNarrow, style.sizePx * scale);
      const float smallerWidth = smaller == nullptr ? -1 : measure(text, smaller.get());
      if (smallerWidth >= 0 && smallerWidth <= width) {
        fitted.sizePx = style.sizePx * scale;
        fitted.width = smallerWidth;
        return smaller;
      }
      if (scale <= kSmallestTextScale) break;
    }

    // Longer texts are cut, in the narrow face at full size.
    fitted.shown = cut(text, width, narrowFont.get(), fitted.width);
    return narrowFont;
  }

 private:
  // The longest start of text (whole characters, trailing spaces dropped) that, followed by an
  // ellipsis, is at most width wide in font; empty when not even the ellipsis fits. shownWidth
  // gets the width of what is answered.
  std::wstring cut(const std::wstring& text, float width, GpFont* font, float& shownWidth) const {
    const std::wstring ellipsis = hasGlyph(font, kEllipsis[0]) ? kEllipsis : kDotsEllipsis;
    const auto withEllipsis = [&](size_t keep) {
      std::wstring start = text.substr(0, keep);
      while (!start.empty() && start.back() == L' ') start.pop_back();
      return start + ellipsis;
    };
    shownWidth = measure(ellipsis, font);
    if (shownWidth < 0 || shownWidth > width) {
      shownWidth = 0;
      return std::wstring();
    }
    // Cuts fall before a character, never inside a surrogate pair. Binary search for the
    // longest that fits: keeping fewer characters never makes the text wider.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < text.size(); ++i) {
      if (!isLowSurrogate(text[i])) cuts.push_back(i);
    }
    size_t fits = 0;  // characters kept in the longest start known to fit
    size_t lo = 0;
    size_t hi = cuts.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const float w = measure(withEllipsis(cuts[mid]), font);
      if (w >= 0 && w <= width) {
        fits = cuts[mid];
        shownWidth = w;
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return withEllipsis(fits);
  }

  // Whether font has a glyph of its own for c, so the ellipsis never shows as a missing-glyph box.
  bool hasGlyph(GpFont* font, wchar_t c) const {
    LOGFONTW logFont{};
    if (gdip::GdipGetLogFontW(font, graphics, &logFont) != Ok) return false;
    const HFONT gdiFont = CreateFontIndirectW(&logFont);
    const HDC dc = CreateCompatibleDC(nullptr);
    bool found = false;
    if (gdiFont != nullptr && dc != nullptr) {
      const HGDIOBJ old = SelectObject(dc, gdiFont);
      WORD glyph = 0xffff;
      found = GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xffff;
      SelectObject(dc, old);
    }
    if (dc != nullptr) DeleteDC(dc);
    if (gdiFont != nullptr) DeleteObject(gdiFont);
    return found;
  }

  GpGraphics* graphics;
  TextStyle style;
  FontFamily ownRegular;
  GpFontFamily* regular = nullptr;
  mutable FontFamily ownNarrow;
  mutable bool narrowLooked = false;
  StringFormat stringFormat;
};

}  // namespace

void forgetFallbackFontFamily() { fallbackFamily = nullptr; }

GdiplusCanvas::GdiplusCanvas(HDC dc) {
  Gdiplus::GpGraphics* created = nullptr;
  if (gdip::GdipCreateFromHDC(dc, &created) != Ok) return;
  graphics = created;
  gdip::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
  gdip::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAliasGridFit);
}

GdiplusCanvas::~GdiplusCanvas() {
  if (graphics != nullptr) gdip::GdipDeleteGraphics(graphics);
}

void GdiplusCanvas::scaleWorld(float sx, float sy) {
  if (graphics != nullptr) gdip::GdipScaleWorldTransform(graphics, sx, sy, Gdiplus::MatrixOrderPrepend);
}

void GdiplusCanvas::clear(Argb colour) {
  if (graphics != nullptr) gdip::GdipGraphicsClear(graphics, colour);
}

void GdiplusCanvas::fillRect(const Rect& r, Argb colour) {
  if (graphics == nullptr) return;
  if (Brush brush = makeBrush(colour)) gdip::GdipFillRectangle(graphics, brush.get(), r.x, r.y, r.w, r.h);
}

void GdiplusCanvas::fillEllipse(const Rect& bounds, Argb colour) {
  if (graphics == nullptr) return;
  if (Brush brush = makeBrush(colour)) {
    gdip::GdipFillEllipse(graphics, brush.get(), bounds.x, bounds.y, bounds.w, bounds.h);
  }
}

void GdiplusCanvas::drawEllipse(const Rect& bounds, Argb colour, float penWidth) {
  if (graphics == nullptr) return;
  if (Pen pen = makePen(colour, penWidth)) {
    gdip::GdipDrawEllipse(graphics, pen.get(), bounds.x, bounds.y, bounds.w, bounds.h);
  }
}

void GdiplusCanvas::drawArc(const Rect& bounds, float startDegrees, float sweepDegrees, Argb colour, float penWidth) {
  if (graphics == nullptr) return;
  if (Pen pen = makePen(colour, penWidth)) {
    gdip::GdipDrawArc(graphics, pen.get(), bounds.x, bounds.y, bounds.w, bounds.h, startDegrees, sweepDegrees);
  }
}

void GdiplusCanvas::drawLine(Point from, Point to, Argb colour, float penWidth) {
  if (graphics == nullptr) return;
  if (Pen pen = makePen(colour, penWidth)) gdip::GdipDrawLine(graphics, pen.get(), from.x, from.y, to.x, to.y);
}

void GdiplusCanvas::drawPolyline(const Point* points, int count, Argb colour, float penWidth) {
  if (graphics == nullptr || points == nullptr || count < 2) return;
  std::vector<Gdiplus::PointF> line;
  line.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) line.emplace_back(points[i].x, points[i].y);
  if (Pen pen = makePen(colour, penWidth)) gdip::GdipDrawLines(graphics, pen.get(), line.data(), count);
}

void GdiplusCanvas::drawText(const std::string& text, const Rect& r, const TextStyle& style, Argb colour) {
  if (graphics == nullptr || text.empty() || !(r.w > 0) || !(r.h > 0) || !(style.sizePx > 0)) return;
  const TextSetter setter(graphics, style);
  if (!setter.usable()) return;
  FittedText fitted;
  const Font font = setter.fit(toUtf16(text), r.w, fitted);
  if (font == nullptr || fitted.shown.empty()) return;
  const Brush brush = makeBrush(colour);
  if (brush == nullptr) return;
  const Gdiplus::RectF layout(r.x, r.y, r.w, r.h);
  gdip::GdipDrawString(graphics, fitted.shown.c_str(), static_cast<INT>(fitted.shown.size()), font.get(), &layout,
                       setter.format(), brush.get());
}

FittedText fitText(Gdiplus::GpGraphics* graphics, const std::wstring& text, float width, const TextStyle& style) {
  FittedText fitted{std::wstring(), TextFace::kRegular, style.sizePx, -1};
  if (graphics == nullptr || text.empty()) return fitted;
  const TextSetter setter(graphics, style);
  if (setter.usable()) setter.fit(text, width, fitted);
  return fitted;
}

float measureText(Gdiplus::GpGraphics* graphics, const std::wstring& text, TextFace face, float sizePx, bool bold) {
  if (graphics == nullptr) return -1;
  const TextSetter setter(graphics, TextStyle{sizePx, bold, Align::kLeft});
  if (!setter.usable()) return -1;
  const Font font = setter.font(face, sizePx);
  return font == nullptr ? -1 : setter.measure(text, font.get());
}

}  // namespace bass
