#include "render/qt/painter_surface.h"

#include <QFontMetrics>
#include <QLine>
#include <QPaintEngine>
#include <QPoint>
#include <QVector>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "base/vector_state.h"

namespace kestrel::render {
namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// The raster engine strokes a one-pixel pen at about ten nanoseconds a
// pixel, filling a rectangle at a fraction of that. Where the painter
// draws straight onto pixels with a plain opaque pen one pixel wide, a
// vertical line from y0 to y1 paints exactly the rows [min, max) of its
// column (one pixel when y0 == y1), so such lines may be filled instead.
bool FillsLikeThinPen(const QPainter &painter) {
  const QPaintEngine *engine = painter.paintEngine();
  const QPen &pen = painter.pen();
  return engine != nullptr && engine->type() == QPaintEngine::Raster &&
         painter.transform().isIdentity() && !painter.testRenderHint(QPainter::Antialiasing) &&
         painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
         pen.style() == Qt::SolidLine && pen.widthF() == 1.0 &&
         pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}

// Fills rectangles in one call to the painter, without an outline.
void FillAll(QPainter &painter, const std::vector<QRect> &fills, const QColor &colour) {
  if (fills.empty()) return;
  const QPen pen = painter.pen();
  const QBrush brush = painter.brush();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRects(fills.data(), static_cast<int>(fills.size()));
  painter.setBrush(brush);
  painter.setPen(pen);
}

// Fills the union of the columns [top, base) (top < base) of sticks in
// ascending x, merged per column, with at most one rectangle per column:
// the area under a skyline splits into bands, each as wide as the run of
// columns that reach at least its height.
void FillSkyline(QPainter &painter, const std::vector<std::pair<int, int>> &columns, int base,
                 const QColor &colour) {
  struct Open {
    int start, height;
  };
  std::vector<Open> stack;
  std::vector<QRect> fills;
  auto closeDownTo = [&](int x, int height) {
    int start = x;
    while (!stack.empty() && stack.back().height >= height) {
      const Open o = stack.back();
      stack.pop_back();
      const int below = std::max(height, stack.empty() ? 0 : stack.back().height);
      if (o.height > below) fills.emplace_back(o.start, base - o.height, x - o.start, o.height - below);
      start = o.start;
    }
    return start;
  };
  int next = INT_MIN;  // the column after the last one seen
  for (const auto &[x, top] : columns) {
    // A gap between sticks is a column of height 0.
    if (x != next) closeDownTo(next, 0);
    const int height = base - top;
    const int start = closeDownTo(x, height);
    stack.push_back({start, height});
    next = x + 1;
  }
  closeDownTo(next, 0);
  FillAll(painter, fills, colour);
}

// True when every point lies on the device and nothing clips: the raster
// engine's clipping of a stroke shifts its pixels, so only strokes that
// need none are drawn in pieces.
bool InsideDevice(const QPainter &painter, const QVector<QPoint> &points) {
  const QPaintDevice *device = painter.device();
  if (device == nullptr || painter.hasClipping()) return false;
  const QRect area(0, 0, device->width(), device->height());
  return std::all_of(points.begin(), points.end(), [&](const QPoint &p) { return area.contains(p); });
}

// Fills one-pixel-wide runs of rows, a run a column, with fewer and wider
// rectangles: the raster engine pays for every row of every rectangle, and
// the runs of neighbouring columns (a dense trace seen whole) mostly cover
// the same rows. Neighbouring columns share one
// rectangle over the rows common to all of them, as long as that keeps at
// least half of each run; what each run has above and below it is filled
// on its own. The pixels are the runs' union.
void FillColumnRuns(QPainter &painter, std::vector<QRect> runs, const QColor &colour) {
  std::sort(runs.begin(), runs.end(), [](const QRect &a, const QRect &b) {
    return a.x() != b.x() ? a.x() < b.x() : a.top() < b.top();
  });
  // Runs of one column that overlap or touch are one run.
  std::vector<QRect> merged;
  merged.reserve(runs.size());
  for (const QRect &r : runs) {
    if (!merged.empty() && merged.back().x() == r.x() && r.top() <= merged.back().bottom() + 1) {
      merged.back().setBottom(std::max(merged.back().bottom(), r.bottom()));
      continue;
    }
    merged.push_back(r);
  }
  std::vector<QRect> fills;
  fills.reserve(merged.size());
  std::size_t i = 0;
  while (i < merged.size()) {
    // A group: runs in consecutive columns, one a column, whose common rows
    // keep at least half of each.
    int top = merged[i].top(), bottom = merged[i].bottom();
    int tallest = merged[i].height();
    std::size_t j = i + 1;
    while (j < merged.size() && merged[j].x() == merged[j - 1].x() + 1) {
      const int t = std::max(top, merged[j].top());
      const int b = std::min(bottom, merged[j].bottom());
      const int most = std::max(tallest, merged[j].height());
      if (2 * (b - t + 1) < most) break;
      top = t;
      bottom = b;
      tallest = most;
      ++j;
    }
    if (j - i == 1) {
      fills.push_back(merged[i]);
    } else {
      fills.emplace_back(QPoint(merged[i].x(), top), QPoint(merged[j - 1].x(), bottom));
      for (std::size_t k = i; k < j; ++k) {
        const QRect &r = merged[k];
        if (r.top() < top) fills.emplace_back(QPoint(r.x(), r.top()), QPoint(r.x(), top - 1));
        if (r.bottom() > bottom)
          fills.emplace_back(QPoint(r.x(), bottom + 1), QPoint(r.x(), r.bottom()));
      }
    }
    i = j;
  }
  FillAll(painter, fills, colour);
}

// A polyline whose vertical segments are long (a dense trace seen whole
// spans hundreds of rows in every column) costs the stroker a pixel at a
// time. Such a segment is cut out: the polyline ends with a stub of its
// first rows and starts again with a stub of its last ones, each stub in
// the segment's direction so that the turns at its ends are stroked as
// before, and the rows between the stubs are filled. The pixels are those
// of the whole stroke.
void DrawWithFilledColumns(QPainter &painter, const QVector<QPoint> &points) {
  constexpr int kStub = 2;
  // Shorter segments are stroked: a cut costs two calls into the painter,
  // which only a run of some length repays.
  constexpr int kCutAbove = 16;
  QVector<QPoint> piece;
  piece.reserve(points.size());
  std::vector<QRect> fills;
  piece.push_back(points.front());
  for (qsizetype k = 1; k < points.size(); ++k) {
    const QPoint s = points[k - 1], e = points[k];
    if (s.x() == e.x() && std::abs(e.y() - s.y()) > kCutAbove) {
      const int dir = e.y() > s.y() ? 1 : -1;
      piece.push_back(QPoint(s.x(), s.y() + dir * kStub));
      painter.drawPolyline(piece.constData(), static_cast<int>(piece.size()));
      piece.clear();
      const int lo = std::min(s.y(), e.y()) + kStub;
      const int hi = std::max(s.y(), e.y()) - kStub;
      fills.emplace_back(s.x(), lo, 1, hi - lo);
      piece.push_back(QPoint(e.x(), e.y() - dir * kStub));
    }
    piece.push_back(e);
  }
  painter.drawPolyline(piece.constData(), static_cast<int>(piece.size()));
  FillColumnRuns(painter, std::move(fills), painter.pen().color());
}

}  // namespace

PainterSurface::PainterSurface(QPainter &painter) : painter_(painter), ownFont_(painter.font()) {
  // The plot is drawn pixel by pixel, as the arithmetic of its layers
  // places it; smoothing would blur the one-pixel sticks.
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

bool PainterSurface::SelectPen(Rgb colour, int width) {
  painter_.setPen(
      QPen(ToQColor(colour), width * penScale_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  return true;
}

QFontMetrics PainterSurface::Metrics() const {
  QPaintDevice *device = painter_.device();
  return device != nullptr ? QFontMetrics(painter_.font(), device) : QFontMetrics(painter_.font());
}

int PainterSurface::TextWidth(const std::string &text) {
  return Metrics().horizontalAdvance(QString::fromStdString(text));
}

int PainterSurface::TextHeight() { return Metrics().height(); }

void PainterSurface::SetTextPoints(double points) {
  QFont font = ownFont_;
  if (points > 0.0) font.setPointSizeF(points);
  painter_.setFont(font);
}

void PainterSurface::SetPenScale(double scale) { penScale_ = scale > 0.0 ? scale : 1.0; }

void PainterSurface::Lines(const std::vector<PixelLine> &lines) {
  if (lines.empty()) return;
  ClearUpperVectorState();
  // Sticks share their baseline, so many of them fall on one pixel column;
  // on that column only the tallest can be seen. Vertical lines are merged
  // per column and start point before they reach the raster engine, which
  // keeps a paint of a hundred thousand sticks within a frame.
  QVector<QLine> other;
  struct Column {
    int x, y0, top;
  };
  std::vector<Column> columns;
  columns.reserve(lines.size());
  for (const PixelLine &l : lines) {
    if (l.from.x == l.to.x && l.to.y <= l.from.y)
      columns.push_back({l.from.x, l.from.y, l.to.y});
    else
      other.push_back(QLine(l.from.x, l.from.y, l.to.x, l.to.y));
  }
  if (columns.size() > 64) {
    // Usually every stick starts on one baseline and lies within the
    // picture: keep the tallest per column in a table. Otherwise sort.
    int minX = columns.front().x, maxX = minX;
    bool oneBase = true;
    for (const Column &c : columns) {
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      oneBase = oneBase && c.y0 == columns.front().y0;
    }
    const long long range = static_cast<long long>(maxX) - minX + 1;
    std::vector<Column> merged;
    if (oneBase && range <= 4 * static_cast<long long>(columns.size()) + 4096) {
      std::vector<int> top(static_cast<std::size_t>(range), INT_MAX);
      for (const Column &c : columns) {
        int &t = top[static_cast<std::size_t>(c.x - minX)];
        t = std::min(t, c.top);
      }
      for (long long i = 0; i < range; ++i)
        if (top[static_cast<std::size_t>(i)] != INT_MAX)
          merged.push_back(
              {static_cast<int>(minX + i), columns.front().y0, top[static_cast<std::size_t>(i)]});
    } else {
      std::sort(columns.begin(), columns.end(), [](const Column &a, const Column &b) {
        return a.x != b.x ? a.x < b.x : a.y0 != b.y0 ? a.y0 < b.y0 : a.top < b.top;
      });
      for (const Column &c : columns)
        if (merged.empty() || merged.back().x != c.x || merged.back().y0 != c.y0)
          merged.push_back(c);
    }
    columns.swap(merged);
  }
  QVector<QLine> qlines;
  qlines.reserve(static_cast<qsizetype>(columns.size()) + other.size());
  // Columns on one baseline, one per x in ascending order (as merged
  // above), are filled as the skyline they form; any other line is stroked.
  const bool fill = columns.size() > 64 && FillsLikeThinPen(painter_) &&
                    std::all_of(columns.begin(), columns.end(), [&](const Column &c) {
                      return c.y0 == columns.front().y0;
                    }) &&
                    std::is_sorted(columns.begin(), columns.end(),
                                   [](const Column &a, const Column &b) { return a.x <= b.x; });
  if (fill) {
    std::vector<std::pair<int, int>> skyline;
    skyline.reserve(columns.size());
    for (const Column &c : columns) {
      if (c.top < c.y0)
        skyline.emplace_back(c.x, c.top);
      else
        qlines.push_back(QLine(c.x, c.y0, c.x, c.top));
    }
    FillSkyline(painter_, skyline, columns.front().y0, painter_.pen().color());
  } else {
    for (const Column &c : columns) qlines.push_back(QLine(c.x, c.y0, c.x, c.top));
  }
  qlines += other;
  if (!qlines.isEmpty()) painter_.drawLines(qlines);
}

void PainterSurface::Polyline(const std::vector<PixelPoint> &points) {
  if (points.empty()) return;
  ClearUpperVectorState();
  // Runs of points on one pixel column only paint the span between their
  // lowest and highest point: keep the first, the extremes and the last of
  // each run, in their order, which paints the same pixels.
  QVector<QPoint> out;
  out.reserve(static_cast<qsizetype>(std::min<std::size_t>(points.size(), 4 * 8192)));
  std::size_t i = 0;
  while (i < points.size()) {
    std::size_t j = i;
    std::size_t lo = i, hi = i;
    while (j + 1 < points.size() && points[j + 1].x == points[i].x) {
      ++j;
      if (points[j].y < points[lo].y) lo = j;
      if (points[j].y > points[hi].y) hi = j;
    }
    std::size_t keep[4] = {i, std::min(lo, hi), std::max(lo, hi), j};
    std::size_t last = static_cast<std::size_t>(-1);
    for (std::size_t k : keep) {
      if (k == last) continue;
      out.push_back(QPoint(points[k].x, points[k].y));
      last = k;
    }
    i = j + 1;
  }
  if (FillsLikeThinPen(painter_) && InsideDevice(painter_, out)) {
    DrawWithFilledColumns(painter_, out);
    return;
  }
  painter_.drawPolyline(out.constData(), static_cast<int>(out.size()));
}

void PainterSurface::FillRect(int left, int top, int right, int bottom, Rgb colour) {
  painter_.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(colour));
}

void PainterSurface::Text(int x, int y, const std::string &text, TextAlign align) {
  const QString s = QString::fromStdString(text);
  const QFontMetrics metrics = Metrics();
  const int width = metrics.horizontalAdvance(s);
  const int left = align == TextAlign::Centre ? x - width / 2 : x;
  const QRect box(left, y, width, metrics.height());
  const QPen pen = painter_.pen();
  painter_.fillRect(box, Qt::white);
  painter_.setPen(Qt::black);
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
  painter_.setPen(pen);
}

}  // namespace kestrel::render
