// Geometry of the level browser's small diagram: a stick per selected
// transition, its height proportional to the intensity, or a horizontal
// bar per selected level at its energy. Pure arithmetic on pixel
// coordinates, so any painter can draw the result.
#pragma once

#include <cstdint>
#include <vector>

#include "app/level_listing.h"

namespace kestrel {
class CKestrelDoc;
}

namespace kestrel::app {

// The frame, in pixels; right and bottom are one past the last pixel.
struct DiagramRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct DiagramLine {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const DiagramLine &, const DiagramLine &) = default;
};

struct DiagramPicture {
  // Colours red in the low byte. The frame is filled with background,
  // then the lines are drawn with a solid pen of width 1.
  std::uint32_t background = 0;
  std::uint32_t pen = 0;
  std::vector<DiagramLine> lines;
};

// The diagram's own pen colours by the document's colorIndex: 1 blue,
// 2 black, 3 green, 4 red; any other value blue.
std::uint32_t DiagramPenColor(int colorIndex);

// Sticks (transitions) or bars (levels) of the selected entries of the
// document, in the frame; no lines for an empty selection.
DiagramPicture BuildDiagram(const CKestrelDoc &doc, ShowMode mode,
                            const std::vector<int> &selection, DiagramRect frame);

// The same from plain values: transition frequencies (Te excluded) with
// intensities, or level energies with intensities left empty.
std::vector<DiagramLine> TransitionSticks(const std::vector<double> &frequencies,
                                          const std::vector<double> &intensities,
                                          DiagramRect frame);
std::vector<DiagramLine> LevelBars(const std::vector<double> &energies, DiagramRect frame);

}  // namespace kestrel::app
