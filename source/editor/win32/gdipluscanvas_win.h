// The editor's canvas on Windows: GDI+ through its flat interface, drawing onto a device
// context with anti-aliasing. Each element creates its pen, brush or font, draws and deletes
// them again, so nothing but the fallback font family outlives a call.
#pragma once

#include <windows.h>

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

// Forgets the generic sans-serif family kept for texts once GDI+ has been shut down for good
// (the family belongs to that GDI+ session); the next text looks it up again.
void forgetFallbackFontFamily();

// GDI+ sessions started by editors and not yet shut down.
int liveGdiplusSessions();

}  // namespace bass
