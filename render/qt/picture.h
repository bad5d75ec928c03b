// Renders a document's picture to a file, without any widget: the picture
// export of the desktop program and the command line's plot both use it.
// It needs a QGuiApplication (any platform plug-in, "offscreen" included)
// for its fonts; GuiForPictures provides one where there is none.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "render/page_layout.h"
#include "render/view_state.h"

class QGuiApplication;
class QPainter;

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::render {

enum class PictureFormat { Png, Svg, Pdf };

// The format that the extension of path names, case ignored: ".png",
// ".svg" or ".pdf". Nothing for any other extension or none.
std::optional<PictureFormat> PictureFormatOf(const std::string &path);
// The extensions, for the message that refuses another one.
inline constexpr const char *kPictureExtensions = ".png, .svg or .pdf";

// The largest side accepted, in pixels, and the largest area: a raster
// picture of that area takes 256 MiB at 4 bytes a pixel, already more than
// any page or screen needs.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr long long kMaxPicturePixels = 64LL * 1024 * 1024;
// Empty when a picture of width x height pixels may be drawn; otherwise
// why not, as a phrase to go after "the picture size".
std::string PictureSizeProblem(int width, int height);

// The resolutions accepted for a picture, in pixels per inch.
inline constexpr int kMinPictureDpi = 10;
inline constexpr int kMaxPictureDpi = 2400;
// Pixels of a length in millimetres at dpi, rounded.
int PixelsOfMillimetres(double millimetres, double dpi);

// A picture's size in pixels and its resolution in pixels per inch.
struct PictureCanvas {
  int width = 0;
  int height = 0;
  double dpi = 96.0;
};
// Draws on an open painter whose window is the canvas; false when there was
// nothing to draw.
using PaintPicture = std::function<bool(QPainter &)>;

// What paint draws, in format, as the bytes of the file: a PNG of the
// canvas's pixels that records its resolution, or an SVG or PDF of the size
// those pixels take at its resolution, with text as text and lines as lines.
// False with the reason in error when the size is refused, nothing was drawn
// or the picture could not be made.
[[nodiscard]] bool RenderPainted(PictureFormat format, const PictureCanvas &canvas,
                                 const PaintPicture &paint, std::string &bytes,
                                 std::string &error);
// RenderPainted in the format of path's extension, written to path so that
// a failed write leaves an old file there as it was.
[[nodiscard]] bool WritePictureFile(const std::string &path, const PictureCanvas &canvas,
                                    const PaintPicture &paint, std::string &error);

// The figure of doc seen through view (DrawFigure), in format, as the bytes
// of the file: a PNG of figure.width x figure.height pixels that records
// its resolution, or an SVG or PDF of the size those pixels take at
// figure.dpi, with text as text and lines as lines. screen is the window
// the view is shown in (the figure's own size for a view never shown). A
// document that was never calculated is calculated and fitted first, as
// the first paint of a view does. False with the reason in error when the
// size is refused or the document has nothing to draw.
[[nodiscard]] bool RenderPicture(CKestrelDoc &doc, const ViewState &view, PictureFormat format,
                                 const Figure &figure, ClientRect screen, std::string &bytes,
                                 std::string &error);

// RenderPicture in the format of path's extension, written to path so that
// a failed write leaves an old file there as it was. False with the reason
// in error when the extension is not one of the three, the picture cannot
// be drawn or the file cannot be written.
[[nodiscard]] bool RenderProjectPicture(CKestrelDoc &doc, const ViewState &view,
                                        const std::string &path, const Figure &figure,
                                        ClientRect screen, std::string &error);

// Keeps a QGuiApplication for drawing pictures while it lives, creating one
// only when the process has none. A process without a window system gets
// Qt's "offscreen" platform: the platform is set to it unless
// QT_QPA_PLATFORM already names one, and it is added behind the one named
// as a fallback, so no display is needed. A process without a runtime
// directory (a batch job, a cron job) gets a private one, so that Qt has
// nothing to warn about on standard error.
class GuiForPictures {
 public:
  GuiForPictures();
  ~GuiForPictures();
  GuiForPictures(const GuiForPictures &) = delete;
  GuiForPictures &operator=(const GuiForPictures &) = delete;

 private:
  std::unique_ptr<QGuiApplication> app_;
  // A runtime directory made for this run alone, removed at the end.
  std::string ownRuntimeDir_;
};

}  // namespace kestrel::render
