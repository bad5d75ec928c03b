// The frequency axis along the bottom of a picture: which ticks, which
// labels, where. Labels are measured through the drawing surface, so that
// they never touch each other and never leave the picture, on a screen as
// on a printer.
#pragma once

#include <string>
#include <vector>

#include "render/draw_surface.h"

namespace kestrel::render {

// The first tick step tried for a visible span: a fifth, a half, one or
// two of the largest power of ten below the span, giving about five to
// fifteen ticks.
double TickStep(double span);

// The next coarser step of the 1, 2, 5 series (0.2 -> 0.5 -> 1 -> 2).
double CoarserStep(double step);

// The decimals a tick label of this step needs and no more: 0 for 5 or
// 10, 1 for 0.2, 2 for 0.05.
int TickDecimals(double step);

// A tick value with that many decimals, in the C locale whatever the
// user's ("22498.1", never "22498,1"), and never "-0".
std::string TickLabel(double value, int decimals);

// The working unit params[6] names: "cm-1", "MHz", "GHz"; empty for any
// other value.
std::string UnitName(double unitParameter);

struct AxisTick {
  int x = 0;
  double value = 0.0;
  std::string label;
  // False when the label would leave the picture or run into the unit; the
  // tick itself is still drawn.
  bool labelled = false;
  int labelLeft = 0, labelWidth = 0;
};

struct AxisLayout {
  double step = 0.0;
  int decimals = 0;
  std::vector<AxisTick> ticks;
  std::string unit;
  int unitLeft = 0, unitWidth = 0;  // the unit's text box, right-aligned
};

// The ticks of the absolute frequencies from origin over span, on a picture
// width pixels wide, with labels in the surface's current font kept gap
// pixels apart at least. The step starts at TickStep(span) and grows along
// the 1, 2, 5 series until neighbouring labels keep that distance. The
// first tick is the first multiple of the step beyond a positive origin (a
// tick exactly at it is skipped), at or after a negative one.
AxisLayout LayOutAxis(DrawSurface &surface, double origin, double span, int width,
                      const std::string &unit, int gap);

}  // namespace kestrel::render
