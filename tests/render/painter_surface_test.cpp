// The QPainter surface paints the pixels that Qt's own strokes paint: the
// sticks it fills are compared with the same sticks stroked. The stick
// plot hands over the tallest stick of each column (of the sticks on one
// column only that one shows), and so do these cases.
#include <gtest/gtest.h>

#include <map>

#include <QImage>
#include <QPainter>
#include <random>
#include <string>
#include <vector>

#include "render/qt/painter_surface.h"

namespace {

using kestrel::render::PainterSurface;
using kestrel::render::PixelLine;
using kestrel::render::PixelPoint;
using kestrel::render::Rgb;

constexpr int kWidth = 400;
constexpr int kHeight = 160;

QImage Blank() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// Every line stroked by Qt with the pen the surface selects.
QImage Stroked(const std::vector<PixelLine> &lines, int width) {
  QImage image = Blank();
  QPainter painter(&image);
  painter.setPen(QPen(QColor(200, 0, 40), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  for (const PixelLine &l : lines) painter.drawLine(l.from.x, l.from.y, l.to.x, l.to.y);
  return image;
}

QImage ThroughSurface(const std::vector<PixelLine> &lines, int width) {
  QImage image = Blank();
  QPainter painter(&image);
  PainterSurface surface(painter);
  surface.SelectPen(Rgb{200, 0, 40}, width);
  surface.Lines(lines);
  return image;
}

int DifferingPixels(const QImage &a, const QImage &b) {
  int n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

struct StickCase {
  std::string name;
  int baseline;
  int count;
  int minHeight, maxHeight;  // heights drawn uniformly from this range
  int minX, maxX;
  int width;  // pen width
};

// Sticks rising from one baseline, many per column (merged and filled),
// of zero height (a single pixel), running out of the picture at the top,
// standing off its sides, with gaps between them; and a wider pen, which
// is stroked.
TEST(PainterSurfaceTest, SticksPaintTheSamePixelsAsTheirStrokes) {
  const std::vector<StickCase> cases = {
      {"dense", 140, 20000, 0, 130, 0, kWidth - 1, 1},
      {"sparse with gaps", 140, 300, 0, 100, 0, kWidth - 1, 1},
      {"zero and one pixel", 100, 2000, 0, 1, 0, kWidth - 1, 1},
      {"above the top", 150, 5000, 100, 400, 0, kWidth - 1, 1},
      {"off both sides", 120, 5000, 0, 90, -50, kWidth + 50, 1},
      {"baseline below the picture", kHeight + 30, 5000, 0, 120, 0, kWidth - 1, 1},
      {"wide pen", 140, 3000, 0, 130, 0, kWidth - 1, 2},
  };
  std::mt19937 random(11);
  for (const StickCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::uniform_int_distribution<int> x(c.minX, c.maxX), h(c.minHeight, c.maxHeight);
    std::map<int, int> tallest;
    for (int i = 0; i < c.count; ++i) {
      const int at = x(random);
      tallest[at] = std::max(tallest[at], h(random));
    }
    std::vector<PixelLine> lines;
    for (const auto &[at, height] : tallest)
      lines.push_back({{at, c.baseline}, {at, c.baseline - height}});
    const QImage expected = Stroked(lines, c.width);
    EXPECT_EQ(DifferingPixels(ThroughSurface(lines, c.width), expected), 0);
    // The case paints something, or the comparison shows nothing.
    EXPECT_GT(DifferingPixels(Blank(), expected), 0);
  }
}

// Lines that are not sticks on one baseline among many sticks keep being
// stroked: a second baseline, slanted and downward lines.
TEST(PainterSurfaceTest, OtherLinesAmongSticksAreStroked) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> x(0, kWidth - 1), h(0, 120);
  std::vector<PixelLine> lines;
  for (int at = 0; at < kWidth; at += 1 + static_cast<int>(random() % 3))
    lines.push_back({{at, 140}, {at, 140 - h(random)}});
  lines.push_back({{10, 20}, {300, 90}});
  lines.push_back({{50, 10}, {50, 60}});
  lines.push_back({{70, 100}, {70, 30}});
  EXPECT_EQ(DifferingPixels(ThroughSurface(lines, 1), Stroked(lines, 1)), 0);
}

QImage PolylineStroked(const std::vector<PixelPoint> &points) {
  QImage image = Blank();
  QPainter painter(&image);
  painter.setPen(QPen(QColor(200, 0, 40), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  std::vector<QPoint> q;
  for (const PixelPoint &p : points) q.emplace_back(p.x, p.y);
  painter.drawPolyline(q.data(), static_cast<int>(q.size()));
  return image;
}

QImage PolylineThroughSurface(const std::vector<PixelPoint> &points) {
  QImage image = Blank();
  QPainter painter(&image);
  PainterSurface surface(painter);
  surface.SelectPen(Rgb{200, 0, 40}, 1);
  surface.Polyline(points);
  return image;
}

// A trace as the trace drawing hands it over: per column one point, or the
// first point, the two extremes and the last (first and last between the
// extremes), which the surface keeps as they are.
std::vector<PixelPoint> ColumnTrace(std::mt19937 &random, int lowest, int highest, int maxPerColumn,
                                    int step) {
  std::uniform_int_distribution<int> y(lowest, highest), per(1, maxPerColumn);
  std::vector<PixelPoint> points;
  for (int x = 2; x < kWidth - 2; x += step) {
    const int n = per(random);
    if (n == 1) {
      points.push_back({x, y(random)});
      continue;
    }
    int a = y(random), b = y(random);
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (hi - lo < 2) {
      points.push_back({x, a});
      points.push_back({x, a + 2});
      continue;
    }
    // Strictly between: a tie with an extreme would be dropped.
    std::uniform_int_distribution<int> inside(lo + 1, hi - 1);
    points.push_back({x, inside(random)});
    if (random() % 2 != 0) {
      points.push_back({x, hi});
      points.push_back({x, lo});
    } else {
      points.push_back({x, lo});
      points.push_back({x, hi});
    }
    points.push_back({x, inside(random)});
  }
  return points;
}

// Long vertical runs are filled between stubs: the pixels stay those of the
// stroke, whether the columns are dense or sparse, the runs long or short,
// the points spread over neighbouring columns or columns apart; a trace
// reaching off the picture is stroked whole.
TEST(PainterSurfaceTest, PolylinesPaintTheSamePixelsAsTheirStrokes) {
  struct PolylineCase {
    std::string name;
    int lowest, highest, maxPerColumn, step;
  };
  const std::vector<PolylineCase> cases = {
      {"dense tall columns", 0, kHeight - 1, 4, 1},
      {"dense short columns", 60, 75, 4, 1},
      {"one point per column", 0, kHeight - 1, 1, 1},
      {"columns apart", 0, kHeight - 1, 4, 3},
      {"off the picture", -40, kHeight + 40, 4, 1},
  };
  std::mt19937 random(3);
  for (const PolylineCase &c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 20; ++round) {
      const std::vector<PixelPoint> points =
          ColumnTrace(random, c.lowest, c.highest, c.maxPerColumn, c.step);
      const QImage expected = PolylineStroked(points);
      ASSERT_EQ(DifferingPixels(PolylineThroughSurface(points), expected), 0) << "round " << round;
      EXPECT_GT(DifferingPixels(Blank(), expected), 0);
    }
  }
}

// A spike of one point in a flat trace seen whole: every row from the
// baseline to its top is painted in its column.
TEST(PainterSurfaceTest, ASpikeInADenseTraceKeepsItsWholeHeight) {
  std::vector<PixelPoint> points;
  for (int x = 0; x < kWidth; ++x) {
    points.push_back({x, 120});
    if (x == 200) {
      points.push_back({x, 10});
      points.push_back({x, 121});
    }
    points.push_back({x, 121});
  }
  const QImage image = PolylineThroughSurface(points);
  for (int y = 10; y <= 121; ++y) EXPECT_NE(image.pixel(200, y), QColor(Qt::white).rgb()) << y;
  EXPECT_EQ(DifferingPixels(image, PolylineStroked(points)), 0);
}

}  // namespace
