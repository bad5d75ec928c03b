// Gauss-Jordan elimination with full pivoting and the covariance sort of a
// least-squares fit: the linear algebra of the fit, free of any model.
#pragma once

#include <vector>

namespace kestrel {

// Square matrices of the fit, indexed [row][column].
using FitMatrix = std::vector<std::vector<double>>;

// Outcome of SolveGaussJordan.
enum class GaussJordanResult {
  Solved,
  // A column came up twice as pivot column, or no pivot could be chosen
  // (every candidate NaN): "gaussj: Singular Matrix-1".
  SingularPivotColumn,
  // The chosen pivot is 0: "gaussj: Singular Matrix-2".
  ZeroPivot,
};

// The user's message for a stopped solve; empty for Solved.
const char *GaussJordanMessage(GaussJordanResult result);

// Gauss-Jordan elimination with full pivoting on the n by n top-left block of
// a and the n by m top-left block of b. On Solved, a holds the inverse and b
// the solutions. On a stop, a and b are left as far as they were reduced.
GaussJordanResult SolveGaussJordan(FitMatrix &a, int n, FitMatrix &b, int m);

// Spreads the mfit by mfit covariance of the fitted quantities over the full
// ma by ma matrix in parameter order; unfitted quantities get zero rows and
// columns.
void SortCovariance(FitMatrix &covar, int ma, const std::vector<int> &ia, int mfit);

}  // namespace kestrel
