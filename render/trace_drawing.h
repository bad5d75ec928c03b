// The polyline of one experimental trace in a view window.
//
// Where a pixel column holds more than kPointsPerColumn points of the trace,
// only the first, the lowest, the highest and the last of them are drawn:
// a polyline through those four covers exactly the pixels of the one through
// all of them (the vertical run from the lowest to the highest, and the
// joins to the neighbouring columns), so nothing narrower than a pixel, a
// single-point spike included, can disappear, and a paint costs a few
// points per column whatever the number of points. The extremes come from
// the trace's TraceSummary. Where points are sparse, every one of them is
// drawn, exactly as the plain walk through the trace draws it.
#pragma once

#include <cstddef>
#include <vector>

#include "document/exp_spectrum.h"
#include "render/draw_surface.h"

namespace kestrel::render {

// From a trace point to a pixel of the picture.
struct TraceMapping {
  double xMin = 0.0;   // left edge of the window, view axis
  double xMax = 0.0;   // right edge
  double dx = 1.0;     // frequency per pixel column
  double shift = 0.0;  // subtracted from a point's x to put it on the view axis
  int yE = 0;          // the traces' baseline
  double yMin = 0.0;   // the intensity drawn on the baseline
  double kE = 0.0;     // pixels per unit of intensity
};

// Points drawn of a column, at most, before it is drawn by its extremes.
inline constexpr std::size_t kPointsPerColumn = 4;

// The points of the polyline that draws the first n points of a trace (empty
// when none of it is drawn). The visible part follows the plot's rules: a
// trace that starts inside the window is drawn forward from its first point
// up to the window's right edge; one that starts left of the window and
// reaches into it is drawn backward from its last point at or left of the
// right edge down to its first point right of the left edge (neither the
// point at or left of the left edge nor point 0 is drawn); one that starts
// at or right of the right edge is not drawn. A trace in ascending x whose
// summary belongs to it is walked by binary search and drawn by column
// extremes; any other is walked point by point.
std::vector<PixelPoint> TracePolyline(const ExpSpectrum &trace, std::size_t n,
                                      const TraceMapping &m);

}  // namespace kestrel::render
