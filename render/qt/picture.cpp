#include "ui/render_picture.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "document/document.h"
#include "ui/draw_spectra.h"
#include "ui/painter_surface.h"

namespace kestrel::ui {
namespace {

// Paints the view on an open painter; false when there was nothing to draw.
bool Paint(CKestrelDoc &doc, ViewState &v, QPainter &painter, int width, int height) {
  PainterSurface surface(painter);
  return PaintView(doc, v, surface, ClientRect{0, 0, width, height}).painted;
}

}  // namespace

bool RenderProjectPicture(CKestrelDoc &doc, const ViewState &view, const std::string &path,
                          int width, int height, std::string &error) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    error = "the picture size must lie between 1 and " + std::to_string(kMaxPictureSide) +
            " pixels on each side";
    return false;
  }
  const QString file = QString::fromStdString(path);
  const QString suffix = QFileInfo(file).suffix().toLower();
  ViewState v = view;
  const char *nothing = "the document has no simulated lines to draw";
  const char *cannotWrite = "the file cannot be written";

  if (suffix == "svg") {
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setTitle("Kestrel");
    QPainter painter;
    if (!painter.begin(&svg)) {
      error = cannotWrite;
      return false;
    }
    const bool painted = Paint(doc, v, painter, width, height);
    if (!painter.end()) {
      error = cannotWrite;
      return false;
    }
    if (!painted) error = nothing;
    return painted;
  }
  if (suffix == "pdf") {
    QPdfWriter pdf(file);
    // One point per pixel: the page is the picture.
    pdf.setResolution(72);
    pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point),
                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setCreator("Kestrel");
    QPainter painter;
    if (!painter.begin(&pdf)) {
      error = cannotWrite;
      return false;
    }
    painter.setWindow(0, 0, width, height);
    painter.setViewport(0, 0, pdf.width(), pdf.height());
    const bool painted = Paint(doc, v, painter, width, height);
    painter.end();
    if (!painted) error = nothing;
    return painted;
  }
  if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) {
    error = "unknown picture type '" + suffix.toStdString() + "' (use .png, .svg or .pdf)";
    return false;
  }
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  bool painted = false;
  {
    QPainter painter(&image);
    painted = Paint(doc, v, painter, width, height);
  }
  if (!painted) {
    error = nothing;
    return false;
  }
  if (!image.save(file)) {
    error = cannotWrite;
    return false;
  }
  return true;
}

}  // namespace kestrel::ui
