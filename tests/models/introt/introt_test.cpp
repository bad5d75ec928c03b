// Physics of the internal-rotation asymmetric-rotor plug-in, loaded straight
// from the build's plug-in folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

class IntrotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(PluginPath("introt")); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(plugin_->ok()) << plugin_->error; }

  const LoadedPlugin &pl() const { return *plugin_; }

  // A, B, C only: every distortion and internal-rotation term 0.
  static std::vector<double> Rigid(double a, double b, double c) {
    std::vector<double> k(11, 0.0);
    k[0] = a;
    k[1] = b;
    k[2] = c;
    return k;
  }

  // Every constant nonzero and distinct, so a term with the wrong constant
  // or the wrong power of K or J shows.
  static std::vector<double> AllTerms() {
    return {5.0, 3.0, 2.0, 0.1, 0.2, 0.03, 0.001, 0.002, 0.0005, 0.0003, 0.0004};
  }

  static LoadedPlugin *plugin_;
};
LoadedPlugin *IntrotTest::plugin_ = nullptr;

TEST_F(IntrotTest, NamesAndDefaultsThatProjectsAndDialogsRelyOn) {
  EXPECT_STREQ(pl().Name(), "Asym.Rotor(&int.rotation)");
  EXPECT_STREQ(pl().StName(0), "Gyrex");
  ASSERT_EQ(pl().ConNum(0), 11);
  ASSERT_EQ(pl().ParNum(), 12);
  const char *names[] = {"A", "B", "C", "Dz", "Dx", "D3", "Dk", "Djk", "Dj", "SDk", "SDj"};
  for (int i = 0; i < 11; i++) EXPECT_STREQ(pl().ConName(0, i), names[i]) << i;
  const char *pars[] = {"MaxJ", "MaxDltK", "Weight of a-type", "Weight of b-type",
                        "Weight of c-type"};
  for (int i = 7; i < 12; i++) EXPECT_STREQ(pl().ParName(i), pars[i - 7]) << i;
  EXPECT_STREQ(pl().ParName(12), "Parameter");
  EXPECT_STREQ(pl().QNName(0, 1), "Ka");
  EXPECT_STREQ(pl().QNName(0, 2), "Kc");
  EXPECT_STREQ(pl().QNName(0, 3), "QN");
  for (int i = 0; i < 3; i++) EXPECT_EQ(pl().QNBase(0, i), 1);

  const std::vector<double> c = pl().DefaultConstants(0);
  EXPECT_DOUBLE_EQ(c[0], 5.65586966);
  EXPECT_DOUBLE_EQ(c[1], 1.45190753);
  EXPECT_DOUBLE_EQ(c[2], 1.1566449);
  for (int i = 3; i < 11; i++) EXPECT_EQ(c[i], 0.0) << i;
  const std::vector<double> expected = {3.0, 0.004, 0.004, 0.1, 10.0, 0.0005, 0, 11, 5, 0, 1.0, 0};
  EXPECT_EQ(pl().DefaultParams(), expected);
}

TEST_F(IntrotTest, BlocksRunFromJZeroBelowMaxJAndTheFirstIsAlwaysThere) {
  std::vector<double> p = pl().DefaultParams();
  std::vector<int> blk(1, -7);
  pl().StartQN(0, blk.data());
  ASSERT_EQ(blk[0], 0);
  int total = 0, last = -1;
  do {
    total += pl().HamSize(0, blk.data());
    last = blk[0];
    pl().NextQN(0, blk.data(), p.data());
  } while (pl().ContQN(0, blk.data(), p.data()));
  EXPECT_EQ(last, 10);    // MaxJ 11: J = 0 .. 10
  EXPECT_EQ(total, 121);  // sum of 2J+1 over J = 0 .. 10

  // MaxJ 0 excludes even J = 0; the host still builds that first block.
  p[7] = 0;
  pl().StartQN(0, blk.data());
  pl().NextQN(0, blk.data(), p.data());
  EXPECT_EQ(pl().ContQN(0, blk.data(), p.data()), 0);
}

TEST_F(IntrotTest, JZeroIsOneLevelAtZeroForAnyConstants) {
  const auto levels = BlockLevels(pl(), 0, AllTerms(), {0});
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].energy, 0.0);
  EXPECT_EQ(levels[0].qn, (std::vector<int>{0, 0, 0}));
}

TEST_F(IntrotTest, JOneIsBPlusCThenAPlusCThenAPlusBLabelled101And111And110) {
  const double a = 3.1, b = 1.7, c = 0.9;
  const auto levels = BlockLevels(pl(), 0, Rigid(a, b, c), {1});
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_NEAR(levels[0].energy, b + c, 1e-12);
  EXPECT_NEAR(levels[1].energy, a + c, 1e-12);
  EXPECT_NEAR(levels[2].energy, a + b, 1e-12);
  EXPECT_EQ(levels[0].qn, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(levels[1].qn, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(levels[2].qn, (std::vector<int>{1, 1, 0}));
}

TEST_F(IntrotTest, AssignLabelsByRankWhateverTheVector) {
  // J = 3: tau = Ka - Kc rises by one with each rank.
  const int expected[7][2] = {{0, 3}, {1, 3}, {1, 2}, {2, 2}, {2, 1}, {3, 1}, {3, 0}};
  std::vector<double> v(7, 0.0);
  v[6] = 1.0;  // dominated by K = +3: must not matter
  for (int rank = 0; rank < 7; rank++) {
    int qn[3] = {3, 99, 99};
    pl().Assign(0, v.data(), qn, rank);
    EXPECT_EQ(qn[0], 3);
    EXPECT_EQ(qn[1], expected[rank][0]) << "rank " << rank;
    EXPECT_EQ(qn[2], expected[rank][1]) << "rank " << rank;
  }
}

// With only A, B and C the model is the rigid asymmetric rotor: compare with
// H = A Ja^2 + B Jb^2 + C Jc^2 from operator products, diagonalised by Jacobi.
TEST_F(IntrotTest, RigidRotorMatchesIndependentDiagonalisation) {
  struct Case {
    const char *what;
    double a, b, c;
  } cases[] = {{"default near-prolate", 5.65586966, 1.45190753, 1.1566449},
               {"most asymmetric", 3.0, 2.0, 1.0},
               {"near-oblate", 2.0, 1.95, 0.6},
               {"prolate symmetric top", 4.0, 1.0, 1.0}};
  for (const Case &k : cases) {
    std::vector<double> c = Rigid(k.a, k.b, k.c);
    for (int j = 0; j <= 8; j++) {
      std::vector<int> blk = {j};
      const auto got = BlockEigenvalues(pl(), 0, c.data(), blk);
      const auto want = RigidRotorLevels(j, k.a, k.b, k.c);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); i++) {
        // Both are rounding-limited; energies reach ~300 at J = 8.
        EXPECT_NEAR(got[i], want[i], 1e-10 * (1.0 + std::fabs(want[i])))
            << k.what << " J=" << j << " level " << i;
      }
    }
  }
}

// Entries of block J = 2 worked out by hand from the matrix elements, with
// A=5, B=3, C=2, Dz=0.1, Dx=0.2, D3=0.03, Dk=0.001, Djk=0.002, Dj=0.0005,
// SDk=0.0003, SDj=0.0004 (R = 6, Bbar = 2.5; index j is K = j - 2).
TEST_F(IntrotTest, MatrixOfJTwoMatchesHandValues) {
  std::vector<double> c = AllTerms();
  std::vector<int> blk = {2};
  RowMatrix h(5);
  LabelRows labels(5, 2);
  pl().Hamilt(0, c.data(), blk.data(), h.get(), labels.get());
  struct Entry {
    int row, col;
    double value;
  } table[] = {
      // 2.5*4 + 2.5*6 - 0.1*2 - 0.03*8 - 0.001*16 - 0.002*6*4 - 0.0005*36
      {0, 0, 24.478},
      // K = 0: 2.5*6 - 0.0005*36
      {2, 2, 14.982},
      // K = 1: 2.5 + 15 + 0.1 + 0.03 - 0.001 - 0.012 - 0.018
      {3, 3, 17.599},
      // f(-2) = 2; 2 * 0.2/2
      {0, 1, 0.2},
      // f(-1) = sqrt 6
      {1, 2, std::sqrt(6.0) * 0.1},
      // f(-2) f(-1) = 2 sqrt 6; (3-2)/4 - 0.00015*(4 + 0) - 0.0004*6
      {0, 2, 2.0 * std::sqrt(6.0) * 0.247},
      // f(-1) f(0) = 6; 0.25 - 0.00015*(1 + 1) - 0.0024
      {1, 3, 6.0 * 0.2473},
      // f(0) f(1) = 2 sqrt 6; 0.25 - 0.00015*(0 + 4) - 0.0024
      {2, 4, 2.0 * std::sqrt(6.0) * 0.247},
      {0, 3, 0.0},
      {0, 4, 0.0},
  };
  for (const Entry &e : table) {
    EXPECT_NEAR(h.at(e.row, e.col), e.value, 1e-12) << e.row << "," << e.col;
    EXPECT_EQ(h.at(e.row, e.col), h.at(e.col, e.row)) << "mirror of " << e.row << "," << e.col;
  }
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(labels.rows[j][0], j - 2);
    EXPECT_EQ(labels.rows[j][1], 2 - j);
  }
}

TEST_F(IntrotTest, DHamiltIsTheDifferenceOfTwoMatricesOneApartInConstantK) {
  const std::vector<double> base = AllTerms();
  std::vector<int> blk = {3};
  const int n = 7;
  for (int k = 0; k < 11; k++) {
    std::vector<double> shifted = base;
    shifted[k] += 1.0;
    RowMatrix h0(n), h1(n), dh(n);
    LabelRows l0(n, 2), l1(n, 2);
    std::vector<double> c0 = base;
    pl().Hamilt(0, c0.data(), blk.data(), h0.get(), l0.get());
    pl().Hamilt(0, shifted.data(), blk.data(), h1.get(), l1.get());
    // Garbage in the matrix and the constants must not leak into the result.
    for (double &x : dh.storage) x = 123.0;
    std::vector<double> ignored(11, 9.0);
    pl().DHamilt(0, ignored.data(), blk.data(), dh.get(), k);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        // The difference of two matrices of size ~150 carries their rounding.
        EXPECT_NEAR(dh.at(i, j), h1.at(i, j) - h0.at(i, j), 1e-11) << "k=" << k;
  }
  RowMatrix dh(n);
  for (double &x : dh.storage) x = 5.0;
  pl().DHamilt(0, nullptr, blk.data(), dh.get(), 11);  // no such constant
  for (double x : dh.storage) EXPECT_EQ(x, 0.0);
}

// Line strengths of J = 0 -> 1 by hand. With A > B > C the rigid-rotor
// eigenvectors are 1_01 = |1,0>, 1_11 = (|1,-1> - |1,1>)/sqrt 2 and
// 1_10 = (|1,-1> + |1,1>)/sqrt 2 (up to sign), and <0 0 1 q | 1 q> = 1. So a
// full a-type weight gives Sa = 1, b-type Sm = sqrt 2 (M = 0.707 sqrt 2),
// c-type Sp = sqrt 2 (C/2 Sp^2 = 1), each times the population difference.
TEST_F(IntrotTest, JZeroToOneStrengthsByHand) {
  const double a = 3.1, b = 1.7, c = 0.9;
  const auto g = BlockLevels(pl(), 0, Rigid(a, b, c), {0});
  const auto e = BlockLevels(pl(), 0, Rigid(a, b, c), {1});
  const double temperature = 7.0;
  const double kT = 0.695030241883812 * temperature;  // cm-1
  auto popDiff = [&](double eUp) { return 1.0 - std::exp(-eUp / kT); };
  const double b707 = 0.707 * 0.707 * 2.0;
  struct Case {
    const char *type;
    double wa, wb, wc;
    double expected[3];  // to 1_01, 1_11, 1_10
  } cases[] = {{"a", 1, 0, 0, {popDiff(b + c), 0, 0}},
               {"b", 0, 1, 0, {0, popDiff(a + c) * b707, 0}},
               {"c", 0, 0, 1, {0, 0, popDiff(a + b)}},
               // Weights are normalised by their sum: 2:2 is half a and half b.
               {"a+b", 2, 2, 0, {0.5 * popDiff(b + c), 0.5 * popDiff(a + c) * b707, 0}}};
  for (const Case &k : cases) {
    std::vector<double> p = pl().DefaultParams();
    p[0] = temperature;
    p[3] = 0.0;
    p[9] = k.wa;
    p[10] = k.wb;
    p[11] = k.wc;
    IntenCaller inten(pl(), p, g[0]);
    for (int u = 0; u < 3; u++) {
      // float strength: relative precision ~6e-8
      EXPECT_NEAR(inten(g[0], e[u]), k.expected[u], 1e-6 * (k.expected[u] + 1e-30) + 1e-30)
          << k.type << "-type to upper level " << u;
    }
  }
}

TEST_F(IntrotTest, IntenSelectionRules) {
  const std::vector<double> c = pl().DefaultConstants(0);
  std::vector<double> p = pl().DefaultParams();
  p[3] = 0.0;
  const auto j0 = BlockLevels(pl(), 0, c, {0});
  const auto j1 = BlockLevels(pl(), 0, c, {1});
  const auto j2 = BlockLevels(pl(), 0, c, {2});
  IntenCaller inten(pl(), p, j0[0]);
  // b-type (default weights): 0_00 -> 1_11 is allowed.
  ASSERT_GT(inten(j0[0], j1[1]), 0.0f);
  ASSERT_EQ(inten.counter, 1);

  // Delta J = 2: no line, and the counter does not move.
  inten.counter = 0;
  EXPECT_EQ(inten(j0[0], j2[3]), 0.0f);
  EXPECT_EQ(inten.counter, 0);

  // Upper level below the lower one, or the level with itself: no line.
  EXPECT_EQ(inten(j1[1], j0[0]), 0.0f);
  EXPECT_EQ(inten(j1[1], j1[1]), 0.0f);
  // The same allowed pair with the upper energy pushed below the lower one.
  EXPECT_EQ(inten(j0[0], j1[1], -(j1[1].energy - j0[0].energy) - 1e-9), 0.0f);

  // b-type forbidden pair (0_00 -> 1_01 needs a-type): strength 0.
  EXPECT_EQ(inten(j0[0], j1[0]), 0.0f);
}

// "MaxDltK" is a strict bound on |Ka'' - Ka'|: the default 5 lets changes up
// to 4 through. The labels are moved by hand so that only Ka differs.
TEST_F(IntrotTest, MaxDltKLimitsTheChangeOfKa) {
  const std::vector<double> c = pl().DefaultConstants(0);
  const auto j0 = BlockLevels(pl(), 0, c, {0});
  const auto j1 = BlockLevels(pl(), 0, c, {1});
  struct Case {
    double maxDltK;
    int upperKaShift;
    bool line;
  } cases[] = {{5, 3, true},  {5, 4, false},  {5, -5, true},  {5, -6, false}, {1, -1, true},
               {1, 0, false}, {0, -1, false}, {2.9, 0, true}, {2.9, 1, false}};
  // 0_00 -> 1_11 has Delta Ka = 1; the shift moves the upper Ka, so Delta Ka
  // = |1 + shift|. A fractional limit is truncated.
  for (const Case &k : cases) {
    std::vector<double> p = pl().DefaultParams();
    p[3] = 0.0;
    p[8] = k.maxDltK;
    HostLevel up = j1[1];
    up.qn[1] += k.upperKaShift;
    IntenCaller inten(pl(), p, j0[0]);
    const float s = inten(j0[0], up);
    if (k.line) {
      EXPECT_GT(s, 0.0f) << "MaxDltK " << k.maxDltK << " Delta Ka " << up.qn[1];
    } else {
      EXPECT_EQ(s, 0.0f) << "MaxDltK " << k.maxDltK << " Delta Ka " << up.qn[1];
    }
  }
}

TEST_F(IntrotTest, MinimumIntensityAndTemperatureTakeEffectOnTheNextSimulation) {
  const std::vector<double> c = pl().DefaultConstants(0);
  const auto j0 = BlockLevels(pl(), 0, c, {0});
  const auto j1 = BlockLevels(pl(), 0, c, {1});
  std::vector<double> p = pl().DefaultParams();
  p[3] = 0.0;
  const float cold = IntenCaller(pl(), p, j0[0])(j0[0], j1[1]);
  p[0] = 300.0;
  const float hot = IntenCaller(pl(), p, j0[0])(j0[0], j1[1]);
  EXPECT_GT(cold, hot);  // the net absorption falls as the upper level fills
  p[3] = hot * 1.01;
  EXPECT_EQ(IntenCaller(pl(), p, j0[0])(j0[0], j1[1]), 0.0f);
  p[3] = hot * 0.99;
  EXPECT_GT(IntenCaller(pl(), p, j0[0])(j0[0], j1[1]), 0.0f);
}

// At or below 0 K the population difference is the zero-temperature limit,
// not 0/0: a line from the lowest level keeps its full strength.
TEST_F(IntrotTest, ZeroOrNegativeTemperatureGivesTheColdLimitNotNaN) {
  const auto j0 = BlockLevels(pl(), 0, Rigid(3.1, 1.7, 0.9), {0});
  const auto j1 = BlockLevels(pl(), 0, Rigid(3.1, 1.7, 0.9), {1});
  const auto j2 = BlockLevels(pl(), 0, Rigid(3.1, 1.7, 0.9), {2});
  for (double t : {0.0, -5.0}) {
    std::vector<double> p = pl().DefaultParams();
    p[0] = t;
    p[3] = 0.0;
    p[9] = 1.0;
    p[10] = 0.0;
    IntenCaller inten(pl(), p, j0[0]);
    EXPECT_NEAR(inten(j0[0], j1[0]), 1.0f, 1e-6) << t;
    // An empty lower level gives no line rather than NaN.
    EXPECT_EQ(inten(j1[0], j2[0]), 0.0f) << t;
  }
}

}  // namespace
}  // namespace kestrel::test
