/*
 * Draws a Loomis-Wood picture: a stack of strips, one per member from layout.firstStrip on, each
 * showing the window of ±halfWidth around that member's calculated frequency. DrawLoomisWood first
 * builds the visible strips. It then sorts every calculated transition and every positioned
 * assignment into the strips whose window holds it, through StripIndex. Last, it paints each strip
 * in layers. The geometry helpers share one column rule: the strip's centre sits on column
 * width/2, and each column is StripPixelWidth wide.
 */
#include "render/loomis_wood.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/text_format.h"
#include "document/document.h"
#include "render/trace_drawing.h"
#include "render/view_window.h"

namespace kestrel::render {
namespace {

constexpr int kMargin = 3;                 // pixels kept free at a strip's top and foot
constexpr double kStickShare = 0.6;        // of the strip's height: the member's stick
constexpr Rgb kStripBackground{255, 255, 255};
constexpr Rgb kStripSeparator{120, 120, 120};

// Smallest and largest intensity of a trace's points in [lo, hi]; false
// when no point lies there.
bool WindowExtremes(const ExpSpectrum &trace, std::size_t n, double lo, double hi, double &min,
                    double &max) {
  if (n == 0) return false;
  // When the trace's summary matches these arrays and x ascends, two binary searches bound the
  // window and the summary gives the extremes of that index range; otherwise every point is
  // scanned.
  if (trace.summary.BuiltFor(trace.x, trace.y) && trace.summary.ascending()) {
    const auto begin = trace.x.begin();
    const auto first = static_cast<std::size_t>(std::lower_bound(begin, begin + n, lo) - begin);
    const auto last = static_cast<std::size_t>(std::upper_bound(begin, begin + n, hi) - begin);
    if (first >= last) return false;
    const TraceSummary::Extremes e = trace.summary.Range(trace.y, first, last);
    min = e.min;
    max = e.max;
    return true;
  }
  bool any = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (trace.x[k] < lo || trace.x[k] > hi) continue;
    // The first point inside the window seeds both min and max; later points only widen them.
    min = any ? std::min(min, trace.y[k]) : trace.y[k];
    max = any ? std::max(max, trace.y[k]) : trace.y[k];
    any = true;
  }
  return any;
}

std::size_t PointCount(const CKestrelDoc &doc, std::size_t i) {
  const ExpSpectrum &trace = doc.traces[i];
  // Uses the shorter of x and y. A non-negative entry in pointCounts limits the count further; a
  // negative entry or a missing one sets no limit.
  std::size_t n = std::min(trace.x.size(), trace.y.size());
  if (i < doc.pointCounts.size() && doc.pointCounts[i] >= 0)
    n = std::min(n, static_cast<std::size_t>(doc.pointCounts[i]));
  return n;
}

// Sticks and marks are gathered for all strips first, so that each strip then draws them with one
// pen selection per layer.
struct Strip {
  int member = 0;
  int top = 0;
  int bottom = 0;  // exclusive
  double centre = 0.0;
  std::vector<PixelLine> sticks;
  std::vector<PixelLine> marks;
};

// For every frequency f, the strips whose window holds it: strips sorted by
// centre, all of the same half-width, so their windows are sorted too.
class StripIndex {
 public:
  // Keeps a reference to the strips, so the vector must outlive the index and must not be resized.
  // order_ lists strip indexes by centre, and centres_ holds those centres in the same order.
  StripIndex(std::vector<Strip> &strips, double halfWidth) : strips_(strips), hw_(halfWidth) {
    order_.resize(strips.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::sort(order_.begin(), order_.end(),
              [&](int a, int b) { return strips[a].centre < strips[b].centre; });
    for (int k : order_) centres_.push_back(strips[static_cast<std::size_t>(k)].centre);
  }
  template <typename F>
  void ForEachHolding(double f, F &&visit) {
    // A window [c-hw, c+hw] holds f exactly when c lies in [f-hw, f+hw]. For example, with hw 0.5,
    // centres 10, 10.4 and 11, and f 10.6, the range [10.1, 11.1] visits the strips at 10.4 and
    // 11.
    auto it = std::lower_bound(centres_.begin(), centres_.end(), f - hw_);
    for (; it != centres_.end() && *it <= f + hw_; ++it)
      visit(strips_[static_cast<std::size_t>(order_[static_cast<std::size_t>(it - centres_.begin())])]);
  }

 private:
  std::vector<Strip> &strips_;
  double hw_;
  std::vector<int> order_;
  std::vector<double> centres_;
};

}  // namespace

int VisibleStrips(const LoomisWoodLayout &layout, int memberCount) {
  if (layout.stripHeight <= 0 || layout.height <= 0) return 0;
  // Rounds up so that a partly visible last strip counts: height 100 with stripHeight 30 gives 4.
  const int fit = (layout.height + layout.stripHeight - 1) / layout.stripHeight;
  // A firstStrip past the last member gives 0 rather than a negative count.
  return std::clamp(memberCount - layout.firstStrip, 0, fit);
}

int StripAt(const LoomisWoodLayout &layout, int y, int memberCount) {
  if (y < 0 || y >= layout.height || layout.stripHeight <= 0) return -1;
  const int strip = layout.firstStrip + y / layout.stripHeight;
  return strip >= 0 && strip < memberCount ? strip : -1;
}

double StripPixelWidth(const LoomisWoodLayout &layout) {
  // Frequency per column; halfWidth 0.5 over 200 columns gives 0.005.
  return layout.width > 0 ? 2.0 * layout.halfWidth / layout.width : 0.0;
}

// Columns count from the strip's centre, so that the calculated position
// falls on the same column in every strip whatever the rounding.
double StripFrequencyAt(const LoomisWoodLayout &layout, double centre, int x) {
  return centre + (x - layout.width / 2) * StripPixelWidth(layout);
}

int StripColumn(const LoomisWoodLayout &layout, double centre, double f) {
  const double dx = StripPixelWidth(layout);
  // With no usable width, every frequency maps to the centre column.
  if (!(dx > 0.0)) return layout.width / 2;
  // The clamp keeps far-off frequencies inside the range that lround and the int conversion can
  // hold.
  const double offset = std::clamp((f - centre) / dx, -1e6, 1e6);
  return layout.width / 2 + static_cast<int>(std::lround(offset));
}

void DrawLoomisWood(DrawSurface &surface, const CKestrelDoc &doc,
                    const std::vector<app::LoomisWoodMember> &members,
                    const LoomisWoodLayout &layout) {
  surface.FillRect(0, 0, layout.width, layout.height, kStripBackground);
  const int count = VisibleStrips(layout, static_cast<int>(members.size()));
  // The background is filled even when there is nothing else to draw.
  if (count <= 0 || !(layout.halfWidth > 0.0) || layout.width <= 0) return;
  const double hw = layout.halfWidth;
  const double dx = StripPixelWidth(layout);

  std::vector<Strip> strips(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    Strip &s = strips[static_cast<std::size_t>(k)];
    s.member = layout.firstStrip + k;
    s.top = k * layout.stripHeight;
    s.bottom = std::min(s.top + layout.stripHeight, layout.height);
    s.centre = members[static_cast<std::size_t>(s.member)].calculated;
  }

  // The calculated lines and the assigned positions, in one pass each.
  StripIndex index(strips, hw);
  // Calculated frequencies are shifted by Te, except in microwave documents.
  const double te = doc.microwave ? 0.0 : doc.Te;
  for (const CTransition &t : doc.transitions) {
    const double f = t.frequency + te;
    index.ForEachHolding(f, [&](Strip &s) {
      const app::LoomisWoodMember &m = members[static_cast<std::size_t>(s.member)];
      // Intensity relative to the member's own, capped at 1. With a 40-pixel strip, the inner
      // height is 34, so a share of 0.5 gives a stick of about 0.5 × 0.6 × 34 ≈ 10 pixels, and
      // never less than 1.
      const double share = m.intensity > 0.0 ? std::min(t.intensity / m.intensity, 1.0) : 1.0;
      const int foot = s.bottom - kMargin;
      const int x = StripColumn(layout, s.centre, f);
      const int h = std::max(1, ToPixel(share * kStickShare * (s.bottom - s.top - 2 * kMargin)));
      s.sticks.push_back({{x, foot}, {x, foot - h}});
    });
  }
  for (const auto *list : {&doc.activeAssignments, &doc.inactiveAssignments})
    for (const auto &r : *list) {
      // Assignments without a measured position have no place to mark.
      if (r->positioned == 0) continue;
      index.ForEachHolding(r->measuredFrequency, [&](Strip &s) {
        const int x = StripColumn(layout, s.centre, r->measuredFrequency);
        const int foot = s.bottom - kMargin;
        // Marks rise a quarter of the strip's height from its foot.
        s.marks.push_back({{x, foot}, {x, foot - (s.bottom - s.top) / 4}});
      });
    }

  for (Strip &s : strips) {
    const app::LoomisWoodMember &m = members[static_cast<std::size_t>(s.member)];
    const int centreX = StripColumn(layout, s.centre, s.centre);
    surface.SelectPen(kStripCentreColour, 1);
    surface.Line(centreX, s.top + 1, centreX, s.bottom - 1);

    // The measured traces, each scaled to its extremes within the strip.
    for (std::size_t i = 0; i < doc.traces.size(); ++i) {
      const ExpSpectrum &trace = doc.traces[i];
      const std::size_t n = PointCount(doc, i);
      double lo = 0.0, hi = 0.0;
      if (!WindowExtremes(trace, n, s.centre - hw, s.centre + hw, lo, hi)) continue;
      TraceMapping map;
      // Truncated columns from here fall where StripColumn rounds them.
      map.xMin = s.centre - (layout.width / 2 + 0.5) * dx;
      map.xMax = s.centre + hw;
      map.dx = dx;
      map.shift = 0.0;
      map.yE = s.bottom - kMargin;
      map.yMin = lo;
      const int span = s.bottom - s.top - 2 * kMargin;
      // A trace that is flat within the window gets scale 0 and is drawn along the foot.
      map.kE = hi > lo ? span / (hi - lo) : 0.0;
      const std::vector<PixelPoint> points = TracePolyline(trace, n, map);
      if (points.empty()) continue;
      surface.SelectPen(kStripTraceColour, 1);
      surface.Polyline(points);
    }

    if (!s.sticks.empty()) {
      surface.SelectPen(kStripStickColour, 1);
      surface.Lines(s.sticks);
    }
    // The member's own line over the others.
    const int foot = s.bottom - kMargin;
    surface.SelectPen(kStripMemberColour, 2);
    surface.Line(centreX, foot,
                 centreX, foot - ToPixel(kStickShare * (s.bottom - s.top - 2 * kMargin)));
    if (!s.marks.empty()) {
      surface.SelectPen(kStripMeasuredColour, 1);
      surface.Lines(s.marks);
    }
    // The member's own measured position gets a full-height line, wider than the marks.
    if (m.positioned) {
      const int x = StripColumn(layout, s.centre, m.measured);
      surface.SelectPen(kStripMeasuredColour, 2);
      surface.Line(x, s.top + 1, x, s.bottom - 1);
    }

    surface.SelectPen(kStripSeparator, 1);
    surface.Line(0, s.bottom - 1, layout.width, s.bottom - 1);
    // The current member is framed just inside the strip's edges.
    if (s.member == layout.current) {
      surface.SelectPen(kStripCurrentColour, 2);
      surface.Lines({{{1, s.top + 1}, {layout.width - 2, s.top + 1}},
                     {{layout.width - 2, s.top + 1}, {layout.width - 2, s.bottom - 2}},
                     {{layout.width - 2, s.bottom - 2}, {1, s.bottom - 2}},
                     {{1, s.bottom - 2}, {1, s.top + 1}}});
    }
    // The label gives the member, its calculated frequency and, when it is positioned, the
    // observed frequency, each to five decimals.
    surface.Text(4, s.top + 2,
                 app::MemberLabel(doc, m) + "   " + Format("%.5f", m.calculated) +
                     (m.positioned ? Format("   obs %.5f", m.measured) : std::string()),
                 TextAlign::Left);
  }
}

}  // namespace kestrel::render
