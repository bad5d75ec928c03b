#include "render/qt/picture.h"

#include <sys/stat.h>
#include <unistd.h>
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
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "document/document.h"
#include "render/draw_spectra.h"
#include "render/qt/painter_surface.h"

namespace kestrel::render {
namespace {

constexpr const char *kNothingToDraw = "the document has no simulated lines to draw";
constexpr const char *kCannotDraw = "the picture could not be drawn";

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

bool RenderSvg(const PictureCanvas &canvas, const PaintPicture &paint, QBuffer &out,
               std::string &error) {
  QSvgGenerator svg;
  svg.setOutputDevice(&out);
  // The size in pixels at the resolution gives the size on paper, which
  // the file states in millimetres.
  svg.setResolution(static_cast<int>(std::lround(canvas.dpi)));
  svg.setSize(QSize(canvas.width, canvas.height));
  svg.setViewBox(QRect(0, 0, canvas.width, canvas.height));
  svg.setTitle("Kestrel");
  QPainter painter;
  if (!painter.begin(&svg)) {
    error = kCannotDraw;
    return false;
  }
  const bool painted = paint(painter);
  return Finish(painter, painted, error);
}

bool RenderPdf(const PictureCanvas &canvas, const PaintPicture &paint, QBuffer &out,
               std::string &error) {
  QPdfWriter pdf(&out);
  pdf.setResolution(static_cast<int>(std::lround(canvas.dpi)));
  // The page is the picture, as large as its pixels are at the resolution.
  const double inch = 72.0 / canvas.dpi;
  pdf.setPageLayout(
      QPageLayout(QPageSize(QSizeF(canvas.width * inch, canvas.height * inch), QPageSize::Point),
                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  pdf.setCreator("Kestrel");
  QPainter painter;
  if (!painter.begin(&pdf)) {
    error = kCannotDraw;
    return false;
  }
  painter.setWindow(0, 0, canvas.width, canvas.height);
  painter.setViewport(0, 0, pdf.width(), pdf.height());
  const bool painted = paint(painter);
  return Finish(painter, painted, error);
}

bool RenderPng(const PictureCanvas &canvas, const PaintPicture &paint, QBuffer &out,
               std::string &error) {
  QImage image(canvas.width, canvas.height, QImage::Format_RGB32);
  if (image.isNull()) {
    error = "there is not enough memory for a picture of this size";
    return false;
  }
  // Text sizes in points become pixels at the image's resolution, which
  // the file records too.
  const int perMetre = static_cast<int>(std::lround(canvas.dpi / 0.0254));
  image.setDotsPerMeterX(perMetre);
  image.setDotsPerMeterY(perMetre);
  image.fill(Qt::white);
  bool painted = false;
  {
    QPainter painter(&image);
    painted = paint(painter);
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

// A runtime directory of this user's own, made when the environment names
// none: Qt wants one and says so on standard error when it is missing. The
// directory must be ours, closed to others (0700) and not a link. The
// shared one of this user is kept from run to run; when it cannot be used
// (someone else made it, or opened it) a fresh one is made for this run,
// whose path is returned for removal.
bool UsableRuntimeDir(const std::string &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0) return false;
    if (::lstat(path.c_str(), &info) != 0) return false;
  }
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

std::string ProvideRuntimeDir() {
  const char *set = std::getenv("XDG_RUNTIME_DIR");
  if (set != nullptr && *set != '\0') return {};
  const char *tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  const std::string shared = base + "/kestrel-runtime-" + std::to_string(::getuid());
  if (UsableRuntimeDir(shared)) {
    ::setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    return {};
  }
  std::string fresh = base + "/kestrel-runtime-XXXXXX";
  if (::mkdtemp(fresh.data()) == nullptr) return {};  // mkdtemp makes it 0700
  ::setenv("XDG_RUNTIME_DIR", fresh.c_str(), 1);
  return fresh;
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

int PixelsOfMillimetres(double millimetres, double dpi) {
  const double pixels = std::round(millimetres / 25.4 * dpi);
  // Out-of-range sizes become a size that PictureSizeProblem refuses.
  if (!(pixels >= 0.0)) return 0;
  if (pixels > 1e9) return 1000000000;
  return static_cast<int>(pixels);
}

bool RenderPainted(PictureFormat format, const PictureCanvas &canvas, const PaintPicture &paint,
                   std::string &bytes, std::string &error) {
  if (const std::string problem = PictureSizeProblem(canvas.width, canvas.height);
      !problem.empty()) {
    error = "the picture size " + problem;
    return false;
  }
  QByteArray data;
  QBuffer out(&data);
  out.open(QIODevice::WriteOnly);
  bool done = false;
  switch (format) {
    case PictureFormat::Svg:
      done = RenderSvg(canvas, paint, out, error);
      break;
    case PictureFormat::Pdf:
      done = RenderPdf(canvas, paint, out, error);
      break;
    case PictureFormat::Png:
      done = RenderPng(canvas, paint, out, error);
      break;
  }
  out.close();
  if (!done) return false;
  bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
  return true;
}

bool WritePictureFile(const std::string &path, const PictureCanvas &canvas,
                      const PaintPicture &paint, std::string &error) {
  const std::optional<PictureFormat> format = PictureFormatOf(path);
  if (!format) {
    error = "a picture is written as " + std::string(kPictureExtensions) +
            "; the file name must end in one of them";
    return false;
  }
  std::string bytes;
  if (!RenderPainted(*format, canvas, paint, bytes, error)) return false;
  std::string reason;
  if (!WriteFileAtomically(path, bytes, reason)) {
    error = "the file cannot be written (" + reason + ")";
    return false;
  }
  return true;
}

namespace {

// Draws the figure of doc seen through a copy of view.
PaintPicture FigurePainter(CKestrelDoc &doc, const ViewState &view, const Figure &figure,
                           ClientRect screen) {
  return [&doc, v = view, &figure, screen](QPainter &painter) mutable {
    PainterSurface surface(painter);
    return DrawFigure(doc, v, surface, figure, screen);
  };
}

}  // namespace

bool RenderPicture(CKestrelDoc &doc, const ViewState &view, PictureFormat format,
                   const Figure &figure, ClientRect screen, std::string &bytes,
                   std::string &error) {
  return RenderPainted(format, {figure.width, figure.height, figure.dpi},
                       FigurePainter(doc, view, figure, screen), bytes, error);
}

bool RenderProjectPicture(CKestrelDoc &doc, const ViewState &view, const std::string &path,
                          const Figure &figure, ClientRect screen, std::string &error) {
  return WritePictureFile(path, {figure.width, figure.height, figure.dpi},
                          FigurePainter(doc, view, figure, screen), error);
}

GuiForPictures::GuiForPictures() {
  if (QGuiApplication::instance() != nullptr) return;
  ownRuntimeDir_ = ProvideRuntimeDir();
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

GuiForPictures::~GuiForPictures() {
  app_.reset();
  if (!ownRuntimeDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(ownRuntimeDir_, ec);
  }
}

}  // namespace kestrel::render
