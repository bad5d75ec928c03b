// Capture of a level in its recomputed block.
#include "document/capture.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/eigen.h"

namespace kestrel {

double CaptureDistance(const double *v, double **Z, int n, int column) {
  double minus = 0.0;
  double plus = 0.0;
  for (int k = 0; k < n; ++k) {
    minus += std::fabs(v[k] - Z[k][column]);
    plus += std::fabs(v[k] + Z[k][column]);
  }
  return minus < plus ? minus : plus;
}

namespace {

int ClampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// The rank r with order[r] == column.
int RankOfColumn(const int *order, int n, int column) {
  for (int r = 0; r < n; ++r)
    if (order[r] == column) return r;
  return 0;
}

}  // namespace

void CaptureLevel(CState &level, const double *eigenvalues, const int *order, double **Z,
                  CaptureMode mode) {
  const int n = level.size;
  if (n <= 0) return;
  // A snapshot whose vector is shorter than its block (only a damaged file
  // can give one) is padded so that the distance never reads past it.
  if (level.vector.size() < static_cast<std::size_t>(n))
    level.vector.resize(static_cast<std::size_t>(n), 0.0);

  int column = 0;
  switch (mode) {
    case CaptureMode::EnergyOrdered:
      column = order[ClampIndex(level.rank, n)];
      break;
    case CaptureMode::Default:
      column = ClampIndex(level.column, n);
      level.rank = RankOfColumn(order, n, column);
      break;
    case CaptureMode::WavefunctionLinear:
    case CaptureMode::WavefunctionSquare:
    default: {
      std::vector<double> distance(static_cast<std::size_t>(n));
      for (int r = 0; r < n; ++r)
        distance[r] = CaptureDistance(level.vector.data(), Z, n, order[r]);
      // indexx decides ties, not a plain minimum search: for more than seven
      // candidates its partitioning may put a later r first, and the choice
      // must be the same wherever a level is captured.
      std::vector<int> byDistance(static_cast<std::size_t>(n));
      indexx(n, distance.data(), byDistance.data());
      const int best = byDistance[0];
      column = order[best];
      if (mode != CaptureMode::WavefunctionLinear) level.rank = best;
      break;
    }
  }
  level.column = column;
  level.energy = eigenvalues[column];
  for (int k = 0; k < n; ++k) level.vector[k] = Z[k][column];
}

}  // namespace kestrel
