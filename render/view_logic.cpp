/*
 * Turns the view's mouse gestures, steps of the dynamic constant and status texts into changes of
 * the document and its ViewState, using the window arithmetic of view_window. Pixel distances
 * become frequencies through the window's width fullSpan / zoom. Positions stay on the view axis,
 * and Shift adds Te back where absolute frequencies are needed, such as trace peaks and status
 * texts. Press handlers store leftDownPos and rightDownPos, which the release and drag handlers
 * compare with; zooms and pans save the window first so that Undo view can return to it.
 */
#include "render/view_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/document.h"
#include "document/trace_peaks.h"

namespace kestrel::render {
namespace {

// Longer results are cut to the 127 characters the buffer holds, still terminated.
std::string Format(const char *format, double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Frequency width of n pixels of a view w pixels wide.
double PixelsToFrequency(const CKestrelDoc &doc, const ViewState &v, double n, int width) {
  // The window is fullSpan / zoom wide: with span 100, zoom 2 and width 500, 5 pixels are 0.5.
  return n / width * doc.fullSpan / v.zoom;
}

double Shift(const CKestrelDoc &doc) { return doc.microwave ? 0.0 : doc.Te; }

}  // namespace

void LeftButtonDown(ViewState &v, PixelPoint p) { v.leftDownPos = p; }

double MeasuredPositionAt(const CKestrelDoc &doc, const ViewState &v, int x, int width,
                          bool *snapped) {
  const double at = FrequencyAt(doc, v, x, width);
  if (snapped != nullptr) *snapped = false;
  if (v.snapToPeaks == 0 || doc.traces.empty() || width <= 0) return at;
  // The traces hold absolute frequencies; the view axis is relative to Te.
  const double shift = Shift(doc);
  const auto peak =
      SnapToPeak(doc.traces, at + shift, PixelsToFrequency(doc, v, kSnapPixels, width));
  if (!peak) return at;
  if (snapped != nullptr) *snapped = true;
  return *peak - shift;
}

bool LeftButtonUp(CKestrelDoc &doc, ViewState &v, PixelPoint p, int width, Modifiers m) {
  if (width <= 0) return false;
  // x is the click's fraction of the width; Shift centres the halved window on the clicked
  // frequency, so window [0, 100] at x = 0.5 becomes [25, 75].
  const double x = static_cast<double>(p.x) / width;
  if (m.shift) {
    SaveWindow(v);
    v.xMin += doc.fullSpan * (x - 0.25) / v.zoom;
    v.zoom *= 2.0;
    return true;
  }
  if (m.ctrl) {
    SaveWindow(v);
    // Doubles the width, centred on the click in the same way: [0, 100] at x = 0.5 becomes [-50,
    // 150].
    v.xMin += doc.fullSpan / v.zoom * (x - 1.0);
    v.zoom /= 2.0;
    return true;
  }
  // No movement since the press, or no press recorded, counts as a click; it only acts when an
  // assignment is pending.
  if (p.x == v.leftDownPos.x || v.leftDownPos.x == -1) {
    if (doc.assignPending == 0) return false;
    doc.assignPending = 0;
    doc.SetMeasuredFrequency(MeasuredPositionAt(doc, v, p.x, width));
    return true;
  }
  SaveWindow(v);
  // A drag moves the window against the mouse, so the spectrum follows it.
  v.xMin -= PixelsToFrequency(doc, v, p.x - v.leftDownPos.x, width);
  return true;
}

PickRequest LeftDoubleClick(const CKestrelDoc &doc, const ViewState &v, PixelPoint p, int width,
                            Modifiers m) {
  PickRequest r;
  if (m.shift || doc.assignPending != 0 || width <= 0) return r;
  r.pick = true;
  r.frequency = FrequencyAt(doc, v, p.x, width);
  r.tolerance = PixelsToFrequency(doc, v, 2.0, width);
  return r;
}

void RightButtonDown(ViewState &v, PixelPoint p, Modifiers m) {
  if (m.shift) v.rightDownPos = p;
}

bool SlideOrigin(CKestrelDoc &doc, ViewState &v, PixelPoint p, int width) {
  if (width <= 0 || doc.traceCount == 0 || doc.microwave != 0) return false;
  if (v.rightDownPos == PixelPoint{0, 0} || p.x == v.rightDownPos.x) return false;
  const double d = PixelsToFrequency(doc, v, p.x - v.rightDownPos.x, width);
  // Moving Te and xMin by the same amount keeps the window's absolute edges, xMin + Te, where they
  // were.
  doc.Te += d;
  v.xMin -= d;
  return true;
}

bool ContextClick(const CKestrelDoc &doc, ViewState &v, PixelPoint p, int width) {
  if (width <= 0) return false;
  v.clickFreq = FrequencyAt(doc, v, p.x, width);
  v.clickTolerance = PixelsToFrequency(doc, v, 3.0, width);
  // clickFreq and clickTolerance are set even when no stick is near.
  return std::any_of(doc.transitions.begin(), doc.transitions.end(), [&](const CTransition &t) {
    return std::fabs(t.frequency - v.clickFreq) <= v.clickTolerance;
  });
}

bool StepAndResimulate(CKestrelDoc &doc, const ViewState &v, double s) {
  if (doc.DynamicConstant() == nullptr || s == 0.0) return false;
  if (v.quickMode) {
    // The shift is sized from the constant before the step, as the step
    // itself is and as a derivative step sizes it.
    doc.QuickShift(s);
    doc.StepDynamicConstant(s);
  } else {
    doc.StepDynamicConstant(s);
    doc.Calculate();
  }
  return true;
}

std::string FrequencyStatus(const CKestrelDoc &doc, const ViewState &v, int width) {
  if (doc.assignPending != 0) {
    bool snapped = false;
    const double at = MeasuredPositionAt(doc, v, v.mousePos.x, width, &snapped);
    if (snapped) return Format("Peak = %f", at + Shift(doc));
  }
  return Format("Frequency = %f", FrequencyAt(doc, v, v.mousePos.x, width) + Shift(doc));
}

std::string ModeStatus(const ViewState &v) { return v.quickMode ? "Fast mode" : "Normal mode"; }

std::string ModelStatus(const CKestrelDoc &doc) {
  const char *name = doc.HasModel() ? doc.model.Name() : nullptr;
  // Falls back to the stored modelName when there is no model or the model gives no name.
  return std::string("Model: ") + (name ? name : doc.modelName.c_str());
}

CursorVariant AcuteCursorVariant(std::uint32_t viewColor) {
  const Rgb c = RgbFromColorRef(viewColor);
  // Sums range from 0 to 765; mid grey (128, 128, 128) sums to 384 and gets dark lines.
  return c.r + c.g + c.b >= 384 ? CursorVariant::DarkLines : CursorVariant::LightLines;
}

}  // namespace kestrel::render
