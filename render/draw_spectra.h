// Plot rendering: the whole picture of one document in one view window,
// drawn on any DrawSurface (screen, printer, picture file, test recorder).
#pragma once

#include "render/axis.h"
#include "render/draw_surface.h"
#include "render/view_state.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::render {

struct ClientRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct DrawArgs {
  double xMin = 0.0;
  double zoom = 1.0;
  double theorOffset = 0.03;
  double theorScale = 0.5;
  double expOffset = 0.2;
  double expScale = 0.5;
  ClientRect client;
  int showSticks = 1;
  int axesLabels = 0;
  int autoYScaling = 0;
  int storeMax = 0;
  // Pictures may leave the measured traces out, and may name the quantum
  // numbers of the assigned lines beside their sticks.
  int showTraces = 1;
  int labelAssigned = 0;
};

// The arguments a view passes: its window, placements and switches.
DrawArgs ArgsFromView(const ViewState &v, ClientRect client, int storeMax);

// Pen colours of the layers.
inline constexpr Rgb kAxisColour{255, 0, 0};
inline constexpr Rgb kStickColour{200, 150, 0};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
Rgb CurveColour(int colorIndex);
Rgb TraceColour(int trace);

inline constexpr const char *kPenFailedMessage = "Failed creating a pen";

// Regime of the simulated spectrum.
enum class CurveRegime { Sticks, FineSampling, PixelSampling };
CurveRegime ChooseRegime(double span, double dx, double w);

// Height of the band along the bottom that the axis takes from the
// picture in the surface's current font: the line, its ticks and the
// labels below them. A picture less than twice as high goes without axis.
int AxisBandHeight(DrawSurface &device);

// Draws every layer in order: title, axis, simulated spectrum, stick plot and
// selection, reference catalogues (render/catalogue_overlay.h), pending and
// assigned lines, pick overlay, experimental traces.
// With the axis on, the plot stands on the axis line above a band of
// labels (AxisBandHeight) instead of on the bottom edge.
// Replaces doc.sampledSpectrum when the curve is sampled, and stores the
// curve maximum in doc.maxIntensity when args.storeMax is set. A zero
// divisor (no span, no intensity, a flat data range) gives a flat curve or
// trace, never a division by zero.
void DrawSpectra(CKestrelDoc &doc, DrawSurface &device, const DrawArgs &args);

// The paint sequence of a view: the first paint of a document that was
// never calculated calculates it and fits the window; then background and
// DrawSpectra. Returns false when there was nothing to paint (no sticks),
// in which case nothing was drawn at all. calculated tells whether a
// calculation was attempted (and refused when the document lacks a model).
struct PaintResult {
  bool painted = false;
  bool calculated = false;
};
PaintResult PaintView(CKestrelDoc &doc, ViewState &v, DrawSurface &device, ClientRect client,
                      bool allowCalculation = true);

// What a new view's first paint does before anything is seen, without
// drawing: calculates a document that never was, fits the window to the
// whole spectrum and stores the curve maximum of that picture, client
// pixels wide, which later pictures of other windows are scaled by. For a
// picture of a chosen window drawn as the desktop would draw it after that
// window was set. False when there is nothing to draw.
bool OpenView(CKestrelDoc &doc, ViewState &v, ClientRect client);

// True while the document has never been calculated (no levels, no sticks).
bool NeedsCalculation(const CKestrelDoc &doc);

}  // namespace kestrel::render
