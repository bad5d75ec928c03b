// Householder + QL eigen-solver and indirect sort, 0-based.
//
// These follow the classical published routines step by step because the
// order of the eigenvector columns and their signs are observable: levels
// remember the solver column they came from, and projects store it.
#include "numerics/eigen.h"

#include <cmath>

namespace kestrel {

namespace {

inline double sqr(double x) { return x * x; }

// sign(a, b): |a| with the sign of b, b >= 0 counting as positive.
inline double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

double pythag(double a, double b) {
  const double absa = std::fabs(a);
  const double absb = std::fabs(b);
  if (absa > absb) return absa * std::sqrt(1.0 + sqr(absb / absa));
  return absb == 0.0 ? 0.0 : absb * std::sqrt(1.0 + sqr(absa / absb));
}

void tred2(double **a, int n, double *d, double *e) {
  for (int i = n - 1; i > 0; i--) {
    const int l = i - 1;
    double h = 0.0;
    if (l > 0) {
      double scale = 0.0;
      for (int k = 0; k <= l; k++) scale += std::fabs(a[i][k]);
      if (scale == 0.0) {
        // Nothing left of the diagonal to annihilate: skip this row.
        e[i] = a[i][l];
      } else {
        for (int k = 0; k <= l; k++) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        double f = a[i][l];
        const double g = (f >= 0.0 ? -std::sqrt(h) : std::sqrt(h));
        e[i] = scale * g;
        h -= f * g;
        a[i][l] = f - g;
        f = 0.0;
        for (int j = 0; j <= l; j++) {
          a[j][i] = a[i][j] / h;
          double gg = 0.0;
          for (int k = 0; k <= j; k++) gg += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; k++) gg += a[k][j] * a[i][k];
          e[j] = gg / h;
          f += e[j] * a[i][j];
        }
        const double hh = f / (h + h);
        for (int j = 0; j <= l; j++) {
          f = a[i][j];
          const double gj = e[j] - hh * f;
          e[j] = gj;
          for (int k = 0; k <= j; k++) a[j][k] -= (f * e[k] + gj * a[i][k]);
        }
      }
    } else {
      e[i] = a[i][l];
    }
    d[i] = h;
  }
  if (n > 0) {
    d[0] = 0.0;
    e[0] = 0.0;
  }
  // Accumulate the transformations into Q, in place of the input.
  for (int i = 0; i < n; i++) {
    const int l = i - 1;
    if (d[i] != 0.0) {
      for (int j = 0; j <= l; j++) {
        double g = 0.0;
        for (int k = 0; k <= l; k++) g += a[i][k] * a[k][j];
        for (int k = 0; k <= l; k++) a[k][j] -= g * a[k][i];
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1.0;
    for (int j = 0; j <= l; j++) a[j][i] = a[i][j] = 0.0;
  }
}

void tqli(double *d, double *e, int n, double **z) {
  for (int i = 1; i < n; i++) e[i - 1] = e[i];
  if (n > 0) e[n - 1] = 0.0;
  for (int l = 0; l < n; l++) {
    int iter = 0;
    int m;
    do {
      // Exact small-element test: e[m] is negligible only when adding it
      // to dd changes nothing in double precision.
      for (m = l; m < n - 1; m++) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m != l) {
        // Give up silently on a non-converging eigenvalue; callers use
        // whatever the iteration left.
        if (iter++ == 30) return;
        double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
        double r = pythag(g, 1.0);
        g = d[m] - d[l] + e[l] / (g + sign(r, g));
        double s = 1.0;
        double c = 1.0;
        double p = 0.0;
        int i;
        for (i = m - 1; i >= l; i--) {
          double f = s * e[i];
          const double b = c * e[i];
          e[i + 1] = (r = pythag(f, g));
          if (r == 0.0) {
            // Underflow: deflate and retry this eigenvalue.
            d[i + 1] -= p;
            e[m] = 0.0;
            break;
          }
          s = f / r;
          c = g / r;
          g = d[i + 1] - p;
          r = (d[i] - g) * s + 2.0 * c * b;
          d[i + 1] = g + (p = s * r);
          g = c * r - b;
          for (int k = 0; k < n; k++) {
            f = z[k][i + 1];
            z[k][i + 1] = s * z[k][i] + c * f;
            z[k][i] = c * z[k][i] - s * f;
          }
        }
        if (r == 0.0 && i >= l) continue;
        d[l] -= p;
        e[l] = g;
        e[m] = 0.0;
      }
    } while (m != l);
  }
}

void indexx(int n, const double *arr, int *idx) {
  constexpr int kStackSize = 100;  // 50 pending sub-ranges
  constexpr int kInsertion = 7;
  int istack[kStackSize];
  int jstack = -1;
  int ir = n - 1;
  int l = 0;
  for (int j = 0; j < n; j++) idx[j] = j;
  auto swap = [](int &a, int &b) {
    const int t = a;
    a = b;
    b = t;
  };
  for (;;) {
    if (ir - l < kInsertion) {
      for (int j = l + 1; j <= ir; j++) {
        const int indxt = idx[j];
        const double a = arr[indxt];
        int i;
        for (i = j - 1; i >= l; i--) {
          if (arr[idx[i]] <= a) break;
          idx[i + 1] = idx[i];
        }
        idx[i + 1] = indxt;
      }
      if (jstack < 0) break;
      ir = istack[jstack--];
      l = istack[jstack--];
    } else {
      const int k = (l + ir) >> 1;
      swap(idx[k], idx[l + 1]);
      if (arr[idx[l]] > arr[idx[ir]]) swap(idx[l], idx[ir]);
      if (arr[idx[l + 1]] > arr[idx[ir]]) swap(idx[l + 1], idx[ir]);
      if (arr[idx[l]] > arr[idx[l + 1]]) swap(idx[l], idx[l + 1]);
      int i = l + 1;
      int j = ir;
      const int indxt = idx[l + 1];
      const double a = arr[indxt];
      for (;;) {
        do i++;
        while (arr[idx[i]] < a);
        do j--;
        while (arr[idx[j]] > a);
        if (j < i) break;
        swap(idx[i], idx[j]);
      }
      idx[l + 1] = idx[j];
      idx[j] = indxt;
      jstack += 2;
      // Out of stack space: give up silently, leaving a partial order.
      if (jstack >= kStackSize) return;
      if (ir - i + 1 >= j - l) {
        istack[jstack] = ir;
        istack[jstack - 1] = i;
        ir = j - 1;
      } else {
        istack[jstack] = j - 1;
        istack[jstack - 1] = l;
        l = i;
      }
    }
  }
}

}  // namespace kestrel
