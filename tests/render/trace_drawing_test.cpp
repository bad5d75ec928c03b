// Experimental traces in the picture: drawn by column extremes where points
// are dense, point by point where they are sparse, and the same picture
// either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "render/draw_spectra.h"
#include "render/recording_surface.h"
#include "render/trace_drawing.h"
#include "render/view_window.h"

namespace kestrel::render {
namespace {

// The plot's walk through a trace, point by point, as the rules give it.
std::vector<PixelPoint> ReferenceWalk(const ExpSpectrum &t, const TraceMapping &m) {
  auto u = [&](std::size_t k) { return t.x[k] - m.shift; };
  auto point = [&](std::size_t k) {
    return PixelPoint{ToPixel((u(k) - m.xMin) / m.dx), m.yE - ToPixel((t.y[k] - m.yMin) * m.kE)};
  };
  const std::size_t n = t.x.size();
  std::vector<PixelPoint> points;
  if (n == 0) return points;
  if (m.xMin <= u(0) && u(0) < m.xMax) {
    for (std::size_t k = 0; k < n && u(k) < m.xMax; ++k) points.push_back(point(k));
  } else if (u(0) < m.xMin && u(n - 1) > m.xMin) {
    std::size_t k = n - 1;
    while (k > 0 && u(k) > m.xMax) --k;
    points.push_back(point(k));
    while (k > 1 && u(k - 1) > m.xMin) points.push_back(point(--k));
  }
  return points;
}

// What a polyline paints on each pixel column it visits, in order: where it
// enters and leaves the column and the rows it covers there. Two polylines
// with the same runs paint the same pixels.
struct Run {
  int column, enter, leave, top, bottom;
  friend bool operator==(const Run &, const Run &) = default;
};
std::vector<Run> Runs(const std::vector<PixelPoint> &points) {
  std::vector<Run> runs;
  for (const PixelPoint &p : points) {
    if (runs.empty() || runs.back().column != p.x) {
      runs.push_back({p.x, p.y, p.y, p.y, p.y});
      continue;
    }
    Run &r = runs.back();
    r.leave = p.y;
    r.top = std::min(r.top, p.y);
    r.bottom = std::max(r.bottom, p.y);
  }
  return runs;
}

ExpSpectrum RandomTrace(std::size_t n, std::mt19937 &random) {
  ExpSpectrum t;
  std::exponential_distribution<double> gap(1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  double x = 1000.0;
  for (std::size_t k = 0; k < n; ++k) {
    // Now and then a run of points at one frequency (a sweep's repeats).
    if (k % 97 != 0) x += gap(random);
    t.x.push_back(x);
    t.y.push_back(5.0 + noise(random));
  }
  t.summary.Build(t.x, t.y);
  return t;
}

TraceMapping Window(double xMin, double span, int width) {
  TraceMapping m;
  m.xMin = xMin;
  m.xMax = xMin + span;
  m.dx = span / width;
  m.shift = 0.0;
  m.yE = 800;
  m.yMin = 0.0;
  m.kE = 40.0;
  return m;
}

TEST(TraceDrawing, SparseWindowsDrawEveryPointAsBefore) {
  std::mt19937 random(1);
  const ExpSpectrum t = RandomTrace(2000, random);  // x from 1000 to about 3000
  const double last = t.x.back();
  struct Case {
    const char *name;
    double xMin, span;
  };
  const Case cases[] = {
      {"starts inside, forward", 990.0, 300.0}, {"starts left, backward", 1500.0, 200.0},
      {"reaches past the end", 2900.0, 500.0},  {"right of the end", last + 1.0, 100.0},
      {"left of the start", 0.0, 500.0},        {"exactly at the first point", 1000.0, 50.0},
  };
  for (const Case &c : cases) {
    const TraceMapping m = Window(c.xMin, c.span, 1920);
    const std::vector<PixelPoint> expected = ReferenceWalk(t, m);
    EXPECT_EQ(TracePolyline(t, t.x.size(), m), expected) << c.name;
    ExpSpectrum unsummarised{t.x, t.y};
    EXPECT_EQ(TracePolyline(unsummarised, t.x.size(), m), expected) << c.name;
  }
}

TEST(TraceDrawing, DenseColumnsPaintTheSamePixelsWithAFewPointsEach) {
  std::mt19937 random(2);
  for (const std::size_t n : {5000u, 200000u}) {
    const ExpSpectrum t = RandomTrace(n, random);
    const double first = t.x.front(), last = t.x.back();
    std::uniform_real_distribution<double> where(first - 0.2 * (last - first), last);
    for (int trial = 0; trial < 40; ++trial) {
      const double span = (last - first) * std::pow(10.0, -3.0 * trial / 40.0);
      const int width = trial % 2 ? 1920 : 333;
      const TraceMapping m = Window(where(random), span, width);
      const std::vector<PixelPoint> drawn = TracePolyline(t, n, m);
      const std::vector<PixelPoint> every = ReferenceWalk(t, m);
      ASSERT_EQ(Runs(drawn), Runs(every)) << n << " points, trial " << trial;
      EXPECT_LE(drawn.size(), kPointsPerColumn * static_cast<std::size_t>(width + 2));
    }
  }
}

TEST(TraceDrawing, ATraceThatJumpsOverTheWindowIsSafe) {
  // Once the walk back from beyond the window ran below point 0.
  ExpSpectrum ascending{{0.0, 100.0, 101.0}, {1.0, 2.0, 3.0}};
  ExpSpectrum unordered{{0.0, 100.0, 50.0}, {1.0, 2.0, 3.0}};
  ascending.summary.Build(ascending.x, ascending.y);
  const TraceMapping m = Window(10.0, 10.0, 100);
  for (const ExpSpectrum *t : {&ascending, &unordered}) {
    const auto points = TracePolyline(*t, 3, m);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, ToPixel((0.0 - 10.0) / m.dx));
  }
}

// Ten million points of a flat noisy baseline with one point standing out.
class SpikeTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kPoints = 10000000;
  static constexpr std::size_t kSpike = 6543210;
  static constexpr double kStart = 20000.0, kStep = 1e-4;  // MHz

  RecordingPlatform platform;
  CKestrelDoc doc{platform.platform(), "/nonexistent/kestrel.ini"};

  void SetUp() override {
    ExpSpectrum t;
    t.x.resize(kPoints);
    t.y.resize(kPoints);
    std::mt19937 random(4);
    std::uniform_real_distribution<double> noise(1.0, 2.0);
    for (std::size_t k = 0; k < kPoints; ++k) {
      t.x[k] = kStart + kStep * static_cast<double>(k);
      t.y[k] = noise(random);
    }
    t.y[kSpike] = 50.0;
    doc.traces.push_back(std::move(t));
    doc.microwave = 1;
    doc.expXMin = kStart;
    doc.expXMax = doc.traces[0].x.back();
    doc.expYMin = 1.0;
    doc.expYMax = 50.0;
    doc.fullSpan = doc.expXMax - doc.expXMin;
  }
};

TEST_F(SpikeTest, ASinglePointSpikeIsDrawnAtEveryZoom) {
  const int width = 1920, height = 1080;
  const double spikeAt = doc.traces[0].x[kSpike];
  DrawArgs a;
  a.client = {0, 0, width, height};
  a.showSticks = 0;
  // The top of the data range, 49 above its bottom, as the picture maps it.
  const double kE = height * a.expScale / 49.0;
  const int spikeRow = ToPixel((1.0 - a.expOffset) * height) - ToPixel(49.0 * kE);
  for (const double zoom : {1.0, 3.7, 60.0, 1000.0, 25000.0, 1.0e6}) {
    const double span = doc.fullSpan / zoom;
    // The spike in the middle, near the left and near the right edge.
    for (const double place : {0.5, 0.01, 0.99}) {
      a.zoom = zoom;
      a.xMin = spikeAt - place * span;
      RecordingSurface surface;
      DrawSpectra(doc, surface, a);
      std::vector<PixelPoint> trace;
      for (const auto *op : surface.OfKind(RecordingSurface::Kind::Polyline))
        if (op->colour == TraceColour(0))
          trace.insert(trace.end(), op->points.begin(), op->points.end());
      ASSERT_FALSE(trace.empty()) << zoom << " " << place;
      const int column = ToPixel((spikeAt - a.xMin) / (span / width));
      const bool drawn = std::any_of(trace.begin(), trace.end(), [&](const PixelPoint &p) {
        return p.x == column && p.y == spikeRow;
      });
      EXPECT_TRUE(drawn) << "zoom " << zoom << ", spike at " << place << " of the window";
      EXPECT_LE(trace.size(), kPointsPerColumn * (width + 2));
    }
  }
}

// A paint walks large traces on a second thread and small ones in line:
// either way each trace is drawn in its own colour, in order, with the
// points of its own walk.
TEST_F(SpikeTest, TracesAreDrawnInOrderWithTheirOwnPoints) {
  std::mt19937 random(9);
  ExpSpectrum small = RandomTrace(3000, random);
  for (double &x : small.x) x = kStart + 300.0 + 0.1 * (x - 1000.0);
  doc.traces.push_back(std::move(small));
  const int width = 1000, height = 600;
  DrawArgs a;
  a.client = {0, 0, width, height};
  a.showSticks = 0;
  for (const double zoom : {1.0, 2000.0}) {
    SCOPED_TRACE(zoom);
    a.zoom = zoom;
    a.xMin = kStart + 350.0 - 0.5 * doc.fullSpan / zoom;
    RecordingSurface surface;
    DrawSpectra(doc, surface, a);
    TraceMapping m;
    m.xMin = a.xMin;
    m.xMax = a.xMin + doc.fullSpan / zoom;
    m.dx = doc.fullSpan / zoom / width;
    m.yE = ToPixel((1.0 - a.expOffset) * height);
    m.yMin = doc.expYMin;
    m.kE = height * a.expScale / (doc.expYMax - doc.expYMin);
    std::vector<std::vector<PixelPoint>> expected;
    for (const ExpSpectrum &t : doc.traces) {
      std::vector<PixelPoint> points = TracePolyline(t, t.x.size(), m);
      if (!points.empty()) expected.push_back(std::move(points));
    }
    ASSERT_EQ(expected.size(), 2u);
    const auto drawn = surface.OfKind(RecordingSurface::Kind::Polyline);
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i]->colour, TraceColour(static_cast<int>(i)));
      EXPECT_EQ(drawn[i]->points, expected[i]);
    }
  }
}

}  // namespace
}  // namespace kestrel::render
