#include "render/axis.h"

#include <algorithm>
#include <cmath>

#include "base/text_format.h"
#include "render/view_window.h"

namespace kestrel::render {
namespace {

// More ticks than any picture can label; a span that is not finite, or a
// step lost below the span's last digit, gives up here.
constexpr int kMaxTicks = 2000;

}  // namespace

double TickStep(double span) {
  const double l = std::log10(span);
  const int e = l > 0.0 ? static_cast<int>(l) : static_cast<int>(l) - 1;
  double a = 1.0;
  for (int i = 0; i < e; ++i) a *= 10.0;
  for (int i = 0; i > e; --i) a /= 10.0;
  const double b = span / a;
  if (b <= 1.5) return 0.2 * a;
  if (b < 2.5) return 0.5 * a;
  if (b < 6.0) return a;
  return 2.0 * a;
}

double CoarserStep(double step) {
  // The mantissa of a step built by TickStep is 1, 2 or 5 to within the
  // rounding of its power of ten.
  const double e = std::floor(std::log10(step) + 1e-9);
  const double power = std::pow(10.0, e);
  const double m = std::round(step / power);
  if (m < 2.0) return 2.0 * power;
  if (m < 5.0) return 5.0 * power;
  return 10.0 * power;
}

int TickDecimals(double step) {
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  double scaled = step;
  for (int d = 0; d < 17; ++d, scaled *= 10.0)
    if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) return d;
  return 17;
}

std::string TickLabel(double value, int decimals) {
  std::string text = Format("%.*f", decimals, value);
  // A value that rounds to zero from below would read "-0.0".
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
    text.erase(0, 1);
  return text;
}

std::string UnitName(double unitParameter) {
  if (unitParameter == 0.0) return "cm-1";
  if (unitParameter == 1.0) return "MHz";
  if (unitParameter == 2.0) return "GHz";
  return {};
}

AxisLayout LayOutAxis(DrawSurface &surface, double origin, double span, int width,
                      const std::string &unit, int gap) {
  AxisLayout axis;
  if (!(span > 0.0) || !std::isfinite(span) || !std::isfinite(origin) || width <= 0) return axis;
  const double dx = span / width;
  if (!unit.empty()) {
    axis.unit = unit;
    axis.unitWidth = surface.TextWidth(unit);
    axis.unitLeft = width - axis.unitWidth - gap / 2;
  }
  for (double step = TickStep(span); std::isfinite(step) && step > 0.0; step = CoarserStep(step)) {
    // Ticks are counted from zero, not added up, so that the millionth
    // tick of a step of 0.1 is still a round number.
    const double first =
        origin >= 0.0 ? std::trunc(origin / step) + 1.0 : std::trunc(origin / step);
    const double count = std::floor((origin + span - first * step) / step) + 1.0;
    if (!(count < kMaxTicks)) continue;
    axis.step = step;
    axis.decimals = TickDecimals(step);
    axis.ticks.clear();
    int widest = 0;
    for (double k = first; k * step < origin + span; k += 1.0) {
      AxisTick t;
      t.value = k * step;
      // A tick at zero computed from below would read "-0".
      if (std::fabs(t.value) < 1e-9 * step) t.value = 0.0;
      t.x = ToPixel((t.value - origin) / dx);
      t.label = TickLabel(t.value, axis.decimals);
      t.labelWidth = surface.TextWidth(t.label);
      t.labelLeft = t.x - t.labelWidth / 2;
      widest = std::max(widest, t.labelWidth);
      axis.ticks.push_back(std::move(t));
    }
    // Neighbouring labels are centred one step apart: they keep the gap
    // when the step is as wide as the widest label and the gap together.
    if (step / dx >= widest + gap) break;
  }
  for (AxisTick &t : axis.ticks) {
    const int right = t.labelLeft + t.labelWidth;
    const bool inside = t.labelLeft >= 0 && right <= width;
    const bool clearOfUnit = axis.unit.empty() || right + gap <= axis.unitLeft;
    t.labelled = inside && clearOfUnit;
  }
  return axis;
}

}  // namespace kestrel::render
