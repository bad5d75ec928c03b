// A drawing surface that remembers every call, for tests and diagnostics.
#pragma once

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
  };

  std::vector<Op> ops;
  // Pens whose creation should fail, to exercise the renderer's message.
  bool failPens = false;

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
    ops.push_back(std::move(op));
  }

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
  Rgb colour_;
  int width_ = 1;
};

}  // namespace kestrel::render
