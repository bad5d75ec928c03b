// The frequency axis: the step and decimals of its labels over spans from
// 1e-4 to 1e5 in each working unit, labels that keep apart and inside the
// picture, the unit written once, and numbers that ignore the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/axis.h"
#include "render/recording_surface.h"
#include "tests/support/comma_locale.h"

namespace kestrel::render {
namespace {

// The gap the plot keeps between labels in the recording surface's font
// (9 pt at 96 dpi: 15 pixels a line, half of it between labels).
constexpr int kGap = 7;

int DecimalsOf(const std::string &label) {
  const auto dot = label.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(label.size() - dot - 1);
}

// What every laid-out axis must keep, whatever its span.
void ExpectSoundLayout(const AxisLayout &axis, int width, const std::string &context) {
  SCOPED_TRACE(context);
  ASSERT_FALSE(axis.ticks.empty());
  const AxisTick *previous = nullptr;
  int labelled = 0;
  for (const AxisTick &t : axis.ticks) {
    // Each label reads back as its tick's value, with the step's decimals.
    EXPECT_EQ(DecimalsOf(t.label), axis.decimals) << t.label;
    EXPECT_NEAR(std::strtod(t.label.c_str(), nullptr), t.value, axis.step * 1e-6) << t.label;
    EXPECT_EQ(t.label.find(','), std::string::npos) << t.label;
    EXPECT_GE(t.x, 0);
    EXPECT_LT(t.x, width);
    if (!t.labelled) continue;
    ++labelled;
    EXPECT_GE(t.labelLeft, 0) << t.label;
    EXPECT_LE(t.labelLeft + t.labelWidth, width) << t.label;
    if (!axis.unit.empty()) {
      EXPECT_LE(t.labelLeft + t.labelWidth + kGap, axis.unitLeft) << t.label;
    }
    if (previous != nullptr) {
      EXPECT_GE(t.labelLeft - (previous->labelLeft + previous->labelWidth), kGap)
          << previous->label << " and " << t.label << " touch";
    }
    previous = &t;
  }
  EXPECT_GE(labelled, 1);
  if (!axis.unit.empty()) {
    EXPECT_GE(axis.unitLeft, 0);
    EXPECT_LE(axis.unitLeft + axis.unitWidth, width);
  }
}

TEST(AxisTest, StepDecimalsAndFirstLabelOverSpansAndUnits) {
  const struct {
    double origin, span;
    double unit;  // params[6]
    int width;
    double step;
    const char *first;
    const char *unitName;
  } cases[] = {
      {22498.000003, 1e-4, 0, 1000, 2e-5, "22498.00002", "cm-1"},
      {3.0001, 7e-4, 2, 1000, 2e-4, "3.0002", "GHz"},
      {10.5004, 0.003, 2, 1000, 0.001, "10.501", "GHz"},
      {0.0, 0.03, 1, 1000, 0.01, "0.01", "MHz"},
      {22498.03, 0.5, 0, 1000, 0.1, "22498.1", "cm-1"},
      {22498.05, 1.0, 0, 1000, 0.2, "22498.2", "cm-1"},
      {240000.3, 2.0, 1, 1000, 0.5, "240000.5", "MHz"},
      {22480.0, 20.0, 0, 1000, 5.0, "22485", "cm-1"},  // a tick at the origin is skipped
      {12.34, 1000.0, 2, 1000, 200.0, "200", "GHz"},
      {100.0, 5e4, 0, 1000, 1e4, "10000", "cm-1"},
      {1000.0, 1e5, 1, 1000, 2e4, "20000", "MHz"},
      {-0.37, 1.0, 0, 1000, 0.2, "-0.2", "cm-1"},  // at or after a negative origin
      // Too narrow for the first step's labels: a coarser step of the series.
      {22498.05, 1.0, 0, 200, 0.5, "22498.5", "cm-1"},
      {100000.00003, 3e-4, 1, 250, 2e-4, "100000.0002", "MHz"},
      {22400.0, 700.0, 0, 150, 500.0, "22500", "cm-1"},
  };
  for (const auto &c : cases) {
    const std::string context = "origin " + std::to_string(c.origin) + " span " +
                                std::to_string(c.span) + " width " + std::to_string(c.width);
    RecordingSurface surface;
    const AxisLayout axis = LayOutAxis(surface, c.origin, c.span, c.width, UnitName(c.unit), kGap);
    EXPECT_NEAR(axis.step, c.step, c.step * 1e-9) << context;
    ASSERT_FALSE(axis.ticks.empty()) << context;
    EXPECT_EQ(axis.ticks.front().label, c.first) << context;
    EXPECT_EQ(axis.unit, c.unitName) << context;
    ExpectSoundLayout(axis, c.width, context);
  }
}

TEST(AxisTest, NegativeZeroAndDecimalsOfASteps) {
  EXPECT_EQ(TickLabel(-1e-12, 1), "0.0");
  EXPECT_EQ(TickLabel(-0.0, 0), "0");
  EXPECT_EQ(TickLabel(-0.2, 1), "-0.2");
  EXPECT_EQ(TickLabel(22498.100000000002, 1), "22498.1");
  const struct {
    double step;
    int decimals;
  } cases[] = {{5.0, 0},  {10.0, 0},           {2e4, 0}, {0.2, 1}, {0.5, 1}, {0.05, 2}, {0.001, 3},
               {2e-5, 5}, {0.1 * 0.1 * 0.1, 3}};
  for (const auto &c : cases) EXPECT_EQ(TickDecimals(c.step), c.decimals) << c.step;
  EXPECT_EQ(UnitName(3.0), "");
  EXPECT_DOUBLE_EQ(CoarserStep(0.2), 0.5);
  EXPECT_DOUBLE_EQ(CoarserStep(0.5), 1.0);
  EXPECT_DOUBLE_EQ(CoarserStep(1e-5), 2e-5);
  EXPECT_DOUBLE_EQ(CoarserStep(5000.0), 10000.0);
}

TEST(AxisTest, LabelsThatWouldLeaveThePictureOrMeetTheUnitAreLeftOut) {
  RecordingSurface surface;
  // A tick 10 pixels from the left edge: its label would be cut there.
  AxisLayout axis = LayOutAxis(surface, 22497.99, 1.0, 1000, "cm-1", kGap);
  ASSERT_FALSE(axis.ticks.empty());
  EXPECT_EQ(axis.ticks.front().label, "22498.0");
  EXPECT_NEAR(axis.ticks.front().x, 10, 1);
  EXPECT_FALSE(axis.ticks.front().labelled);
  EXPECT_TRUE(axis.ticks[1].labelled);
  // The last tick sits where the unit is written: the unit wins.
  axis = LayOutAxis(surface, 22498.03, 0.5, 1000, "cm-1", kGap);
  EXPECT_EQ(axis.ticks.back().label, "22498.5");
  EXPECT_FALSE(axis.ticks.back().labelled);
  // Without a unit that label has room.
  axis = LayOutAxis(surface, 22498.03, 0.5, 1000, "", kGap);
  EXPECT_TRUE(axis.ticks.back().labelled);
  // Nothing to lay out.
  EXPECT_TRUE(LayOutAxis(surface, 0.0, 0.0, 1000, "cm-1", kGap).ticks.empty());
  EXPECT_TRUE(LayOutAxis(surface, 0.0, NAN, 1000, "cm-1", kGap).ticks.empty());
  EXPECT_TRUE(LayOutAxis(surface, 0.0, 1.0, 0, "cm-1", kGap).ticks.empty());
}

TEST(AxisTest, LabelsIgnoreADecimalCommaLocale) {
  test::CommaLocaleScope comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the C library itself writes a comma now";
  RecordingSurface surface;
  const AxisLayout axis = LayOutAxis(surface, 22498.03, 0.5, 1000, "cm-1", kGap);
  ASSERT_FALSE(axis.ticks.empty());
  EXPECT_EQ(axis.ticks.front().label, "22498.1");
  for (const AxisTick &t : axis.ticks) EXPECT_EQ(t.label.find(','), std::string::npos) << t.label;
}

}  // namespace
}  // namespace kestrel::render
