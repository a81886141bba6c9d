// The editor's canvas on Windows: GDI+ through its flat interface, drawing onto a device
// context with anti-aliasing. Each element creates its pen, brush or font, draws and deletes
// them again, so nothing but the fallback font family outlives a call. Text is set in Segoe UI;
// text too wide for its box is set in a narrower face (and up to 15 % smaller), and cut with an
// ellipsis drawn here when even that does not fit, whatever the system's fonts are.
#pragma once

#include <windows.h>

#include <string>

#include "editor/canvas.h"

namespace Gdiplus {
class GpGraphics;
}

namespace bass {

class GdiplusCanvas final : public Canvas {
 public:
  // Draws onto dc until destroyed; GDI+ must be started. When no graphics object can be made
  // on dc, every call draws nothing.
  explicit GdiplusCanvas(HDC dc);
  ~GdiplusCanvas() override;
  GdiplusCanvas(const GdiplusCanvas&) = delete;
  GdiplusCanvas& operator=(const GdiplusCanvas&) = delete;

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
  Gdiplus::GpGraphics* graphics = nullptr;
};

// The family texts are set in; where it is missing, the generic sans-serif family.
constexpr const wchar_t* kTextFontFamily = L"Segoe UI";
// The narrower faces for texts too wide for their box, the first the system has: Calibri, part
// of Windows since Vista; DejaVu Sans Condensed, which the Linux editor uses and Wine finds among
// the host's fonts. Without either, the regular family.
constexpr const wchar_t* kNarrowFontFamilies[] = {L"Calibri", L"DejaVu Sans Condensed"};

enum class TextFace { kRegular, kNarrow };

// A text as fitted into its box: the characters shown (the whole text, or its longest start
// followed by an ellipsis, or nothing when not even the ellipsis fits), the face and size they
// are set in, and their width as measured (negative when GDI+ could not measure it).
struct FittedText {
  std::wstring shown;
  TextFace face;
  float sizePx;
  float width;
};

// Fits text into width logical units on graphics, whose world transform counts (hinting makes
// small sizes relatively wider): whole in the regular face if it fits; else whole in the narrow
// face, at its own size or down to 85 % of it; else cut in the narrow face at its own size.
FittedText fitText(Gdiplus::GpGraphics* graphics, const std::wstring& text, float width, const TextStyle& style);

// The width of text on one line in face at sizePx, in graphics' logical units; negative when it
// cannot be measured.
float measureText(Gdiplus::GpGraphics* graphics, const std::wstring& text, TextFace face, float sizePx, bool bold);

// Forgets the generic sans-serif family kept for texts once GDI+ has been shut down for good
// (the family belongs to that GDI+ session); the next text looks it up again.
void forgetFallbackFontFamily();

// GDI+ sessions started by editors and not yet shut down.
int liveGdiplusSessions();

}  // namespace bass
