#include "render/qt/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "base/atomic_file.h"
#include "document/document.h"
#include "render/draw_spectra.h"
#include "render/qt/painter_surface.h"

namespace kestrel::render {
namespace {

constexpr const char *kNothingToDraw = "the document has no simulated lines to draw";
constexpr const char *kCannotDraw = "the picture could not be drawn";

// Paints the view on an open painter; false when there was nothing to draw.
bool Paint(CKestrelDoc &doc, ViewState &v, QPainter &painter, int width, int height) {
  PainterSurface surface(painter);
  return PaintView(doc, v, surface, ClientRect{0, 0, width, height}).painted;
}

// Ends the painter of a vector picture, whose device writes its trailer
// then; the error says why when nothing usable came out.
bool Finish(QPainter &painter, bool painted, std::string &error) {
  const bool ended = painter.end();
  if (!painted) {
    error = kNothingToDraw;
    return false;
  }
  if (!ended) {
    error = kCannotDraw;
    return false;
  }
  return true;
}

bool RenderSvg(CKestrelDoc &doc, ViewState &v, int width, int height, QBuffer &out,
               std::string &error) {
  QSvgGenerator svg;
  svg.setOutputDevice(&out);
  svg.setSize(QSize(width, height));
  svg.setViewBox(QRect(0, 0, width, height));
  svg.setTitle("Kestrel");
  QPainter painter;
  if (!painter.begin(&svg)) {
    error = kCannotDraw;
    return false;
  }
  const bool painted = Paint(doc, v, painter, width, height);
  return Finish(painter, painted, error);
}

bool RenderPdf(CKestrelDoc &doc, ViewState &v, int width, int height, QBuffer &out,
               std::string &error) {
  QPdfWriter pdf(&out);
  // One point per pixel: the page is the picture.
  pdf.setResolution(72);
  pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point),
                                QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  pdf.setCreator("Kestrel");
  QPainter painter;
  if (!painter.begin(&pdf)) {
    error = kCannotDraw;
    return false;
  }
  painter.setWindow(0, 0, width, height);
  painter.setViewport(0, 0, pdf.width(), pdf.height());
  const bool painted = Paint(doc, v, painter, width, height);
  return Finish(painter, painted, error);
}

bool RenderPng(CKestrelDoc &doc, ViewState &v, int width, int height, QBuffer &out,
               std::string &error) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    error = "there is not enough memory for a picture of this size";
    return false;
  }
  image.fill(Qt::white);
  bool painted = false;
  {
    QPainter painter(&image);
    painted = Paint(doc, v, painter, width, height);
  }
  if (!painted) {
    error = kNothingToDraw;
    return false;
  }
  if (!image.save(&out, "PNG")) {
    error = kCannotDraw;
    return false;
  }
  return true;
}

}  // namespace

std::optional<PictureFormat> PictureFormatOf(const std::string &path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".png") return PictureFormat::Png;
  if (ext == ".svg") return PictureFormat::Svg;
  if (ext == ".pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

std::string PictureSizeProblem(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return "must lie between 1 and " + std::to_string(kMaxPictureSide) + " pixels on each side";
  if (static_cast<long long>(width) * height > kMaxPicturePixels)
    return "must not exceed " + std::to_string(kMaxPicturePixels) + " pixels in all";
  return {};
}

bool RenderPicture(CKestrelDoc &doc, const ViewState &view, PictureFormat format, int width,
                   int height, std::string &bytes, std::string &error) {
  if (const std::string problem = PictureSizeProblem(width, height); !problem.empty()) {
    error = "the picture size " + problem;
    return false;
  }
  QByteArray data;
  QBuffer out(&data);
  out.open(QIODevice::WriteOnly);
  ViewState v = view;
  bool done = false;
  switch (format) {
    case PictureFormat::Svg:
      done = RenderSvg(doc, v, width, height, out, error);
      break;
    case PictureFormat::Pdf:
      done = RenderPdf(doc, v, width, height, out, error);
      break;
    case PictureFormat::Png:
      done = RenderPng(doc, v, width, height, out, error);
      break;
  }
  out.close();
  if (!done) return false;
  bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
  return true;
}

bool RenderProjectPicture(CKestrelDoc &doc, const ViewState &view, const std::string &path,
                          int width, int height, std::string &error) {
  const std::optional<PictureFormat> format = PictureFormatOf(path);
  if (!format) {
    error = "a picture is written as " + std::string(kPictureExtensions) +
            "; the file name must end in one of them";
    return false;
  }
  std::string bytes;
  if (!RenderPicture(doc, view, *format, width, height, bytes, error)) return false;
  std::string reason;
  if (!WriteFileAtomically(path, bytes, reason)) {
    error = "the file cannot be written (" + reason + ")";
    return false;
  }
  return true;
}

GuiForPictures::GuiForPictures() {
  if (QGuiApplication::instance() != nullptr) return;
  // Pictures need fonts, not a screen: without a platform named, take the
  // one that needs no display at all. A platform named for the desktop (a
  // shell's QT_QPA_PLATFORM=xcb in a job without a display) would abort
  // the process when it finds no screen; offscreen is kept behind it as
  // the one to fall back to.
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  const QByteArray chosen = platform != nullptr ? QByteArray(platform) : QByteArray();
  const auto names = chosen.split(';');
  const bool hasOffscreen = std::any_of(names.begin(), names.end(), [](const QByteArray &n) {
    return n == "offscreen" || n.startsWith("offscreen:");
  });
  if (chosen.isEmpty())
    qputenv("QT_QPA_PLATFORM", "offscreen");
  else if (!hasOffscreen)
    qputenv("QT_QPA_PLATFORM", chosen + ";offscreen");
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[] = "kestrel";
  static char *argv[] = {name, nullptr};
  app_ = std::make_unique<QGuiApplication>(argc, argv);
}

GuiForPictures::~GuiForPictures() = default;

}  // namespace kestrel::render
