// A drawing surface that remembers every call, for tests and diagnostics.
// Its font is a plain model of a real one: every character is 0.6 of the
// font's size wide and a line is 1.25 of it high, the size being the point
// size at the surface's resolution (dpi), so a test can set it up as a
// screen or as a printer and check where the texts went.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "render/draw_surface.h"

namespace kestrel::render {

class RecordingSurface : public DrawSurface {
 public:
  enum class Kind { Pen, Lines, Polyline, Fill, Text };
  struct Op {
    Kind kind = Kind::Pen;
    // The pen current when the op was drawn (for Pen: the pen selected).
    Rgb colour;
    int width = 0;
    std::vector<PixelLine> lines;
    std::vector<PixelPoint> points;
    int left = 0, top = 0, right = 0, bottom = 0;  // Fill
    Rgb fill;                                      // Fill
    std::string text;                              // Text
    PixelPoint anchor;                             // Text
    TextAlign align = TextAlign::Left;             // Text
    double fontPoints = 0.0;                       // Text: font size drawn at
    int boxLeft = 0, boxWidth = 0, boxHeight = 0;  // Text: its opaque box
  };

  std::vector<Op> ops;
  // Pens whose creation should fail, to exercise the renderer's message.
  bool failPens = false;
  // Dots per inch, and the font size that SetTextPoints(0) returns to.
  double dpi = 96.0;
  double defaultPoints = 9.0;
  double penScale = 1.0;

  bool SelectPen(Rgb colour, int width) override {
    if (failPens) return false;
    colour_ = colour;
    width_ = width;
    Op op = Current(Kind::Pen);
    ops.push_back(op);
    return true;
  }
  void Lines(const std::vector<PixelLine> &lines) override {
    Op op = Current(Kind::Lines);
    op.lines = lines;
    ops.push_back(std::move(op));
  }
  void Polyline(const std::vector<PixelPoint> &points) override {
    Op op = Current(Kind::Polyline);
    op.points = points;
    ops.push_back(std::move(op));
  }
  void FillRect(int left, int top, int right, int bottom, Rgb colour) override {
    Op op = Current(Kind::Fill);
    op.left = left;
    op.top = top;
    op.right = right;
    op.bottom = bottom;
    op.fill = colour;
    ops.push_back(std::move(op));
  }
  void Text(int x, int y, const std::string &text, TextAlign align) override {
    Op op = Current(Kind::Text);
    op.text = text;
    op.anchor = {x, y};
    op.align = align;
    op.fontPoints = Points();
    op.boxWidth = TextWidth(text);
    op.boxHeight = TextHeight();
    op.boxLeft = align == TextAlign::Centre ? x - op.boxWidth / 2 : x;
    ops.push_back(std::move(op));
  }
  int TextWidth(const std::string &text) override {
    return static_cast<int>(std::ceil(0.6 * FontPixels() * static_cast<double>(text.size())));
  }
  int TextHeight() override { return static_cast<int>(std::ceil(1.25 * FontPixels())); }
  void SetTextPoints(double points) override { points_ = points; }
  void SetPenScale(double scale) override { penScale = scale; }

  // Every line drawn with the given pen, in drawing order.
  std::vector<PixelLine> LinesWithPen(Rgb colour, int width) const {
    std::vector<PixelLine> out;
    for (const Op &op : ops)
      if (op.kind == Kind::Lines && op.colour == colour && op.width == width)
        out.insert(out.end(), op.lines.begin(), op.lines.end());
    return out;
  }
  std::vector<const Op *> OfKind(Kind kind) const {
    std::vector<const Op *> out;
    for (const Op &op : ops)
      if (op.kind == kind) out.push_back(&op);
    return out;
  }

 private:
  Op Current(Kind kind) const {
    Op op;
    op.kind = kind;
    op.colour = colour_;
    op.width = width_;
    return op;
  }
  double Points() const { return points_ > 0.0 ? points_ : defaultPoints; }
  double FontPixels() const { return Points() * dpi / 72.0; }
  Rgb colour_;
  int width_ = 1;
  double points_ = 0.0;
};

}  // namespace kestrel::render
