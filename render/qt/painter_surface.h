// The drawing surface on a QPainter: the screen, printers, images, SVG and
// PDF files all draw through it.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "render/draw_surface.h"

namespace kestrel::render {

class PainterSurface : public DrawSurface {
 public:
  explicit PainterSurface(QPainter &painter);
  bool SelectPen(Rgb colour, int width) override;
  void Lines(const std::vector<PixelLine> &lines) override;
  void Polyline(const std::vector<PixelPoint> &points) override;
  void FillRect(int left, int top, int right, int bottom, Rgb colour) override;
  void Text(int x, int y, const std::string &text, TextAlign align) override;
  int TextWidth(const std::string &text) override;
  int TextHeight() override;
  void SetTextPoints(double points) override;
  void SetPenScale(double scale) override;

 private:
  // Metrics of the painter's font on its own device, whose resolution may
  // be a printer's.
  QFontMetrics Metrics() const;
  QPainter &painter_;
  QFont ownFont_;
  double penScale_ = 1.0;
};

}  // namespace kestrel::render
