// A fixed choice of eigenvectors inside degenerate eigenvalues.
//
// When two eigenvalues of a block agree to within rounding, any orthonormal
// basis of their common space is an eigenvector basis, and tqli returns
// whichever its rotations happen to produce: a change of a constant in the
// last digit, or the same block solved on another machine, rotates the pair
// arbitrarily. Line strengths, labels and everything keyed on an eigenvector
// then change for no physical reason. SettleDegenerateLevels replaces the
// solver's vectors inside every such set by ones chosen by a fixed rule:
//  1. When the block has a mirror symmetry (a signed permutation R of the
//     basis, R^2 = 1, that commutes with the matrix; the +K / -K reflection
//     of the rotors), the vectors are its even and odd combinations. These
//     are exact eigenvectors whatever the size of the splitting, so the rule
//     covers sets whose splitting double precision does resolve but whose
//     eigenvectors it does not (kNearDegenerate), and the vectors it gives are
//     symmetric to the last bit.
//  2. Inside what the symmetry leaves degenerate (or without a symmetry,
//     inside sets degenerate to rounding), the vectors closest to the basis
//     functions: the first is the projection of the basis function that
//     lies most in the set, the next the same inside what is left, and so on.
// Each vector's sign makes its first largest component positive. The sets'
// eigenvalues stay as the solver gave them; only which vector goes with
// which eigenvalue and column is fixed (by energy where the energies are
// resolved, by the rule's order where they are not).
#pragma once

#include <vector>

namespace kestrel {

// Eigenvalues closer than this many units of rounding of the block's
// largest |eigenvalue| are degenerate: no digit of double precision tells
// them apart, and their eigenvectors are any rotation of each other.
inline constexpr double kRoundingUnits = 16.0;
// With a mirror symmetry, sets are formed up to this relative gap: below it
// the solver's vectors of a K doublet carry mixing errors of rounding over
// gap (above 1e-7 here), which would show in strengths and labels; the even
// and odd combinations are exact there too.
inline constexpr double kNearDegenerate = 1e-9;

// The largest gap, in the block's energy unit, at which two eigenvalues of
// a block whose largest |eigenvalue| is scale count as degenerate.
double DegenerateGap(double scale);

// The sets of a solved block: first[r] is the lowest rank of the set that
// rank r belongs to (first[r] == r for a level on its own). Levels are
// chained by gaps of at most gap between neighbours in rank order.
std::vector<int> DegenerateSets(const double *d, const int *order, int n, double gap);

// R e_i = sign[i] e_image[i]: a permutation that is its own inverse, with
// signs of +-1 equal on i and image[i].
struct SignedMirror {
  std::vector<int> image;
  std::vector<double> sign;
  // Whether the matrix connects function i, through a chain of couplings,
  // with its own mirror image. Only there are the even and odd combinations
  // the eigenvectors of a finite splitting; functions whose mirror images
  // lie in a part of the block they never couple to (the +K and -K of a
  // symmetric top) are exactly degenerate with them and keep to their own
  // part.
  std::vector<char> joined;
};

// Whether the permutation image (its own inverse) with some choice of signs
// commutes with the symmetric n x n matrix h to rounding; mirror gets the
// permutation and the signs when it does.
bool FindMirror(const double *const *h, int n, const std::vector<int> &image,
                SignedMirror &mirror);

// Re-chooses the eigenvectors (columns of z, as tqli left them) of every
// degenerate set of the block by the rule above; h is the block's matrix as
// the model built it, d and order the eigenvalues and the index sort. The
// columns of a set are handed out in ascending order of rank, and order is
// updated to match; d keeps its values in rank order. mirror may be null.
// Returns the number of sets re-chosen.
int SettleDegenerateLevels(const double *const *h, int n, double **z, double *d, int *order,
                           const SignedMirror *mirror);

}  // namespace kestrel
