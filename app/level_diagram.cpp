/*
 * Turns the browser's selection into pixel line segments. BuildDiagram takes the colours from the
 * document and gathers either the selected transitions' frequencies and intensities or the
 * selected levels' energies. It passes those plain values to TransitionSticks or LevelBars, which
 * scale them into the frame. Indices outside the document's arrays and null levels are dropped
 * before scaling, so the scales come only from the entries that are drawn.
 */
#include "app/level_diagram.h"

#include <algorithm>

#include "document/document.h"

namespace kestrel::app {

// Colours use red in the low byte, so 0x0000FF is red and the default 0xFF0000 is blue.
std::uint32_t DiagramPenColor(int colorIndex) {
  switch (colorIndex) {
    case 2:
      return 0x000000;
    case 3:
      return 0x00FF00;
    case 4:
      return 0x0000FF;
    default:
      return 0xFF0000;
  }
}

std::vector<DiagramLine> TransitionSticks(const std::vector<double> &frequencies,
                                          const std::vector<double> &intensities,
                                          DiagramRect frame) {
  std::vector<DiagramLine> lines;
  // Extra values in the longer vector are ignored, so frequencies and intensities pair up by
  // position.
  const std::size_t n = std::min(frequencies.size(), intensities.size());
  if (n == 0) return lines;
  const auto [fmin, fmax] = std::minmax_element(frequencies.begin(), frequencies.begin() + n);
  const double lo = *fmin, hi = *fmax;
  const double imax = *std::max_element(intensities.begin(), intensities.begin() + n);
  const double w = frame.width(), h = frame.height();
  lines.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Strengths are positive, but a zero peak must not divide.
    const int height = imax > 0.0 ? static_cast<int>(intensities[i] / imax * h * 0.9) : 0;
    // Frequencies span 10% to 90% of the width. For example, with left 0, width 200 and
    // frequencies 100..300, a frequency of 200 gives 0.5 * 0.8 * 200 + 20 = 100. If every
    // frequency is equal, every stick goes to the middle.
    const int x =
        hi != lo
            ? static_cast<int>((frequencies[i] - lo) / (hi - lo) * 0.8 * w + 0.1 * w + frame.left)
            : frame.left / 2 + frame.right / 2;
    // Each stick rises from the last pixel row. An intensity of 5 with a peak of 10 and height 100
    // gives 45 pixels, so the line ends at bottom - 45.
    lines.push_back({x, frame.bottom - 1, x, frame.bottom - height});
  }
  return lines;
}

std::vector<DiagramLine> LevelBars(const std::vector<double> &energies, DiagramRect frame) {
  std::vector<DiagramLine> lines;
  if (energies.empty()) return lines;
  const auto [emin, emax] = std::minmax_element(energies.begin(), energies.end());
  const double lo = *emin, hi = *emax;
  const double h = frame.height();
  lines.reserve(energies.size());
  for (double e : energies) {
    // The lowest energy sits at bottom - 0.05h and the highest at bottom - 0.95h. For example,
    // with top 0 and bottom 100 they sit at rows 95 and 5. Equal energies all go to the middle
    // row.
    const int y = hi != lo
                      ? static_cast<int>(frame.bottom - ((e - lo) / (hi - lo) * 0.9 * h + 0.05 * h))
                      : frame.bottom / 2 + frame.top / 2;
    // Each bar runs from the right edge to the middle of the frame.
    lines.push_back({frame.right - 1, y, frame.right / 2 + frame.left / 2, y});
  }
  return lines;
}

DiagramPicture BuildDiagram(const CKestrelDoc &doc, ShowMode mode,
                            const std::vector<int> &selection, DiagramRect frame) {
  DiagramPicture picture;
  picture.background = doc.viewColor;
  picture.pen = DiagramPenColor(doc.colorIndex);
  if (mode == ShowMode::Transitions) {
    std::vector<double> f, intensity;
    f.reserve(selection.size());
    intensity.reserve(selection.size());
    for (int i : selection) {
      // Out-of-range indices are skipped, so f and intensity stay the same length.
      if (i < 0 || i >= static_cast<int>(doc.transitions.size())) continue;
      f.push_back(doc.transitions[i].frequency);
      intensity.push_back(doc.transitions[i].intensity);
    }
    picture.lines = TransitionSticks(f, intensity, frame);
  } else {
    // Any mode other than Transitions and ExcitedStates shows the ground levels.
    const auto &levels = mode == ShowMode::ExcitedStates ? doc.excitedLevels : doc.groundLevels;
    std::vector<double> e;
    e.reserve(selection.size());
    for (int i : selection)
      if (i >= 0 && i < static_cast<int>(levels.size()) && levels[i])
        e.push_back(levels[i]->energy);
    picture.lines = LevelBars(e, frame);
  }
  return picture;
}

}  // namespace kestrel::app
