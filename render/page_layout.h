// Pictures of a view at another size than the view's own: a printed page
// or a picture file. The picture is drawn at the surface's own resolution
// into its whole area, so lines and traces fill it; text keeps its size in
// points and pens their thickness, whatever the number of dots.
#pragma once

#include <optional>
#include <string>

#include "render/draw_spectra.h"
#include "render/view_state.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::render {

// The resolution that pen widths and the screen's pictures refer to.
inline constexpr double kScreenDpi = 96.0;
// Text of printouts and picture files, in points.
inline constexpr double kPictureTextPoints = 10.0;

// What a picture holds and how large it is.
struct Figure {
  // The surface's drawing area in its own pixels (a printer's printable
  // area in device pixels), and the pixels per inch.
  int width = 0, height = 0;
  double dpi = kScreenDpi;
  double textPoints = kPictureTextPoints;
  int axis = 1;
  int showSticks = 1;
  int showTraces = 1;
  int labelAssigned = 0;
  // Replaces the project's plot title in this picture; empty: none.
  std::optional<std::string> title;
};

// A printed page or a file of the view as shown: its switches (axis,
// sticks) are the view's.
Figure FigureOfView(const ViewState &v, int width, int height, double dpi);

// Draws the picture of view on a white background filling the figure's
// area. screen is the window the view is shown in: a document never
// calculated is calculated and fitted to it first, as the view's first
// paint would (view is then updated as that paint updates it); and the
// curve is scaled so that the highest peak in the window stands as high in
// the picture as it does on the screen, though a finer picture samples the
// lines more closely. The document's stored maximum, its sampled curve and
// its plot title are left as they were. Nothing is drawn (false) when the
// document has no lines.
bool DrawFigure(CKestrelDoc &doc, ViewState &view, DrawSurface &surface, const Figure &figure,
                ClientRect screen);

}  // namespace kestrel::render
