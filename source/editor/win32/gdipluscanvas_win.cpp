#include "editor/win32/gdipluscanvas_win.h"

#include <gdiplus.h>

#include <memory>
#include <vector>

#include "editor/win32/widestring_win.h"

namespace bass {

namespace {

namespace gdip = Gdiplus::DllExports;
using Gdiplus::GpBrush;
using Gdiplus::GpFont;
using Gdiplus::GpFontFamily;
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
  if (graphics == nullptr || text.empty()) return;

  // "Segoe UI" when the system has it, else the generic sans-serif family, else no text.
  FontFamily ownFamily;
  GpFontFamily* family = nullptr;
  if (gdip::GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &family) == Ok) {
    ownFamily.reset(family);
  } else {
    family = genericSansSerif();
  }
  if (family == nullptr) return;

  GpFont* createdFont = nullptr;
  const int fontStyle = style.bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
  if (gdip::GdipCreateFont(family, style.sizePx, fontStyle, Gdiplus::UnitPixel, &createdFont) != Ok) return;
  const Font font(createdFont);
  const Brush brush = makeBrush(colour);
  if (brush == nullptr) return;

  // One line, centred vertically, never wrapped, cut with an ellipsis when too long.
  GpStringFormat* createdFormat = nullptr;
  if (gdip::GdipCreateStringFormat(0, LANG_NEUTRAL, &createdFormat) != Ok) return;
  const StringFormat format(createdFormat);
  const Gdiplus::StringAlignment align =
      style.align == Align::kCentre ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear;
  if (gdip::GdipSetStringFormatLineAlign(format.get(), Gdiplus::StringAlignmentCenter) != Ok ||
      gdip::GdipSetStringFormatAlign(format.get(), align) != Ok ||
      gdip::GdipSetStringFormatFlags(format.get(), Gdiplus::StringFormatFlagsNoWrap) != Ok ||
      gdip::GdipSetStringFormatTrimming(format.get(), Gdiplus::StringTrimmingEllipsisCharacter) != Ok) {
    return;
  }

  const std::wstring wide = toUtf16(text);
  const Gdiplus::RectF layout(r.x, r.y, r.w, r.h);
  gdip::GdipDrawString(graphics, wide.c_str(), static_cast<INT>(wide.size()), font.get(), &layout, format.get(),
                       brush.get());
}

}  // namespace bass
