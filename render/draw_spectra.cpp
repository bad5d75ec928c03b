#include "render/draw_spectra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/quantum_numbers.h"
#include "base/text_format.h"
#include "base/vector_state.h"
#include "document/document.h"
#include "render/catalogue_overlay.h"
#include "render/trace_drawing.h"
#include "render/view_window.h"

namespace kestrel::render {
namespace {

// Lines are cut off this many widths from their centre on the screen.
constexpr double kScreenCutoffWidths = 4.0;
// Fine sampling is used only up to this many widths per view, which bounds
// one paint to 3 x 65535 samples.
constexpr double kMaxWidthsPerView = 65535.0;

// Everything one paint derives from its arguments.
struct Frame {
  int W = 0, H = 0;
  double span = 0.0, dx = 0.0, xMin = 0.0, xMax = 0.0;
  int yT = 0, yE = 0;
  double hT = 0.0;
  double kS = 0.0, kE = 0.0;
  double w = 0.0;
  double shift = 0.0;  // Te in electronic mode, 0 in microwave mode

  int Column(double f) const { return ToPixel((f - xMin) / dx); }
  // A stick of strength s at frequency f, from the simulation's baseline up.
  PixelLine Stick(double f, double s) const {
    const int x = Column(f);
    return {{x, yT}, {x, yT - ToPixel(kS * s)}};
  }
  bool StrictlyInside(double f) const { return xMin < f && f < xMax; }
};

// The sticks of one layer. All of them rise from the simulation's baseline
// and lie within the window, so of the sticks that fall on one pixel column
// only the tallest can be seen: a layer with more sticks than columns keeps
// just that one per column, which paints the same pixels with far fewer
// lines.
class StickLayer {
 public:
  StickLayer(const Frame &fr, std::size_t expected) : fr_(fr) {
    merge_ = expected > 2 * static_cast<std::size_t>(fr.W + 1);
    if (merge_) tallest_.assign(static_cast<std::size_t>(fr.W + 1), -1);
  }
  void Add(double f, double s) {
    const PixelLine line = fr_.Stick(f, s);
    const int x = line.from.x;
    const int height = line.from.y - line.to.y;
    if (!merge_ || x < 0 || x > fr_.W || height < 0) {
      lines_.push_back(line);
      return;
    }
    int &best = tallest_[static_cast<std::size_t>(x)];
    best = std::max(best, height);
  }
  // The layer's lines; the layer is spent.
  std::vector<PixelLine> TakeLines() {
    for (std::size_t x = 0; x < tallest_.size(); ++x)
      if (tallest_[x] >= 0)
        lines_.push_back(
            {{static_cast<int>(x), fr_.yT}, {static_cast<int>(x), fr_.yT - tallest_[x]}});
    tallest_.clear();
    return std::move(lines_);
  }
  void Draw(DrawSurface &device) { device.Lines(TakeLines()); }

 private:
  const Frame &fr_;
  bool merge_ = false;
  std::vector<int> tallest_;
  std::vector<PixelLine> lines_;
};

// Selects a pen whose failure the user hears about; drawing goes on with
// whatever pen was current.
void SelectCheckedPen(CKestrelDoc &doc, DrawSurface &device, Rgb colour, int width) {
  if (!device.SelectPen(colour, width)) doc.ShowMessage(kPenFailedMessage);
}

// Sums intensity x exp(-(g - f)^2 / w^2) over every stick closer than 4 w
// to each sample g = first + i x step. Each stick adds itself to the few
// samples within its reach, which gives the same sums as summing every
// stick for every sample (up to the order of the additions) in a time that
// grows with the number of sticks, not with their product with the samples.
// Along one stick's samples the Gaussian is advanced by a ratio that itself
// changes by a constant factor, so a stick costs two exponentials whatever
// the number of samples it reaches; the recurrence drifts by a few units in
// the last place over the dozen or so samples of a stick.
void SampleSticks(const std::vector<CTransition> &sticks, double first, double step, std::size_t n,
                  double w, std::vector<double> &out) {
  out.assign(n, 0.0);
  if (n == 0 || !(step > 0.0) || !(w > 0.0)) return;
  const double cut = kScreenCutoffWidths * w;
  const double w2 = w * w;
  const double last = static_cast<double>(n - 1);
  // exp(-2 s^2 / w^2): the factor by which the ratio of neighbours changes.
  const double q = std::exp(-2.0 * step * step / w2);
  // Sticks beyond these bounds reach no sample: the bounds are wider than
  // the exact test below by some samples and by far more than its rounding,
  // and spare the sticks outside a zoomed-in window two divisions each.
  const double slack = 4.0 * step + 1e-9 * (std::fabs(first) + cut + last * step);
  const double reachLow = first - cut - slack;
  const double reachHigh = first + last * step + cut + slack;
  double *const sums = out.data();
  for (const CTransition &t : sticks) {
    if (!(t.frequency >= reachLow && t.frequency <= reachHigh)) continue;
    const double lo = (t.frequency - cut - first) / step;
    const double hi = (t.frequency + cut - first) / step;
    if (!(hi >= 0.0) || !(lo <= last)) continue;
    // One sample of slack on each side: the exact test below decides.
    // lo <= last and hi >= 0, so floor and ceil are integer casts (the
    // library calls would cost as much as the rest of a stick).
    const std::size_t i0 = lo < 1.0 ? 0 : static_cast<std::size_t>(lo) - 1;
    std::size_t i1 = n - 1;
    if (hi < last) {
      const auto whole = static_cast<std::size_t>(hi);
      i1 = std::min(n - 1, whole + (static_cast<double>(whole) < hi ? 2 : 1));
    }
    const double d0 = first + static_cast<double>(i0) * step - t.frequency;
    double value = t.intensity * std::exp(-(d0 * d0) / w2);
    double ratio = std::exp(-(2.0 * d0 * step + step * step) / w2);
    for (std::size_t i = i0; i <= i1; ++i) {
      const double d = first + static_cast<double>(i) * step - t.frequency;
      if (std::fabs(d) < cut) sums[i] += value;
      value *= ratio;
      ratio *= q;
    }
  }
}

void DrawTitle(const CKestrelDoc &doc, DrawSurface &device, const Frame &fr) {
  if (doc.plotTitle.empty()) return;
  device.Text(fr.W / 2, ToPixel((100.0 - doc.titlePosition) / 100.0 * fr.H), doc.plotTitle,
              TextAlign::Centre);
}

// Parts of the axis band, in multiples of the text height: ticks a third
// of a line long, labels at least half a line apart.
int TickLength(int textHeight) { return std::max(2, textHeight / 3); }
int LabelGap(int textHeight) { return std::max(4, textHeight / 2); }

void DrawAxis(const CKestrelDoc &doc, DrawSurface &device, const Frame &fr) {
  device.SelectPen(kAxisColour, 1);
  const int th = device.TextHeight();
  const int tick = TickLength(th);
  const double origin = fr.xMin + fr.shift;
  const double unitParameter = doc.params.size() > 6 ? std::trunc(doc.params[6]) : -1.0;
  const AxisLayout axis =
      LayOutAxis(device, origin, fr.span, fr.W, UnitName(unitParameter), LabelGap(th));
  std::vector<PixelLine> lines{{{0, fr.H}, {fr.W, fr.H}}};
  for (const AxisTick &t : axis.ticks) lines.push_back({{t.x, fr.H}, {t.x, fr.H + tick}});
  device.Lines(lines);
  const int labelTop = fr.H + tick + 1;
  for (const AxisTick &t : axis.ticks)
    if (t.labelled) device.Text(t.x, labelTop, t.label, TextAlign::Centre);
  if (!axis.unit.empty()) device.Text(axis.unitLeft, labelTop, axis.unit, TextAlign::Left);
}

void DrawCurve(CKestrelDoc &doc, DrawSurface &device, const Frame &fr, const DrawArgs &a) {
  SelectCheckedPen(doc, device, CurveColour(doc.colorIndex), 1);
  // For the sampling or the stick layer below, after the painter's calls.
  ClearUpperVectorState();
  const CurveRegime regime = ChooseRegime(fr.span, fr.dx, fr.w);
  if (regime == CurveRegime::Sticks) {
    StickLayer sticks(fr, doc.transitions.size());
    for (const CTransition &t : doc.transitions)
      if (fr.xMin <= t.frequency && t.frequency <= fr.xMax) sticks.Add(t.frequency, t.intensity);
    sticks.Draw(device);
    return;
  }
  const bool fine = regime == CurveRegime::FineSampling;
  const double step = fine ? fr.w / 3.0 : fr.dx;
  const auto n = static_cast<std::size_t>(fine ? std::trunc(fr.span / step) : fr.W + 1.0);
  SampleSticks(doc.transitions, fr.xMin, step, n, fr.w, doc.sampledSpectrum);
  double cMax = 0.0;
  for (double value : doc.sampledSpectrum) cMax = std::max(cMax, value);
  if (a.storeMax) doc.maxIntensity = cMax;
  const double divisor = a.autoYScaling ? cMax : doc.maxIntensity;
  // Nothing to scale by (an empty window, or no maximum stored yet): the
  // curve lies flat on its baseline.
  const double scale = divisor > 0.0 ? fr.hT / divisor : 0.0;
  std::vector<PixelPoint> points;
  points.reserve(n + 1);
  points.push_back({0, fr.yT});
  for (std::size_t i = 0; i < n; ++i) {
    const int column =
        fine ? ToPixel(step / fr.span * static_cast<double>(i) * fr.W) : static_cast<int>(i);
    points.push_back({column, fr.yT - ToPixel(scale * doc.sampledSpectrum[i])});
  }
  device.Polyline(points);
  if (a.axesLabels) device.Text(0, 0, Format(" I=%g", cMax), TextAlign::Left);
}

// The stick plot's lines: every stick in the window, and those of the
// level browser's selection when it is projected onto the picture.
struct StickPlot {
  std::vector<PixelLine> all, selected;
  const LevelFilter *filter = nullptr;
};

StickPlot StickPlotOf(const CKestrelDoc &doc, const Frame &fr) {
  ClearUpperVectorState();
  StickPlot plot;
  StickLayer sticks(fr, doc.transitions.size());
  for (const CTransition &t : doc.transitions)
    if (fr.StrictlyInside(t.frequency)) sticks.Add(t.frequency, t.intensity);
  plot.all = sticks.TakeLines();
  const LevelFilter *filter = doc.levelSelection.get();
  if (filter == nullptr || filter->project == 0) return plot;
  plot.filter = filter;
  StickLayer selected(fr, doc.transitions.size());
  for (const CTransition &t : doc.transitions)
    if (fr.StrictlyInside(t.frequency) && MatchesTransition(*filter, t, doc))
      selected.Add(t.frequency, t.intensity);
  plot.selected = selected.TakeLines();
  return plot;
}

void DrawStickPlot(CKestrelDoc &doc, DrawSurface &device, const StickPlot &plot) {
  SelectCheckedPen(doc, device, kStickColour, 1);
  device.Lines(plot.all);
  if (plot.filter == nullptr) return;
  SelectCheckedPen(doc, device, RgbFromColorRef(plot.filter->color), 1);
  device.Lines(plot.selected);
}

template <typename List>
void RecordSticks(const List &records, const Frame &fr, bool (*take)(const CAssignment &),
                  std::vector<PixelLine> &out) {
  for (const auto &r : records)
    if (take(*r) && fr.StrictlyInside(r->calcFrequency))
      out.push_back(fr.Stick(r->calcFrequency, r->intensity));
}

bool Any(const CAssignment &) { return true; }
bool Positioned(const CAssignment &r) { return r.positioned != 0; }
bool Unpositioned(const CAssignment &r) { return r.positioned == 0; }

void DrawAssignments(CKestrelDoc &doc, DrawSurface &device, const Frame &fr) {
  std::vector<PixelLine> lines;
  if (doc.assignPending != 0) {
    SelectCheckedPen(doc, device, kBlack, 2);
    RecordSticks(doc.activeAssignments, fr, Unpositioned, lines);
    device.Lines(lines);
  }
  if (doc.activeAssignments.empty()) return;
  SelectCheckedPen(doc, device, kRed, 2);
  lines.clear();
  RecordSticks(doc.activeAssignments, fr, Positioned, lines);
  device.Lines(lines);
  SelectCheckedPen(doc, device, kGreen, 2);
  lines.clear();
  for (const auto &r : doc.activeAssignments) {
    const double m = r->measuredFrequency - fr.shift;
    if (!fr.StrictlyInside(m)) continue;
    const int x = fr.Column(m);
    lines.push_back({{x, 0}, {x, 5}});
  }
  device.Lines(lines);
}

// The quantum numbers of an assigned line as a label: the upper level's,
// a dash, the lower level's ("8 0 8 - 9 0 9").
std::string AssignmentLabel(const app::QuantumNumberScheme &upper,
                            const app::QuantumNumberScheme &lower, const CAssignment &r) {
  auto numbers = [](const app::QuantumNumberScheme &scheme, const CState &level, int count) {
    std::string text;
    const int n = std::min({count, scheme.count(), static_cast<int>(level.qn.size())});
    for (int i = 0; i < n; ++i) {
      if (i > 0) text += ' ';
      text += app::QuantumNumberValueText(level.qn[static_cast<std::size_t>(i)],
                                          scheme.bases[static_cast<std::size_t>(i)]);
    }
    return text;
  };
  return numbers(upper, r.upper, r.upperQNCount) + " - " + numbers(lower, r.lower, r.lowerQNCount);
}

// Labels every assigned line in the window beside the top of its stick,
// to the right or to the left, or higher up when another label or another
// assigned stick stands there (a label's box is opaque and would hide it);
// a label that finds no free place inside the picture is left out rather
// than drawn over another.
void LabelAssignments(const CKestrelDoc &doc, DrawSurface &device, const Frame &fr) {
  if (doc.activeAssignments.empty()) return;
  const app::QuantumNumberScheme upper = app::SchemeOf(doc, doc.UpperType());
  const app::QuantumNumberScheme lower = app::SchemeOf(doc, doc.groundType);
  const int th = device.TextHeight();
  const int pad = std::max(2, th / 4);
  constexpr int kLevels = 8;
  struct Box {
    int left, top, right, bottom;
    bool Meets(const Box &o) const {
      return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
  };
  struct Labelled {
    const CAssignment *record;
    PixelLine stick;
  };
  std::vector<Labelled> lines;
  std::vector<Box> taken;
  for (const auto &r : doc.activeAssignments) {
    if (r->positioned == 0 || !fr.StrictlyInside(r->calcFrequency)) continue;
    const PixelLine stick = fr.Stick(r->calcFrequency, r->intensity);
    lines.push_back({r.get(), stick});
    // The stick drawn with a pen two pixels wide.
    taken.push_back({stick.from.x - 1, std::min(stick.from.y, stick.to.y), stick.from.x + 2,
                     std::max(stick.from.y, stick.to.y) + 1});
  }
  for (const Labelled &line : lines) {
    const std::string text = AssignmentLabel(upper, lower, *line.record);
    const int width = device.TextWidth(text);
    const PixelPoint top = line.stick.to;
    for (int level = 0; level < kLevels; ++level) {
      const int y = std::min(top.y, line.stick.from.y) - th / 2 - level * th;
      const Box tries[] = {{top.x + pad, y, top.x + pad + width, y + th},
                           {top.x - pad - width, y, top.x - pad, y + th}};
      const Box *chosen = nullptr;
      for (const Box &b : tries) {
        if (b.left < 0 || b.right > fr.W || b.top < 0 || b.bottom > fr.H) continue;
        if (std::none_of(taken.begin(), taken.end(), [&](const Box &o) { return b.Meets(o); })) {
          chosen = &b;
          break;
        }
      }
      if (chosen == nullptr) continue;
      device.Text(chosen->left, chosen->top, text, TextAlign::Left);
      taken.push_back(*chosen);
      break;
    }
  }
}

void DrawPickOverlay(CKestrelDoc &doc, DrawSurface &device, const Frame &fr, double expScale) {
  if (doc.candidateLines.empty()) return;
  std::vector<PixelLine> lines;
  SelectCheckedPen(doc, device, kBlack, 2);
  RecordSticks(doc.candidateLines, fr, Any, lines);
  device.Lines(lines);
  SelectCheckedPen(doc, device, kGreen, 2);
  lines.clear();
  for (const CAssignment *r : doc.nearbyAssignments) {
    const double m = r->measuredFrequency - fr.shift;
    if (r->positioned == 0 || !fr.StrictlyInside(m)) continue;
    const int x = fr.Column(m);
    lines.push_back({{x, fr.yE}, {x, fr.yE - ToPixel(fr.H * expScale)}});
  }
  device.Lines(lines);
  SelectCheckedPen(doc, device, kBlue, 2);
  lines.clear();
  RecordSticks(doc.nearbyAssignments, fr, Any, lines);
  device.Lines(lines);
}

// The stick plot and the polylines of the traces, worked out on a second
// thread while the calculated curve is sampled and drawn: with millions of
// trace points or a hundred thousand sticks in view they take a good part
// of a paint, and they only read the document, which nothing else in a
// paint changes but the curve's samples.
class PreparedLayers {
 public:
  PreparedLayers(CKestrelDoc &doc, const Frame &fr, bool traces, bool sticks)
      : doc_(doc), fr_(fr), sticks_(sticks) {
    double work = sticks ? 2.0 * static_cast<double>(doc.transitions.size()) : 0.0;
    if (traces) work += PlanTraces();
    if (work < kParallelWork) return;
    try {
      worker_ = std::thread([this] {
        try {
          Work();
        } catch (...) {
          error_ = std::current_exception();
        }
      });
    } catch (const std::system_error &) {
      // No thread to be had: the first Draw does the work itself.
    }
  }
  ~PreparedLayers() {
    if (worker_.joinable()) worker_.join();
  }
  PreparedLayers(const PreparedLayers &) = delete;
  PreparedLayers &operator=(const PreparedLayers &) = delete;

  void DrawSticks(DrawSurface &device) {
    Finish();
    if (sticks_) DrawStickPlot(doc_, device, stickPlot_);
  }
  void DrawTraces(DrawSurface &device) {
    Finish();
    for (std::size_t j = 0; j < jobs_.size(); ++j) {
      device.SelectPen(TraceColour(jobs_[j].index), 1);
      if (!points_[j].empty()) device.Polyline(points_[j]);
    }
  }

 private:
  // Work (trace points in view, twice the sticks) beyond which a second
  // thread is started: less takes less time than starting one.
  static constexpr double kParallelWork = 200000.0;

  struct Job {
    int index;
    const ExpSpectrum *trace;
    std::size_t n;
  };

  // The traces to draw, with their summaries built (which changes the
  // document, so before the second thread starts); returns an estimate of
  // the points in view.
  double PlanTraces() {
    m_.xMin = fr_.xMin;
    m_.xMax = fr_.xMax;
    m_.dx = fr_.dx;
    m_.shift = fr_.shift;
    m_.yE = fr_.yE;
    m_.yMin = doc_.expYMin;
    m_.kE = fr_.kE;
    const int count = std::min<int>(doc_.traceCount, static_cast<int>(doc_.traces.size()));
    double shown = 0.0;
    for (int i = 0; i < count; ++i) {
      ExpSpectrum &trace = doc_.traces[static_cast<std::size_t>(i)];
      std::size_t n = std::min(trace.x.size(), trace.y.size());
      if (static_cast<std::size_t>(i) < doc_.pointCounts.size() && doc_.pointCounts[i] >= 0)
        n = std::min(n, static_cast<std::size_t>(doc_.pointCounts[i]));
      if (n == 0) continue;
      // Points set without the reader (a test, a script) get their summary here.
      if (!trace.summary.BuiltFor(trace.x, trace.y)) trace.summary.Build(trace.x, trace.y);
      jobs_.push_back({i, &trace, n});
      const double range = trace.x[n - 1] - trace.x[0];
      shown += range > 0.0 ? static_cast<double>(n) * std::min(1.0, fr_.span / range)
                           : static_cast<double>(n);
    }
    return shown;
  }
  void Work() {
    if (sticks_) stickPlot_ = StickPlotOf(doc_, fr_);
    points_.resize(jobs_.size());
    for (std::size_t j = 0; j < jobs_.size(); ++j)
      points_[j] = TracePolyline(*jobs_[j].trace, jobs_[j].n, m_);
  }
  void Finish() {
    if (done_) return;
    done_ = true;
    if (worker_.joinable()) {
      worker_.join();
      if (error_) std::rethrow_exception(error_);
    } else {
      Work();
    }
  }

  CKestrelDoc &doc_;
  const Frame &fr_;
  const bool sticks_;
  TraceMapping m_;
  std::vector<Job> jobs_;
  StickPlot stickPlot_;
  std::vector<std::vector<PixelPoint>> points_;
  std::thread worker_;
  std::exception_ptr error_;
  bool done_ = false;
};

}  // namespace

DrawArgs ArgsFromView(const ViewState &v, ClientRect client, int storeMax) {
  DrawArgs a;
  a.xMin = v.xMin;
  a.zoom = v.zoom;
  a.theorOffset = v.theorOffset;
  a.theorScale = v.theorScale;
  a.expOffset = v.expOffset;
  a.expScale = v.expScale;
  a.client = client;
  a.showSticks = v.showSticks;
  a.axesLabels = v.axesLabels;
  a.autoYScaling = v.autoYScaling;
  a.storeMax = storeMax;
  return a;
}

Rgb CurveColour(int colorIndex) {
  switch (colorIndex) {
    case 1:
      return kBlack;
    case 2:
      return kGreen;
    case 3:
      return kRed;
    default:
      return kBlue;
  }
}

Rgb TraceColour(int trace) {
  // The blue byte of later traces wraps below 0 the way an unsigned byte does.
  return {(150 + 20 * trace) % 256, 0, ((150 - 5 * trace) % 256 + 256) % 256};
}

CurveRegime ChooseRegime(double span, double dx, double w) {
  // Without a width there is no line shape to sample, whatever the zoom.
  if (!(w > 0.0)) return CurveRegime::Sticks;
  if (dx / 2.0 > w)
    return span / w > kMaxWidthsPerView ? CurveRegime::Sticks : CurveRegime::FineSampling;
  return CurveRegime::PixelSampling;
}

int AxisBandHeight(DrawSurface &device) {
  const int th = device.TextHeight();
  return TickLength(th) + th + 2;
}

void DrawSpectra(CKestrelDoc &doc, DrawSurface &device, const DrawArgs &a) {
  Frame fr;
  fr.W = a.client.width();
  fr.H = a.client.height();
  // With the axis the plot's height ends at the axis line; the band
  // below it holds the ticks and labels.
  const bool axis = a.axesLabels != 0 && fr.H > 2 * AxisBandHeight(device);
  if (axis) fr.H -= AxisBandHeight(device);
  fr.span = doc.fullSpan / a.zoom;
  // Without pixels or without a window there is no mapping to draw through.
  if (fr.W <= 0 || fr.H <= 0 || !(fr.span > 0.0) || !std::isfinite(fr.span)) return;
  fr.dx = fr.span / fr.W;
  fr.xMin = a.xMin;
  fr.xMax = a.xMin + fr.span;
  fr.yT = ToPixel((1.0 - a.theorOffset) * fr.H);
  fr.yE = ToPixel((1.0 - a.expOffset) * fr.H);
  fr.hT = fr.H * a.theorScale;
  double iMax = 0.0;
  for (const CTransition &t : doc.transitions) iMax = std::max(iMax, t.intensity);
  fr.kS = iMax > 0.0 ? fr.H * a.theorScale / iMax : 0.0;
  const double range = doc.expYMax - doc.expYMin;
  // A data range of zero height is drawn flat on the trace baseline.
  fr.kE = doc.traceCount != 0 && range != 0.0 ? fr.H * a.expScale / range : 0.0;
  fr.w = LineWidth(doc);
  fr.shift = doc.microwave ? 0.0 : doc.Te;

  PreparedLayers prepared(doc, fr, doc.traceCount != 0 && a.showTraces, a.showSticks != 0);
  DrawTitle(doc, device, fr);
  if (axis) DrawAxis(doc, device, fr);
  DrawCurve(doc, device, fr, a);
  prepared.DrawSticks(device);
  DrawCatalogueOverlays(doc, device, {fr.xMin, fr.xMax, fr.dx, fr.shift, fr.yT, 0});
  DrawAssignments(doc, device, fr);
  DrawPickOverlay(doc, device, fr, a.expScale);
  if (a.labelAssigned) LabelAssignments(doc, device, fr);
  prepared.DrawTraces(device);
}

bool NeedsCalculation(const CKestrelDoc &doc) {
  return doc.transitions.empty() && doc.groundLevels.empty() && doc.excitedLevels.empty();
}

PaintResult PaintView(CKestrelDoc &doc, ViewState &v, DrawSurface &device, ClientRect client,
                      bool allowCalculation) {
  PaintResult result;
  int storeMax = 0;
  if (NeedsCalculation(doc)) {
    if (!allowCalculation) return result;
    result.calculated = true;
    if (!doc.Calculate()) return result;
    ShowAll(doc, v);
    v.prevXMin = v.xMin;
    storeMax = 1;
  }
  if (doc.transitions.empty()) return result;
  if (v.showAll) ShowAll(doc, v);
  device.FillRect(client.left, client.top, client.right, client.bottom,
                  RgbFromColorRef(doc.viewColor));
  if (v.scaleOnce) {
    storeMax = 1;
    v.scaleOnce = 0;
  }
  DrawSpectra(doc, device, ArgsFromView(v, client, storeMax));
  result.painted = true;
  return result;
}

bool OpenView(CKestrelDoc &doc, ViewState &v, ClientRect client) {
  // The sequence is the paint's own, so nothing can drift apart; only the
  // strokes go nowhere.
  NullSurface nowhere;
  if (!NeedsCalculation(doc)) {
    // Calculated elsewhere (a batch job): fit and scale as on a first paint.
    if (!ShowAll(doc, v)) return false;
    v.prevXMin = v.xMin;
    v.scaleOnce = 1;
  }
  return PaintView(doc, v, nowhere, client).painted;
}

}  // namespace kestrel::render
