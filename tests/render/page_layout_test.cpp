// Printed pages and picture files as recorded on the test surface set up as
// a 600 dpi printer: the picture fills the page, every text is drawn at the
// font's size in points and stays on the page apart from the others, and
// a finer picture shows the peaks as high as the screen did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "render/draw_spectra.h"
#include "render/page_layout.h"
#include "render/recording_surface.h"

namespace kestrel::render {
namespace {

using Kind = RecordingSurface::Kind;

constexpr double kPrinterDpi = 600.0;
// A landscape page's printable area, about 10 x 6.7 inches.
constexpr int kPageWidth = 6000, kPageHeight = 4000;
constexpr ClientRect kScreen{0, 0, 800, 400};

class PageLayoutTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
  ViewState view;
  RecordingSurface printer;

  void SetUp() override {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_TOY_INI);
    ASSERT_TRUE(doc->HasModel());
    printer.dpi = kPrinterDpi;
    // A narrow line half a screen column off the columns' grid: the screen
    // samples its flank, the printer close to its top.
    doc->fullSpan = 100.0;
    doc->params[1] = 0.07;
    doc->params[2] = 0.0;
    doc->transitions = {{20.0, 0.3, 0, 0}, {50.0625, 1.0, 0, 0}, {80.0, 0.5, 0, 0}};
    doc->Te = 22500.0;
    doc->plotTitle = "Band A, 2-0";
    view.xMin = 0.0;
    view.zoom = 1.0;
  }

  // The screen's first paint of the view: stores the curve maximum that
  // later pictures are scaled by.
  RecordingSurface PaintScreen() {
    RecordingSurface screen;
    DrawSpectra(*doc, screen, ArgsFromView(view, kScreen, 1));
    return screen;
  }

  void Print(const Figure &figure) {
    printer.ops.clear();
    ASSERT_TRUE(DrawFigure(*doc, view, printer, figure, kScreen));
  }
};

const RecordingSurface::Op *TheCurve(const RecordingSurface &s) {
  const auto polylines = s.OfKind(Kind::Polyline);
  return polylines.size() == 1 ? polylines[0] : nullptr;
}

// How high the curve's top stands above its baseline, as a fraction of the
// plot's height (the baseline is the curve's first point).
double PeakFraction(const RecordingSurface::Op &curve, int plotHeight, double theorScale) {
  int top = curve.points.front().y;
  for (const PixelPoint &p : curve.points) top = std::min(top, p.y);
  return (curve.points.front().y - top) / (plotHeight * theorScale);
}

TEST_F(PageLayoutTest, PageIsFilledAndEveryTextIsAtItsSizeOnThePageApart) {
  PaintScreen();
  Print(FigureOfView(view, kPageWidth, kPageHeight, kPrinterDpi));

  // White paper under the whole printable area.
  const auto fills = printer.OfKind(Kind::Fill);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0]->fill, (Rgb{255, 255, 255}));
  EXPECT_EQ(fills[0]->right, kPageWidth);
  EXPECT_EQ(fills[0]->bottom, kPageHeight);
  // Pens as thick on paper as on a screen.
  EXPECT_DOUBLE_EQ(printer.penScale, kPrinterDpi / kScreenDpi);

  // The curve runs across the whole page.
  const RecordingSurface::Op *curve = TheCurve(printer);
  ASSERT_NE(curve, nullptr);
  int right = 0;
  for (const PixelPoint &p : curve->points) right = std::max(right, p.x);
  EXPECT_GE(right, kPageWidth - 1);

  // Title, intensity label, tick labels and the unit: each at 10 points,
  // which at 600 dpi is a box of 105 dots, none cut by the page's edges,
  // none over another.
  const auto texts = printer.OfKind(Kind::Text);
  std::vector<std::string> seen;
  for (const auto *t : texts) seen.push_back(t->text);
  ASSERT_GE(texts.size(), 5u);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Band A, 2-0"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "cm-1"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "22520"), seen.end());
  for (const auto *t : texts) {
    SCOPED_TRACE(t->text);
    EXPECT_DOUBLE_EQ(t->fontPoints, kPictureTextPoints);
    EXPECT_EQ(t->boxHeight, static_cast<int>(std::ceil(1.25 * 10.0 * kPrinterDpi / 72.0)));
    EXPECT_GE(t->boxLeft, 0);
    EXPECT_GE(t->anchor.y, 0);
    EXPECT_LE(t->boxLeft + t->boxWidth, kPageWidth);
    EXPECT_LE(t->anchor.y + t->boxHeight, kPageHeight);
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const auto &a = *texts[i], &b = *texts[j];
      const bool apart =
          a.boxLeft + a.boxWidth <= b.boxLeft || b.boxLeft + b.boxWidth <= a.boxLeft ||
          a.anchor.y + a.boxHeight <= b.anchor.y || b.anchor.y + b.boxHeight <= a.anchor.y;
      EXPECT_TRUE(apart) << a.text << " overlaps " << b.text;
    }
}

TEST_F(PageLayoutTest, PeaksStandAsHighAsOnTheScreenThoughSampledMoreFinely) {
  const RecordingSurface screen = PaintScreen();
  const RecordingSurface::Op *shown = TheCurve(screen);
  ASSERT_NE(shown, nullptr);
  RecordingSurface probe;
  const double onScreen =
      PeakFraction(*shown, kScreen.height() - AxisBandHeight(probe), view.theorScale);
  EXPECT_NEAR(onScreen, 1.0, 0.01) << "the first paint scales the highest peak to full height";

  const double stored = doc->maxIntensity;
  const std::vector<double> samples = doc->sampledSpectrum;
  Figure figure = FigureOfView(view, kPageWidth, kPageHeight, kPrinterDpi);
  figure.title = "Replaced for the page";
  Print(figure);
  const RecordingSurface::Op *printed = TheCurve(printer);
  ASSERT_NE(printed, nullptr);
  const double onPaper =
      PeakFraction(*printed, kPageHeight - AxisBandHeight(printer), view.theorScale);
  EXPECT_NEAR(onPaper, onScreen, 0.01);
  for (const PixelPoint &p : printed->points) ASSERT_GE(p.y, 0) << "the curve leaves the page";

  // The page borrowed nothing it did not give back.
  EXPECT_EQ(doc->maxIntensity, stored);
  EXPECT_EQ(doc->sampledSpectrum, samples);
  EXPECT_EQ(doc->plotTitle, "Band A, 2-0");
  const auto texts = printer.OfKind(Kind::Text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0]->text, "Replaced for the page");

  // Zoomed in on the weak line, the screen keeps the scale of the whole
  // spectrum, and so does the page.
  view.xMin = 10.0;
  view.zoom = 5.0;
  RecordingSurface zoomed;
  DrawSpectra(*doc, zoomed, ArgsFromView(view, kScreen, 0));
  ASSERT_NE(TheCurve(zoomed), nullptr);
  const double weakOnScreen =
      PeakFraction(*TheCurve(zoomed), kScreen.height() - AxisBandHeight(probe), view.theorScale);
  EXPECT_LT(weakOnScreen, 0.8);
  Print(FigureOfView(view, kPageWidth, kPageHeight, kPrinterDpi));
  ASSERT_NE(TheCurve(printer), nullptr);
  EXPECT_NEAR(
      PeakFraction(*TheCurve(printer), kPageHeight - AxisBandHeight(printer), view.theorScale),
      weakOnScreen, 0.01);
}

TEST_F(PageLayoutTest, FigureChoicesLeaveOutWhatTheyAreAskedTo) {
  doc->traces.push_back({{22510.0, 22530.0, 22550.0}, {0.0, 1.0, 0.0}});
  doc->expYMin = 0.0;
  doc->expYMax = 1.0;
  PaintScreen();
  Figure figure = FigureOfView(view, 1200, 600, kScreenDpi);
  figure.axis = 0;
  figure.showTraces = 0;
  figure.showSticks = 0;
  figure.title = "";
  Print(figure);
  EXPECT_TRUE(printer.OfKind(Kind::Text).empty()) << "no axis, no title, no intensity label";
  EXPECT_TRUE(printer.LinesWithPen(kAxisColour, 1).empty());
  EXPECT_TRUE(printer.LinesWithPen(kStickColour, 1).empty());
  EXPECT_EQ(printer.OfKind(Kind::Polyline).size(), 1u) << "the curve without the trace";

  figure.showTraces = 1;
  figure.showSticks = 1;
  Print(figure);
  EXPECT_EQ(printer.OfKind(Kind::Polyline).size(), 2u);
  EXPECT_FALSE(printer.LinesWithPen(kStickColour, 1).empty());
}

TEST_F(PageLayoutTest, DocumentNeverCalculatedIsCalculatedForThePage) {
  doc->transitions.clear();
  ASSERT_TRUE(NeedsCalculation(*doc));
  Print(FigureOfView(view, kPageWidth, kPageHeight, kPrinterDpi));
  EXPECT_FALSE(doc->transitions.empty());
  EXPECT_NE(TheCurve(printer), nullptr);
  // A document without lines prints nothing at all.
  doc->params[3] = 1e30;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_TRUE(doc->transitions.empty());
  printer.ops.clear();
  EXPECT_FALSE(DrawFigure(*doc, view, printer, FigureOfView(view, 100, 100, 96), kScreen));
  EXPECT_TRUE(printer.ops.empty());
}

TEST_F(PageLayoutTest, AssignedLinesAreLabelledApartInsideThePicture) {
  // Three assigned lines two pixels apart, and one at the right edge.
  auto record = [](double calc, int upperV, int lowerB) {
    auto r = std::make_unique<CAssignment>();
    r->calcFrequency = calc;
    r->measuredFrequency = calc + 22500.0;
    r->positioned = 1;
    r->intensity = 1.0;
    r->upper.qn = {0, upperV};  // b, then v stored doubled
    r->upperQNCount = 2;
    r->lower.qn = {lowerB, 1};
    r->lowerQNCount = 2;
    return r;
  };
  doc->activeAssignments.push_back(record(50.0, 3, 1));
  doc->activeAssignments.push_back(record(50.2, 5, 1));
  doc->activeAssignments.push_back(record(50.4, 3, 2));
  doc->activeAssignments.push_back(record(99.9, 1, 0));
  doc->plotTitle.clear();
  RecordingSurface surface;
  DrawArgs args = ArgsFromView(view, {0, 0, 1000, 500}, 1);
  args.labelAssigned = 1;
  DrawSpectra(*doc, surface, args);
  std::vector<const RecordingSurface::Op *> labels;
  for (const auto *t : surface.OfKind(Kind::Text))
    if (t->text.find(" - ") != std::string::npos) labels.push_back(t);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0]->text, "0 3/2 - 1 1/2");
  EXPECT_EQ(labels[1]->text, "0 5/2 - 1 1/2");
  EXPECT_EQ(labels[2]->text, "0 3/2 - 2 1/2");
  EXPECT_EQ(labels[3]->text, "0 1/2 - 0 1/2");
  EXPECT_LT(labels[3]->boxLeft + labels[3]->boxWidth, 999) << "left of a line at the edge";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto &a = *labels[i];
    EXPECT_GE(a.boxLeft, 0);
    EXPECT_GE(a.anchor.y, 0);
    EXPECT_LE(a.boxLeft + a.boxWidth, 1000);
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      const auto &b = *labels[j];
      const bool apart =
          a.boxLeft + a.boxWidth <= b.boxLeft || b.boxLeft + b.boxWidth <= a.boxLeft ||
          a.anchor.y + a.boxHeight <= b.anchor.y || b.anchor.y + b.boxHeight <= a.anchor.y;
      EXPECT_TRUE(apart) << a.text << " overlaps " << b.text;
    }
  }
  // No label hides an assigned stick (drawn two pixels wide).
  for (const PixelLine &stick : surface.LinesWithPen(kRed, 2))
    for (const auto *l : labels) {
      const bool beside = l->boxLeft + l->boxWidth <= stick.from.x - 1 ||
                          stick.from.x + 2 <= l->boxLeft ||
                          l->anchor.y + l->boxHeight <= std::min(stick.from.y, stick.to.y);
      EXPECT_TRUE(beside) << l->text << " over the stick at " << stick.from.x;
    }
  // Without the choice, no labels.
  args.labelAssigned = 0;
  surface.ops.clear();
  DrawSpectra(*doc, surface, args);
  for (const auto *t : surface.OfKind(Kind::Text))
    EXPECT_EQ(t->text.find(" - "), std::string::npos);
}

}  // namespace
}  // namespace kestrel::render
