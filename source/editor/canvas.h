// The drawing surface the editor paints on: filled and stroked shapes and one-line text on the
// 1040 x 900 logical canvas, mapped onto the window by a world scale.
#pragma once

#include <cstdint>
#include <string>

namespace bass {

using Argb = uint32_t;  // 0xAARRGGBB

struct Rect {
  float x;
  float y;
  float w;
  float h;
};

struct Point {
  float x;
  float y;
};

enum class Align { kLeft, kCentre };

struct TextStyle {
  float sizePx;
  bool bold;
  Align align;
};

// Every call draws one element in logical units. A call that fails leaves only its own element
// out; the next call draws as usual.
class Canvas {
 public:
  virtual ~Canvas() = default;

  // Logical x is multiplied by sx and y by sy from here on.
  virtual void scaleWorld(float sx, float sy) = 0;
  virtual void clear(Argb colour) = 0;
  virtual void fillRect(const Rect& r, Argb colour) = 0;
  virtual void fillEllipse(const Rect& bounds, Argb colour) = 0;
  virtual void drawEllipse(const Rect& bounds, Argb colour, float penWidth) = 0;
  // Angles in degrees, clockwise from the positive x axis (y points down), as GDI+ has them.
  virtual void drawArc(const Rect& bounds, float startDegrees, float sweepDegrees, Argb colour, float penWidth) = 0;
  virtual void drawLine(Point from, Point to, Argb colour, float penWidth) = 0;
  virtual void drawPolyline(const Point* points, int count, Argb colour, float penWidth) = 0;
  // UTF-8 text on one line, centred vertically in r, never wrapped, cut with an ellipsis when
  // it does not fit.
  virtual void drawText(const std::string& text, const Rect& r, const TextStyle& style, Argb colour) = 0;
};

}  // namespace bass
