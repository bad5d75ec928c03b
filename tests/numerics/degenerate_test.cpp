// The fixed choice of eigenvectors inside degenerate eigenvalues: the same
// vectors whatever rotation the solver hands in, even and odd combinations
// where the block has a mirror symmetry, the vectors closest to the basis
// functions where it has none, and nothing changed outside the sets.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/degenerate.h"
#include "numerics/eigen.h"

namespace kestrel {
namespace {

struct Matrix {
  int n;
  std::vector<double> data;
  std::vector<double *> rows;
  explicit Matrix(int size) : n(size), data(static_cast<std::size_t>(size * size), 0.0) { Point(); }
  // Copies point at their own storage.
  Matrix(const Matrix &o) : n(o.n), data(o.data) { Point(); }
  Matrix &operator=(const Matrix &o) {
    n = o.n;
    data = o.data;
    Point();
    return *this;
  }
  void Point() {
    rows.clear();
    for (int i = 0; i < n; ++i) rows.push_back(data.data() + i * n);
  }
  double *operator[](int i) { return rows[static_cast<std::size_t>(i)]; }
  double **get() { return rows.data(); }
};

struct Solved {
  Matrix z;
  std::vector<double> d;
  std::vector<int> order;
};

// tred2, tqli and indexx as the host calls them.
Solved Solve(Matrix h) {
  const int n = h.n;
  Solved s{h, std::vector<double>(static_cast<std::size_t>(n)),
           std::vector<int>(static_cast<std::size_t>(n))};
  std::vector<double> e(static_cast<std::size_t>(n));
  tred2(s.z.get(), n, s.d.data(), e.data());
  tqli(s.d.data(), e.data(), n, s.z.get());
  indexx(n, s.d.data(), s.order.data());
  return s;
}

// Rotates the solver's vectors of ranks r and r + 1 into each other by
// angle: another basis of the same space, as other rounding would give.
void Rotate(Solved &s, int r, double angle) {
  const int a = s.order[static_cast<std::size_t>(r)], b = s.order[static_cast<std::size_t>(r + 1)];
  const double c = std::cos(angle), sn = std::sin(angle);
  for (int i = 0; i < s.z.n; ++i) {
    const double x = s.z[i][a], y = s.z[i][b];
    s.z[i][a] = c * x - sn * y;
    s.z[i][b] = sn * x + c * y;
  }
}

std::vector<double> Column(Solved &s, int rank) {
  std::vector<double> v;
  const int k = s.order[static_cast<std::size_t>(rank)];
  for (int i = 0; i < s.z.n; ++i) v.push_back(s.z[i][k]);
  return v;
}

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// A 6 x 6 block in signed projections K = -1, 0, +1 of two kinds, with the
// mirror K -> -K (image 2, 1, 0, 5, 4, 3). The couplings treat +K and -K
// alike; K = +-1 meet through K = 0 so weakly (joined) that each +-1 pair of
// a kind is split far below rounding, as the high-K doublets of a rotor are.
Matrix MirrorBlock(double breaking = 0.0, double joined = 1e-9) {
  Matrix h(6);
  const double diag[6] = {5.0, 1.0, 5.0, 9.0, 3.0, 9.0};
  for (int i = 0; i < 6; ++i) h[i][i] = diag[i];
  h[0][0] += breaking;
  auto set = [&](int i, int j, double v) { h[i][j] = h[j][i] = v; };
  set(1, 4, 0.4);
  set(0, 1, joined);
  set(2, 1, joined);
  set(3, 4, joined);
  set(5, 4, joined);
  return h;
}

const std::vector<int> kImage = {2, 1, 0, 5, 4, 3};

TEST(DegenerateSets, ChainByGapInRankOrder) {
  const double d[] = {3.0, 1.0, 1.0 + 1e-15, 7.0, 3.0 + 2e-15};
  const int order[] = {1, 2, 0, 4, 3};
  EXPECT_EQ(DegenerateSets(d, order, 5, DegenerateGap(7.0)), (std::vector<int>{0, 0, 2, 2, 4}));
  EXPECT_EQ(DegenerateSets(d, order, 5, 0.0), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(FindMirror, AcceptsASymmetryAndRefusesWhatBreaksIt) {
  SignedMirror m;
  Matrix h = MirrorBlock();
  ASSERT_TRUE(FindMirror(h.get(), 6, kImage, m));
  EXPECT_EQ(m.image, kImage);
  // Broken by a term far above rounding, by an image that is not its own
  // inverse, and by the identity, which tells nothing.
  Matrix broken = MirrorBlock(1e-9);
  EXPECT_FALSE(FindMirror(broken.get(), 6, kImage, m));
  EXPECT_FALSE(FindMirror(h.get(), 6, {1, 2, 0, 5, 4, 3}, m));
  EXPECT_FALSE(FindMirror(h.get(), 6, {0, 1, 2, 3, 4, 5}, m));
  // +K and -K never coupled (a symmetric top): a symmetry, but one whose
  // degenerate pairs keep to their own functions, so it is not offered.
  Matrix apart = MirrorBlock(0.0, 0.0);
  EXPECT_FALSE(FindMirror(apart.get(), 6, kImage, m));
  // A coupling of K = -1 to 0 and of 0 to +1 with opposite signs is a
  // symmetry with a sign on K = 0.
  Matrix signedBlock = MirrorBlock();
  signedBlock[0][1] = signedBlock[1][0] = 0.3;
  signedBlock[2][1] = signedBlock[1][2] = -0.3;
  signedBlock[1][4] = signedBlock[4][1] = 0.0;
  ASSERT_TRUE(FindMirror(signedBlock.get(), 6, kImage, m));
  EXPECT_EQ(m.sign[0], m.sign[2]);
  EXPECT_EQ(m.sign[1], -m.sign[0]);
}

// Whatever the rotation inside the degenerate pairs, the same vectors (to
// rounding of the large components) and energies: even and odd
// combinations, even first, first component positive, each exactly even or
// odd.
TEST(SettleDegenerateLevels, MirrorPairsBecomeEvenAndOddWhateverTheRotation) {
  Matrix h = MirrorBlock();
  SignedMirror m;
  ASSERT_TRUE(FindMirror(h.get(), 6, kImage, m));
  std::vector<std::vector<double>> first;
  for (const double angle : {0.0, 0.3, 1.1, -2.0, 3.14159}) {
    Solved s = Solve(h);
    // Ranks 0 and 1 hold the two K = 0 levels, 2-3 the pair at 5, 4-5 the
    // pair at 9.
    Rotate(s, 2, angle);
    Rotate(s, 4, -0.7 * angle);
    EXPECT_EQ(SettleDegenerateLevels(h.get(), 6, s.z.get(), s.d.data(), s.order.data(), &m), 2);
    std::vector<double> all;
    for (int r = 0; r < 6; ++r) {
      const std::vector<double> v = Column(s, r);
      all.insert(all.end(), v.begin(), v.end());
      all.push_back(s.d[static_cast<std::size_t>(s.order[static_cast<std::size_t>(r)])]);
    }
    if (first.empty()) first.push_back(all);
    for (std::size_t i = 0; i < all.size(); ++i)
      EXPECT_NEAR(all[i], first[0][i], 1e-15) << "angle " << angle << " entry " << i;

    const std::vector<double> even = Column(s, 2), odd = Column(s, 3);
    const double half = std::sqrt(0.5);
    EXPECT_NEAR(even[0], half, 1e-15);
    EXPECT_EQ(Bits(even[0]), Bits(even[2]));
    EXPECT_NEAR(odd[0], half, 1e-15);
    EXPECT_EQ(Bits(odd[0]), Bits(-odd[2]));
    for (int i : {1, 3, 4, 5}) {
      EXPECT_NEAR(even[static_cast<std::size_t>(i)], 0.0, 1e-8);
      EXPECT_NEAR(odd[static_cast<std::size_t>(i)], 0.0, 1e-8);
    }
    EXPECT_EQ(odd[1], 0.0);  // odd has no K = 0 part, to the bit
    // The columns of a set go to its ranks in ascending order.
    EXPECT_LT(s.order[2], s.order[3]);
    EXPECT_LT(s.order[4], s.order[5]);
  }
}

// A splitting that double precision resolves but whose vectors it does
// not: the even and odd combinations, each with its own eigenvalue.
TEST(SettleDegenerateLevels, ResolvedNearDegeneracyGetsExactCombinationsInEnergyOrder) {
  Matrix h = MirrorBlock();
  h[0][2] = h[2][0] = -3e-12;  // even (0 + 2) lies lower, by 6e-12
  SignedMirror m;
  ASSERT_TRUE(FindMirror(h.get(), 6, kImage, m));
  Solved s = Solve(h);
  Rotate(s, 2, 0.01);  // the solver's error at such a gap, exaggerated
  SettleDegenerateLevels(h.get(), 6, s.z.get(), s.d.data(), s.order.data(), &m);
  const std::vector<double> lower = Column(s, 2), upper = Column(s, 3);
  EXPECT_EQ(Bits(lower[0]), Bits(lower[2]));
  EXPECT_EQ(Bits(upper[0]), Bits(-upper[2]));
  EXPECT_GT(lower[0], 0.7);
  EXPECT_LT(s.d[static_cast<std::size_t>(s.order[2])], s.d[static_cast<std::size_t>(s.order[3])]);
}

// No symmetry: the vectors closest to the basis functions, here the basis
// functions themselves, whatever the rotation; a pair whose gap is
// resolved keeps the solver's vectors to the bit.
TEST(SettleDegenerateLevels, WithoutSymmetryTheVectorsClosestToTheBasisFunctions) {
  Matrix h(4);
  h[0][0] = h[2][2] = 2.0;
  h[1][1] = 7.0;
  h[3][3] = 7.0 + 1e-10;
  for (const double angle : {0.2, 0.9, 2.5}) {
    Solved s = Solve(h);
    Rotate(s, 0, angle);
    Solved before = s;
    EXPECT_EQ(SettleDegenerateLevels(h.get(), 4, s.z.get(), s.d.data(), s.order.data(), nullptr),
              1);
    const std::vector<double> a = Column(s, 0), b = Column(s, 1);
    EXPECT_NEAR(a[0], 1.0, 1e-15);
    EXPECT_NEAR(b[2], 1.0, 1e-15);
    EXPECT_NEAR(a[2], 0.0, 1e-15);
    EXPECT_NEAR(b[0], 0.0, 1e-15);
    for (int r : {2, 3}) {
      EXPECT_EQ(s.order[static_cast<std::size_t>(r)], before.order[static_cast<std::size_t>(r)]);
      const std::vector<double> v = Column(s, r), w = Column(before, r);
      for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(Bits(v[i]), Bits(w[i]));
    }
  }
}

// A block without close eigenvalues is left exactly as the solver left it.
TEST(SettleDegenerateLevels, LeavesSeparatedLevelsAlone) {
  Matrix h(3);
  h[0][0] = 1.0;
  h[1][1] = 2.0;
  h[2][2] = 4.0;
  h[0][1] = h[1][0] = 0.25;
  Solved s = Solve(h);
  Solved before = s;
  EXPECT_EQ(SettleDegenerateLevels(h.get(), 3, s.z.get(), s.d.data(), s.order.data(), nullptr), 0);
  EXPECT_EQ(s.z.data, before.z.data);
  EXPECT_EQ(s.d, before.d);
  EXPECT_EQ(s.order, before.order);
}

}  // namespace
}  // namespace kestrel
