// Reference catalogues drawn through the recording surface: each line at
// the column of its frequency converted from the catalogue's MHz to the
// working unit (and taken relative to Te in electronic mode), the strongest
// in the window reaching the top of the plot, the others in proportion;
// and the status text of the line under the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "render/catalogue_overlay.h"
#include "render/draw_spectra.h"
#include "render/recording_surface.h"

namespace kestrel::render {
namespace {

constexpr Rgb kMagenta{0xB0, 0x00, 0xB0};

CatalogueStick Line(double mhz, double lgint, int upperJ, int lowerJ) {
  CatalogueStick s;
  s.frequencyMHz = mhz;
  s.lgint = lgint;
  s.upper[0] = upperJ;
  s.lower[0] = lowerJ;
  s.upperSet[0] = s.lowerSet[0] = true;
  return s;
}

struct Stick {
  int x, top;
  friend bool operator==(const Stick &, const Stick &) = default;
};

void PrintTo(const Stick &s, std::ostream *os) { *os << "(x " << s.x << ", top " << s.top << ")"; }

class OverlayDrawing : public ::testing::Test {
 protected:
  RecordingPlatform host;
  CKestrelDoc doc{host.platform(), KESTREL_TOY_INI};

  void SetUp() override {
    ASSERT_GE(doc.params.size(), 7u);
    // No line shape: the (empty) simulation draws as sticks, nothing sampled.
    doc.params[1] = doc.params[2] = 0.0;
    // 1.005 in MHz, in cm-1 and in GHz, and a weaker line, all as a
    // catalogue gives them (MHz).
    doc.catalogueOverlays = {{"/data/ref.cat",
                              0xB000B0u,
                              {Line(1005.0, -2.0, 1, 0), Line(1.005 * 29979.2458, -3.0, 2, 1),
                               Line(21005.0, -2.5, 3, 2)}}};
  }

  // The window [0, span] of the view axis in a picture 400 x 200 whose
  // simulation baseline lies at 150.
  std::vector<Stick> Draw(int unit, bool microwave, double te, double span) {
    doc.params[6] = unit;
    doc.microwave = microwave ? 1 : 0;
    doc.Te = te;
    doc.fullSpan = span;
    DrawArgs a;
    a.xMin = 0.0;
    a.zoom = 1.0;
    a.theorOffset = 0.25;
    a.client = {0, 0, 400, 200};
    a.axesLabels = 0;
    a.showSticks = 0;
    RecordingSurface surface;
    DrawSpectra(doc, surface, a);
    std::vector<Stick> sticks;
    for (const PixelLine &l : surface.LinesWithPen(kMagenta, 1)) {
      EXPECT_EQ(l.from.x, l.to.x);
      EXPECT_EQ(l.from.y, 150) << "every stick rises from the simulation's baseline";
      sticks.push_back({l.from.x, l.to.y});
    }
    std::sort(sticks.begin(), sticks.end(), [](const Stick &p, const Stick &q) { return p.x < q.x; });
    return sticks;
  }
};

TEST_F(OverlayDrawing, LinesStandWhereTheirFrequencyFallsInEachWorkingUnit) {
  struct Case {
    const char *name;
    int unit;  // params[6]: 0 cm-1, 1 MHz, 2 GHz
    bool microwave;
    double te, span;
    std::vector<Stick> expected;
  } cases[] = {
      // 0 .. 4000 MHz, 10 MHz a column: 1005 MHz is column 100.5, the
      // others lie beyond; the strongest in view reaches the top.
      {"MHz", 1, true, 0.0, 4000.0, {{100, 0}}},
      // The same document switched to cm-1, 0 .. 4 cm-1: 1005 MHz is
      // 0.0335 cm-1 (column 3), 30129.14 MHz is 1.005 cm-1 (column 100)
      // and ten times weaker: 15 of the 150 pixels; 21005 MHz is 0.7007
      // cm-1 (column 70), 10^-0.5 of the strongest: 47 pixels.
      {"cm-1", 0, true, 0.0, 4.0, {{3, 0}, {70, 103}, {100, 135}}},
      {"GHz", 2, true, 0.0, 4.0, {{100, 0}}},
      // Electronic mode: the axis is relative to Te = 20000 MHz, so 21005
      // MHz stands at 1005 (column 100) and 1005 MHz far to the left; the
      // weaker line is the strongest in view.
      {"MHz relative to Te", 1, false, 20000.0, 4000.0, {{100, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Draw(c.unit, c.microwave, c.te, c.span), c.expected);
  }
}

TEST_F(OverlayDrawing, EachOverlayHasItsColourAndAnEmptyWindowDrawsNothing) {
  doc.catalogueOverlays.push_back({"/data/other.cat", 0x909000u, {Line(2005.0, -7.0, 5, 4)}});
  doc.params[6] = 1;
  doc.microwave = 1;
  doc.fullSpan = 4000.0;
  DrawArgs a;
  a.client = {0, 0, 400, 200};
  a.theorOffset = 0.25;
  a.axesLabels = 0;
  RecordingSurface surface;
  DrawSpectra(doc, surface, a);
  // The second catalogue on its own scale: its only line reaches the top
  // although it is 10^5 times weaker than the first one's.
  const auto teal = surface.LinesWithPen({0x00, 0x90, 0x90}, 1);
  ASSERT_EQ(teal.size(), 1u);
  EXPECT_EQ(teal[0].from.x, 200);
  EXPECT_EQ(teal[0].to.y, 0);
  EXPECT_EQ(surface.LinesWithPen(kMagenta, 1).size(), 1u);

  // A window that holds none of the lines selects no overlay pen at all.
  a.xMin = 100000.0;
  RecordingSurface empty;
  DrawSpectra(doc, empty, a);
  for (const auto *op : empty.OfKind(RecordingSurface::Kind::Pen))
    EXPECT_FALSE(op->colour == kMagenta);
}

TEST_F(OverlayDrawing, TheStatusLineNamesTheLineUnderTheMouse) {
  doc.params[6] = 0;
  doc.microwave = 1;
  doc.fullSpan = 4.0;
  ViewState v;
  v.xMin = 0.0;
  v.zoom = 1.0;
  struct Case {
    int x;
    const char *text;
  } cases[] = {
      {100, "ref.cat: 2 - 1  at 30129.1420 MHz, LGINT -3.0000"},
      {103, "ref.cat: 2 - 1  at 30129.1420 MHz, LGINT -3.0000"},
      {104, ""},  // four columns away
      {1, "ref.cat: 1 - 0  at 1005.0000 MHz, LGINT -2.0000"},
      {250, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CatalogueStickStatus(doc, v, c.x, 400), c.text) << "column " << c.x;
  // Zoomed in fourfold about the start, the weak line is beyond the window.
  v.zoom = 4.0;
  EXPECT_EQ(CatalogueStickStatus(doc, v, 399, 400), "");
  EXPECT_EQ(CatalogueStickStatus(doc, v, 13, 400),
            "ref.cat: 1 - 0  at 1005.0000 MHz, LGINT -2.0000");
}

}  // namespace
}  // namespace kestrel::render
