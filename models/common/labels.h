// Labelling of levels in a basis of signed projections, where the basis
// functions come in mirror pairs (+K and -K, or +P and -P) that the
// Hamiltonian treats alike unless a term odd in the projection breaks the
// symmetry.
//
// Such a level is an even or odd combination of a function and its mirror
// image, with components of equal size up to rounding. The largest component
// alone then decides nothing: which of the two is "largest" is a matter of
// the last bits, so both members of a pair could get the same signed label
// and a label could change sign between two runs with constants a hair
// apart. The sign of the product of the two components does tell the
// members apart, and it cannot flip under a small change: it changes only if
// one of two large components passes through 0. Models label such a level by
// its symmetry; a level whose mirror component is small keeps the labels of
// its largest component, as before.
#pragma once

#include <cmath>

namespace kestrel::models {

// Index of the first component of largest absolute value, the host's rule
// for the dominant basis function (strictly larger replaces; an all-zero or
// empty vector gives 0).
inline int DominantComponent(const double *v, int n) noexcept {
  int d = 0;
  double best = 0.0;
  for (int i = 0; i < n; i++) {
    if (std::fabs(v[i]) > best) {
      best = std::fabs(v[i]);
      d = i;
    }
  }
  return d;
}

// Whether a level whose dominant component is `dominant` and whose mirror
// component is `mirror` is a +/- combination: the mirror carries more than
// half the dominant amplitude. Half is far from both the rounding noise of
// an exact combination and the small admixture of a nearly pure level, so
// the test gives the same answer for constants a little apart; it changes
// only where a term odd in the projection has made one function clearly
// dominant. The two members of a pair cross it together, since their
// components on the pair are (a, b) and (-b, a).
inline bool IsMirrorCombination(double dominant, double mirror) noexcept {
  return std::fabs(std::fabs(dominant) - std::fabs(mirror)) < 0.5 * std::fabs(dominant);
}

}  // namespace kestrel::models
