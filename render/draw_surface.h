// The small drawing interface that plot rendering draws through.
//
// The renderer knows nothing of widgets or paint devices: the screen, the
// printer, the picture exports and the tests each supply a surface. It
// offers only what the plot needs: solid pens of any colour and width,
// lines, polylines, filled rectangles, text in an opaque box and the size
// that a text takes, so that labels can be placed apart from each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::render {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb &, const Rgb &) = default;
};

// A colour stored as 0x00BBGGRR (red in the low byte), as the settings
// store and the document keep colours.
inline Rgb RgbFromColorRef(std::uint32_t c) {
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
          static_cast<int>((c >> 16) & 0xFF)};
}
inline std::uint32_t ColorRefFromRgb(Rgb c) {
  return static_cast<std::uint32_t>(c.r & 0xFF) | (static_cast<std::uint32_t>(c.g & 0xFF) << 8) |
         (static_cast<std::uint32_t>(c.b & 0xFF) << 16);
}

struct PixelPoint {
  int x = 0, y = 0;
  friend bool operator==(const PixelPoint &, const PixelPoint &) = default;
};

struct PixelLine {
  PixelPoint from, to;
};

// Horizontal placement of a text relative to its anchor; the anchor's y is
// always the top of the text.
enum class TextAlign { Left, Centre };

class DrawSurface {
 public:
  virtual ~DrawSurface() = default;
  // Makes a solid pen current; false when the pen could not be created, in
  // which case the previous pen stays current.
  virtual bool SelectPen(Rgb colour, int width) = 0;
  virtual void Lines(const std::vector<PixelLine> &lines) = 0;
  virtual void Polyline(const std::vector<PixelPoint> &points) = 0;
  // Fills [left, right) x [top, bottom) without outline.
  virtual void FillRect(int left, int top, int right, int bottom, Rgb colour) = 0;
  // Black text in an opaque white box, top edge at y.
  virtual void Text(int x, int y, const std::string &text, TextAlign align) = 0;

  // The box that Text draws, in surface pixels, for the current font.
  virtual int TextWidth(const std::string &text) = 0;
  virtual int TextHeight() = 0;
  // Text from now on in the surface's font at this size in points, which a
  // surface turns into its own pixels (a printer's are much finer than a
  // screen's); 0 returns to the surface's own font size.
  virtual void SetTextPoints(double points) = 0;
  // Pen widths are given in screen pixels; a surface whose pixels are
  // finer draws them this many of its own pixels wide, so that a line keeps
  // its thickness on paper. 1 on the screen.
  virtual void SetPenScale(double scale) = 0;

  void Line(int x0, int y0, int x1, int y1) { Lines({PixelLine{{x0, y0}, {x1, y1}}}); }
};

// A surface that draws nothing: for running a paint for what it computes
// (the curve's maximum, the window of a first look) without strokes.
class NullSurface : public DrawSurface {
 public:
  bool SelectPen(Rgb, int) override { return true; }
  void Lines(const std::vector<PixelLine> &) override {}
  void Polyline(const std::vector<PixelPoint> &) override {}
  void FillRect(int, int, int, int, Rgb) override {}
  void Text(int, int, const std::string &, TextAlign) override {}
  int TextWidth(const std::string &) override { return 0; }
  int TextHeight() override { return 0; }
  void SetTextPoints(double) override {}
  void SetPenScale(double) override {}
};

}  // namespace kestrel::render
