// The view's arithmetic: fitting the window, zooming, the mouse gestures,
// stepping the dynamic constant and the status texts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/text_format.h"
#include "document/trace_peaks.h"
#include "render/draw_spectra.h"
#include "render/recording_surface.h"
#include "render/view_logic.h"
#include "tests/render/view_fixture.h"

namespace kestrel::render::test {

namespace {

using ViewLogicTest = ToyViewDocTest;

struct ShowAllCase {
  const char *name;
  bool withTrace;
  double lo, hi, fullSpan, xMin;
};

// Both cases put sticks at 100, 150 and 200 with width 1, and check that ShowAll adds a margin of
// 1% of the range on each side. Sticks only: 97 to 203 spans 106, so fullSpan is 106 × 1.02 =
// 108.12 and xMin is 97 − 1.06 = 95.94. With a trace from 90 to 210 the range is 120, so fullSpan
// is 122.4 and xMin is 88.8.
TEST_F(ViewLogicTest, ShowAllFitsSticksAndTracesWithOnePercentMargin) {
  const ShowAllCase cases[] = {
      {"sticks only", false, 97.0, 203.0, 108.12, 95.94},
      {"trace 90 to 210, microwave", true, 90.0, 210.0, 122.4, 88.8},
  };
  for (const ShowAllCase &c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp is called again for each case so that every case starts from a new document. Otherwise
    // the microwave flag and the trace from one case would carry into the next.
    SetUp();
    SetSticks({150.0, 100.0, 200.0});
    SetWidth(1.0);
    if (c.withTrace) {
      // In microwave mode a position is shown with no band origin added (see the status texts
      // below), so the trace's 90 to 210 lies on the same scale as the sticks.
      doc->microwave = 1;
      AddTrace({90.0, 210.0}, {0.0, 1.0});
      doc->expXMin = 90.0;
      doc->expXMax = 210.0;
    }
    ViewState v;
    // The window before the fit must come back as prevXMin and prevZoom, so that the fit can be
    // undone.
    v.zoom = 3.0;
    v.xMin = 7.0;
    ASSERT_TRUE(ShowAll(*doc, v));
    EXPECT_NEAR(doc->fullSpan, c.fullSpan, 1e-9);
    EXPECT_NEAR(v.xMin, c.xMin, 1e-9);
    EXPECT_EQ(v.zoom, 1.0);
    EXPECT_EQ(v.prevXMin, 7.0);
    EXPECT_EQ(v.prevZoom, 3.0);
  }
}

// With no sticks ShowAll returns false and leaves the window and fullSpan alone. A lone line of
// zero width still gets a positive span that contains it.
TEST_F(ViewLogicTest, ShowAllWithoutSticksLeavesTheWindowAndALoneLineGetsAWidth) {
  ViewState v;
  v.xMin = 5.0;
  v.zoom = 2.0;
  doc->fullSpan = 40.0;
  EXPECT_FALSE(ShowAll(*doc, v));
  EXPECT_EQ(v.xMin, 5.0);
  EXPECT_EQ(v.zoom, 2.0);
  EXPECT_EQ(doc->fullSpan, 40.0);

  SetSticks({50.0});
  SetWidth(0.0);
  ASSERT_TRUE(ShowAll(*doc, v));
  EXPECT_GT(doc->fullSpan, 0.0);
  EXPECT_LT(v.xMin, 50.0);
  EXPECT_GT(v.xMin + doc->fullSpan, 50.0);
}

class GestureTest : public ToyViewDocTest {
 protected:
  // At zoom 1 with fullSpan 100, 1000 pixels give 0.1 units a pixel, and xMin is 0. Every pixel
  // check in these tests relies on this.
  static constexpr int kWidth = 1000;
  ViewState v;
  void SetUp() override {
    ToyViewDocTest::SetUp();
    doc->fullSpan = 100.0;
    v.xMin = 0.0;
    v.zoom = 1.0;
  }
};

// The click at pixel 500 is at 50 units. Zooming by 2 shows 50 units centred there, so xMin is 25.
// Zooming by 0.5 shows 200 units, so xMin is 50 − 100 = −50.
TEST_F(GestureTest, ShiftAndCtrlClicksZoomByTwoAboutTheClick) {
  LeftButtonDown(v, {500, 10});
  ASSERT_TRUE(LeftButtonUp(*doc, v, {500, 10}, kWidth, {.shift = true}));
  EXPECT_DOUBLE_EQ(v.xMin, 25.0);
  EXPECT_DOUBLE_EQ(v.zoom, 2.0);
  EXPECT_DOUBLE_EQ(v.prevXMin, 0.0);
  EXPECT_DOUBLE_EQ(v.prevZoom, 1.0);

  ViewState w;
  // No LeftButtonDown is called on w: its unset press position still counts as a click.
  ASSERT_TRUE(LeftButtonUp(*doc, w, {500, 10}, kWidth, {.ctrl = true}));
  EXPECT_DOUBLE_EQ(w.xMin, -50.0);
  EXPECT_DOUBLE_EQ(w.zoom, 0.5);
  // Shift wins over Ctrl.
  ViewState both;
  ASSERT_TRUE(LeftButtonUp(*doc, both, {500, 10}, kWidth, {.shift = true, .ctrl = true}));
  EXPECT_DOUBLE_EQ(both.zoom, 2.0);
}

// The drag moves left by 100 pixels, which is 10 units, so xMin rises from 0 to 10. The change in
// y from 10 to 40 does not matter.
TEST_F(GestureTest, DragPansSoThatTheSpectrumFollowsTheMouse) {
  LeftButtonDown(v, {600, 10});
  ASSERT_TRUE(LeftButtonUp(*doc, v, {500, 40}, kWidth, {}));
  EXPECT_DOUBLE_EQ(v.xMin, 10.0);
  EXPECT_DOUBLE_EQ(v.prevXMin, 0.0);
  EXPECT_TRUE(CanUndoView(v));
  UndoView(v);
  EXPECT_DOUBLE_EQ(v.xMin, 0.0);
  EXPECT_FALSE(CanUndoView(v));
}

// The y position moves by four pixels, yet this still counts as a click. With nothing pending it
// returns false and leaves the view and its undo state as they were.
TEST_F(GestureTest, PlainClickWithNothingPendingChangesNothing) {
  v.xMin = 3.0;
  v.prevXMin = 1.0;
  LeftButtonDown(v, {200, 5});
  EXPECT_FALSE(LeftButtonUp(*doc, v, {200, 9}, kWidth, {}));
  EXPECT_EQ(v.xMin, 3.0);
  EXPECT_EQ(v.prevXMin, 1.0);
  EXPECT_EQ(v.zoom, 1.0);
  EXPECT_EQ(doc->assignPending, 0);
}

TEST_F(GestureTest, ClickWhilePendingPositionsEveryPickedRecordAtTheClick) {
  ASSERT_TRUE(doc->Calculate());
  ASSERT_GE(doc->transitions.size(), 2u);
  // Every line of the toy lies within this tolerance: all are candidates.
  AssignmentDialogLists lists = doc->PickNear(doc->transitions[0].frequency, 1e9);
  ASSERT_GE(lists.assigned.size(), 2u);
  lists.assigned.resize(2);
  ASSERT_TRUE(doc->ApplyPick(true, lists));
  ASSERT_EQ(doc->assignPending, 1);

  // A double click while pending does not pick.
  EXPECT_FALSE(LeftDoubleClick(*doc, v, {300, 5}, kWidth, {}).pick);

  // The first press of the session (leftDownPos.x = -1) counts as a click.
  ASSERT_TRUE(LeftButtonUp(*doc, v, {300, 5}, kWidth, {}));
  EXPECT_EQ(doc->assignPending, 0);
  ASSERT_EQ(doc->activeAssignments.size(), 2u);
  for (const auto &r : doc->activeAssignments) {
    EXPECT_EQ(r->positioned, 1);
    // Pixel 300 is 30 units. Outside microwave mode the band origin Te is added.
    EXPECT_DOUBLE_EQ(r->measuredFrequency, 30.0 + doc->Te);
  }
}

TEST_F(GestureTest, APendingPositionSnapsToTheNearestPeakTopWithinFivePixels) {
  ASSERT_TRUE(doc->Calculate());
  AssignmentDialogLists lists = doc->PickNear(doc->transitions[0].frequency, 1e9);
  lists.assigned.resize(1);
  ASSERT_TRUE(doc->ApplyPick(true, lists));
  // A trace with one line whose top lies between points, at view frequency
  // 30.0123 (0.1 units a pixel here).
  // A flat baseline: no noise, so the line's top is the only peak.
  std::vector<double> x, y;
  // The points are 0.05 units apart and the Gaussian has sigma 0.1 units, which is one pixel. Its
  // top, at 30.0123, falls at pixel 300.123, between two points.
  for (int k = 0; k < 2000; ++k) {
    x.push_back(doc->Te + 0.05 * k);
    const double d = (0.05 * k - 30.0123) / 0.1;
    y.push_back(1.0 + 50.0 * std::exp(-0.5 * d * d));
  }
  AddTrace(x, y);
  doc->traces[0].summary.Build(doc->traces[0].x, doc->traces[0].y);
  const std::vector<MeasuredPeak> peaks = FindPeaks(doc->traces[0]);
  ASSERT_EQ(peaks.size(), 1u);
  const double top = peaks[0].position;
  ASSERT_NEAR(top, doc->Te + 30.0123, 0.01);

  // The status pane shows the position a click would give, before the click.
  v.mousePos = {303, 5};
  EXPECT_EQ(FrequencyStatus(*doc, v, kWidth), Format("Peak = %f", top));
  v.mousePos = {306, 5};  // six pixels away: no snap
  EXPECT_EQ(FrequencyStatus(*doc, v, kWidth), Format("Frequency = %f", doc->Te + 30.6));
  v.snapToPeaks = 0;
  v.mousePos = {303, 5};
  EXPECT_EQ(FrequencyStatus(*doc, v, kWidth), Format("Frequency = %f", doc->Te + 30.3));

  v.snapToPeaks = 1;
  // A click at pixel 297 is 3.123 pixels from the top, so the stored measured frequency is the top
  // itself, not Te + 29.7.
  ASSERT_TRUE(LeftButtonUp(*doc, v, {297, 5}, kWidth, {}));
  EXPECT_DOUBLE_EQ(doc->activeAssignments[0]->measuredFrequency, top);
}

TEST_F(GestureTest, DoubleClickPicksWithTwoPixelsUnlessShiftIsHeld) {
  // Pixel 250 is 25.0 units. Two pixels at 0.1 units each give the tolerance of 0.2.
  const PickRequest r = LeftDoubleClick(*doc, v, {250, 5}, kWidth, {});
  EXPECT_TRUE(r.pick);
  EXPECT_DOUBLE_EQ(r.frequency, 25.0);
  EXPECT_DOUBLE_EQ(r.tolerance, 0.2);
  EXPECT_FALSE(LeftDoubleClick(*doc, v, {250, 5}, kWidth, {.shift = true}).pick);
}

TEST_F(GestureTest, ShiftRightDragSlidesTheBandOriginOverTheData) {
  AddTrace({22400.0, 22600.0}, {0.0, 1.0});
  const double te = doc->Te;
  // Shift with the right button records the press. Moving 50 pixels raises Te by 5 units, and xMin
  // falls by 5, so Te + xMin, the window's absolute start, does not move.
  RightButtonDown(v, {100, 10}, {.shift = true});
  ASSERT_TRUE(SlideOrigin(*doc, v, {150, 10}, kWidth));
  EXPECT_DOUBLE_EQ(doc->Te, te + 5.0);
  EXPECT_DOUBLE_EQ(v.xMin, -5.0);
  // No move, microwave mode, or no traces: nothing.
  EXPECT_FALSE(SlideOrigin(*doc, v, {100, 10}, kWidth));
  doc->microwave = 1;
  EXPECT_FALSE(SlideOrigin(*doc, v, {180, 10}, kWidth));
  doc->microwave = 0;
  // The traces are copied here so they can be restored for the final check, which needs traces
  // present.
  const std::vector<ExpSpectrum> traces = doc->traces;
  doc->traces.clear();
  EXPECT_FALSE(SlideOrigin(*doc, v, {180, 10}, kWidth));
  // A press without Shift records nothing; (0, 0) is "no press".
  ViewState fresh;
  doc->traces = traces;
  RightButtonDown(fresh, {100, 10}, {});
  EXPECT_FALSE(SlideOrigin(*doc, fresh, {180, 10}, kWidth));
}

TEST_F(GestureTest, ContextClickFindsLinesWithinThreePixels) {
  SetSticks({40.0});
  // The stick sits at 40. Pixel 402 is 40.2, which lies within 3 pixels (0.3 units). Pixel 404 is
  // 40.4, which is 0.4 away and misses. clickFreq is still recorded when nothing is found.
  EXPECT_TRUE(ContextClick(*doc, v, {402, 0}, kWidth));
  EXPECT_DOUBLE_EQ(v.clickTolerance, 0.3);
  EXPECT_FALSE(ContextClick(*doc, v, {404, 0}, kWidth));
  EXPECT_DOUBLE_EQ(v.clickFreq, 40.4);
}

TEST_F(GestureTest, ToolbarZoomInThenOutRestoresTheWindow) {
  v.xMin = 12.5;
  v.zoom = 1.7;
  // The toolbar zooms by a factor of 1.1. Zooming in and then out must give back both the zoom and
  // xMin to within rounding.
  ZoomIn(*doc, v);
  EXPECT_DOUBLE_EQ(v.zoom, 1.7 * 1.1);
  ZoomOut(*doc, v);
  EXPECT_NEAR(v.zoom, 1.7, 1e-12);
  EXPECT_NEAR(v.xMin, 12.5, 1e-9);
}

TEST_F(GestureTest, ViewWindowRefusesAnEmptyWindow) {
  doc->Te = 1000.0;
  // The window runs from Te + xMin to that plus fullSpan / zoom, here 1000 to 1100.
  const FrequencyWindow current = CurrentWindow(*doc, v);
  EXPECT_DOUBLE_EQ(current.minimum, 1000.0);
  EXPECT_DOUBLE_EQ(current.maximum, 1100.0);
  EXPECT_FALSE(ApplyWindow(*doc, v, {100.0, 100.0}));
  EXPECT_EQ(v.xMin, 0.0);
  EXPECT_EQ(v.zoom, 1.0);
  // 1010 to 1060 gives xMin = 1010 − 1000 = 10 and a span of 50, so zoom = 100 / 50 = 2.
  ASSERT_TRUE(ApplyWindow(*doc, v, {1010.0, 1060.0}));
  EXPECT_DOUBLE_EQ(v.xMin, 10.0);
  EXPECT_DOUBLE_EQ(v.zoom, 2.0);
  // The dialog does not save the window for Undo view.
  EXPECT_EQ(v.prevXMin, 0.0);
  EXPECT_EQ(v.prevZoom, 1.0);
}

TEST_F(ViewLogicTest, OverlapPutsTheOriginOnTheMiddleOfTheData) {
  SetSticks({-5.0, 5.0});
  AddTrace({22400.0, 22600.0}, {0.0, 1.0});
  doc->expXMin = 22400.0;
  doc->expXMax = 22600.0;
  doc->Te = 20000.0;
  ViewState v;
  // Te moves to the middle of the data, (22400 + 22600) / 2 = 22500. The data, −100 to 100 around
  // that origin, gets the 1% margin: −100 − 2 = −102.
  Overlap(*doc, v);
  EXPECT_DOUBLE_EQ(doc->Te, 22500.0);
  EXPECT_EQ(doc->TeBackup, 22500.0) << "the default backup, untouched";
  EXPECT_NEAR(v.xMin, -102.0, 1e-9);
}

TEST_F(ViewLogicTest, WheelStepsByTheIncrementAndRecalculates) {
  doc->incrementMode = 3;
  doc->dynConstIndex = 0;
  doc->groundConst[0] = 2.0;
  ViewState v;
  // Mode 3 steps by 1% of the current value, so 2.0 becomes 2.02. Stepping down takes 1% of 2.02,
  // giving 1.9998, not back to 2.0. The sign of the wheel delta picks the direction.
  ASSERT_TRUE(StepAndResimulate(*doc, v, 120.0));
  EXPECT_DOUBLE_EQ(doc->groundConst[0], 2.02);
  EXPECT_FALSE(doc->transitions.empty()) << "normal mode calculates";
  ASSERT_TRUE(StepAndResimulate(*doc, v, -120.0));
  EXPECT_DOUBLE_EQ(doc->groundConst[0], 1.9998);

  doc->incrementMode = 5;
  // Here one step up and one step down with mode 5 must cancel out.
  ASSERT_TRUE(StepAndResimulate(*doc, v, 1.0));
  ASSERT_TRUE(StepAndResimulate(*doc, v, -1.0));
  EXPECT_NEAR(doc->groundConst[0], 1.9998, 1e-12);
}

TEST_F(ViewLogicTest, QuickModeShiftsTheSticksWithoutRecalculating) {
  ASSERT_TRUE(doc->Calculate());
  const std::size_t levels = doc->groundLevels.size();
  const double before = doc->transitions[0].frequency;
  doc->dynConstIndex = 0;
  doc->dynConstExcited = 1;
  // The dynamic constant is set to excited-state constant 0, E0, so the step in mode 6 moves each
  // line by the same 0.1.
  doc->incrementMode = 6;
  ViewState v;
  v.quickMode = 1;
  ASSERT_TRUE(StepAndResimulate(*doc, v, 1.0));
  // E0 moves every excited level by the step.
  EXPECT_NEAR(doc->transitions[0].frequency, before + 0.1, 1e-9);
  EXPECT_EQ(doc->groundLevels.size(), levels);
}

// A quick step and a derivative step from the same state give the same
// first-order positions: both size the shift from the constant before the
// step, which is what the step itself changes the constant by.
TEST_F(ViewLogicTest, QuickStepAndDerivativeStepAgree) {
  const struct {
    int mode;
    int excited;
    int index;
    double direction;
  } cases[] = {{3, 0, 0, 1.0}, {4, 1, 0, -1.0}, {1, 0, 1, 1.0}, {6, 1, 1, 1.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " excited " << c.excited);
    // Two separate documents from the same ini are used, so the quick step and the derivative step
    // each start from the same state without affecting each other.
    CKestrelDoc quick(host.platform(), KESTREL_TOY_INI);
    CKestrelDoc derivative(host.platform(), KESTREL_TOY_INI);
    for (CKestrelDoc *d : {&quick, &derivative}) {
      d->groundConst[0] = 2.0;
      d->excitedConst[0] = 5.0;
      d->incrementMode = c.mode;
      d->dynConstExcited = c.excited;
      d->dynConstIndex = c.index;
      ASSERT_TRUE(d->Calculate());
    }
    std::vector<double> start;
    for (const CTransition &t : quick.transitions) start.push_back(t.frequency);
    ViewState v;
    v.quickMode = 1;
    ASSERT_TRUE(StepAndResimulate(quick, v, c.direction));
    derivative.StepWithDerivatives(c.direction);
    // The stepped constants must match exactly. The line positions must agree to 1e-12.
    EXPECT_EQ(quick.groundConst, derivative.groundConst);
    EXPECT_EQ(quick.excitedConst, derivative.excitedConst);
    ASSERT_EQ(quick.transitions.size(), derivative.transitions.size());
    bool moved = false;
    for (std::size_t i = 0; i < quick.transitions.size(); ++i) {
      EXPECT_NEAR(quick.transitions[i].frequency, derivative.transitions[i].frequency, 1e-12) << i;
      // This check guards against both steps passing by leaving every line where it was.
      moved = moved || quick.transitions[i].frequency != start[i];
    }
    EXPECT_TRUE(moved) << "the step moved the lines";
  }
}

TEST_F(ViewLogicTest, StatusPaneTexts) {
  doc->fullSpan = 100.0;
  ViewState v;
  v.xMin = 10.0;
  v.mousePos = {250, 0};
  // 250 pixels at 0.1 units each plus xMin 10 gives 35. Outside microwave mode the default band
  // origin 22500 is added, giving 22535.
  EXPECT_EQ(FrequencyStatus(*doc, v, 1000), "Frequency = 22535.000000");
  doc->microwave = 1;
  EXPECT_EQ(FrequencyStatus(*doc, v, 1000), "Frequency = 35.000000");
  EXPECT_EQ(ModeStatus(v), "Normal mode");
  v.quickMode = 1;
  EXPECT_EQ(ModeStatus(v), "Fast mode");
  EXPECT_EQ(ModelStatus(*doc), "Model: Toy two-level (A)");
  EXPECT_EQ(doc->IncrementStatus(), "Increment = 1%");
}

TEST(CursorTest, VariantFollowsTheBrightnessOfTheBackground) {
  const struct {
    std::uint32_t colour;
    CursorVariant variant;
  } cases[] = {
      {14474460, CursorVariant::DarkLines},   // default pale grey, sum 660
      {0x808080, CursorVariant::DarkLines},   // sum 384
      {0x7F7F7F, CursorVariant::LightLines},  // sum 381
      {0x808000, CursorVariant::LightLines},  // sum 256
      {0, CursorVariant::LightLines},         // black
  };
  for (const auto &c : cases) EXPECT_EQ(AcuteCursorVariant(c.colour), c.variant) << c.colour;
}

// The first paint calculates and fits the window. Its fit leaves nothing to undo, and the paint
// stores the curve maximum.
TEST_F(ViewLogicTest, FirstPaintCalculatesFitsAndLeavesNothingToUndo) {
  ViewState v;
  RecordingSurface surface;
  const PaintResult r = PaintView(*doc, v, surface, {0, 0, 800, 600});
  EXPECT_TRUE(r.calculated);
  ASSERT_TRUE(r.painted);
  EXPECT_FALSE(CanUndoView(v));
  EXPECT_GT(doc->fullSpan, 0.0);
  EXPECT_GT(doc->maxIntensity, 0.0) << "the first paint stores the curve maximum";
  // A second paint does not calculate again.
  EXPECT_FALSE(PaintView(*doc, v, surface, {0, 0, 800, 600}).calculated);
}

}  // namespace
}  // namespace kestrel::render::test
