/*
 * Draws each reference catalogue over the spectrum and names the catalogue line under the mouse.
 * Both paths turn a stick's MHz into a view-axis frequency through AxisFrequency, keep only lines
 * strictly inside the window, and map them to pixel columns with ToPixel. Drawing takes two passes
 * per overlay: the first finds the strongest LGINT in view, the second keeps the tallest height
 * per column.
 */
#include "render/catalogue_overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/lin_file.h"
#include "base/text_format.h"
#include "document/document.h"
#include "render/view_window.h"

namespace kestrel::render {
namespace {

// A catalogue frequency (MHz, absolute) on the view axis.
double AxisFrequency(const CatalogueStick &s, double perUnit, double shift) {
  // Dividing by MHz per working unit gives the working unit; subtracting the shift puts it on the
  // view axis. For example, 34567.89 MHz with perUnit 1 and shift 0 stays 34567.89.
  return s.frequencyMHz / perUnit - shift;
}

// Joins only the quantum numbers whose flag is set, with single spaces: values {3, 0, 2} with just
// the first set give "3".
std::string Numbers(const std::array<int, kOverlayQuantumNumbers> &values,
                    const std::array<bool, kOverlayQuantumNumbers> &set) {
  std::string text;
  for (int i = 0; i < kOverlayQuantumNumbers; ++i) {
    if (!set[static_cast<std::size_t>(i)]) continue;
    if (!text.empty()) text += ' ';
    text += Format("%d", values[static_cast<std::size_t>(i)]);
  }
  return text;
}

// Splits at '/' only; a path without one is returned whole.
std::string FileName(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void DrawCatalogueOverlays(const CKestrelDoc &doc, DrawSurface &device, const OverlayFrame &fr) {
  // A zero, negative or NaN dx gives no column mapping, so nothing is drawn.
  if (doc.catalogueOverlays.empty() || !(fr.dx > 0.0)) return;
  const double perUnit = app::MHzPerWorkingUnit(doc);
  const int width = ToPixel((fr.xMax - fr.xMin) / fr.dx);
  const double height = fr.baseline - fr.top;
  for (const CatalogueOverlay &overlay : doc.catalogueOverlays) {
    double strongest = -HUGE_VAL;
    for (const CatalogueStick &s : overlay.lines) {
      const double f = AxisFrequency(s, perUnit, fr.shift);
      if (fr.xMin < f && f < fr.xMax) strongest = std::max(strongest, s.lgint);
    }
    // Still -HUGE_VAL means no line of this overlay lies in the window.
    if (strongest == -HUGE_VAL) continue;
    // Only the tallest stick of a pixel column can be seen; a catalogue of
    // many thousand lines draws one line per column.
    std::vector<int> tallest(static_cast<std::size_t>(std::max(width, 0) + 1), -1);
    for (const CatalogueStick &s : overlay.lines) {
      const double f = AxisFrequency(s, perUnit, fr.shift);
      if (!(fr.xMin < f && f < fr.xMax)) continue;
      const int x = ToPixel((f - fr.xMin) / fr.dx);
      if (x < 0 || x > width) continue;
      // Relative to the strongest, so that no intensity is ever raised to
      // a power beyond the double range.
      const int h = ToPixel(height * std::pow(10.0, s.lgint - strongest));
      int &best = tallest[static_cast<std::size_t>(x)];
      best = std::max(best, h);
    }
    std::vector<PixelLine> lines;
    for (std::size_t x = 0; x < tallest.size(); ++x)
      if (tallest[x] >= 0)
        lines.push_back({{static_cast<int>(x), fr.baseline},
                         {static_cast<int>(x), fr.baseline - tallest[x]}});
    device.SelectPen(RgbFromColorRef(overlay.colour), 1);
    device.Lines(lines);
  }
}

std::string CatalogueStickStatus(const CKestrelDoc &doc, const ViewState &v, int x, int width) {
  if (doc.catalogueOverlays.empty() || width <= 0) return {};
  const double span = doc.fullSpan / v.zoom;
  if (!(span > 0.0) || !std::isfinite(span)) return {};
  const double dx = span / width;
  const double perUnit = app::MHzPerWorkingUnit(doc);
  const double shift = doc.microwave ? 0.0 : doc.Te;
  const CatalogueOverlay *bestOverlay = nullptr;
  const CatalogueStick *best = nullptr;
  // Starting one past the hover limit means only lines within kOverlayHoverPixels columns can win.
  int bestDistance = kOverlayHoverPixels + 1;
  for (const CatalogueOverlay &overlay : doc.catalogueOverlays)
    for (const CatalogueStick &s : overlay.lines) {
      const double f = AxisFrequency(s, perUnit, shift);
      if (!(v.xMin < f && f < v.xMin + span)) continue;
      const int distance = std::abs(ToPixel((f - v.xMin) / dx) - x);
      // An equal distance goes to the larger LGINT; on a full tie the earlier overlay and line
      // keep it.
      if (distance < bestDistance || (distance == bestDistance && best && s.lgint > best->lgint)) {
        bestDistance = distance;
        best = &s;
        bestOverlay = &overlay;
      }
    }
  if (best == nullptr) return {};
  return Format("%s: %s - %s  at %.4f MHz, LGINT %.4f", FileName(bestOverlay->path).c_str(),
                Numbers(best->upper, best->upperSet).c_str(),
                Numbers(best->lower, best->lowerSet).c_str(), best->frequencyMHz, best->lgint);
}

}  // namespace kestrel::render
