#include "render/page_layout.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/document.h"
#include "render/view_window.h"

namespace kestrel::render {
namespace {

// The largest value of the curve that a paint of the view in client would
// sample; 0 when that paint draws the lines as sticks (nothing is scaled).
double CurveMaximum(CKestrelDoc &doc, const ViewState &v, ClientRect client) {
  const double span = doc.fullSpan / v.zoom;
  if (client.width() <= 0 || !(span > 0.0)) return 0.0;
  if (ChooseRegime(span, span / client.width(), LineWidth(doc)) == CurveRegime::Sticks) return 0.0;
  NullSurface nowhere;
  DrawArgs args = ArgsFromView(v, client, 0);
  args.axesLabels = 0;
  DrawSpectra(doc, nowhere, args);
  double most = 0.0;
  for (double value : doc.sampledSpectrum) most = std::max(most, value);
  return most;
}

// Puts a document field back when the picture is done.
template <typename T>
class Restore {
 public:
  explicit Restore(T &field) : field_(field), saved_(field) {}
  ~Restore() { field_ = std::move(saved_); }
  Restore(const Restore &) = delete;
  Restore &operator=(const Restore &) = delete;

 private:
  T &field_;
  T saved_;
};

}  // namespace

Figure FigureOfView(const ViewState &v, int width, int height, double dpi) {
  Figure f;
  f.width = width;
  f.height = height;
  f.dpi = dpi;
  f.axis = v.axesLabels;
  f.showSticks = v.showSticks;
  return f;
}

bool DrawFigure(CKestrelDoc &doc, ViewState &view, DrawSurface &surface, const Figure &figure,
                ClientRect screen) {
  if (figure.width <= 0 || figure.height <= 0) return false;
  if (NeedsCalculation(doc) && !OpenView(doc, view, screen)) return false;
  if (doc.transitions.empty()) return false;
  if (view.showAll) ShowAll(doc, view);

  const Restore<double> keepMaximum(doc.maxIntensity);
  const Restore<std::vector<double>> keepSamples(doc.sampledSpectrum);
  const Restore<std::string> keepTitle(doc.plotTitle);
  const ClientRect client{0, 0, figure.width, figure.height};
  int autoYScaling = view.autoYScaling;
  if (!autoYScaling) {
    // Sampled at finer steps than the screen's columns, a narrow line
    // shows a higher peak: the picture's maximum takes the place of the
    // screen's, so the peak reaches the height it has on the screen.
    const double onScreen = view.scaleOnce ? 0.0 : CurveMaximum(doc, view, screen);
    const double inPicture = CurveMaximum(doc, view, client);
    if (onScreen > 0.0 && inPicture > 0.0 && doc.maxIntensity > 0.0)
      doc.maxIntensity *= inPicture / onScreen;
    else
      autoYScaling = 1;  // scaled by nothing yet: the picture's own maximum
  }
  if (figure.title) doc.plotTitle = *figure.title;

  surface.SetTextPoints(figure.textPoints);
  surface.SetPenScale(figure.dpi / kScreenDpi);
  surface.FillRect(0, 0, figure.width, figure.height, Rgb{255, 255, 255});
  DrawArgs args = ArgsFromView(view, client, 0);
  args.axesLabels = figure.axis;
  args.showSticks = figure.showSticks;
  args.showTraces = figure.showTraces;
  args.labelAssigned = figure.labelAssigned;
  args.autoYScaling = autoYScaling;
  DrawSpectra(doc, surface, args);
  return true;
}

}  // namespace kestrel::render
