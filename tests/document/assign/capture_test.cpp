// CaptureLevel and its distance on hand-built eigen-systems, so that every
// expected column and rank is known without running the solver.
#include "document/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace kestrel {
namespace {

// A block's eigen-system as tqli would leave it: eigenvalue[c] and the
// eigenvector of column c in Z[.][c].
struct EigenSystem {
  std::vector<double> eigenvalues;
  std::vector<std::vector<double>> columns;  // columns[c][k]
  std::vector<int> order;                    // ascending eigenvalue order
  std::vector<double> storage;
  std::vector<double *> rows;

  EigenSystem(std::vector<double> values, std::vector<std::vector<double>> cols,
              std::vector<int> ascending)
      : eigenvalues(std::move(values)), columns(std::move(cols)), order(std::move(ascending)) {
    const std::size_t n = eigenvalues.size();
    storage.assign(n * n, 0.0);
    rows.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      rows[k] = storage.data() + k * n;
      for (std::size_t c = 0; c < n; ++c) rows[k][c] = columns[c][k];
    }
  }
  double **Z() { return rows.data(); }
};

CState Snapshot(std::vector<double> v, int rank, int column, double energy) {
  CState s(2, static_cast<int>(v.size()));
  s.vector = std::move(v);
  s.rank = rank;
  s.column = column;
  s.energy = energy;
  s.qn = {7, 3};
  return s;
}

TEST(CaptureDistance, SignFlippedEigenvectorHasDistanceZero) {
  const double s = std::sqrt(0.5);
  EigenSystem sys({1.0, 2.0}, {{s, s}, {-s, s}}, {0, 1});
  const double v[] = {-s, -s};
  EXPECT_EQ(CaptureDistance(v, sys.Z(), 2, 0), 0.0);
  // Against the other column: sum |v - z| = |-s + s| + |-s - s| = 2s; with
  // the sign flipped: |-s - s| + |-s + s| = 2s.
  EXPECT_NEAR(CaptureDistance(v, sys.Z(), 2, 1), 2.0 * s, 1e-15);  // one rounding of 2s
}

TEST(CaptureDistance, IsASumOfAbsoluteDifferencesNotASquaredNorm) {
  EigenSystem sys({0.0, 1.0}, {{0.6, 0.8}, {0.8, -0.6}}, {0, 1});
  const double v[] = {1.0, 0.0};
  // |1 - 0.6| + |0 - 0.8| = 1.2 ; |1 + 0.6| + |0.8| = 2.4
  EXPECT_NEAR(CaptureDistance(v, sys.Z(), 2, 0), 1.2, 1e-15);  // 0.6, 0.8 not exact in binary
}

TEST(CaptureLevel, SignFlipIsCapturedInBothWavefunctionModes) {
  for (CaptureMode mode : {CaptureMode::WavefunctionLinear, CaptureMode::WavefunctionSquare}) {
    // Column 1 holds the old vector with its sign flipped; column 0 is a
    // different state of lower energy.
    EigenSystem sys({-3.0, 4.0, 9.0}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
    CState level = Snapshot({1.0, 0.0, 0.0}, 1, 1, 3.9);
    CaptureLevel(level, sys.eigenvalues.data(), sys.order.data(), sys.Z(), mode);
    EXPECT_EQ(level.column, 1) << static_cast<int>(mode);
    EXPECT_EQ(level.energy, 4.0);
    EXPECT_EQ(level.vector, (std::vector<double>{-1.0, 0.0, 0.0}));
    EXPECT_EQ(level.rank, 1);
  }
}

// A two-level block after its levels crossed: the snapshot (rank 0, column
// 0, basis-0 character) now finds its basis-0 state as the upper level,
// held in solver column 1, while column 0 holds the new lowest level.
struct CrossingCase {
  const char *name;
  CaptureMode mode;
  int column;
  int rank;
  double energy;
};
void PrintTo(const CrossingCase &c, std::ostream *os) { *os << c.name; }

class CaptureAfterCrossing : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(CaptureAfterCrossing, ChoosesColumnAndRankByMode) {
  const CrossingCase &c = GetParam();
  // Column 0: basis-0 character at 0.5; column 1: basis 1 at -1.0, now the
  // lowest, so order = {1, 0}.
  EigenSystem sys({0.5, -1.0}, {{0.995, -0.1}, {0.1, 0.995}}, {1, 0});
  CState level = Snapshot({1.0, 0.0}, 0, 0, -0.2);
  CaptureLevel(level, sys.eigenvalues.data(), sys.order.data(), sys.Z(), c.mode);
  EXPECT_EQ(level.column, c.column);
  EXPECT_EQ(level.rank, c.rank);
  EXPECT_EQ(level.energy, c.energy);
  EXPECT_EQ(level.vector, sys.columns[static_cast<std::size_t>(c.column)]);
  // Quantum numbers belong to the caller.
  EXPECT_EQ(level.qn, (std::vector<int>{7, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CaptureAfterCrossing,
    ::testing::Values(
        // Keeps rank 0, so takes the lowest eigenvalue: order[0] = column 1.
        CrossingCase{"EnergyOrdered", CaptureMode::EnergyOrdered, 1, 0, -1.0},
        // Keeps column 0 and takes its rank (1) and eigenvalue.
        CrossingCase{"Default", CaptureMode::Default, 0, 1, 0.5},
        // Follows the basis-0 eigenvector (column 0), keeps the old rank.
        CrossingCase{"WavefunctionLinear", CaptureMode::WavefunctionLinear, 0, 0, 0.5},
        // Follows the eigenvector and takes its rank.
        CrossingCase{"WavefunctionSquare", CaptureMode::WavefunctionSquare, 0, 1, 0.5}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CaptureLevel, EqualDistancesGoToTheLowestRankForSmallBlocks) {
  // The snapshot lies exactly between the eigenvectors of ranks 0 and 1
  // (distance 1 to each, 2 to rank 2); indexx keeps equal keys in input
  // order for seven candidates or fewer, so rank 0 wins.
  EigenSystem sys({5.0, 1.0, 3.0}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 0});
  CState level = Snapshot({0.5, 0.5, 0.0}, 2, 0, 0.0);
  CaptureLevel(level, sys.eigenvalues.data(), sys.order.data(), sys.Z(),
               CaptureMode::WavefunctionSquare);
  EXPECT_EQ(level.rank, 0);
  EXPECT_EQ(level.column, 1);
  EXPECT_EQ(level.energy, 1.0);
}

TEST(CaptureLevel, DamagedRankOrColumnStaysInsideTheBlock) {
  EigenSystem sys({2.0, 1.0}, {{1, 0}, {0, 1}}, {1, 0});
  CState byRank = Snapshot({1.0, 0.0}, 9, 0, 0.0);
  CaptureLevel(byRank, sys.eigenvalues.data(), sys.order.data(), sys.Z(),
               CaptureMode::EnergyOrdered);
  EXPECT_EQ(byRank.column, 0);  // rank clamped to 1: order[1] = 0
  CState byColumn = Snapshot({1.0, 0.0}, 0, -4, 0.0);
  CaptureLevel(byColumn, sys.eigenvalues.data(), sys.order.data(), sys.Z(), CaptureMode::Default);
  EXPECT_EQ(byColumn.column, 0);
  EXPECT_EQ(byColumn.rank, 1);
  EXPECT_EQ(byColumn.energy, 2.0);
}

}  // namespace
}  // namespace kestrel
