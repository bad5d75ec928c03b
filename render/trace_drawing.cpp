#include "render/trace_drawing.h"

#include <algorithm>

#include "base/vector_state.h"

#include "render/view_window.h"

namespace kestrel::render {
namespace {

class Mapper {
 public:
  Mapper(const ExpSpectrum &trace, const TraceMapping &m) : t_(trace), m_(m) {}
  double U(std::size_t k) const { return t_.x[k] - m_.shift; }
  int Column(std::size_t k) const { return ToPixel((U(k) - m_.xMin) / m_.dx); }
  int Row(double y) const { return m_.yE - ToPixel((y - m_.yMin) * m_.kE); }
  PixelPoint Point(std::size_t k) const { return {Column(k), Row(t_.y[k])}; }

 private:
  const ExpSpectrum &t_;
  const TraceMapping &m_;
};

// The walk of the plot's rules, point by point, for traces whose x does not
// ascend (or that have no summary).
std::vector<PixelPoint> PlainWalk(const Mapper &map, std::size_t n, const TraceMapping &m) {
  std::vector<PixelPoint> points;
  if (m.xMin <= map.U(0) && map.U(0) < m.xMax) {
    for (std::size_t k = 0; k < n && map.U(k) < m.xMax; ++k) points.push_back(map.Point(k));
  } else if (map.U(0) < m.xMin && map.U(n - 1) > m.xMin) {
    std::size_t k = n - 1;
    while (k > 0 && map.U(k) > m.xMax) --k;
    points.push_back(map.Point(k));
    // k may be 0 here (every later point lies beyond the window): then
    // there is nothing more to walk back through.
    while (k > 1 && map.U(k - 1) > m.xMin) points.push_back(map.Point(--k));
  }
  return points;
}

// First index in [first, last) whose u is above `limit` (strictly, or at
// least when `orEqual`), for u that never decreases.
std::size_t FirstBeyond(const Mapper &map, std::size_t first, std::size_t last, double limit,
                        bool orEqual) {
  while (first < last) {
    const std::size_t mid = first + (last - first) / 2;
    const double u = map.U(mid);
    if (u > limit || (orEqual && u >= limit))
      last = mid;
    else
      first = mid + 1;
  }
  return first;
}

// Points [first, last) in ascending order, drawn column by column.
void DrawByColumns(const ExpSpectrum &trace, const Mapper &map, std::size_t first, std::size_t last,
                   std::vector<PixelPoint> &out) {
  std::size_t k = first;
  // Points of the previous column: evenly spaced points fill the next one
  // alike, so its end is tried there first. Each probe of a dense trace is
  // a cache miss; a gallop would make two dozen of them per column.
  std::size_t previous = 0;
  while (k < last) {
    const int column = map.Column(k);
    std::size_t end = 0;
    const std::size_t guess = k + previous;
    if (previous > 1 && guess <= last && map.Column(guess - 1) == column &&
        (guess == last || map.Column(guess) != column)) {
      end = guess;
    } else {
      // The end of the column: gallop, then halve, since most columns are
      // either one point or very many.
      std::size_t step = 1, lo = k + 1, hi = k + 1;
      while (hi < last && map.Column(hi) == column) {
        lo = hi + 1;
        hi = std::min(last, hi + step);
        step *= 2;
      }
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (map.Column(mid) == column)
          lo = mid + 1;
        else
          hi = mid;
      }
      end = lo;
    }
    previous = end - k;
    if (end - k <= kPointsPerColumn) {
      for (std::size_t j = k; j < end; ++j) out.push_back(map.Point(j));
    } else {
      const TraceSummary::Extremes e = trace.summary.Range(trace.y, k + 1, end - 1);
      out.push_back(map.Point(k));
      out.push_back({column, map.Row(e.max)});
      out.push_back({column, map.Row(e.min)});
      out.push_back(map.Point(end - 1));
    }
    k = end;
  }
}

}  // namespace

std::vector<PixelPoint> TracePolyline(const ExpSpectrum &trace, std::size_t n,
                                      const TraceMapping &m) {
  n = std::min({n, trace.x.size(), trace.y.size()});
  if (n == 0) return {};
  ClearUpperVectorState();
  const Mapper map(trace, m);
  if (!trace.summary.ascending() || !trace.summary.BuiltFor(trace.x, trace.y) ||
      n != trace.x.size())
    return PlainWalk(map, n, m);
  std::vector<PixelPoint> points;
  if (m.xMin <= map.U(0) && map.U(0) < m.xMax) {
    // Forward from point 0 up to, not including, the first at or right of xMax.
    DrawByColumns(trace, map, 0, FirstBeyond(map, 0, n, m.xMax, true), points);
  } else if (map.U(0) < m.xMin && map.U(n - 1) > m.xMin) {
    // Backward from the last point at or left of xMax (point 0 at the least)
    // through the points right of xMin, point 0 never among them.
    const std::size_t beyond = FirstBeyond(map, 0, n, m.xMax, false);
    const std::size_t start = beyond == 0 ? 0 : beyond - 1;
    const std::size_t inside = std::max<std::size_t>(1, FirstBeyond(map, 0, n, m.xMin, false));
    if (start < inside) {
      points.push_back(map.Point(start));
    } else {
      DrawByColumns(trace, map, inside, start + 1, points);
      std::reverse(points.begin(), points.end());
    }
  }
  return points;
}

}  // namespace kestrel::render
