// Plot rendering as recorded on the test surface: the regimes, the axis,
// the layers with their pens, the traces and the divisors that may be zero.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/draw_spectra.h"
#include "render/recording_surface.h"
#include "render/view_logic.h"
#include "ui_test_support.h"

namespace kestrel::ui::test {

using namespace kestrel::render;
namespace {

using Kind = RecordingSurface::Kind;

// Fixture over the toy document: a 100-unit window on a 1000 by 500 client, so each pixel column
// is 0.1 units and frequency 50 lands on column 500. The expected points below rely on that scale.
class RenderTest : public ToyDocTest {
 protected:
  RecordingSurface surface;
  DrawArgs args;
  void SetUp() override {
    ToyDocTest::SetUp();
    doc->fullSpan = 100.0;
    args.xMin = 0.0;
    args.zoom = 1.0;
    args.client = {0, 0, 1000, 500};
  }
  // Clears the recorded operations first, so a test that draws twice checks only the second
  // drawing. The PaintView calls further down clear the surface by hand instead.
  void Draw() {
    surface.ops.clear();
    DrawSpectra(*doc, surface, args);
  }
  std::vector<const RecordingSurface::Op *> Polylines() const {
    return surface.OfKind(Kind::Polyline);
  }
};

// Rows are span, pixel width dx and line width w. Sticks are chosen when w is zero or when span
// over w exceeds 65535 (1000 / 0.01 = 100000). Fine sampling is chosen when w is below dx / 2, and
// the 65535 boundary still counts as fine. Pixel sampling is chosen from w = dx / 2 = 0.05 upward.
TEST(RegimeTest, ChoiceFollowsPixelAndWidth) {
  const struct {
    double span, dx, w;
    CurveRegime regime;
  } cases[] = {
      {100.0, 0.1, 0.0, CurveRegime::Sticks},          // no width, whatever the zoom
      {1000.0, 1.0, 0.01, CurveRegime::Sticks},        // 100000 widths in view
      {100.0, 0.1, 0.01, CurveRegime::FineSampling},   // narrower than half a pixel
      {655.35, 0.1, 0.01, CurveRegime::FineSampling},  // exactly 65535 widths
      {100.0, 0.1, 0.05, CurveRegime::PixelSampling},  // half a pixel
      {100.0, 0.1, 1.0, CurveRegime::PixelSampling},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ChooseRegime(c.span, c.dx, c.w), c.regime) << c.span << " " << c.dx << " " << c.w;
}

// Steps are 1, 2 or 5 times a power of ten: a span of 25 gives 10, a span of 2 gives 0.5 and a
// span of 700 gives 200.
TEST(TickTest, StepFollowsTheSpan) {
  const struct {
    double span, step;
  } cases[] = {{25.0, 10.0}, {0.9, 0.2}, {1.0, 0.2}, {2.0, 0.5}, {4.0, 1.0}, {700.0, 200.0}};
  for (const auto &c : cases) EXPECT_NEAR(TickStep(c.span), c.step, 1e-12) << c.span;
}

// The recording surface's font is 15 pixels a line: ticks of 5 pixels
// hang below the axis line, the labels below them, and the plot stands on
// the axis line 22 pixels above the bottom edge.
TEST_F(RenderTest, AxisLiesBelowThePlotWithRoundLabelsOfTheAbsoluteAxis) {
  SetSticks({5.0});
  SetWidth(0.0);
  // Labels show Te plus the relative position, so relative 0 reads 22500 and a 25-unit span gets
  // ticks every 10.
  doc->Te = 22500.0;
  doc->fullSpan = 25.0;
  args.xMin = -1.3;
  args.axesLabels = 1;
  Draw();
  const Rgb curveColour = CurveColour(doc->colorIndex);
  constexpr int kAxisY = 500 - 22;
  std::vector<std::string> labels;
  std::vector<int> anchors;
  // Only texts anchored 6 pixels below the axis line are kept, one past the 5-pixel ticks, so the
  // title and other text are left out.
  for (const auto *op : surface.OfKind(Kind::Text)) {
    if (op->anchor.y != kAxisY + 6) continue;
    labels.push_back(op->text);
    anchors.push_back(op->anchor.x);
  }
  // The origin -1.3 puts relative 0 at column 1.3 / 25 times 1000 = 52, and relative 20 at column
  // 852. The unit string follows the three numbers.
  ASSERT_EQ(labels, (std::vector<std::string>{"22500", "22510", "22520", "cm-1"}));
  // 1.3 of 25 units on 1000 pixels, truncated.
  EXPECT_NEAR(anchors[0], 52, 1);
  EXPECT_EQ(anchors[3], 1000 - 29 - 3) << "the unit right-aligned at the end";
  // Four lines use the axis pen: the full-width axis line first, then one 5-pixel tick for each of
  // the three labels.
  const auto axis = surface.LinesWithPen(kAxisColour, 1);
  ASSERT_EQ(axis.size(), 4u);
  EXPECT_EQ(axis[0].from, (PixelPoint{0, kAxisY}));
  EXPECT_EQ(axis[0].to, (PixelPoint{1000, kAxisY}));
  EXPECT_EQ(axis[1].from, (PixelPoint{anchors[0], kAxisY}));
  EXPECT_EQ(axis[1].to, (PixelPoint{anchors[0], kAxisY + 5}));
  // The simulation's baseline is 3 % of the plot's height above the axis.
  const auto curve = surface.LinesWithPen(curveColour, 1);
  ASSERT_FALSE(curve.empty());
  // 0.97 times 478 is 463.66, truncated to 463, the same yT that the stick tests use.
  EXPECT_EQ(curve[0].from.y, static_cast<int>(0.97 * kAxisY));

  // A tick exactly at a positive origin is skipped.
  args.xMin = 0.0;
  Draw();
  for (const auto *op : surface.OfKind(Kind::Text))
    if (op->anchor.y == kAxisY + 6) {
      EXPECT_EQ(op->text, "22510");
      break;
    }

  // Without the axis the plot stands on the bottom edge.
  args.axesLabels = 0;
  Draw();
  EXPECT_TRUE(surface.LinesWithPen(kAxisColour, 1).empty());
  EXPECT_TRUE(surface.OfKind(Kind::Text).empty());
  // Without the axis the plot height is the full 500, and 0.97 times 500 is 485.
  EXPECT_EQ(surface.LinesWithPen(curveColour, 1).at(0).from.y, 485);
}

TEST_F(RenderTest, LayersDrawInOrderWithTheirPens) {
  SetSticks({20.0, 50.0, 80.0}, 2.0);
  SetWidth(0.0);
  doc->plotTitle = "Band A";
  doc->colorIndex = 4;
  args.axesLabels = 1;
  Draw();
  // Title first, centred, its top at a tenth of the height.
  ASSERT_FALSE(surface.ops.empty());
  EXPECT_EQ(surface.ops[0].kind, Kind::Text);
  EXPECT_EQ(surface.ops[0].text, "Band A");
  // 478 / 10 = 47.8, truncated to 47; 500 is the centre of the 1000-pixel width.
  EXPECT_EQ(surface.ops[0].anchor, (PixelPoint{500, 47})) << "a tenth of the plot above the axis";
  EXPECT_EQ(surface.ops[0].align, TextAlign::Centre);

  std::vector<std::pair<Rgb, int>> pens;
  for (const auto *op : surface.OfKind(Kind::Pen)) pens.push_back({op->colour, op->width});
  // One pen is selected for each layer, in drawing order: axis, curve, sticks.
  ASSERT_EQ(pens.size(), 3u);
  EXPECT_EQ(pens[0].first, kAxisColour);
  EXPECT_EQ(pens[1].first, kBlue) << "curve in the colour of colorIndex 4";
  EXPECT_EQ(pens[2].first, kStickColour);

  // w = 0: the curve is drawn as sticks, the strongest reaching hT above
  // yT, in a plot of 478 pixels above the axis.
  const auto curve = surface.LinesWithPen(kBlue, 1);
  ASSERT_EQ(curve.size(), 3u);
  // The middle stick, at 50, stands in column 500; its height of 239 is half of 478.
  EXPECT_EQ(curve[1].from, (PixelPoint{500, 463}));
  EXPECT_EQ(curve[1].to, (PixelPoint{500, 463 - 239}));
  EXPECT_TRUE(Polylines().empty());
}

TEST_F(RenderTest, ManySticksOnOneColumnShowTheTallest) {
  // More sticks than columns: each column keeps its tallest stick.
  std::vector<double> frequencies(3000, 10.0);
  SetSticks(frequencies, 0.5);
  // The lines at 50, 50.04 and 50.08 all fall in column 500, so one line remains there. It is 250
  // high, from the 4.0 stick, which sets the scale for the 0.5 sticks at column 100.
  doc->transitions.push_back({50.0, 1.0, 0, 0});
  doc->transitions.push_back({50.04, 4.0, 0, 0});
  doc->transitions.push_back({50.08, 2.0, 0, 0});
  SetWidth(0.0);
  doc->colorIndex = 2;
  Draw();
  const auto curve = surface.LinesWithPen(kGreen, 1);
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[0].from, (PixelPoint{100, 485}));
  EXPECT_EQ(curve[0].to, (PixelPoint{100, 485 - 31}));  // 250 x 0.5 / 4
  EXPECT_EQ(curve[1].from, (PixelPoint{500, 485}));
  EXPECT_EQ(curve[1].to, (PixelPoint{500, 235}));
  // One stick line is drawn per occupied column, not one per transition.
  EXPECT_EQ(surface.LinesWithPen(kStickColour, 1).size(), 2u);
}

TEST_F(RenderTest, CurveColourFollowsColorIndex) {
  const struct {
    int index;
    Rgb colour;
  } cases[] = {{1, kBlack}, {2, kGreen}, {3, kRed}, {4, kBlue}, {0, kBlue}, {9, kBlue}};
  for (const auto &c : cases) EXPECT_EQ(CurveColour(c.index), c.colour) << c.index;
}

TEST_F(RenderTest, PixelSamplingGivesTheBruteForceSums) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(-10.0, 110.0), strength(0.1, 3.0);
  doc->transitions.clear();
  // Lines are spread from -10 to 110, so some lie outside the 0 to 100 window yet still add to the
  // edge columns.
  for (int i = 0; i < 400; ++i) doc->transitions.push_back({where(random), strength(random), 0, 0});
  SetWidth(0.3, 0.4);  // w = 0.5, dx = 0.1
  args.storeMax = 1;
  args.client = {0, 0, 1000, 400};
  Draw();
  ASSERT_EQ(doc->sampledSpectrum.size(), 1001u);
  const double w = 0.5;
  double cMax = 0.0;
  // Reference sums: column j sits at frequency 0.1 j, and only lines within 4w = 2 units count.
  // For example, a line at -1.5 still adds to column 0.
  for (int j = 0; j <= 1000; ++j) {
    const double g = 0.0 + j * 0.1;
    double sum = 0.0;
    for (const CTransition &t : doc->transitions)
      if (std::fabs(g - t.frequency) < 4 * w)
        sum += t.intensity * std::exp(-(g - t.frequency) * (g - t.frequency) / (w * w));
    // The tolerance is relative to the sum plus one, so near-zero samples are checked against an
    // absolute 1e-9.
    EXPECT_NEAR(doc->sampledSpectrum[j], sum, 1e-9 * (1.0 + sum)) << j;
    cMax = std::max(cMax, sum);
  }
  EXPECT_NEAR(doc->maxIntensity, cMax, 1e-9 * cMax);
  const auto polylines = Polylines();
  ASSERT_EQ(polylines.size(), 1u);
  // There are 1002 points: a leading baseline point at column 0, at 0.97 times 400 = 388, then one
  // per sample for columns 0 to 1000.
  ASSERT_EQ(polylines[0]->points.size(), 1002u);
  EXPECT_EQ(polylines[0]->points[0], (PixelPoint{0, 388}));
  EXPECT_EQ(polylines[0]->points[1].x, 0);
  EXPECT_EQ(polylines[0]->points[1001].x, 1000);
}

TEST_F(RenderTest, FineSamplingStepsByAThirdOfTheWidth) {
  SetSticks({50.0});
  SetWidth(0.03);  // w = 0.03 < dx / 2 = 0.05; span / w = 3333
  args.autoYScaling = 1;
  args.axesLabels = 1;
  Draw();
  // Fine sampling steps by w / 3 = 0.01, so the 100-unit span gives 10000 samples.
  ASSERT_EQ(doc->sampledSpectrum.size(), static_cast<std::size_t>(std::trunc(100.0 / 0.01)));
  const auto polylines = Polylines();
  ASSERT_EQ(polylines.size(), 1u);
  // Sample 5000 sits on the line: it reaches hT (239) above yT (463), in a
  // plot of 478 pixels above the axis.
  EXPECT_EQ(polylines[0]->points[5001], (PixelPoint{500, 463 - 239}));
  bool label = false;
  // With auto scaling and axis labels on, an intensity label beginning with " I=" is drawn.
  for (const auto *op : surface.OfKind(Kind::Text)) label |= op->text.rfind(" I=", 0) == 0;
  EXPECT_TRUE(label);
}

// Both divisors are zero here: a zero maxIntensity with auto scaling off flattens the curve to the
// 485 baseline, and equal expYMin and expYMax flatten the trace to row 400. Neither case reports a
// message.
TEST_F(RenderTest, ZeroDivisorsGiveFlatCurvesAndTraces) {
  SetSticks({50.0});
  SetWidth(1.0);
  doc->maxIntensity = 0.0;  // never stored, auto scaling off
  AddTrace({10.0, 20.0, 30.0}, {5.0, 6.0, 7.0});
  doc->expYMin = doc->expYMax = 5.0;
  doc->microwave = 1;
  Draw();
  const auto polylines = Polylines();
  ASSERT_EQ(polylines.size(), 2u);
  for (const PixelPoint &p : polylines[0]->points) EXPECT_EQ(p.y, 485);
  for (const PixelPoint &p : polylines[1]->points) EXPECT_EQ(p.y, 400);
  EXPECT_TRUE(host.messages.messages.empty());

  // No window at all: nothing is drawn and nothing divides by zero.
  doc->fullSpan = 0.0;
  Draw();
  EXPECT_TRUE(surface.ops.empty());
}

TEST_F(RenderTest, TracesGetTheirShadesAndTheSeventhWraps) {
  // Red starts at 150 and rises by 20 per index; blue starts at 150 and falls by 5. Both wrap
  // modulo 256: index 6 gives a red of 270 mod 256 = 14, and index 31 gives a blue of -5, which
  // wraps to 251.
  EXPECT_EQ(TraceColour(0), (Rgb{150, 0, 150}));
  EXPECT_EQ(TraceColour(1), (Rgb{170, 0, 145}));
  EXPECT_EQ(TraceColour(2), (Rgb{190, 0, 140}));
  EXPECT_EQ(TraceColour(6), (Rgb{14, 0, 120}));
  EXPECT_EQ(TraceColour(31), (Rgb{(150 + 620) % 256, 0, 251}));

  SetSticks({50.0});
  SetWidth(0.0);  // the curve as sticks: every polyline is a trace
  doc->microwave = 1;
  doc->expYMin = 0.0;
  doc->expYMax = 1.0;
  for (int i = 0; i < 7; ++i) AddTrace({10.0, 20.0}, {0.0, 1.0});
  args.showSticks = 0;
  Draw();
  std::vector<Rgb> colours;
  for (const auto *op : Polylines()) colours.push_back(op->colour);
  ASSERT_EQ(colours.size(), 7u);
  // The seven polylines come in trace order, each in its own shade.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(colours[i], TraceColour(i));
}

// Columns are x times 10. A trace is not drawn when an ascending trace starts right of the window,
// or when a descending trace starts outside it. A descending trace that starts inside keeps its
// first point past the left edge (-10 becomes -100), while an ascending one stops before 110.
TEST_F(RenderTest, TraceCasesByWhereTheFirstPointLies) {
  SetSticks({50.0});
  SetWidth(0.0);
  doc->microwave = 1;
  doc->expYMin = 0.0;
  doc->expYMax = 1.0;
  struct Case {
    const char *name;
    std::vector<double> x;
    std::vector<int> columns;  // of the polyline, empty when not drawn
  } cases[] = {
      {"ascending, starts inside", {10, 20, 90, 110, 120}, {100, 200, 900}},
      {"ascending, starts left", {-20, -10, 10, 40, 120, 130}, {400, 100}},
      {"ascending, starts right", {100, 110}, {}},
      {"descending, starts inside", {30, 20, -10}, {300, 200, -100}},
      {"descending, starts right", {120, 50, 10}, {}},
      {"descending, starts left", {-5, -10}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    doc->traces.clear();
    AddTrace(c.x, std::vector<double>(c.x.size(), 0.5));
    Draw();
    std::vector<int> columns;
    for (const auto *op : Polylines())
      for (const PixelPoint &p : op->points) columns.push_back(p.x);
    EXPECT_EQ(columns, c.columns);
  }
}

TEST_F(RenderTest, AssignedPendingAndPickedLinesAreMarked) {
  doc->microwave = 1;
  SetSticks({30.0, 60.0});
  // Builds one assignment record from a calculated frequency, a measured frequency and the
  // positioned flag, with intensity 1.
  auto record = [](double calc, double measured, int positioned) {
    auto r = std::make_unique<CAssignment>();
    r->calcFrequency = calc;
    r->measuredFrequency = measured;
    r->positioned = positioned;
    r->intensity = 1.0;
    return r;
  };
  doc->activeAssignments.push_back(record(30.0, 31.0, 1));
  doc->activeAssignments.push_back(record(60.0, 0.0, 0));
  doc->assignPending = 1;
  args.showSticks = 0;
  Draw();
  // While a pick is pending, the unpositioned record at 60 is drawn in black and the positioned
  // one at 30 in red.
  const auto pending = surface.LinesWithPen(kBlack, 2);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].from.x, 600);
  const auto assigned = surface.LinesWithPen(kRed, 2);
  ASSERT_EQ(assigned.size(), 1u);
  EXPECT_EQ(assigned[0].from.x, 300);
  const auto marks = surface.LinesWithPen(kGreen, 2);
  ASSERT_EQ(marks.size(), 1u) << "the unpositioned record's mark lies outside the window";
  // The measured frequency 31 gives the short green mark at column 310, from the top edge down 5
  // pixels.
  EXPECT_EQ(marks[0].from, (PixelPoint{310, 0}));
  EXPECT_EQ(marks[0].to, (PixelPoint{310, 5}));

  // The pick overlay: candidates black, nearby records blue, their measured
  // position green over the trace range.
  doc->assignPending = 0;
  auto candidate = record(60.0, 0.0, 0);
  doc->candidateLines.push_back(candidate.get());
  doc->nearbyAssignments.push_back(doc->activeAssignments[0].get());
  Draw();
  EXPECT_EQ(surface.LinesWithPen(kBlack, 2).size(), 1u);
  EXPECT_EQ(surface.LinesWithPen(kBlue, 2).size(), 1u);
  const auto green = surface.LinesWithPen(kGreen, 2);
  ASSERT_EQ(green.size(), 2u);
  EXPECT_EQ(green[1].from, (PixelPoint{310, 400}));
  EXPECT_EQ(green[1].to, (PixelPoint{310, 150}));
  // candidate is a local that ends with this test, so the document's raw pointers to it are
  // dropped before then.
  doc->candidateLines.clear();
  doc->nearbyAssignments.clear();
}

TEST_F(RenderTest, FailedPenIsReportedAndDrawingGoesOn) {
  SetSticks({50.0});
  // Every pen creation fails here, yet the lines are still recorded and the failure reaches the
  // platform's messages.
  surface.failPens = true;
  Draw();
  ASSERT_FALSE(host.messages.messages.empty());
  EXPECT_EQ(host.messages.messages[0].text, "Failed creating a pen");
  EXPECT_FALSE(surface.OfKind(Kind::Lines).empty());
}

TEST_F(RenderTest, DocumentWithoutLinesPaintsNothing) {
  ASSERT_TRUE(doc->Calculate());
  doc->transitions.clear();
  ViewState v;
  // With no transitions, PaintView reports nothing painted and records no operation at all.
  const PaintResult r = PaintView(*doc, v, surface, {0, 0, 400, 300});
  EXPECT_FALSE(r.painted);
  EXPECT_TRUE(surface.ops.empty()) << "not even the background";
}

TEST_F(RenderTest, SelectionHighlightUsesTheFilter) {
  ASSERT_TRUE(doc->Calculate());
  ViewState v;
  RecordingSurface first;
  PaintView(*doc, v, first, {0, 0, 1000, 400});
  doc->levelSelection =
      std::make_unique<LevelFilter>(doc->QNCount(doc->UpperType()), doc->QNCount(doc->groundType));
  doc->levelSelection->project = 1;
  doc->levelSelection->color = 0x00FF00FF;  // magenta
  PaintView(*doc, v, surface, {0, 0, 1000, 400});
  const auto sticks = surface.LinesWithPen(kStickColour, 1);
  const auto highlighted = surface.LinesWithPen(Rgb{255, 0, 255}, 1);
  EXPECT_FALSE(highlighted.empty());
  // Each stick gets a highlighted twin in the filter colour while project is on; turning project
  // off removes the twins.
  EXPECT_EQ(highlighted.size(), sticks.size()) << "no constraint selects every line";
  doc->levelSelection->project = 0;
  surface.ops.clear();
  PaintView(*doc, v, surface, {0, 0, 1000, 400});
  EXPECT_TRUE(surface.LinesWithPen(Rgb{255, 0, 255}, 1).empty());
}

}  // namespace
}  // namespace kestrel::ui::test
