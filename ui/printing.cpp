/*
 * Keeps the program's one printer, made on first use as a high-resolution landscape QPrinter,
 * decides the pixel area a view counts as filling, and draws a view's figure onto a printer page
 * through a painter-backed surface.
 */
#include "ui/printing.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "render/page_layout.h"
#include "render/qt/painter_surface.h"

namespace kestrel::ui {

namespace {

std::unique_ptr<QPrinter> NewPrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setPageOrientation(QPageLayout::Landscape);
  return printer;
}

}  // namespace

QPrinter &SharedPrinter() {
  // Built on the first call and kept until exit, so every caller shares the same settings.
  static const std::unique_ptr<QPrinter> printer = NewPrinter();
  return *printer;
}

render::ClientRect ShownArea(const QWidget &view) {
  if (view.isVisible() && view.width() > 0 && view.height() > 0)
    return {0, 0, view.width(), view.height()};
  // Before the view is shown, it falls back to the primary screen's usable area.
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    if (area.width() > 0 && area.height() > 0) return {0, 0, area.width(), area.height()};
  }
  // Last resort when there is no screen or its area is empty.
  return {0, 0, 1200, 600};
}

bool PrintView(CKestrelDoc &doc, render::ViewState &view, QPrinter &printer,
               render::ClientRect screen) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // No window or viewport: one unit is one printer dot, so the picture is
  // drawn at the printer's resolution rather than stretched from a screen.
  render::PainterSurface surface(painter);
  const render::Figure figure =
      render::FigureOfView(view, printer.width(), printer.height(), printer.resolution());
  const bool printed = render::DrawFigure(doc, view, surface, figure, screen);
  // The painter is ended whether or not anything was drawn.
  painter.end();
  return printed;
}

}  // namespace kestrel::ui
