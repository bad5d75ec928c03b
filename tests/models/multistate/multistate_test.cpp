// Tests of the multi-state asymmetric-rotor plug-in, loaded with dlopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loaded_plugin.h"
#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

using Block = std::pair<int, int>;  // (band, J)

constexpr int kSingle = 0;  // "Gyrex"
constexpr int kMulti = 1;   // "MGyrex"
constexpr int kParMaxJ = 7;
constexpr int kParMaxDeltaK = 8;
constexpr int kParBands = 12;

class MultistateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(PluginPath("multistate")); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(plugin_->ok()) << plugin_->error; }

  const LoadedPlugin &P() const { return *plugin_; }

  // The host's counting pass: the first block always counts, then NextQN and
  // ContQN. A cap keeps a sequence that never ends from hanging the test.
  std::vector<Block> CountingPass(int type, std::vector<double> p) const {
    std::vector<int> blk(static_cast<size_t>(P().QNnumG(type)), -99);
    std::vector<Block> seen;
    P().StartQN(type, blk.data());
    do {
      seen.emplace_back(blk[0], blk[1]);
      P().NextQN(type, blk.data(), p.data());
    } while (P().ContQN(type, blk.data(), p.data()) && seen.size() < 10000);
    return seen;
  }

  // The host's building pass: blocks by NextQN alone until `total` levels.
  std::vector<Block> BuildingPass(int type, std::vector<double> p, int total) const {
    std::vector<int> blk(static_cast<size_t>(P().QNnumG(type)), -99);
    std::vector<Block> seen;
    P().StartQN(type, blk.data());
    for (int built = 0; built < total && seen.size() < 10000;) {
      seen.emplace_back(blk[0], blk[1]);
      built += P().HamSize(type, blk.data());
      P().NextQN(type, blk.data(), p.data());
    }
    return seen;
  }

  std::vector<double> Eigenvalues(int type, std::vector<double> &c, int band, int j) const {
    std::vector<int> blk{band, j};
    return BlockEigenvalues(P(), type, c.data(), blk);
  }

  RowMatrix Matrix(int type, std::vector<double> &c, int band, int j) const {
    std::vector<int> blk{band, j};
    RowMatrix m(P().HamSize(type, blk.data()));
    LabelRows labels(m.n, P().QNnumB(type));
    P().Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
    return m;
  }

  static LoadedPlugin *plugin_;
};

LoadedPlugin *MultistateTest::plugin_ = nullptr;

std::vector<Block> Bands(int bands, int lastJ) {
  std::vector<Block> out;
  for (int b = 1; b <= bands; b++)
    for (int j = 0; j <= lastJ; j++) out.emplace_back(b, j);
  return out;
}

// Distinct, nonzero values in every entry, so a constant read from the wrong
// index changes the result.
std::vector<double> DistinctConstants(int count) {
  std::vector<double> c(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) c[i] = 0.37 + 0.113 * i - 0.0071 * i * i;
  return c;
}

// ---------------------------------------------------------------------------
// Identity, names and defaults

TEST_F(MultistateTest, IdentityCountsAndDefaults) {
  EXPECT_STREQ(P().Name(), "Gyrex with Mult States");
  EXPECT_EQ(P().StaNum(), 2);
  EXPECT_STREQ(P().StName(0), "Gyrex");
  EXPECT_STREQ(P().StName(1), "MGyrex");
  EXPECT_EQ(P().ConNum(0), 11);
  EXPECT_EQ(P().ConNum(1), 71);
  EXPECT_EQ(P().ParNum(), 13);
  for (int type : {0, 1}) {
    EXPECT_EQ(P().QNnumG(type), 2);
    EXPECT_EQ(P().QNnumB(type), 2);
    for (int i = 0; i < 4; i++) EXPECT_EQ(P().QNBase(type, i), 1) << type << " " << i;
    const char *qn[] = {"Band No.", "J", "Ka", "Kc"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(P().QNName(type, i), qn[i]);
  }
  const char *par[] = {"Max J",
                       "Max Delta K",
                       "Weight of a-type",
                       "Weight of b-type",
                       "Weight of c-type",
                       "No. of Gyrex bands (max=6)"};
  for (int i = 7; i < 13; i++) EXPECT_STREQ(P().ParName(i), par[i - 7]);

  const std::vector<double> p = P().DefaultParams();
  const std::vector<double> want = {1.0,  0.0, 0.008, 0.1, 10.0, 0.0005, 0.0,
                                    11.0, 5.0, 1.0,   0.0, 0.0,  1.0};
  EXPECT_EQ(p, want);

  for (int type : {0, 1}) {
    // Prefilled with garbage: InitCo must clear every entry it owns, and the
    // sentinel one past the end must survive.
    std::vector<double> c(static_cast<size_t>(P().ConNum(type)) + 1, 9.0);
    P().InitCo(type, c.data());
    EXPECT_EQ(c.back(), 9.0);
    c.pop_back();
    std::vector<double> expected(c.size(), 0.0);
    expected[0] = 0.12;
    expected[1] = 0.03;
    expected[2] = 0.03;
    EXPECT_EQ(c, expected) << "type " << type;
  }
}

TEST_F(MultistateTest, ConstantNamesOfBothTypes) {
  const std::vector<std::string> single = {"A",  "B",   "C",  "Dz",  "Dx", "D3",
                                           "Dk", "Djk", "Dj", "SDk", "SDj"};
  const std::vector<std::string> multi = {
      "A_0",   "B_0",   "C_0",  "Dz_0",  "Dx_0",  "D3_0", "Dk_0",  "Djk_0", "Dj_0",
      "SDk_0", "SDj_0", "Te_1", "A_1",   "B_1",   "C_1",  "Dz_1",  "Dx_1",  "D3_1",
      "Dk_1",  "Djk_1", "Dj_1", "SDk_1", "SDj_1", "Te_2", "A_2",   "B_2",   "C_2",
      "Dz_2",  "Dx_2",  "D3_2", "Dk_2",  "Djk_2", "Dj_2", "SDk_2", "SDj_2", "Te_3",
      "A_3",   "B_3",   "C_3",  "Dz_3",  "Dx_3",  "D3_3", "Dk_3",  "Djk_3", "Dj_3",
      "SDk_3", "SDj_3", "Te_4", "A_4",   "B_4",   "C_4",  "Dz_4",  "Dx_4",  "D3_4",
      "Dk_4",  "Djk_4", "Dj_4", "SDk_4", "SDj_4", "Te_5", "A_5",   "B_5",   "C_5",
      "Dz_5",  "Dx_5",  "D3_5", "Dk_5",  "Djk_5", "Dj_5", "SDk_5", "SDj_5"};
  ASSERT_EQ(multi.size(), 71u);
  for (int i = 0; i < 11; i++) EXPECT_EQ(P().ConName(0, i), single[i]) << "index " << i;
  for (int i = 0; i < 71; i++) EXPECT_EQ(P().ConName(1, i), multi[i]) << "index " << i;
}

TEST_F(MultistateTest, OutOfRangeIndicesGiveFallbacks) {
  struct NameCase {
    std::string got;
    const char *want;
  };
  const NameCase cases[] = {
      {P().StName(2), "State"},         {P().StName(-1), "State"},
      {P().ConName(0, 11), "Constant"}, {P().ConName(0, -1), "Constant"},
      {P().ConName(1, 71), "Constant"}, {P().ConName(2, 0), "Constant"},
      {P().ParName(0), "Parameter"},    {P().ParName(6), "Parameter"},
      {P().ParName(13), "Parameter"},   {P().ParName(-1), "Parameter"},
      {P().QNName(0, 4), "QN"},         {P().QNName(1, -1), "QN"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want);

  // A third state type has nothing: no constants, no quantum numbers, and
  // no block for the host to allocate.
  EXPECT_EQ(P().ConNum(2), 0);
  EXPECT_EQ(P().QNnumG(2), 0);
  EXPECT_EQ(P().QNnumB(2), 0);
  EXPECT_EQ(P().QNBase(2, 0), 0);
  EXPECT_EQ(P().QNBase(0, 4), 0);
  int blk[2] = {1, 3};
  EXPECT_EQ(P().HamSize(2, blk), 0);
  std::vector<double> c(1, 5.0);
  P().InitCo(2, c.data());  // must not write into a vector of ConNum(2) = 0 entries
  EXPECT_EQ(c[0], 5.0);
}

// ---------------------------------------------------------------------------
// Block sequence

TEST_F(MultistateTest, ThreeBandsRunOneJFurtherThanTheGroundState) {
  std::vector<double> p = P().DefaultParams();
  p[kParBands] = 3;
  const std::vector<Block> excited = CountingPass(kMulti, p);
  EXPECT_EQ(excited, Bands(3, 12));
  EXPECT_EQ(CountingPass(kSingle, p), Bands(1, 11));

  // The building pass, which never asks ContQN, must see the same blocks.
  int total = 0;
  for (const auto &[band, j] : excited) total += 2 * j + 1;
  EXPECT_EQ(BuildingPass(kMulti, p, total), excited);
}

TEST_F(MultistateTest, BandCountCapsAndEndsForEveryValue) {
  struct Case {
    double bands;
    double maxJ;
    std::vector<Block> want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // Count 0: only the host's unconditional first block.
      {0.0, 11.0, {{1, 0}}},
      {-1.0, 11.0, {{1, 0}}},
      {-7.5, 11.0, {{1, 0}}},
      {nan, 11.0, {{1, 0}}},
      {1.0, 11.0, Bands(1, 12)},
      {2.5, 3.0, Bands(2, 4)},  // truncated toward zero
      {6.0, 2.0, Bands(6, 3)},
      // Above 6: treated as 6, and band 7 (the end mark) is never counted.
      {6.9, 2.0, Bands(6, 3)},
      {7.0, 2.0, Bands(6, 3)},
      {9.0, 2.0, Bands(6, 3)},
      {1e300, 2.0, Bands(6, 3)},
      // Max J of -1: every band is the single block J = 0.
      {3.0, -1.0, {{1, 0}, {2, 0}, {3, 0}}},
      {3.0, -5.0, {{1, 0}}},
  };
  for (const auto &c : cases) {
    std::vector<double> p = P().DefaultParams();
    p[kParBands] = c.bands;
    p[kParMaxJ] = c.maxJ;
    EXPECT_EQ(CountingPass(kMulti, p), c.want) << "bands " << c.bands << " max J " << c.maxJ;
  }
}

// The block after a finished last band is the end mark (7, 0), whatever the
// count; a finished band below the count passes to the next band.
TEST_F(MultistateTest, FinishedBandsStepToTheNextBandOrTheEndMark) {
  struct Case {
    double bands;
    Block from, to;
  };
  const Case cases[] = {
      {3.0, {1, 12}, {2, 0}}, {3.0, {2, 11}, {2, 12}}, {3.0, {3, 12}, {7, 0}},
      {0.0, {1, 12}, {7, 0}}, {-2.0, {1, 12}, {7, 0}}, {9.0, {6, 12}, {7, 0}},
      {9.0, {7, 12}, {7, 0}},
  };
  for (const auto &c : cases) {
    std::vector<double> p = P().DefaultParams();
    p[kParBands] = c.bands;
    int blk[2] = {c.from.first, c.from.second};
    P().NextQN(kMulti, blk, p.data());
    EXPECT_EQ(Block(blk[0], blk[1]), c.to)
        << "bands " << c.bands << " from (" << c.from.first << "," << c.from.second << ")";
    EXPECT_EQ(P().ContQN(kMulti, blk, p.data()), c.to.first <= c.bands && c.to.first < 7);
  }
}

TEST_F(MultistateTest, EndMarkBlockHasAZeroMatrix) {
  std::vector<double> c = DistinctConstants(71);
  for (int band : {0, 7, 8}) {
    RowMatrix m = Matrix(kMulti, c, band, 3);
    ASSERT_EQ(m.n, 7);
    for (double x : m.storage) EXPECT_EQ(x, 0.0) << "band " << band;
  }
}

// ---------------------------------------------------------------------------
// Hamiltonian

// Band 2 of type 1, J = 2, every constant chosen by hand; constants of the
// other bands are set to something else so a wrong offset shows. The
// expected values were worked out on paper from the rotor formulas with
// R = J(J+1) = 6 and (B+C)/2 = 1.5.
TEST_F(MultistateTest, MatrixElementsOfOneBlockByHand) {
  std::vector<double> c(71, 7.0);
  const double band2[] = {100.0, 5.0, 2.0, 1.0, 0.3, 0.4, 0.05, 0.01, 0.002, 0.0003, 0.004, 0.0005};
  std::copy(std::begin(band2), std::end(band2), c.begin() + 11);

  int blk[2] = {2, 2};
  RowMatrix m(5);
  std::fill(m.storage.begin(), m.storage.end(), 99.0);  // Hamilt must clear it
  LabelRows labels(5, 2);
  P().Hamilt(kMulti, c.data(), blk, m.get(), labels.get());

  struct Element {
    int row, col;
    double want;
  };
  const double sqrt6 = std::sqrt(6.0);
  const Element elements[] = {
      // Diagonal: (A - 1.5) K^2 + 9 + Dz K + D3 K^3 - Dk K^4 - 6 Djk K^2 - 36 Dj + Te.
      {0, 0, 121.7812},  // K = -2: 14 + 9 - 0.6 - 0.4 - 0.16 - 0.048 - 0.0108 + 100
      {2, 2, 108.9892},  // K = 0: 9 - 0.0108 + 100
      {3, 3, 112.8172},  // K = 1: 3.5 + 9 + 0.3 + 0.05 - 0.01 - 0.012 - 0.0108 + 100
      // First off-diagonal: sqrt((J-K)(J+K+1)) Dx / 2.
      {0, 1, 2.0 * 0.2},  // K = -2: sqrt(4 * 1) = 2
      {1, 0, 2.0 * 0.2},
      {2, 3, sqrt6 * 0.2},  // K = 0: sqrt(2 * 3)
      // Second off-diagonal: f(K) f(K+1) [(B-C)/4 - SDk/2 (K^2 + (K+2)^2) - SDj R].
      {0, 2, 2.0 * sqrt6 * (0.25 - 0.002 * 4.0 - 0.003)},  // K = -2
      {2, 0, 2.0 * sqrt6 * (0.25 - 0.002 * 4.0 - 0.003)},
      {1, 3, 6.0 * (0.25 - 0.002 * 2.0 - 0.003)},          // K = -1: sqrt6 * sqrt6
      {2, 4, 2.0 * sqrt6 * (0.25 - 0.002 * 4.0 - 0.003)},  // K = 0: sqrt6 * sqrt(1 * 4)
      // Nothing couples K to K + 3 or beyond.
      {0, 3, 0.0},
      {4, 0, 0.0},
  };
  for (const auto &e : elements)
    EXPECT_NEAR(m.at(e.row, e.col), e.want, 1e-12) << "H[" << e.row << "][" << e.col << "]";

  // Labels are (K, -K) of the basis function, K = -2 .. 2.
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(labels.rows[j][0], j - 2);
    EXPECT_EQ(labels.rows[j][1], 2 - j);
  }

  // Band 1 of type 1 and type 0 read the first eleven entries and no term
  // energy: the same block from those constants must agree.
  std::vector<double> single(c.begin() + 12, c.begin() + 23);
  std::vector<double> multi(71, 7.0);
  std::copy(single.begin(), single.end(), multi.begin());
  RowMatrix m0 = Matrix(kSingle, single, 1, 2);
  RowMatrix m1 = Matrix(kMulti, multi, 1, 2);
  for (int r = 0; r < 5; r++) {
    for (int s = 0; s < 5; s++) {
      const double withoutTe = m.at(r, s) - (r == s ? 100.0 : 0.0);
      EXPECT_NEAR(m0.at(r, s), withoutTe, 1e-12) << r << " " << s;
      EXPECT_EQ(m1.at(r, s), m0.at(r, s)) << r << " " << s;
    }
  }
}

// Each "Te_n" shifts every level of band n+1 by its value and no other band.
TEST_F(MultistateTest, TermEnergyShiftsItsOwnBandOnly) {
  // A different, realistic rotor in every band (energies of a few hundred
  // cm-1 at most, so the solver's rounding stays near 1e-13).
  std::vector<double> base(71, 0.0);
  for (int band = 1; band <= 6; band++) {
    const int rot = band == 1 ? 0 : 11 + 12 * (band - 2) + 1;
    if (band > 1) base[rot - 1] = 100.0 * band;  // term energy
    const double values[11] = {
        3.0 + 0.1 * band, 1.2 + 0.05 * band, 0.9, 0.1, 0.05, 0.01, 1e-4, 1e-5, 1e-6, 1e-5, 1e-6};
    std::copy(std::begin(values), std::end(values), base.begin() + rot);
  }
  for (int n = 1; n <= 5; n++) {
    const int teIndex = 11 + 12 * (n - 1);
    std::vector<double> shifted = base;
    const double shift = 37.25;
    shifted[teIndex] += shift;
    for (int band = 1; band <= 6; band++) {
      for (int j : {0, 1, 4}) {
        const std::vector<double> e0 = Eigenvalues(kMulti, base, band, j);
        const std::vector<double> e1 = Eigenvalues(kMulti, shifted, band, j);
        ASSERT_EQ(e0.size(), e1.size());
        for (size_t i = 0; i < e0.size(); i++) {
          if (band == n + 1) {
            // Adding a constant to the diagonal moves every eigenvalue by
            // it; the solver's rounding is some ulps of the level energies.
            EXPECT_NEAR(e1[i] - e0[i], shift, 1e-9) << "Te_" << n << " band " << band;
          } else {
            EXPECT_EQ(e1[i], e0[i]) << "Te_" << n << " band " << band;
          }
        }
      }
    }
  }
}

// With Dz, Dx, D3 and the distortion constants 0 each band is a rigid
// asymmetric rotor (plus its term energy).
TEST_F(MultistateTest, RigidRotorLimit) {
  const double a = 3.1, b = 1.7, c = 0.9;

  // Closed forms for J = 1 and J = 2, with the Ka Kc labels of Assign.
  std::vector<double> single = {a, b, c, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<double> j1 = {b + c, a + c, a + b};  // 1_01, 1_11, 1_10
  const double root = 2.0 * std::sqrt((b - c) * (b - c) + (a - c) * (a - b));
  std::vector<double> j2 = {2 * (a + b + c) - root, a + b + 4 * c, a + 4 * b + c, 4 * a + b + c,
                            2 * (a + b + c) + root};
  std::sort(j2.begin(), j2.end());
  const std::vector<double> got1 = Eigenvalues(kSingle, single, 1, 1);
  const std::vector<double> got2 = Eigenvalues(kSingle, single, 1, 2);
  // Tolerances: the host solver's rounding on energies of order 10.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(got1[i], j1[i], 1e-12);
  for (int i = 0; i < 5; i++) EXPECT_NEAR(got2[i], j2[i], 1e-11);

  // Higher J, against the independent diagonalisation, on type 0 and on
  // band 4 of type 1 (which adds its term energy).
  std::vector<double> multi(71, 0.0);
  const int band4 = 11 + 12 * 2;
  multi[band4] = 250.0;
  multi[band4 + 1] = a;
  multi[band4 + 2] = b;
  multi[band4 + 3] = c;
  for (int j = 0; j <= 8; j++) {
    const std::vector<double> want = RigidRotorLevels(j, a, b, c);
    const std::vector<double> got0 = Eigenvalues(kSingle, single, 1, j);
    const std::vector<double> got4 = Eigenvalues(kMulti, multi, 4, j);
    ASSERT_EQ(got0.size(), want.size());
    ASSERT_EQ(got4.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      // Energies up to a few hundred: both solvers agree to ~1e-12 relative.
      EXPECT_NEAR(got0[i], want[i], 1e-9) << "J " << j << " level " << i;
      EXPECT_NEAR(got4[i], want[i] + 250.0, 1e-9) << "J " << j << " level " << i;
    }
  }
}

TEST_F(MultistateTest, AssignLabelsByRank) {
  struct Case {
    int j, rank, ka, kc;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}, {1, 2, 1, 0}, {2, 0, 0, 2},
                        {2, 1, 1, 2}, {2, 2, 1, 1}, {2, 3, 2, 1}, {2, 4, 2, 0}, {5, 10, 5, 0}};
  for (int type : {0, 1}) {
    for (const auto &c : cases) {
      int qn[4] = {3, c.j, -50, -50};
      std::vector<double> v(2 * c.j + 1, 0.0);
      P().Assign(type, v.data(), qn, c.rank);
      EXPECT_EQ(qn[0], 3);
      EXPECT_EQ(qn[1], c.j);
      EXPECT_EQ(qn[2], c.ka) << "J " << c.j << " rank " << c.rank;
      EXPECT_EQ(qn[3], c.kc) << "J " << c.j << " rank " << c.rank;
    }
  }
}

// ---------------------------------------------------------------------------
// Derivatives

TEST_F(MultistateTest, DHamiltIsTheDifferenceOfTwoMatrices) {
  const Block blocks[] = {{1, 0}, {1, 3}, {2, 2}, {4, 3}, {6, 1}, {7, 2}};
  for (int type : {0, 1}) {
    const int count = P().ConNum(type);
    std::vector<double> c = DistinctConstants(count);
    for (const auto &[band, j] : blocks) {
      if (type == kSingle && band != 1) continue;
      for (int k = -1; k <= count; k++) {
        std::vector<double> lo = c, hi = c;
        const bool inRange = k >= 0 && k < count;
        if (inRange) hi[k] += 1.0;
        RowMatrix mLo = Matrix(type, lo, band, j);
        RowMatrix mHi = Matrix(type, hi, band, j);
        // The host may pass a level's quantum numbers as the block.
        int qn[4] = {band, j, 1, 1};
        RowMatrix d(mLo.n);
        std::fill(d.storage.begin(), d.storage.end(), 42.0);
        P().DHamilt(type, c.data(), qn, d.get(), k);
        for (size_t i = 0; i < d.storage.size(); i++) {
          // Differences of O(100) entries round at ~1e-13.
          const double want = inRange ? mHi.storage[i] - mLo.storage[i] : 0.0;
          EXPECT_NEAR(d.storage[i], want, 1e-10)
              << "type " << type << " block (" << band << "," << j << ") k " << k;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Line strengths

// Boltzmann constant in cm-1 per kelvin, from k/h in Hz/K.
constexpr double kBoltzmannCm = 20836482459.868256e-9 / 29.9792458;

struct Level {
  double energy;
  int qn[4];
  std::vector<double> vec;
};

// One host-like simulation: the flag starts at 0 and is set after each call.
class IntenRun {
 public:
  explicit IntenRun(const LoadedPlugin &p) : plugin_(p) {}
  float Call(std::vector<double> &params, Level &lo, Level &up, int typeUp = kMulti) {
    float s = -1.0f;
    plugin_.Inten(&counter, &flag, params.data(), lo.energy, kSingle, lo.vec.data(), lo.qn,
                  up.energy, typeUp, up.vec.data(), up.qn, &s);
    flag = 1;
    return s;
  }
  int counter = 0;
  int flag = 0;

 private:
  const LoadedPlugin &plugin_;
};

Level GroundJ0(double energy) { return {energy, {1, 0, 0, 0}, {1.0}}; }

// Upper J = 1 level with the given components on K = -1, 0, 1.
Level UpperJ1(double energy, int ka, std::vector<double> vec) {
  return {energy, {1, 1, ka, 0}, std::move(vec)};
}

// J'' = 0 -> J' = 1 by hand: the rank-1 coupling coefficients <0 0 1 q|1 q>
// are all 1, so with unit vectors the moments are Sa = v'(0), Sm = v'(-1) -
// v'(+1), Sp = v'(-1) + v'(+1), and S = (1 - exp(-E'/kT)) (M^2 + C/2 Sp^2)
// with M = A Sa + 0.707 B Sm.
TEST_F(MultistateTest, StrengthsByHandForEachBranch) {
  const double h = 1.0 / std::sqrt(2.0);
  struct Case {
    const char *what;
    double wa, wb, wc;
    std::vector<double> upper;
    double moment;  // M^2 + C/2 Sp^2 worked out by hand
  };
  const Case cases[] = {
      {"a-type to K=0", 1, 0, 0, {0, 1, 0}, 1.0},
      {"b-type to (|1> - |-1>)/sqrt2", 0, 1, 0, {-h, 0, h}, 0.707 * 0.707 * 2.0},
      {"b-type to (|1> + |-1>)/sqrt2", 0, 1, 0, {h, 0, h}, 0.0},
      {"c-type to (|1> + |-1>)/sqrt2", 0, 0, 1, {h, 0, h}, 0.5 * 2.0},
      {"weights normalised by |sum|, 3:1", -3, 1, 0, {0, 1, 0}, 0.75},
      {"all weights 0: every branch off", 0, 0, 0, {0, 1, 0}, 0.0},
  };
  const double eUp = 2.0, temperature = 1.5;
  const double population = 1.0 - std::exp(-eUp / (kBoltzmannCm * temperature));
  for (const auto &c : cases) {
    std::vector<double> p = P().DefaultParams();
    p[0] = temperature;
    p[3] = 0.0;
    p[9] = c.wa;
    p[10] = c.wb;
    p[11] = c.wc;
    IntenRun run(P());
    Level lo = GroundJ0(0.0);
    Level up = UpperJ1(eUp, 0, c.upper);
    const float s = run.Call(p, lo, up);
    EXPECT_NEAR(s, population * c.moment, 1e-6) << c.what;
    EXPECT_EQ(run.counter, 1) << c.what;
  }
}

TEST_F(MultistateTest, SelectionRuleComesBeforeCountingAndSetUp) {
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  p[kParMaxDeltaK] = 2.0;  // |Ka'' - Ka'| must stay below 2
  IntenRun run(P());

  // Forbidden pairs first, with a far lower energy: neither the counter nor
  // the reference energy may take them.
  Level deep = GroundJ0(-500.0);
  Level farJ = {3.0, {1, 2, 0, 2}, {0, 0, 1, 0, 0}};  // Delta J = 2
  Level farKa = UpperJ1(3.0, 2, {0, 1, 0});           // Delta Ka = 2
  EXPECT_EQ(run.Call(p, deep, farJ), 0.0f);
  EXPECT_EQ(run.Call(p, deep, farKa), 0.0f);
  EXPECT_EQ(run.counter, 0);

  // The first allowed pair sets the reference: its lower level is fully
  // populated, so the strength is 1 - exp(-(E' - E'')/kT).
  Level lo = GroundJ0(5.0);
  Level up = UpperJ1(7.0, 1, {0, 1, 0});
  const double kT = kBoltzmannCm * p[0];
  EXPECT_NEAR(run.Call(p, lo, up), 1.0 - std::exp(-2.0 / kT), 1e-6);
  EXPECT_EQ(run.counter, 1);

  // Allowed but with the upper level below the lower one: counted, no line,
  // even under a negative threshold that would let the negative net
  // absorption through.
  Level below = UpperJ1(4.0, 1, {0, 1, 0});
  EXPECT_EQ(run.Call(p, lo, below), 0.0f);
  p[3] = -100.0;
  EXPECT_EQ(run.Call(p, lo, below), 0.0f);
  p[3] = 0.0;
  EXPECT_EQ(run.counter, 3);

  // Band and state type play no part: a band-3 upper level gives the same.
  Level otherBand = up;
  otherBand.qn[0] = 3;
  EXPECT_EQ(run.Call(p, lo, otherBand, kSingle), run.Call(p, lo, up));

  // Max Delta K of 0 forbids everything.
  p[kParMaxDeltaK] = 0.0;
  EXPECT_EQ(run.Call(p, lo, up), 0.0f);
}

TEST_F(MultistateTest, MinimumIntensityThreshold) {
  std::vector<double> p = P().DefaultParams();
  Level lo = GroundJ0(0.0);
  Level up = UpperJ1(2.0, 0, {0, 1, 0});
  const double want = 1.0 - std::exp(-2.0 / (kBoltzmannCm * p[0]));
  // Just below, at and just above the strength (relative steps well above
  // the float rounding of the stored value).
  struct Case {
    double threshold;
    bool kept;
  };
  const Case cases[] = {{0.0, true}, {want * 0.999, true}, {want * 1.001, false}, {2.0, false}};
  for (const auto &c : cases) {
    p[3] = c.threshold;
    IntenRun run(P());
    const float s = run.Call(p, lo, up);
    if (c.kept) {
      EXPECT_NEAR(s, want, 1e-6) << c.threshold;
    } else {
      EXPECT_EQ(s, 0.0f) << c.threshold;
    }
  }
}

// The Boltzmann constant follows the unit, and a new simulation (flag 0)
// picks up a changed unit or temperature.
TEST_F(MultistateTest, UnitsAndTemperatureTakeEffectOnEachSimulation) {
  struct Case {
    double unit;
    double kPerKelvin;  // Boltzmann constant in that unit
    double temperature;
  };
  const Case cases[] = {{0, kBoltzmannCm, 1.0},
                        {1, 20836.482459868256, 1.0},
                        {2, 20.836482459868256, 3.0},
                        {0, kBoltzmannCm, 12.0}};
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  IntenRun run(P());
  for (const auto &c : cases) {
    p[0] = c.temperature;
    p[6] = c.unit;
    // One upper level 1.3 kT above the lower one, in the case's unit.
    const double gap = 1.3 * c.kPerKelvin * c.temperature;
    Level lo = GroundJ0(0.0);
    Level up = UpperJ1(gap, 0, {0, 1, 0});
    run.flag = 0;
    EXPECT_NEAR(run.Call(p, lo, up), 1.0 - std::exp(-1.3), 1e-6) << "unit " << c.unit;
  }
}

// A temperature at or below 0 reads as the limit T -> 0+: the line out of
// the reference level keeps its full population, one out of an upper level
// none (0/0 or an infinity in the exponent would give NaN). A lower level far
// below the reference has a population beyond float's range: the line
// saturates at the largest float instead of becoming infinite or vanishing.
TEST_F(MultistateTest, ColdLimitAndStrengthsBeyondTheFloatRange) {
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  for (double t : {0.0, -4.0}) {
    p[0] = t;
    IntenRun run(P());
    Level lo = GroundJ0(0.0);
    Level up = UpperJ1(2.0, 0, {0, 1, 0});
    EXPECT_FLOAT_EQ(run.Call(p, lo, up), 1.0f) << t;  // sets the reference to 0
    Level hotLo = GroundJ0(0.5);
    Level hotUp = UpperJ1(2.5, 0, {0, 1, 0});
    EXPECT_EQ(run.Call(p, hotLo, hotUp), 0.0f) << t;
  }

  p[0] = 1.0;
  IntenRun run(P());
  Level lo = GroundJ0(0.0);
  Level up = UpperJ1(2.0, 0, {0, 1, 0});
  EXPECT_GT(run.Call(p, lo, up), 0.0f);  // sets the reference to 0
  // exp(100 / 0.695) ~ 1e62 and exp(1000 / 0.695) = inf in double.
  for (double depth : {100.0, 1000.0}) {
    Level deepLo = GroundJ0(-depth);
    Level deepUp = UpperJ1(2.0 - depth, 0, {0, 1, 0});
    EXPECT_EQ(run.Call(p, deepLo, deepUp), std::numeric_limits<float>::max()) << depth;
  }
}

// Lines from one lower level to two bands with the same rotor (band 2 only
// 40 cm-1 higher) come out alike: the band number plays no part, and the
// band-2 eigenvectors are those of band 1. Levels are built as the host
// does, the band origin added to every upper energy.
TEST_F(MultistateTest, HostLoopGivesTheSameLinesInEveryBand) {
  std::vector<double> p = P().DefaultParams();
  p[0] = 30.0;
  p[3] = 0.0;
  p[kParMaxJ] = 2;
  p[kParBands] = 2;
  std::vector<double> ground = {3.0, 1.0, 0.9, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<double> excited(71, 0.0);
  excited[0] = 2.9;
  excited[1] = 1.1;
  excited[2] = 0.8;
  excited[11] = 40.0;
  std::copy(excited.begin(), excited.begin() + 3, excited.begin() + 12);
  const double te = 1000.0;  // band origin: every upper level far above

  auto levels = [&](int type, std::vector<double> &c, double offset) {
    std::vector<Level> out;
    for (const auto &[band, j] : CountingPass(type, p)) {
      std::vector<int> blk{band, j};
      const int n = P().HamSize(type, blk.data());
      RowMatrix m(n);
      LabelRows labels(n, 2);
      P().Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
      std::vector<double> d(n), e(n);
      tred2(m.get(), n, d.data(), e.data());
      tqli(d.data(), e.data(), n, m.get());
      std::vector<int> idx(n);
      indexx(n, d.data(), idx.data());
      for (int r = 0; r < n; r++) {
        Level l{d[idx[r]] + offset, {band, j, 0, 0}, std::vector<double>(n)};
        for (int i = 0; i < n; i++) l.vec[i] = m.at(i, idx[r]);
        P().Assign(type, l.vec.data(), l.qn, r);
        out.push_back(std::move(l));
      }
    }
    return out;
  };
  std::vector<Level> lower = levels(kSingle, ground, 0.0);
  std::vector<Level> upper = levels(kMulti, excited, te);
  ASSERT_EQ(lower.size(), 9u);   // J = 0 .. 2
  ASSERT_EQ(upper.size(), 32u);  // two bands of J = 0 .. 3
  const size_t perBand = upper.size() / 2;

  IntenRun run(P());
  int lines = 0;
  for (auto &lo : lower) {
    for (size_t x = 0; x < perBand; x++) {
      const float s1 = run.Call(p, lo, upper[x]);
      const float s2 = run.Call(p, lo, upper[x + perBand]);
      ASSERT_EQ(upper[x].qn[0], 1);
      ASSERT_EQ(upper[x + perBand].qn[0], 2);
      // Same moments; the upper populations (exp(-1000/kT) ~ 1e-21) and the
      // solver's rounding differ far below float precision.
      EXPECT_NEAR(s2, s1, 1e-6 * std::max(1.0f, s1));
      if (s1 > 0) lines++;
    }
  }
  EXPECT_GT(lines, 0);
  EXPECT_GT(run.Call(p, lower[0], upper[1]), 0.0f);  // lowest J=0 -> 1_01
}

}  // namespace
}  // namespace kestrel::test
