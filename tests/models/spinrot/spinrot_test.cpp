// Tests of the spin-rotation asymmetric-rotor plug-in, loaded with dlopen and
// diagonalised with the host's solver, without the engine document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/loaded_plugin.h"
#include "support/model_host.h"

namespace kestrel::test {
namespace {

constexpr int kConstants = 15;
// Boltzmann constant in cm-1 per kelvin as the model uses it.
constexpr double kKbCm = 0.695030241883812;
const double kSqrt3 = std::sqrt(3.0);

const LoadedPlugin &Plugin() {
  static LoadedPlugin plugin(PluginPath("spinrot"));
  return plugin;
}

class SpinRot : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Plugin().ok()) << Plugin().error; }
  const LoadedPlugin &p = Plugin();
  // Members of derived fixtures are built before SetUp can stop the test.
  std::vector<double> Defaults() const {
    return p.ok() ? p.DefaultParams() : std::vector<double>(16, 0.0);
  }

  std::vector<double> Constants(std::initializer_list<std::pair<int, double>> set) const {
    std::vector<double> c(kConstants, 0.0);
    for (auto [k, v] : set) c[k] = v;
    return c;
  }
  RowMatrix Matrix(std::vector<double> c, int two_j) const {
    std::vector<int> blk{two_j};
    RowMatrix m(p.HamSize(0, blk.data()));
    LabelRows labels(m.n, 3);
    p.Hamilt(0, c.data(), blk.data(), m.get(), labels.get());
    return m;
  }
};

// ---------------------------------------------------------------------------
// Identity: names and defaults are what projects and kestrel.ini match on.

TEST_F(SpinRot, IdentityAndQuantumNumberScheme) {
  EXPECT_STREQ(p.Name(), "Asym.Rotor(&spin-rot.)");
  EXPECT_EQ(p.StaNum(), 1);
  EXPECT_STREQ(p.StName(0), "Gyrex");
  EXPECT_STREQ(p.StName(4), "Gyrex");  // one type, named whatever is asked
  EXPECT_EQ(p.ConNum(0), 15);
  EXPECT_EQ(p.ConNum(3), 15);
  EXPECT_EQ(p.ParNum(), 16);
  EXPECT_EQ(p.QNnumG(0), 1);
  EXPECT_EQ(p.QNnumB(0), 3);
  const char *qn[] = {"J", "Ka", "Kc", "Sa", "QN", "QN"};
  const int base[] = {2, 2, 2, 2, 1, 1};
  for (int i = 0; i < 6; i++) {
    EXPECT_STREQ(p.QNName(0, i), qn[i]) << i;
    EXPECT_EQ(p.QNBase(0, i), base[i]) << i;
  }
  EXPECT_STREQ(p.QNName(0, -1), "QN");
}

TEST_F(SpinRot, ConstantNamesAndDefaults) {
  struct Row {
    const char *name;
    double value;
  };
  const Row rows[] = {{"(B+C)/2", 1.0513},
                      {"A-(B+C)/2", 0.11762},
                      {"(B-C)/2", 0.11512},
                      {"Dz", 0},
                      {"Dx", 0},
                      {"D3", 0},
                      {"Dk", 0},
                      {"Djk", 0},
                      {"Dj", 0},
                      {"SDk", 0},
                      {"SDj", 0},
                      {"Eaa", 0},
                      {"Ebb", 0},
                      {"Ecc", 0},
                      {"1/4(Eab+Eba)", 0}};
  std::vector<double> c(kConstants + 1, -99.0);  // one sentinel past the end
  p.InitCo(0, c.data());
  for (int i = 0; i < kConstants; i++) {
    EXPECT_STREQ(p.ConName(0, i), rows[i].name) << i;
    EXPECT_EQ(c[i], rows[i].value) << i;
  }
  EXPECT_EQ(c[kConstants], -99.0);
  EXPECT_STREQ(p.ConName(0, 15), "Constant");
  EXPECT_STREQ(p.ConName(0, -1), "Constant");
}

TEST_F(SpinRot, ParameterNamesAndDefaults) {
  const double defaults[] = {3.0, 0.004, 0.004, 0.1, 10.0, 0.0005, 0, 11, 5, 1.0, 0, 0, 0, 0, 0, 0};
  const char *names[] = {
      "MaxJ",   "MaxDltK", "Weight of a-type", "Weight of b-type", "Weight of c-type",
      "LoSt K", "UpSt K",  "LoSt restrict",    "UpSt restrict"};
  std::vector<double> par(17, -99.0);
  p.InitPa(par.data());
  for (int i = 0; i < 16; i++) EXPECT_EQ(par[i], defaults[i]) << i;
  EXPECT_EQ(par[16], -99.0);
  for (int i = 0; i < 7; i++) EXPECT_STREQ(p.ParName(i), "Parameter") << i;
  for (int i = 7; i < 16; i++) EXPECT_STREQ(p.ParName(i), names[i - 7]) << i;
  EXPECT_STREQ(p.ParName(16), "Parameter");
  EXPECT_STREQ(p.ParName(-1), "Parameter");
}

// ---------------------------------------------------------------------------
// Block sequence: 2J = 1, 3, ... while 2J < 2 trunc(MaxJ); the first block is
// part of the calculation whatever MaxJ says.

struct BlockCase {
  const char *label;
  double max_j;
  int last_two_j;
};
void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.label; }

class SpinRotBlocks : public SpinRot, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(SpinRotBlocks, CountingPassEndsAtLargestHalfIntegerBelowMaxJ) {
  std::vector<double> par = p.DefaultParams();
  par[7] = GetParam().max_j;
  const auto blocks = CountingPassBlocks(p, 0, par, 10000);
  ASSERT_FALSE(blocks.empty());
  for (std::size_t b = 0; b < blocks.size(); b++) {
    std::vector<int> blk = blocks[b];
    EXPECT_EQ(blk[0], static_cast<int>(2 * b + 1));
    EXPECT_EQ(p.HamSize(0, blk.data()), 2 * (blk[0] + 1));
  }
  EXPECT_EQ(blocks.back()[0], GetParam().last_two_j);
}

INSTANTIATE_TEST_SUITE_P(MaxJ, SpinRotBlocks,
                         ::testing::Values(BlockCase{"Default", 11.0, 21},  // J = 1/2 .. 21/2
                                           BlockCase{"Truncated", 11.9, 21},
                                           BlockCase{"Two", 2.0, 3}, BlockCase{"One", 1.0, 1},
                                           BlockCase{"Zero", 0.0, 1},  // the first block regardless
                                           BlockCase{"Negative", -5.0, 1},  // likewise
                                           BlockCase{"Forty", 40.0,
                                                     79}),  // the size of the speed goal
                         [](const ::testing::TestParamInfo<BlockCase> &info) {
                           return info.param.label;
                         });  // the speed goal's size

TEST_F(SpinRot, FirstBlockIsJHalfWithFourFunctions) {
  std::vector<int> blk{0};
  p.StartQN(0, blk.data());
  EXPECT_EQ(blk[0], 1);
  EXPECT_EQ(p.HamSize(0, blk.data()), 4);
}

// ---------------------------------------------------------------------------
// Spectrum limits with closed forms.

// Only (B+C)/2 set: H = c0 N^2 with N = J -+ 1/2, so block J holds 2N+1
// levels at c0 N(N+1) for each of the two N.
TEST_F(SpinRot, OnlyBPlusCOver2GivesNTimesNPlusOneLadders) {
  const double c0 = 0.8317;
  for (int two_j = 1; two_j <= 25; two_j += 2) {
    std::vector<double> c = Constants({{0, c0}});
    std::vector<int> blk{two_j};
    const auto got = BlockEigenvalues(p, 0, c.data(), blk);
    std::vector<double> want;
    for (int two_n : {two_j - 1, two_j + 1}) {
      const double n = 0.5 * two_n;
      for (int m = 0; m <= two_n; m++) want.push_back(c0 * n * (n + 1.0));
    }
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size()) << "2J = " << two_j;
    for (std::size_t i = 0; i < want.size(); i++) {
      // The solver's rounding scales with the largest eigenvalue.
      EXPECT_NEAR(got[i], want[i], 1e-11 * (1.0 + want.back())) << "2J = " << two_j << " #" << i;
    }
  }
}

// Rigid asymmetric rotor H = c0 N^2 + c1 Nz^2 + c2 (Nx^2 - Ny^2) in its own
// |N K> basis, diagonalised by cyclic Jacobi rotations: independent of both
// the plug-in's matrix and the host's solver.
std::vector<double> RigidRotorLevelsC(int n_rot, double c0, double c1, double c2) {
  const int dim = 2 * n_rot + 1;
  const double nn = n_rot * (n_rot + 1.0);
  std::vector<std::vector<double>> h(dim, std::vector<double>(dim, 0.0));
  for (int i = 0; i < dim; i++) {
    const double k = i - n_rot;
    h[i][i] = c0 * nn + c1 * k * k;
    if (i + 2 < dim) {
      // <K+2| (N+^2 + N-^2)/2 |K> = sqrt[(N-K)(N+K+1)(N-K-1)(N+K+2)] / 2
      const double v =
          c2 / 2.0 * std::sqrt((n_rot - k) * (n_rot + k + 1) * (n_rot - k - 1) * (n_rot + k + 2));
      h[i][i + 2] = h[i + 2][i] = v;
    }
  }
  return JacobiEigenvalues(h);
}

TEST_F(SpinRot, WithoutSpinTermsEveryLevelIsARigidRotorLevel) {
  struct Rotor {
    double c0, c1, c2;
  };
  const Rotor rotors[] = {{1.0513, 0.11762, 0.11512},  // the defaults, near oblate
                          {0.3, 2.7, 0.05},            // near prolate
                          {0.9, -0.4, -0.2}};          // signs the fit may reach
  for (const Rotor &r : rotors) {
    for (int two_j = 1; two_j <= 21; two_j += 2) {
      std::vector<double> c = Constants({{0, r.c0}, {1, r.c1}, {2, r.c2}});
      std::vector<int> blk{two_j};
      const auto got = BlockEigenvalues(p, 0, c.data(), blk);
      std::vector<double> want = RigidRotorLevelsC((two_j - 1) / 2, r.c0, r.c1, r.c2);
      const auto upper = RigidRotorLevelsC((two_j + 1) / 2, r.c0, r.c1, r.c2);
      want.insert(want.end(), upper.begin(), upper.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(got[i], want[i], 1e-9 * (1.0 + std::fabs(want.back())))
            << "c0 " << r.c0 << " 2J = " << two_j << " #" << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Matrix elements of block J = 3/2 worked out by hand, one constant at a time
// (c_k = 1, all others 0). Basis: 0..3 = P -3/2..3/2 with Sigma = +1/2,
// 4..7 the same P with Sigma = -1/2; G = 9/2; f(-3/2) = f(1/2) = sqrt3,
// f(-1/2) = 2, f(3/2) = f(-5/2) = 0. Every entry not listed (nor its mirror)
// must be exactly 0, so a term put on the wrong element shows too.

struct Element {
  int row, col;
  double value;
};
struct ConstantMatrix {
  int k;
  std::vector<Element> elements;
};

const std::vector<ConstantMatrix> &HandMatrices() {
  const double r3 = kSqrt3;
  static const std::vector<ConstantMatrix> table = {
      // c0: diagonal G -+ P; Sigma flip -f(P).
      {0,
       {{0, 0, 6},
        {1, 1, 5},
        {2, 2, 4},
        {3, 3, 3},
        {4, 4, 3},
        {5, 5, 4},
        {6, 6, 5},
        {7, 7, 6},
        {4, 1, -r3},
        {5, 2, -2},
        {6, 3, -r3}}},
      // c1: K^2, K = P -+ 1/2.
      {1, {{0, 0, 4}, {1, 1, 1}, {3, 3, 1}, {4, 4, 1}, {6, 6, 1}, {7, 7, 4}}},
      // c2: Delta K = 2 within a spin half (f f / 2) and across (-f).
      {2, {{5, 0, -r3}, {6, 1, -2}, {7, 2, -r3}, {0, 2, r3}, {1, 3, r3}, {4, 6, r3}, {5, 7, r3}}},
      // c3: K.
      {3, {{0, 0, -2}, {1, 1, -1}, {3, 3, 1}, {4, 4, -1}, {6, 6, 1}, {7, 7, 2}}},
      // c4: -1/2 on the spin flip, f/2 within each half.
      {4,
       {{0, 4, -0.5},
        {1, 5, -0.5},
        {2, 6, -0.5},
        {3, 7, -0.5},
        {0, 1, r3 / 2},
        {1, 2, 1},
        {2, 3, r3 / 2},
        {4, 5, r3 / 2},
        {5, 6, 1},
        {6, 7, r3 / 2}}},
      // c5: K^3.
      {5, {{0, 0, -8}, {1, 1, -1}, {3, 3, 1}, {4, 4, -1}, {6, 6, 1}, {7, 7, 8}}},
      // c6: -K^4.
      {6, {{0, 0, -16}, {1, 1, -1}, {3, 3, -1}, {4, 4, -1}, {6, 6, -1}, {7, 7, -16}}},
      // c7: -K^2 X (X = 6, 5, 4, 3), -K^2 Y (Y = 3, 4, 5, 6); f (P+1/2)^2.
      {7,
       {{0, 0, -24},
        {1, 1, -5},
        {3, 3, -3},
        {4, 4, -3},
        {6, 6, -5},
        {7, 7, -24},
        {4, 1, r3},
        {6, 3, r3}}},
      // c8: -(X^2 + f(P-1)^2), -(Y^2 + f(P)^2); f (2G - 1) = 8 f.
      {8,
       {{0, 0, -36},
        {1, 1, -28},
        {2, 2, -20},
        {3, 3, -12},
        {4, 4, -12},
        {5, 5, -20},
        {6, 6, -28},
        {7, 7, -36},
        {4, 1, 8 * r3},
        {5, 2, 16},
        {6, 3, 8 * r3}}},
      // c9.
      {9,
       {{5, 0, 4 * r3},
        {6, 1, 4},
        {7, 2, 4 * r3},
        {0, 2, -4 * r3},
        {1, 3, -2 * r3},
        {4, 6, -2 * r3},
        {5, 7, -4 * r3}}},
      // c10: (2G + 1) f + f f'(f' + f)/2; -(G + 1 -+ (P+1)) f f'; f f' f'' / 2.
      {10,
       {{5, 0, 12 * r3 + 3},
        {6, 1, 23 + 2 * r3},
        {7, 2, 10 * r3},
        {0, 2, -12 * r3},
        {1, 3, -10 * r3},
        {4, 6, -10 * r3},
        {5, 7, -12 * r3},
        {3, 4, 3}}},
      // c11: +-K/2.
      {11, {{0, 0, -1}, {1, 1, -0.5}, {3, 3, 0.5}, {4, 4, 0.5}, {6, 6, -0.5}, {7, 7, -1}}},
      // c12: -1/4 on the diagonal, +f/4 on both spin-flip ladders.
      {12,
       {{0, 0, -0.25},
        {1, 1, -0.25},
        {2, 2, -0.25},
        {3, 3, -0.25},
        {4, 4, -0.25},
        {5, 5, -0.25},
        {6, 6, -0.25},
        {7, 7, -0.25},
        {4, 1, r3 / 4},
        {5, 2, 0.5},
        {6, 3, r3 / 4},
        {5, 0, r3 / 4},
        {6, 1, 0.5},
        {7, 2, r3 / 4}}},
      // c13: as c12 but -f/4 on the Delta K = 2 spin flip.
      {13,
       {{0, 0, -0.25},
        {1, 1, -0.25},
        {2, 2, -0.25},
        {3, 3, -0.25},
        {4, 4, -0.25},
        {5, 5, -0.25},
        {6, 6, -0.25},
        {7, 7, -0.25},
        {4, 1, r3 / 4},
        {5, 2, 0.5},
        {6, 3, r3 / 4},
        {5, 0, -r3 / 4},
        {6, 1, -0.5},
        {7, 2, -r3 / 4}}},
      // c14: P on the spin flip, +-f/2 within the halves.
      {14,
       {{0, 4, -1.5},
        {1, 5, -0.5},
        {2, 6, 0.5},
        {3, 7, 1.5},
        {0, 1, r3 / 2},
        {1, 2, 1},
        {2, 3, r3 / 2},
        {4, 5, -r3 / 2},
        {5, 6, -1},
        {6, 7, -r3 / 2}}},
  };
  return table;
}

TEST_F(SpinRot, BlockThreeHalvesMatchesHandWorkedElements) {
  for (const ConstantMatrix &cm : HandMatrices()) {
    std::vector<std::vector<double>> want(8, std::vector<double>(8, 0.0));
    for (const Element &e : cm.elements) want[e.row][e.col] = want[e.col][e.row] = e.value;
    std::vector<double> c(kConstants, 0.0);
    c[cm.k] = 1.0;
    RowMatrix got = Matrix(c, 3);
    ASSERT_EQ(got.n, 8);
    for (int i = 0; i < 8; i++) {
      for (int j = 0; j < 8; j++) {
        EXPECT_NEAR(got.at(i, j), want[i][j], 1e-12)
            << "constant " << cm.k << " H[" << i << "][" << j << "]";
      }
    }
  }
}

TEST_F(SpinRot, LabelsAreDoubledPKAndSigma) {
  std::vector<double> c = p.DefaultConstants(0);
  std::vector<int> blk{3};
  RowMatrix m(8);
  LabelRows labels(8, 3);
  p.Hamilt(0, c.data(), blk.data(), m.get(), labels.get());
  const int want[8][3] = {{-3, -4, 1},  {-1, -2, 1}, {1, 0, 1},  {3, 2, 1},
                          {-3, -2, -1}, {-1, 0, -1}, {1, 2, -1}, {3, 4, -1}};
  for (int i = 0; i < 8; i++) {
    for (int q = 0; q < 3; q++) EXPECT_EQ(labels.rows[i][q], want[i][q]) << i << "," << q;
  }
}

// Assign on block J = 1/2: index 0 (P -1/2, Sigma +1/2, K -1), 1 (1/2, +1/2,
// 0), 2 (-1/2, -1/2, 0), 3 (1/2, -1/2, 1); (P, Sigma) and (-P, -Sigma) are
// mirror images, pairing 0 with 3 and 1 with 2. A +/- combination takes the
// labels of its P > 0 member when even and of its P < 0 member when odd,
// whichever member rounding made the larger; other levels keep the labels
// of the function the host names.
TEST_F(SpinRot, AssignLabelsACombinationByItsSymmetry) {
  struct Case {
    const char *what;
    std::vector<double> v;
    std::vector<int> named, want;  // (2P, 2K, 2 Sigma)
  } cases[] = {
      {"even, P < 0 named", {0.7, 0, 0, 0.7}, {-1, -2, 1}, {1, 2, -1}},
      {"even, P > 0 named", {0.7, 0, 0, 0.7}, {1, 2, -1}, {1, 2, -1}},
      {"odd, P > 0 named", {0.7, 0, 0, -0.7}, {1, 2, -1}, {-1, -2, 1}},
      {"odd, mirror a little smaller", {-0.69, 0.1, 0, 0.7}, {1, 2, -1}, {-1, -2, 1}},
      {"even K = 0 pair", {0, -0.6, -0.6, 0.1}, {-1, 0, -1}, {1, 0, 1}},
      {"odd K = 0 pair", {0, -0.6, 0.6, 0.1}, {1, 0, 1}, {-1, 0, -1}},
      {"mirror exactly half: pure", {0.9, 0.1, 0, -0.45}, {-1, -2, 1}, {-1, -2, 1}},
      {"pure, named below the largest", {0.2, 0.9, 0.1, 0.05}, {-1, -2, 1}, {-1, -2, 1}},
      {"nothing named: the largest", {0.1, 0.2, 0.95, 0.1}, {99, 99, 99}, {-1, 0, -1}},
  };
  for (const Case &c : cases) {
    std::vector<double> v = c.v;
    int qn[4] = {1, c.named[0], c.named[1], c.named[2]};
    p.Assign(0, v.data(), qn, 0);
    EXPECT_EQ(std::vector<int>(qn, qn + 4), (std::vector<int>{1, c.want[0], c.want[1], c.want[2]}))
        << c.what;
    EXPECT_EQ(v, c.v) << c.what << ": the vector is the level's own";
  }
}

TEST_F(SpinRot, HamiltClearsWhatTheHostLeftInTheMatrix) {
  std::vector<double> c = Constants({{0, 1.0}});
  std::vector<int> blk{5};
  RowMatrix m(12);
  std::fill(m.storage.begin(), m.storage.end(), std::nan(""));
  LabelRows labels(12, 3);
  p.Hamilt(0, c.data(), blk.data(), m.get(), labels.get());
  for (double v : m.storage) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(m.at(0, 11), 0.0);
}

// ---------------------------------------------------------------------------
// DHamilt: exact derivative of a matrix that is linear in the constants.

TEST_F(SpinRot, DHamiltIsTheDifferenceOfTwoHamiltonians) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> dist(-2.0, 2.0);
  for (int two_j = 1; two_j <= 13; two_j += 2) {
    std::vector<double> c(kConstants);
    for (double &v : c) v = dist(rng);
    RowMatrix h0 = Matrix(c, two_j);
    for (int k = 0; k < kConstants; k++) {
      std::vector<double> ck = c;
      ck[k] += 1.0;
      RowMatrix h1 = Matrix(ck, two_j);
      RowMatrix d(h0.n);
      std::vector<int> blk{two_j};
      p.DHamilt(0, c.data(), blk.data(), d.get(), k);
      double scale = 1.0;
      for (double v : h1.storage) scale = std::max(scale, std::fabs(v));
      for (int i = 0; i < h0.n; i++) {
        for (int j = 0; j < h0.n; j++) {
          // The difference cancels entries of the size of H: allow its rounding.
          EXPECT_NEAR(d.at(i, j), h1.at(i, j) - h0.at(i, j), 1e-13 * scale)
              << "2J " << two_j << " k " << k << " [" << i << "][" << j << "]";
        }
      }
    }
  }
}

TEST_F(SpinRot, DHamiltReadsOnlyTheBlockOfALevelsQuantumNumbers) {
  // A level's combined array: 2J = 5, then labels the plug-in must ignore.
  std::vector<int> level_qn{5, 3, 2, 1};
  std::vector<int> blk{5};
  RowMatrix a(12), b(12);
  p.DHamilt(0, nullptr, level_qn.data(), a.get(), 8);
  p.DHamilt(0, nullptr, blk.data(), b.get(), 8);
  EXPECT_EQ(a.storage, b.storage);
  EXPECT_EQ(level_qn, (std::vector<int>{5, 3, 2, 1}));
}

TEST_F(SpinRot, DHamiltOfAnUnknownConstantIsZero) {
  for (int k : {-1, 15, 1000}) {
    std::vector<int> blk{3};
    RowMatrix d(8);
    std::fill(d.storage.begin(), d.storage.end(), 7.0);
    p.DHamilt(0, nullptr, blk.data(), d.get(), k);
    for (double v : d.storage) EXPECT_EQ(v, 0.0) << "k " << k;
  }
}

// ---------------------------------------------------------------------------
// Inten on hand-made vectors. Upper energies of 1e6 cm-1 leave the upper
// level empty; the first call's lower energy 0 is the reference, so the
// population difference is exactly 1 and S = (2J''+1) (M^2 + C/2 Sp^2).

struct Component {
  int index;
  double amplitude;
};
struct IntenCase {
  const char *what;
  double wa, wb, wc;
  int two_j_lo;
  std::vector<Component> lo;
  int two_j_up;
  std::vector<Component> up;
  double expected;
};

std::vector<double> Vector(int two_j, const std::vector<Component> &components) {
  std::vector<double> v(2 * (two_j + 1), 0.0);
  for (const Component &c : components) v[c.index] = c.amplitude;
  return v;
}

class SpinRotInten : public SpinRot {
 protected:
  std::vector<double> par = Defaults();
  int counter = 0;
  int flag = 0;
  float Call(double e_lo, int two_j_lo, std::vector<double> lo, double e_up, int two_j_up,
             std::vector<double> up, int kc_lo = 0, int kc_up = 0) {
    std::vector<int> qn_lo{two_j_lo, 0, kc_lo, 1};
    std::vector<int> qn_up{two_j_up, 0, kc_up, 1};
    float s = -1.0f;
    p.Inten(&counter, &flag, par.data(), e_lo, 0, lo.data(), qn_lo.data(), e_up, 0, up.data(),
            qn_up.data(), &s);
    flag = 1;
    return s;
  }
};

TEST_F(SpinRotInten, StrengthsOfSingleComponentsMatchHandValues) {
  const double r = 1.0 / std::sqrt(2.0);
  // Clebsch-Gordan coefficients used: <1/2 -1/2 1 0|1/2 -1/2> = -1/sqrt3,
  // <1/2 -1/2 1 1|1/2 1/2> = -sqrt(2/3), <1/2 1/2 1 -1|1/2 -1/2> = sqrt(2/3),
  // <1/2 -1/2 1 0|3/2 -1/2> = sqrt(2/3), <3/2 1/2 1 0|1/2 1/2> = -sqrt(1/3).
  const std::vector<IntenCase> cases = {
      {"a-type, Sigma +1/2", 1, 0, 0, 1, {{0, 1}}, 1, {{0, 1}}, 2.0 / 3.0},
      {"a-type, Sigma -1/2 half", 1, 0, 0, 1, {{2, 1}}, 1, {{2, 1}}, 2.0 / 3.0},
      {"no spin flip", 1, 0, 0, 1, {{0, 1}}, 1, {{2, 1}}, 0.0},
      {"a-type misses Delta P = 1", 1, 0, 0, 1, {{0, 1}}, 1, {{1, 1}}, 0.0},
      {"b-type q = +1", 0, 1, 0, 1, {{0, 1}}, 1, {{1, 1}}, 2 * 0.707 * 0.707 * 2.0 / 3.0},
      {"b-type q = -1", 0, 1, 0, 1, {{1, 1}}, 1, {{0, 1}}, 2 * 0.707 * 0.707 * 2.0 / 3.0},
      {"c-type q = +1", 0, 0, 1, 1, {{0, 1}}, 1, {{1, 1}}, 2.0 / 3.0},
      {"b/c-type misses Delta P = 0", 0, 1, 1, 1, {{0, 1}}, 1, {{0, 1}}, 0.0},
      // s = 2: A^2 = 1/2 and C = 1/2 (not its root).
      {"a+c weights, a part", 1, 0, 1, 1, {{0, 1}}, 1, {{0, 1}}, 1.0 / 3.0},
      {"a+c weights, c part", 1, 0, 1, 1, {{0, 1}}, 1, {{1, 1}}, 1.0 / 3.0},
      // Interference: Sa = -1/sqrt6, Sm = -1/sqrt3, A = B = 1/sqrt2.
      {"a and b interfere",
       1,
       1,
       0,
       1,
       {{0, 1}},
       1,
       {{0, r}, {1, -r}},
       2 * std::pow(r / std::sqrt(6.0) + 0.707 * r / std::sqrt(3.0), 2)},
      // Weights are taken by magnitude.
      {"negative weight", -3, 0, 0, 1, {{0, 1}}, 1, {{0, 1}}, 2.0 / 3.0},
      {"Delta J = +1", 1, 0, 0, 1, {{0, 1}}, 3, {{1, 1}}, 2 * 2.0 / 3.0},
      {"Delta J = -1, Sigma -1/2", 1, 0, 0, 3, {{6, 1}}, 1, {{3, 1}}, 4 * 1.0 / 3.0},
  };
  for (const IntenCase &c : cases) {
    par[3] = 0.0;
    par[9] = c.wa;
    par[10] = c.wb;
    par[11] = c.wc;
    flag = 0;
    const float s =
        Call(0.0, c.two_j_lo, Vector(c.two_j_lo, c.lo), 1e6, c.two_j_up, Vector(c.two_j_up, c.up));
    EXPECT_NEAR(s, c.expected, 2e-7 * c.expected) << c.what;  // float storage
  }
}

TEST_F(SpinRotInten, SelectionRuleOnJAndTheCounter) {
  par[3] = 0.0;
  const auto lo = Vector(3, {{1, 1}});
  struct Row {
    int two_j_up;
    bool counted;
  };
  const Row rows[] = {{1, true}, {3, true}, {5, true}, {7, false}, {9, false}};
  for (const Row &row : rows) {
    // An upper vector overlapping every component: only the rule can give 0.
    std::vector<double> up(2 * (row.two_j_up + 1), 0.3);
    const int before = counter;
    const float s = Call(0.0, 3, lo, 1e6, row.two_j_up, up);
    EXPECT_EQ(counter - before, row.counted ? 1 : 0) << "2J' " << row.two_j_up;
    if (!row.counted) {
      EXPECT_EQ(s, 0.0f) << "2J' " << row.two_j_up;
    }
  }
  // Delta J = 2 downwards too.
  const int before = counter;
  EXPECT_EQ(Call(0.0, 7, std::vector<double>(16, 0.3), 1e6, 3, std::vector<double>(8, 0.3)), 0.0f);
  EXPECT_EQ(counter, before);
}

TEST_F(SpinRotInten, ThresholdKeepsStrengthsAtOrAboveMinIntensity) {
  const auto lo = Vector(1, {{0, 1}});
  const auto up = Vector(3, {{1, 1}});  // S = 4/3
  struct Row {
    double min_intensity;
    bool kept;
  };
  for (const Row &row : {Row{1.3, true}, Row{1.34, false}, Row{0.0, true}, Row{-1.0, true}}) {
    par[3] = row.min_intensity;
    flag = 0;
    const float s = Call(0.0, 1, lo, 1e6, 3, up);
    if (row.kept) {
      EXPECT_NEAR(s, 4.0 / 3.0, 1e-6) << row.min_intensity;
    } else {
      EXPECT_EQ(s, 0.0f) << row.min_intensity;
    }
  }
}

TEST_F(SpinRotInten, MorePopulatedUpperLevelKeepsZero) {
  const auto v = Vector(1, {{0, 1}});
  for (double min_intensity : {0.0, -1.0}) {
    par[3] = min_intensity;
    flag = 0;
    Call(0.0, 1, v, 5.0, 1, v);  // reference energy 0
    // Microwave pair offered downwards: lower at 2 cm-1, upper at 1 cm-1.
    EXPECT_EQ(Call(2.0, 1, v, 1.0, 1, v), 0.0f) << min_intensity;
    // A level paired with itself: no population difference.
    EXPECT_EQ(Call(1.0, 1, v, 1.0, 1, v), 0.0f) << min_intensity;
    // The same pair upwards is a line.
    EXPECT_GT(Call(1.0, 1, v, 2.0, 1, v), 0.0f) << min_intensity;
  }
}

TEST_F(SpinRotInten, PopulationDifferenceUsesTheReferenceAndTemperature) {
  par[3] = 0.0;
  const auto v = Vector(1, {{0, 1}});  // moment part 2/3
  const double kt = kKbCm * 3.0;
  Call(0.0, 1, v, 1e6, 1, v);  // E0 = 0
  EXPECT_NEAR(Call(2.0, 1, v, 1e6, 1, v), std::exp(-2.0 / kt) * 2.0 / 3.0, 1e-7);
  EXPECT_NEAR(Call(0.5, 1, v, 1.5, 1, v), (std::exp(-0.5 / kt) - std::exp(-1.5 / kt)) * 2.0 / 3.0,
              1e-7);
}

TEST_F(SpinRotInten, ClearingTheFlagMakesChangedParametersTakeEffect) {
  par[3] = 0.0;
  const auto v = Vector(1, {{0, 1}});
  Call(0.0, 1, v, 1e6, 1, v);
  const float at_3k = Call(2.0, 1, v, 1e6, 1, v);
  EXPECT_NEAR(at_3k, std::exp(-2.0 / (kKbCm * 3.0)) * 2.0 / 3.0, 1e-7);

  // Unit and weights are taken once per simulation: without a new first call
  // the old ones stay.
  par[6] = 1.0;   // MHz
  par[9] = 0.0;   // a-type off
  par[11] = 1.0;  // c-type on
  EXPECT_EQ(Call(2.0, 1, v, 1e6, 1, v), at_3k);

  // New simulation: temperature 30 K, MHz, c-type only, and a new reference.
  par[0] = 30.0;
  flag = 0;
  Call(10.0, 1, v, 1e9, 1, v);  // E0 = 10 MHz
  const double kt_mhz = 20836.482459868253 * 30.0;
  const auto up = Vector(1, {{1, 1}});  // c-type partner, moment part 2/3
  EXPECT_NEAR(Call(10.0 + 20000.0, 1, v, 1e9, 1, up), std::exp(-20000.0 / kt_mhz) * 2.0 / 3.0,
              1e-7);
  EXPECT_EQ(Call(30.0, 1, v, 1e9, 1, v), 0.0f);  // a-type is off now
}

TEST_F(SpinRotInten, TheUnitParameterIsTruncatedLikeEveryIntegerParameter) {
  par[3] = 0.0;
  par[0] = 30.0;
  const auto v = Vector(1, {{0, 1}});  // moment part 2/3
  // 1.9 reads as MHz and 2.5 as GHz; an exact comparison took both for cm-1.
  const struct {
    double unit;
    double kb;
  } cases[] = {{1.9, 20836.482459868253}, {2.5, 20.836482459868257}, {0.7, kKbCm}};
  for (const auto &c : cases) {
    par[6] = c.unit;
    flag = 0;
    Call(0.0, 1, v, 1e9, 1, v);  // E0 = 0
    const double kt = c.kb * 30.0;
    EXPECT_NEAR(Call(5.0, 1, v, 1e9, 1, v), std::exp(-5.0 / kt) * 2.0 / 3.0, 1e-7) << c.unit;
  }
}

// At or below 0 K the populations are their limit T -> 0+: the reference
// level is full and every level above it empty, so only lines out of the
// reference remain, at full strength (not 0/0 or no lines at all).
TEST_F(SpinRotInten, NonPositiveTemperaturesGiveTheColdLimit) {
  par[3] = 0.0;
  const auto v = Vector(1, {{0, 1}});
  for (double t : {0.0, -3.0}) {
    par[0] = t;
    flag = 0;
    EXPECT_NEAR(Call(0.0, 1, v, 5.0, 1, v), 2.0 / 3.0, 2e-7) << "T " << t;
    EXPECT_EQ(Call(1.0, 1, v, 5.0, 1, v), 0.0f) << "T " << t;
  }
}

TEST_F(SpinRotInten, AllWeightsZeroGiveNoLines) {
  par[3] = 0.0;
  par[9] = par[10] = par[11] = 0.0;
  const std::vector<double> full(4, 0.5);
  EXPECT_EQ(Call(0.0, 1, full, 1e6, 1, full), 0.0f);
  EXPECT_EQ(Call(0.0, 1, full, 1e6, 3, std::vector<double>(8, 0.35)), 0.0f);
}

// ---------------------------------------------------------------------------
// Inten over real levels.

class SpinRotSpectrum : public SpinRot {
 protected:
  std::vector<double> par = Defaults();
  std::vector<HostLevel> Levels(std::vector<double> c, int max_j) {
    par[7] = max_j;
    return BuildHostLevels(p, 0, c, par, LevelOrder::kLowestFirst, 1000);
  }
};

// Dipole sum rules, independent of the model's matrices: for a lower level
// and complete sets of upper levels of J'' - 1, J'' and J'' + 1,
//   sum over uppers of Sa^2 = 1 and of Sm^2 + Sp^2 = 4
// (orthogonality of the Clebsch-Gordan coefficients in J'). With empty upper
// levels S = w (2J''+1) exp(-(E'' - E0)/kT) (moment), so per lower level
//   a-type only:  sum S / n = 1
//   b only and c only:  sum S_b / (0.707^2 n) + 2 sum S_c / n = 4,
// with n = (2J''+1) exp(-(E'' - E0)/kT).
TEST_F(SpinRotSpectrum, LineStrengthsObeyDipoleSumRules) {
  const int max_j = 6;
  auto lower =
      Levels({1.0513, 0.11762, 0.11512, 0, 0, 0, 0, 0, 0, 0, 0, 0.05, -0.03, 0.02, 0.01}, max_j);
  // One more block of uppers so every lower J'' <= MaxJ - 1/2 has J'' + 1.
  auto upper = Levels({0.9, 0.2, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0.03, 0.01, -0.02, 0.04}, max_j + 1);
  par[0] = 300.0;  // warm: every lower level contributes visibly
  par[3] = 0.0;
  const double te = 1e5;  // upper populations exp(-480): exactly 0 beside the lower ones
  auto run = [&](double wa, double wb, double wc) {
    par[9] = wa;
    par[10] = wb;
    par[11] = wc;
    return SweepPairs(p, par, 0, lower, 0, upper, te);
  };
  const PairSweep a = run(1, 0, 0), b = run(0, 1, 0), c = run(0, 0, 1);
  const double e0 = lower[0].energy;
  const double kt = kKbCm * par[0];
  for (std::size_t g = 0; g < lower.size(); g++) {
    double sa = 0, sb = 0, sc = 0;
    for (std::size_t x = 0; x < upper.size(); x++) {
      sa += a.strength[g * upper.size() + x];
      sb += b.strength[g * upper.size() + x];
      sc += c.strength[g * upper.size() + x];
    }
    const double n = (lower[g].qn[0] + 1) * std::exp(-(lower[g].energy - e0) / kt);
    // Float strengths summed over up to ~50 uppers.
    EXPECT_NEAR(sa / n, 1.0, 1e-5) << "lower level " << g;
    EXPECT_NEAR(sb / (0.707 * 0.707 * n) + 2 * sc / n, 4.0, 4e-5) << "lower level " << g;
  }
}

// The strength bound may only skip pairs that the threshold would reject:
// every kept strength is bit-for-bit the one computed with no threshold.
TEST_F(SpinRotSpectrum, ThresholdSkippingNeverChangesAKeptStrength) {
  auto lower = Levels(p.DefaultConstants(0), 12);
  auto upper = Levels({1.0, 0.12, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0.01, 0, 0, 0}, 12);
  struct Setting {
    double temperature, min_intensity, te;
    double wa, wb, wc;
  };
  const Setting settings[] = {
      {3.0, 0.1, 10.0, 1, 0, 0}, {30.0, 0.02, 0.0, 1, 1, 1}, {300.0, 0.01, 2.0, 0.2, 1, 0.5}};
  for (const Setting &s : settings) {
    par[0] = s.temperature;
    par[9] = s.wa;
    par[10] = s.wb;
    par[11] = s.wc;
    par[3] = 0.0;
    const PairSweep all = SweepPairs(p, par, 0, lower, 0, upper, s.te);
    par[3] = s.min_intensity;
    const PairSweep kept = SweepPairs(p, par, 0, lower, 0, upper, s.te);
    EXPECT_EQ(all.counter, kept.counter);
    int lines = 0, cut = 0;
    for (std::size_t i = 0; i < all.strength.size(); i++) {
      const float full = all.strength[i];
      if (full > 0.0f && full < s.min_intensity) cut++;
      // Strengths within float rounding of the threshold could go either way.
      if (full >= s.min_intensity * (1 + 1e-6)) {
        ASSERT_EQ(kept.strength[i], full) << "pair " << i << " T " << s.temperature;
        lines++;
      } else if (full < s.min_intensity * (1 - 1e-6)) {
        ASSERT_EQ(kept.strength[i], 0.0f) << "pair " << i << " T " << s.temperature;
      }
    }
    // The case must keep some lines and cut others, or it proves nothing.
    EXPECT_GT(lines, 10) << "T " << s.temperature;
    EXPECT_GT(cut, 10) << "T " << s.temperature;
  }
}

TEST_F(SpinRotSpectrum, KFiltersSelectLevelsByStoredKc) {
  auto levels = Levels(p.DefaultConstants(0), 6);
  struct Filter {
    double lo_k, up_k, lo_on, up_on;
    bool check_lo, check_up;
  };
  const Filter filters[] = {{2, 0, 1, 0, true, false},      // "LoSt K" 2: lower Kc stored 4
                            {0, -1, 0, 1, false, true},     // "UpSt K" -1: upper Kc stored -2
                            {1.7, 0, 1, 1, true, true},     // truncated K 1 and 0
                            {3, 3, 0, 0.4, false, false}};  // switches truncate to 0: off
  par[0] = 30.0;
  par[3] = 0.0;
  par[10] = 1.0;  // a- and b-type lines, so Delta K = 0 and 1 both occur
  const PairSweep unfiltered = SweepPairs(p, par, 0, levels, 0, levels, 0.0);
  for (const Filter &f : filters) {
    par[12] = f.lo_k;
    par[13] = f.up_k;
    par[14] = f.lo_on;
    par[15] = f.up_on;
    const PairSweep s = SweepPairs(p, par, 0, levels, 0, levels, 0.0);
    int lines = 0;
    for (std::size_t g = 0; g < levels.size(); g++) {
      for (std::size_t x = 0; x < levels.size(); x++) {
        const std::size_t i = g * levels.size() + x;
        const bool lo_ok = !f.check_lo || levels[g].qn[2] == 2 * static_cast<int>(f.lo_k);
        const bool up_ok = !f.check_up || levels[x].qn[2] == 2 * static_cast<int>(f.up_k);
        EXPECT_EQ(s.strength[i], lo_ok && up_ok ? unfiltered.strength[i] : 0.0f)
            << "filter " << f.lo_k << "/" << f.up_k << " pair " << g << "," << x;
        if (s.strength[i] > 0) lines++;
      }
    }
    EXPECT_GT(lines, 0) << "filter " << f.lo_k << "/" << f.up_k;
  }
}

}  // namespace
}  // namespace kestrel::test
