// The rules of the spectrum view's gestures, free of widgets and of Qt: the mouse
// gestures' arithmetic, stepping the dynamic constant and the texts of the
// view's status panes. The widget only forwards events here and repaints
// when told to; the window itself follows render/view_window.h.
#pragma once

#include <cstdint>
#include <string>

#include "render/view_window.h"

namespace kestrel::render {

// ---- Gestures; each returns true when the view must repaint ----------------

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
};

void LeftButtonDown(ViewState &v, PixelPoint p);
// How near (in pixels) a peak top must lie to take a measured-position click.
inline constexpr int kSnapPixels = 5;
// The frequency (view axis) a measured-position click at x gives: with
// snapToPeaks, the nearest peak top of the traces within kSnapPixels; the
// frequency under x otherwise. snapped tells which.
double MeasuredPositionAt(const CKestrelDoc &doc, const ViewState &v, int x, int width,
                          bool *snapped = nullptr);
// Shift: zoom in by 2 about x; Ctrl: zoom out by 2; a click positions a
// pending assignment; a drag pans.
bool LeftButtonUp(CKestrelDoc &doc, ViewState &v, PixelPoint p, int width, Modifiers m);
// Whether a double click starts a pick, and its frequency and tolerance
// (two pixels).
struct PickRequest {
  bool pick = false;
  double frequency = 0.0;
  double tolerance = 0.0;
};
PickRequest LeftDoubleClick(const CKestrelDoc &doc, const ViewState &v, PixelPoint p, int width,
                            Modifiers m);
void RightButtonDown(ViewState &v, PixelPoint p, Modifiers m);
// Shift with a right-button drag slides Te; true when it did.
bool SlideOrigin(CKestrelDoc &doc, ViewState &v, PixelPoint p, int width);
// The context-menu click: sets clickFreq and clickTolerance (three pixels)
// and says whether a stick lies within the tolerance.
bool ContextClick(const CKestrelDoc &doc, ViewState &v, PixelPoint p, int width);

// One step of the dynamic constant in the direction of s, then quick shift
// or full calculation by the view's mode. False when there is no dynamic
// constant to step.
bool StepAndResimulate(CKestrelDoc &doc, const ViewState &v, double s);

// ---- Status panes --------------------------------------------------------

// Pane 1: "Frequency = %f", the absolute frequency under the mouse; while a
// measured position is awaited and the mouse is near a peak, "Peak = %f"
// with the position a click would give.
std::string FrequencyStatus(const CKestrelDoc &doc, const ViewState &v, int width);
// Pane 3.
std::string ModeStatus(const ViewState &v);
// Pane 7: "Model: " and the model's name.
std::string ModelStatus(const CKestrelDoc &doc);

// The acute cursor variant: dark lines on light backgrounds (sum of the
// three bytes at least 384), light lines otherwise.
enum class CursorVariant { DarkLines = 161, LightLines = 162 };
CursorVariant AcuteCursorVariant(std::uint32_t viewColor);

}  // namespace kestrel::render
