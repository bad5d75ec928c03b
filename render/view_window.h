// The window of a spectrum view onto the frequency axis, free of widgets:
// fitting it to the spectrum, zooming, undoing a change, setting it from
// absolute frequencies. The desktop's view and kestrel-cli's plot place
// their pictures by the same rules.
#pragma once

#include <algorithm>
#include <cmath>

#include "render/view_state.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::render {

// Combined Doppler and natural width, sqrt(params[1]^2 + params[2]^2); 0
// when the parameters are missing.
double LineWidth(const CKestrelDoc &doc);

// Fits the window to every stick (3 widths beyond the outermost) and the
// traces, with one percent of margin on each side, at zoom 1. Without
// sticks the window stays as it was and false is returned. A single line of
// width 0 has no extent; it is then shown in a window one unit wide.
bool ShowAll(CKestrelDoc &doc, ViewState &v);

void SaveWindow(ViewState &v);
// The toolbar zooms: by 1.1 about the window's centre.
void ZoomIn(const CKestrelDoc &doc, ViewState &v);
void ZoomOut(const CKestrelDoc &doc, ViewState &v);
// Swaps the saved window in (the saved pair itself stays).
void UndoView(ViewState &v);
bool CanUndoView(const ViewState &v);

// Moves the band origin onto the middle of the imported data and refits.
void Overlap(CKestrelDoc &doc, ViewState &v);

// The view-window dialog's values, absolute frequencies.
struct FrequencyWindow {
  double minimum = 0.0, maximum = 0.0;
};
FrequencyWindow CurrentWindow(const CKestrelDoc &doc, const ViewState &v);
// False (window unchanged) unless maximum > minimum.
bool ApplyWindow(const CKestrelDoc &doc, ViewState &v, const FrequencyWindow &w);
inline constexpr const char *kWindowOrderMessage =
    "Check settings, maximum frequency has to be larger than minimum";

// Frequency on the view axis under client column x of a view w pixels wide.
double FrequencyAt(const CKestrelDoc &doc, const ViewState &v, int x, int width);

// The whole-picture mapping of a pixel coordinate: truncation toward zero,
// kept inside the int range so that far-off marks cannot overflow. Inline:
// a paint maps every stick and every column through it.
inline int ToPixel(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 1.0e9;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace kestrel::render
