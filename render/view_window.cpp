/*
 * Keeps the view's window onto the frequency axis as xMin and zoom in ViewState, with the
 * document's fullSpan as the window's width at zoom 1. ShowAll sets fullSpan, so the windows and
 * conversions here depend on a fit having been made. Zooms save the window first, giving UndoView
 * a single level to return to.
 */
#include "render/view_window.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"

namespace kestrel::render {
namespace {

double Shift(const CKestrelDoc &doc) { return doc.microwave ? 0.0 : doc.Te; }

}  // namespace

double LineWidth(const CKestrelDoc &doc) {
  // Fewer than three parameters give a width of 0.
  if (doc.params.size() < 3) return 0.0;
  return std::sqrt(doc.params[1] * doc.params[1] + doc.params[2] * doc.params[2]);
}

bool ShowAll(CKestrelDoc &doc, ViewState &v) {
  if (doc.transitions.empty()) return false;
  const double w = LineWidth(doc);
  double fLo = doc.transitions.front().frequency, fHi = fLo;
  for (const CTransition &t : doc.transitions) {
    fLo = std::min(fLo, t.frequency);
    fHi = std::max(fHi, t.frequency);
  }
  v.prevXMin = v.xMin;
  double lo = fLo - 3.0 * w, hi = fHi + 3.0 * w;
  if (doc.traceCount != 0) {
    const double shift = Shift(doc);
    lo = std::min(lo, doc.expXMin - shift);
    hi = std::max(hi, doc.expXMax - shift);
  }
  // A lone line of width 0 spans nothing; every later mapping would divide
  // by that width.
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  v.prevZoom = v.zoom;
  // Adds a 1% margin on each side: lo 0 and hi 100 give fullSpan 102 and the window [-1, 101].
  doc.fullSpan = (hi - lo) * 1.02;
  v.xMin = lo - doc.fullSpan / 1.02 * 0.01;
  v.zoom = 1.0;
  return true;
}

void SaveWindow(ViewState &v) {
  v.prevZoom = v.zoom;
  v.prevXMin = v.xMin;
}

void ZoomIn(const CKestrelDoc &doc, ViewState &v) {
  SaveWindow(v);
  v.zoom *= 1.1;
  // Moving by half the lost width, which is 0.05 of the new width, keeps the centre fixed.
  v.xMin += 0.05 * doc.fullSpan / v.zoom;
}

void ZoomOut(const CKestrelDoc &doc, ViewState &v) {
  SaveWindow(v);
  v.zoom /= 1.1;
  // Moving by half the gained width, 0.05 of the old width written as 0.05 / 1.1 of the new one,
  // keeps the centre fixed.
  v.xMin -= 0.045454545454545456 * doc.fullSpan / v.zoom;
}

void UndoView(ViewState &v) {
  v.zoom = v.prevZoom;
  v.xMin = v.prevXMin;
}

bool CanUndoView(const ViewState &v) { return v.prevZoom != v.zoom || v.prevXMin != v.xMin; }

void Overlap(CKestrelDoc &doc, ViewState &v) {
  // Centres Te on the traces' range before the fit.
  doc.Te = (doc.expXMin + doc.expXMax) / 2.0;
  ShowAll(doc, v);
}

FrequencyWindow CurrentWindow(const CKestrelDoc &doc, const ViewState &v) {
  const double shift = Shift(doc);
  return {v.xMin + shift, v.xMin + doc.fullSpan / v.zoom + shift};
}

bool ApplyWindow(const CKestrelDoc &doc, ViewState &v, const FrequencyWindow &w) {
  if (!(w.maximum > w.minimum)) return false;
  v.xMin = w.minimum - Shift(doc);
  // Inverse of CurrentWindow.
  v.zoom = doc.fullSpan / (w.maximum - w.minimum);
  // A document never fitted has no span yet; a zoom of 0 would make every
  // later window infinitely wide.
  if (!(v.zoom > 0.0) || !std::isfinite(v.zoom)) v.zoom = 1.0;
  return true;
}

double FrequencyAt(const CKestrelDoc &doc, const ViewState &v, int x, int width) {
  if (width <= 0) return v.xMin;
  return static_cast<double>(x) / width * doc.fullSpan / v.zoom + v.xMin;
}

}  // namespace kestrel::render
