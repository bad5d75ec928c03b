// The rules of the spectrum view, free of widgets: fitting the window,
// zooming, the mouse gestures' arithmetic, stepping the dynamic constant
// and the texts of the view's status panes. The widget only forwards
// events here and repaints when told to.
#pragma once

#include <cstdint>
#include <string>

#include "ui/view_state.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::ui {

// Combined Doppler and natural width, sqrt(params[1]^2 + params[2]^2); 0
// when the parameters are missing.
double LineWidth(const CKestrelDoc &doc);

// Fits the window to every stick (3 widths beyond the outermost) and the
// traces, with one percent of margin on each side, at zoom 1. Without
// sticks the window stays as it was and false is returned. A single line of
// width 0 has no extent; it is then shown in a window one unit wide.
bool ShowAll(CKestrelDoc &doc, ViewState &v);

void SaveWindow(ViewState &v);
// The toolbar zooms: by 1.1 about the window's centre.
void ZoomIn(const CKestrelDoc &doc, ViewState &v);
void ZoomOut(const CKestrelDoc &doc, ViewState &v);
// Swaps the saved window in (the saved pair itself stays).
void UndoView(ViewState &v);
bool CanUndoView(const ViewState &v);

// Moves the band origin onto the middle of the imported data and refits.
void Overlap(CKestrelDoc &doc, ViewState &v);

// The view-window dialog's values, absolute frequencies.
struct FrequencyWindow {
  double minimum = 0.0, maximum = 0.0;
};
FrequencyWindow CurrentWindow(const CKestrelDoc &doc, const ViewState &v);
// False (window unchanged) unless maximum > minimum.
bool ApplyWindow(const CKestrelDoc &doc, ViewState &v, const FrequencyWindow &w);
inline constexpr const char *kWindowOrderMessage =
    "Check settings, maximum frequency has to be larger than minimum";

// Frequency on the view axis under client column x of a view w pixels wide.
double FrequencyAt(const CKestrelDoc &doc, const ViewState &v, int x, int width);

// ---- Gestures; each returns true when the view must repaint ----------------

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
};

void LeftButtonDown(ViewState &v, PixelPoint p);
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

// Pane 1: "Frequency = %f", the absolute frequency under the mouse.
std::string FrequencyStatus(const CKestrelDoc &doc, const ViewState &v, int width);
// Pane 3.
std::string ModeStatus(const ViewState &v);
// Pane 7: "Model: " and the model's name.
std::string ModelStatus(const CKestrelDoc &doc);

// The acute cursor variant: dark lines on light backgrounds (sum of the
// three bytes at least 384), light lines otherwise.
enum class CursorVariant { DarkLines = 161, LightLines = 162 };
CursorVariant AcuteCursorVariant(std::uint32_t viewColor);

// The whole-picture mapping of a pixel coordinate: truncation toward zero,
// kept inside the int range so that far-off marks cannot overflow.
int ToPixel(double v);

}  // namespace kestrel::ui
