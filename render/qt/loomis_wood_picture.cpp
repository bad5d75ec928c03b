#include "render/qt/loomis_wood_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

#include "base/atomic_file.h"
#include "render/qt/painter_surface.h"
#include "render/qt/picture.h"

namespace kestrel::render {

bool RenderLoomisWoodPicture(const CKestrelDoc &doc,
                             const std::vector<app::LoomisWoodMember> &members,
                             const LoomisWoodLayout &layout, double dpi, const std::string &path,
                             std::string &error) {
  const std::optional<PictureFormat> format = PictureFormatOf(path);
  if (!format) {
    error = "a picture is written as " + std::string(kPictureExtensions) +
            "; the file name must end in one of them";
    return false;
  }
  if (const std::string problem = PictureSizeProblem(layout.width, layout.height);
      !problem.empty()) {
    error = "the picture size " + problem;
    return false;
  }
  QByteArray data;
  QBuffer out(&data);
  out.open(QIODevice::WriteOnly);
  const int resolution = static_cast<int>(std::lround(dpi));
  auto paint = [&](QPainter &painter) {
    PainterSurface surface(painter);
    DrawLoomisWood(surface, doc, members, layout);
  };
  bool done = false;
  if (*format == PictureFormat::Png) {
    QImage image(layout.width, layout.height, QImage::Format_RGB32);
    if (image.isNull()) {
      error = "there is not enough memory for a picture of this size";
      return false;
    }
    const int perMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      paint(painter);
    }
    done = image.save(&out, "PNG");
  } else if (*format == PictureFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setResolution(resolution);
    svg.setSize(QSize(layout.width, layout.height));
    svg.setViewBox(QRect(0, 0, layout.width, layout.height));
    svg.setTitle("Kestrel");
    QPainter painter;
    if (painter.begin(&svg)) {
      paint(painter);
      done = painter.end();
    }
  } else {
    QPdfWriter pdf(&out);
    pdf.setResolution(resolution);
    const double inch = 72.0 / dpi;
    pdf.setPageLayout(QPageLayout(
        QPageSize(QSizeF(layout.width * inch, layout.height * inch), QPageSize::Point),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setCreator("Kestrel");
    QPainter painter;
    if (painter.begin(&pdf)) {
      painter.setWindow(0, 0, layout.width, layout.height);
      painter.setViewport(0, 0, pdf.width(), pdf.height());
      paint(painter);
      done = painter.end();
    }
  }
  out.close();
  if (!done) {
    error = "the picture could not be drawn";
    return false;
  }
  std::string reason;
  if (!WriteFileAtomically(path, std::string(data.constData(), static_cast<std::size_t>(data.size())),
                           reason)) {
    error = "the file cannot be written (" + reason + ")";
    return false;
  }
  return true;
}

}  // namespace kestrel::render
