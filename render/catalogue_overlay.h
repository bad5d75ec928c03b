// The reference catalogues of a document drawn over its spectrum, and the
// status text of the catalogue line under the mouse.
//
// Each overlay is drawn in its own colour as sticks rising from the
// simulation's baseline, scaled on its own: the strongest of its lines in
// the window reaches the top of the plot area, the others in proportion to
// their catalogue intensity (10^LGINT), so that a catalogue shows whatever
// its absolute scale and whatever part of it the window holds. A
// catalogue's frequencies (MHz) are converted to the working unit and,
// like every frequency on the view axis, taken relative to Te in
// electronic mode.
#pragma once

#include <string>

#include "render/draw_surface.h"
#include "render/view_state.h"

namespace kestrel {
class CKestrelDoc;
struct CatalogueStick;
struct CatalogueOverlay;
}  // namespace kestrel

namespace kestrel::render {

// The part of a paint's mapping the overlays need: the window on the view
// axis, its width in pixels, the baseline the sticks rise from and the top
// of the plot area.
struct OverlayFrame {
  double xMin = 0.0, xMax = 0.0;
  double dx = 0.0;     // view-axis units per pixel column
  double shift = 0.0;  // Te in electronic mode, 0 in microwave mode
  int baseline = 0;
  int top = 0;
};

void DrawCatalogueOverlays(const CKestrelDoc &doc, DrawSurface &device, const OverlayFrame &fr);

// How near the mouse, in pixel columns, a catalogue line must lie for the
// status line to name it.
inline constexpr int kOverlayHoverPixels = 3;

// The status-line text of the catalogue line nearest to column x of a view
// `width` pixels wide, within kOverlayHoverPixels; empty when none is. The
// nearest column wins, and of lines in one column the strongest:
//   "linear.cat: 3 - 2  at 34567.8901 MHz, LGINT -3.5000"
std::string CatalogueStickStatus(const CKestrelDoc &doc, const ViewState &v, int x, int width);

}  // namespace kestrel::render
