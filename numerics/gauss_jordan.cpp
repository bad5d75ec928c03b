// Gauss-Jordan elimination with full pivoting, as the classical published
// routine does it: the pivot order decides the rounding of the fit's
// covariance, which its report shows to six digits.
#include "numerics/gauss_jordan.h"

#include <cmath>
#include <utility>

namespace kestrel {

const char *GaussJordanMessage(GaussJordanResult result) {
  switch (result) {
    case GaussJordanResult::SingularPivotColumn:
      return "gaussj: Singular Matrix-1";
    case GaussJordanResult::ZeroPivot:
      return "gaussj: Singular Matrix-2";
    case GaussJordanResult::Solved:
      break;
  }
  return "";
}

GaussJordanResult SolveGaussJordan(FitMatrix &a, int n, FitMatrix &b, int m) {
  std::vector<int> indxc(static_cast<std::size_t>(n), 0);
  std::vector<int> indxr(static_cast<std::size_t>(n), 0);
  std::vector<int> ipiv(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    int irow = -1;
    int icol = -1;
    for (int j = 0; j < n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < n; ++k) {
        if (ipiv[k] == 0) {
          // ">=": the last of equal maxima in scan order wins.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          return GaussJordanResult::SingularPivotColumn;
        }
      }
    }
    // Only NaN candidates are left: no column can be pivoted (again).
    if (icol < 0) return GaussJordanResult::SingularPivotColumn;
    ++ipiv[icol];
    if (irow != icol) {
      for (int l = 0; l < n; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int l = 0; l < m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0.0) return GaussJordanResult::ZeroPivot;
    const double pivinv = 1.0 / a[icol][icol];
    a[icol][icol] = 1.0;
    for (int l = 0; l < n; ++l) a[icol][l] *= pivinv;
    for (int l = 0; l < m; ++l) b[icol][l] *= pivinv;
    for (int ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 0; l < n; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int l = 0; l < m; ++l) b[ll][l] -= b[icol][l] * dum;
    }
  }
  // Undo the column interchanges in reverse order to leave the inverse.
  for (int l = n - 1; l >= 0; --l) {
    if (indxr[l] == indxc[l]) continue;
    for (int k = 0; k < n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  }
  return GaussJordanResult::Solved;
}

void SortCovariance(FitMatrix &covar, int ma, const std::vector<int> &ia, int mfit) {
  for (int i = mfit; i < ma; ++i)
    for (int j = 0; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0;
  int k = mfit - 1;
  for (int j = ma - 1; j >= 0; --j) {
    if (ia[j] == 0) continue;
    for (int i = 0; i < ma; ++i) std::swap(covar[i][k], covar[i][j]);
    for (int i = 0; i < ma; ++i) std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

}  // namespace kestrel
