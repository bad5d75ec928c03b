// Physics of the case (b) spin-rotation asymmetric-rotor plug-in, checked
// against closed forms, hand-worked matrix elements, the rigid rotor, the
// internal-rotation model's singlet strengths and the case (a) model.
#include <angmom.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "models/common/dipole.h"
#include "models/common/thermal.h"
#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

constexpr int kConCount = 15;

class CaseBTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(PluginPath("spinrot_caseb")); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(plugin_->ok()) << plugin_->error; }
  const LoadedPlugin &pl() const { return *plugin_; }

  // Rigid rotor from A, B, C: c0 = (B+C)/2, c1 = A-(B+C)/2, c2 = (B-C)/2.
  static std::vector<double> Rigid(double a, double b, double c) {
    std::vector<double> k(kConCount, 0.0);
    k[0] = (b + c) / 2;
    k[1] = a - (b + c) / 2;
    k[2] = (b - c) / 2;
    return k;
  }
  // Every constant nonzero and distinct.
  static std::vector<double> AllTerms() {
    return {1.0,    2.0,    0.3,    0.05,  0.07,  0.011, 0.0013, 0.0017,
            0.0019, 0.0023, 0.0029, 0.031, 0.037, 0.041, 0.043};
  }
  static std::vector<double> Matrix(const LoadedPlugin &p, std::vector<double> c, int twoJ) {
    std::vector<int> blk = {twoJ};
    const int n = p.HamSize(0, blk.data());
    RowMatrix h(n);
    LabelRows labels(n, 3);
    p.Hamilt(0, c.data(), blk.data(), h.get(), labels.get());
    return h.storage;
  }

  static LoadedPlugin *plugin_;
};
LoadedPlugin *CaseBTest::plugin_ = nullptr;

TEST_F(CaseBTest, NamesAndDefaultsThatProjectsAndDialogsRelyOn) {
  EXPECT_STREQ(pl().Name(), "Asym.Rotor(&spin-rot.) case B Watson");
  EXPECT_STREQ(pl().StName(0), "Gyrex");
  ASSERT_EQ(pl().ConNum(0), 15);
  ASSERT_EQ(pl().ParNum(), 16);
  EXPECT_STREQ(pl().ConName(0, 0), "(B+C)/2");
  EXPECT_STREQ(pl().ConName(0, 1), "A-(B+C)/2");
  EXPECT_STREQ(pl().ConName(0, 14), "1/4(Eab+Eba)");
  EXPECT_STREQ(pl().ParName(15), "UpSt restrict");
  EXPECT_STREQ(pl().ParName(16), "Parameter");
  const char *qn[] = {"J", "N", "K", "P", "QN"};
  const int base[] = {2, 1, 1, 1, 1};
  for (int i = 0; i < 5; i++) {
    EXPECT_STREQ(pl().QNName(0, i), qn[i]);
    EXPECT_EQ(pl().QNBase(0, i), base[i]);
  }
  std::vector<double> c = pl().DefaultConstants(0);
  std::vector<double> want(kConCount, 0.0);
  want[0] = 1.3;
  want[1] = 4.3;
  want[2] = 0.15;
  EXPECT_EQ(c, want);
  const std::vector<double> p = {10.0, 0.004, 0.004, 0.001, 10.0, 0.0005, 0, 11,
                                 5,    1.0,   0,     0,     0,    0,      0, 0};
  EXPECT_EQ(pl().DefaultParams(), p);
}

TEST_F(CaseBTest, BlocksRunFromJHalfToTheLastHalfIntegerBelowMaxJ) {
  std::vector<double> p = pl().DefaultParams();
  std::vector<int> blk(1, 0);
  pl().StartQN(0, blk.data());
  ASSERT_EQ(blk[0], 1);
  EXPECT_EQ(pl().HamSize(0, blk.data()), 4);
  int last = 0;
  do {
    EXPECT_EQ(pl().HamSize(0, blk.data()), 2 * (blk[0] + 1));
    last = blk[0];
    pl().NextQN(0, blk.data(), p.data());
  } while (pl().ContQN(0, blk.data(), p.data()));
  EXPECT_EQ(last, 21);  // J = 21/2 with MaxJ 11

  // A damaged block value is an empty block, not a negative size.
  for (int bad : {0, -3, 4}) {
    blk[0] = bad;
    EXPECT_EQ(pl().HamSize(0, blk.data()), 0) << bad;
  }
}

// Block J = 1/2 is |1,-1>, |1,0>, |1,1>, |0,0>; the last keeps a zero diagonal.
TEST_F(CaseBTest, BlockJHalfHasThreeNOneFunctionsAndAZeroNZeroDiagonal) {
  std::vector<double> c = AllTerms();
  std::vector<int> blk = {1};
  RowMatrix h(4);
  LabelRows labels(4, 3);
  pl().Hamilt(0, c.data(), blk.data(), h.get(), labels.get());
  const int want[4][3] = {{1, -1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(labels.rows[i][j], want[i][j]);
  EXPECT_EQ(h.at(3, 3), 0.0);
  for (double x : h.storage) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(CaseBTest, OnlyBBarGivesBBarNTimesNPlusOneForBothN) {
  std::vector<double> c(kConCount, 0.0);
  c[0] = 1.37;
  for (int twoJ = 1; twoJ <= 15; twoJ += 2) {
    std::vector<int> blk = {twoJ};
    const auto got = BlockEigenvalues(pl(), 0, c.data(), blk);
    std::vector<double> want;
    for (int n : {(twoJ - 1) / 2, (twoJ + 1) / 2})
      for (int m = 0; m < 2 * n + 1; m++) want.push_back(c[0] * n * (n + 1));
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-11) << twoJ;
  }
}

// Without spin-rotation block J holds the rigid-rotor levels of N = J + 1/2
// and N = J - 1/2, compared with an independent diagonalisation.
TEST_F(CaseBTest, RigidRotorBlocksAreTheRotorLevelsOfBothN) {
  struct Case {
    const char *what;
    double a, b, c;
  } cases[] = {{"default", 1.3 + 4.3, 1.45, 1.15},
               {"most asymmetric", 3.0, 2.0, 1.0},
               {"near-oblate", 2.0, 1.95, 0.6}};
  for (const Case &k : cases) {
    std::vector<double> c = Rigid(k.a, k.b, k.c);
    for (int twoJ = 1; twoJ <= 15; twoJ += 2) {
      std::vector<int> blk = {twoJ};
      const auto got = BlockEigenvalues(pl(), 0, c.data(), blk);
      auto want = RigidRotorLevels((twoJ + 1) / 2, k.a, k.b, k.c);
      const auto lower = RigidRotorLevels((twoJ - 1) / 2, k.a, k.b, k.c);
      want.insert(want.end(), lower.begin(), lower.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i], want[i], 1e-10 * (1.0 + std::fabs(want[i])))
            << k.what << " 2J=" << twoJ << " level " << i;
      }
    }
  }
}

// Entries of block J = 3/2 (N = 2: indices 0..4 are |2,-2..2>, 5..7 are
// |1,-1..1>) worked out by hand from the matrix elements with AllTerms().
// J(J+1) = 15/4; R(2) = 6, Q(2) = 3; R(1) = 2, Q(1) = -1.
TEST_F(CaseBTest, MatrixOfJThreeHalvesMatchesHandValues) {
  const auto h = Matrix(pl(), AllTerms(), 3);
  auto at = [&](int i, int j) { return h[static_cast<size_t>(i) * 8 + j]; };
  const double s3 = std::sqrt(3.0), s6 = std::sqrt(6.0), s12 = std::sqrt(12.0),
               s24 = std::sqrt(24.0);
  struct Entry {
    int row, col;
    double value;
  } table[] = {
      // K=-2: 6 + 8 - 0.1 - 0.088 - 0.0208 - 0.0408 - 0.0684
      //       - 3/12 (0.031*4 + 0.078*2/2)
      {0, 0, 13.6315},
      // K=1: 6 + 2 + 0.05 + 0.011 - 0.0013 - 0.0102 - 0.0684 - 0.25 (0.031 + 0.078*5/2)
      {3, 3, 7.9246},
      // |1,-1>: 2 + 2 - 0.05 - 0.011 - 0.0013 - 0.0034 - 0.0076 + 0.25 (0.031 + 0.039)
      {5, 5, 3.9442},
      // |1,0>: 2 - 0.0076 + 0.25 * 0.078
      {6, 6, 2.0119},
      // f_2(-1) = sqrt 6: 0.035 - 0.043 (-1)(3)/12
      {1, 2, s6 * (0.035 + 0.043 / 4.0)},
      // f_2(-2) f_2(-1) = sqrt 4 sqrt 6: 0.15 + 0.004*3/48 - 0.0029*6 - 0.00115*4
      {0, 2, 2.0 * s6 * (0.15 + 0.00025 - 0.0174 - 0.0046)},
      {2, 4, 2.0 * s6 * (0.15 + 0.00025 - 0.0174 - 0.0046)},
      // K=-1 couplings to |1,-1>: -(-1/4)(0.031 - 0.039) sqrt 3
      {1, 5, 0.25 * -0.008 * s3},
      // <2,0|1,-1>: -0.043 (2 + 2 - 1) sqrt(2 * 1) / 4
      {2, 5, -0.043 * 3.0 * std::sqrt(2.0) / 4.0},
      // f_1(-1) = sqrt 2: 0.035 - 0.043 (-1)(-1)/4
      {5, 6, std::sqrt(2.0) * (0.035 - 0.043 / 4.0)},
      // <1,0|2,-1>: -0.043 (2 - 2 + 1) sqrt(3 * 2) / 4
      {6, 1, -0.043 * s6 / 4.0},
      // <1,-1|2,1>: -0.004 sqrt(3*2*1*2) / 16
      {5, 3, -0.004 * s12 / 16.0},
      // f_1(-1) f_1(0) = 2: 0.15 + 0.004*(-1)/16 - 0.0029*2 - 0.00115*2
      {5, 7, 2.0 * (0.15 - 0.00025 - 0.0058 - 0.0023)},
      // <2,-1|1,1>: +0.004 sqrt(3*2*1*2) / 16
      {1, 7, 0.004 * s12 / 16.0},
      // <2,1|1,0>: -0.043 (2 - 0 - 1) sqrt(3 * 2) / 4
      {3, 6, -0.043 * s6 / 4.0},
      // K = 0 has no same-K coupling between the two N
      {2, 6, 0.0},
      // The K = -N edge: <1,-1|2,-2> = -0.043 (2 - 4 + 1) sqrt(4 * 3) / 4,
      // mirror of <1,1|2,2>
      {5, 0, 0.043 * s12 / 4.0},
      {4, 7, 0.043 * s12 / 4.0},
      // <2,-2|1,0> = +0.004 sqrt(4*3*2*1) / 16, mirror of <2,2|1,0>
      {0, 6, 0.004 * s24 / 16.0},
      {4, 6, -0.004 * s24 / 16.0},
      // Delta K = 3 is never coupled
      {0, 7, 0.0},
  };
  for (const Entry &e : table) {
    EXPECT_NEAR(at(e.row, e.col), e.value, 1e-12) << e.row << "," << e.col;
    EXPECT_EQ(at(e.row, e.col), at(e.col, e.row)) << "mirror of " << e.row << "," << e.col;
  }
}

// The reflection |N,K> -> (-1)^N |N,-K> maps every term of the Hamiltonian
// onto itself or its negative: the terms linear and cubic in K (Dz, D3) and
// the Eab + Eba term change sign, all others keep it. A matrix element that
// is missing for one sign of K, or has a sign slip in K, breaks this.
TEST_F(CaseBTest, EveryTermIsEvenOrOddUnderKReflection) {
  const bool odd[kConCount] = {false, false, false, true,  false, true,  false, false,
                               false, false, false, false, false, false, true};
  for (int twoJ : {1, 3, 5, 9}) {
    const int top = (twoJ + 1) / 2;
    const int n = 4 * top;
    // Image of each basis index under the reflection, and its sign.
    std::vector<int> image(n);
    std::vector<double> sign(n);
    for (int i = 0; i <= 2 * top; i++) {
      image[i] = 2 * top - i;
      sign[i] = top % 2 ? -1.0 : 1.0;
    }
    for (int i = 2 * top + 1; i < n; i++) {
      image[i] = 6 * top - i;
      sign[i] = top % 2 ? 1.0 : -1.0;
    }
    std::vector<int> blk = {twoJ};
    for (int k = 0; k < kConCount; k++) {
      RowMatrix d(n);
      pl().DHamilt(0, nullptr, blk.data(), d.get(), k);
      const double parity = odd[k] ? -1.0 : 1.0;
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
          const double reflected = sign[i] * sign[j] * d.at(image[i], image[j]);
          EXPECT_NEAR(reflected, parity * d.at(i, j), 1e-12)
              << "constant " << k << " 2J=" << twoJ << " at " << i << "," << j;
        }
      }
    }
  }
}

TEST_F(CaseBTest, DHamiltIsTheDifferenceOfTwoMatricesOneApartInConstantK) {
  const std::vector<double> base = AllTerms();
  const int twoJ = 5, n = 12;
  std::vector<int> blk = {twoJ};
  for (int k = 0; k < kConCount; k++) {
    std::vector<double> shifted = base;
    shifted[k] += 1.0;
    const auto h0 = Matrix(pl(), base, twoJ);
    const auto h1 = Matrix(pl(), shifted, twoJ);
    RowMatrix d(n);
    for (double &x : d.storage) x = 77.0;
    std::vector<double> ignored(kConCount, 3.0);
    pl().DHamilt(0, ignored.data(), blk.data(), d.get(), k);
    for (size_t i = 0; i < d.storage.size(); i++) {
      // Entries reach ~100 for these constants; the difference keeps their rounding.
      EXPECT_NEAR(d.storage[i], h1[i] - h0[i], 1e-11) << "k=" << k << " entry " << i;
    }
  }
  RowMatrix d(n);
  for (double &x : d.storage) x = 1.0;
  pl().DHamilt(0, nullptr, blk.data(), d.get(), -1);
  for (double x : d.storage) EXPECT_EQ(x, 0.0);
}

// Assign on block J = 3/2 (4N = 8 components: 0..4 |2,K>, 5..7 |1,K>). A
// +K/-K combination is labelled |K|, its sign P telling the two apart, so
// that rounding, which decides which of two equal components is the
// larger, decides nothing; a level dominated by one signed K keeps it.
TEST_F(CaseBTest, AssignTakesNAndKFromTheNamedComponentAndPFromItsMirror) {
  struct Case {
    const char *what;
    std::vector<double> v;
    std::vector<int> named;  // labels the host hands over (N, K, P)
    int n, k, p;
  } cases[] = {
      {"|2,0> dominant", {0.1, 0, 0.9, 0, 0.1, 0, 0.3, 0}, {2, 0, 1}, 2, 0, 1},
      {"equal and opposite |2,+-1>", {0, -0.7, 0.1, 0.7, 0, 0, 0, 0}, {2, -1, 1}, 2, 1, -1},
      {"the same, +1 named", {0, -0.7, 0.1, 0.7, 0, 0, 0, 0}, {2, 1, 1}, 2, 1, -1},
      {"equal and same sign |2,+-1>", {0, 0.7, 0.1, 0.7, 0, 0, 0, 0}, {2, -1, 1}, 2, 1, 1},
      {"|2,2> with a small |2,-2>", {0.2, 0, 0, 0, -0.95, 0, 0, 0}, {2, 2, 1}, 2, 2, 0},
      {"|2,-2> with a small |2,2>", {-0.95, 0, 0, 0, 0.2, 0, 0, 0}, {2, -2, 1}, 2, -2, 0},
      {"mirror exactly half: no parity", {0.45, 0, 0, 0, 0.9, 0, 0, 0}, {2, 2, 1}, 2, 2, 0},
      {"mirror just over half", {-0.46, 0, 0, 0, 0.9, 0, 0, 0}, {2, 2, 1}, 2, 2, -1},
      {"|1,1> with |1,-1> of the same sign", {0, 0, 0, 0, 0, 0.5, 0.1, 0.6}, {1, 1, 1}, 1, 1, 1},
      {"|1,-1> with an opposite |1,1>", {0, 0, 0, 0, 0, -0.8, 0.1, 0.7}, {1, -1, 1}, 1, 1, -1},
      {"|1,0> dominant", {0.3, 0, 0, 0, 0, 0, -0.9, 0}, {1, 0, 1}, 1, 0, 1},
      // The host names another function when two levels would share labels.
      {"|2,2> named, |2,0> larger", {0.1, 0, 0.9, 0, 0.3, 0, 0, 0}, {2, 2, 1}, 2, 2, 0},
      // Labels that name no function of the block: the largest component.
      {"nothing named", {0.2, 0, 0, 0, -0.95, 0, 0, 0}, {99, 99, 99}, 2, 2, 0},
      {"N beyond the block", {0, 0, 0, 0, 0, 0.5, 0.1, 0.6}, {3, 1, 1}, 1, 1, 1},
  };
  for (const Case &c : cases) {
    std::vector<double> v = c.v;
    int qn[4] = {3, c.named[0], c.named[1], c.named[2]};
    pl().Assign(0, v.data(), qn, 5);
    EXPECT_EQ(qn[0], 3) << c.what;
    EXPECT_EQ(qn[1], c.n) << c.what;
    EXPECT_EQ(qn[2], c.k) << c.what;
    EXPECT_EQ(qn[3], c.p) << c.what;
  }
}

// Rigid-rotor eigenvectors are +K/-K combinations of equal weight, so every
// level gets P = +1 or -1, and those built on K = 0 get +1.
TEST_F(CaseBTest, RigidRotorLevelsAllGetAParity) {
  const auto levels = BuildHostLevels(pl(), 0, Rigid(3.0, 2.0, 1.0), {0, 0, 0, 0, 0, 0, 0, 5},
                                      LevelOrder::kAsBuilt);
  ASSERT_EQ(levels.size(), 4u * (1 + 2 + 3 + 4 + 5));
  for (const auto &l : levels) {
    EXPECT_NE(l.qn[3], 0) << "2J=" << l.qn[0] << " N=" << l.qn[1] << " K=" << l.qn[2];
    if (l.qn[2] == 0) {
      EXPECT_EQ(l.qn[3], 1);
    }
    EXPECT_TRUE(l.qn[1] == (l.qn[0] + 1) / 2 || l.qn[1] == (l.qn[0] - 1) / 2);
    EXPECT_LE(std::abs(l.qn[2]), l.qn[1]);
  }
}

// The N = 0 -> N = 1, K = 0 line by hand: J'' = 1/2 only; the recoupling
// factor is -sqrt(1) {0 1/2 1/2; J' 1 1} = -+1/sqrt 6 and <0 0 1 0|1 0> = 1,
// so the strength is (2)(2J'+1)/6 times the population difference: 2/3 for
// J' = 1/2 and 4/3 for J' = 3/2.
TEST_F(CaseBTest, NZeroToNOneStrengthsByHand) {
  const std::vector<double> c = Rigid(3.1, 1.7, 0.9);
  const auto lower = BlockLevels(pl(), 0, c, {1});
  const HostLevel &n0 = LowestLevel(lower);
  ASSERT_EQ(n0.qn[1], 0);
  ASSERT_NEAR(n0.energy, 0.0, 1e-12);
  std::vector<double> p = pl().DefaultParams();
  p[0] = 7.0;
  p[3] = 0.0;
  const double kT = 0.695030241883812 * 7.0;
  const double pop = 1.0 - std::exp(-(1.7 + 0.9) / kT);  // 1_01 lies at B + C
  IntenCaller inten(pl(), p, n0);
  for (int twoJ : {1, 3}) {
    int found = 0;
    for (const auto &up : BlockLevels(pl(), 0, c, {twoJ})) {
      if (up.qn[1] != 1 || up.qn[2] != 0) continue;
      found++;
      EXPECT_NEAR(inten(n0, up), pop * (twoJ + 1) / 3.0, 1e-6) << "2J'=" << twoJ;
    }
    EXPECT_EQ(found, 1);
  }
}

// Without spin-rotation, the fine-structure components of a rotational line
// share its strength: summed over J'' = N'' +- 1/2 and J' = N' +- 1/2 they
// give (2S+1) = 2 times the singlet strength that the internal-rotation
// model computes for the same A, B, C, for every dipole type.
TEST_F(CaseBTest, SpinComponentsSumToTwiceTheSingletStrength) {
  LoadedPlugin singlet(PluginPath("introt"));
  ASSERT_TRUE(singlet.ok()) << singlet.error;
  const double a = 3.1, b = 1.7, c = 0.9;
  std::vector<double> cb = Rigid(a, b, c);
  std::vector<double> ci(11, 0.0);
  ci[0] = a;
  ci[1] = b;
  ci[2] = c;
  std::vector<double> pb = pl().DefaultParams(), pi = singlet.DefaultParams();
  pb[7] = 5;
  pi[7] = 5;  // N up to 4 in both (J < 5 here, 2J < 10 there)
  pb[0] = pi[0] = 20.0;
  pb[3] = pi[3] = 0.0;
  pi[8] = 100;  // no Ka limit
  const auto doublet = BuildHostLevels(pl(), 0, cb, pb, LevelOrder::kAsBuilt);
  const auto rot = BuildHostLevels(singlet, 0, ci, pi, LevelOrder::kAsBuilt);

  for (const char *type : {"a", "b", "c"}) {
    const int w = type[0] - 'a';
    for (int i = 9; i < 12; i++) pb[i] = pi[i] = (i - 9 == w) ? 1.0 : 0.0;
    IntenCaller caseB(pl(), pb, LowestLevel(doublet));
    IntenCaller rotor(singlet, pi, LowestLevel(rot));
    int lines = 0;
    for (const auto &lo : rot) {
      for (const auto &up : rot) {
        const double s1 = rotor(lo, up);
        if (!(s1 > 1e-4)) continue;
        // Case (b) levels of the same N and energy are the two spin
        // components; the energy match is to rounding.
        double sum = 0.0;
        for (const auto &dl : doublet) {
          if (dl.qn[1] != lo.qn[0] || std::fabs(dl.energy - lo.energy) > 1e-9) continue;
          for (const auto &du : doublet) {
            if (du.qn[1] != up.qn[0] || std::fabs(du.energy - up.energy) > 1e-9) continue;
            sum += caseB(dl, du);
          }
        }
        lines++;
        // float strengths: relative precision ~1e-7 per term
        EXPECT_NEAR(sum, 2.0 * s1, 2e-6 * s1)
            << type << "-type " << lo.qn[0] << "," << lo.qn[1] << "," << lo.qn[2] << " -> "
            << up.qn[0] << "," << up.qn[1] << "," << up.qn[2];
      }
    }
    EXPECT_GT(lines, 10) << type;
  }
}

TEST_F(CaseBTest, DeltaJAboveOneGivesNothingAndIsNotCounted) {
  const std::vector<double> c = pl().DefaultConstants(0);
  const auto j1 = BlockLevels(pl(), 0, c, {1});
  const auto j3 = BlockLevels(pl(), 0, c, {3});
  const auto j5 = BlockLevels(pl(), 0, c, {5});
  std::vector<double> p = pl().DefaultParams();
  p[3] = 0.0;
  IntenCaller inten(pl(), p, LowestLevel(j1));
  for (const auto &lo : j1)
    for (const auto &up : j5) EXPECT_EQ(inten(lo, up), 0.0f);
  EXPECT_EQ(inten.counter, 0);
  float best = 0.0f;
  for (const auto &lo : j1)
    for (const auto &up : j3) best = std::max(best, inten(lo, up));
  EXPECT_GT(best, 0.0f);
  EXPECT_EQ(inten.counter, 32);  // every pair of 4 x 8 levels passes the block test
}

// With a restriction switched on only levels whose stored K equals the
// chosen value give lines, on the side the restriction names.
TEST_F(CaseBTest, KFiltersKeepOnlyTheChosenK) {
  std::vector<double> p = pl().DefaultParams();
  p[7] = 4;
  p[3] = 0.0;
  p[9] = 1.0;
  p[10] = 1.0;
  p[11] = 1.0;
  // "Dz" splits +K from -K, so that levels of a negative K exist: a +K/-K
  // combination is labelled with |K|.
  std::vector<double> c = pl().DefaultConstants(0);
  c[3] = 3.0;
  const auto levels = BuildHostLevels(pl(), 0, c, p, LevelOrder::kAsBuilt);
  struct Case {
    int restrictIndex, kIndex, k;
    bool lowerSide;
  } cases[] = {{14, 12, 1, true}, {14, 12, 2, true}, {15, 13, 0, false}, {15, 13, -1, false}};
  for (const Case &c : cases) {
    std::vector<double> q = p;
    q[c.restrictIndex] = 1.0;
    q[c.kIndex] = c.k;
    IntenCaller inten(pl(), q, LowestLevel(levels));
    int kept = 0, wrong = 0;
    for (const auto &lo : levels) {
      for (const auto &up : levels) {
        if (!(inten(lo, up) > 0.0f)) continue;
        kept++;
        if ((c.lowerSide ? lo : up).qn[2] != c.k) wrong++;
      }
    }
    EXPECT_GT(kept, 0) << "K " << c.k;
    EXPECT_EQ(wrong, 0) << "K " << c.k;
    // Switched off, the same K value filters nothing.
    q[c.restrictIndex] = 0.0;
    IntenCaller open(pl(), q, LowestLevel(levels));
    int all = 0;
    for (const auto &lo : levels)
      for (const auto &up : levels) all += open(lo, up) > 0.0f;
    EXPECT_GT(all, kept);
  }
}

TEST_F(CaseBTest, AllWeightsZeroGiveNoLines) {
  std::vector<double> p = pl().DefaultParams();
  p[7] = 3;
  p[3] = 0.0;
  p[9] = p[10] = p[11] = 0.0;
  const auto levels = BuildHostLevels(pl(), 0, pl().DefaultConstants(0), p, LevelOrder::kAsBuilt);
  IntenCaller inten(pl(), p, LowestLevel(levels));
  for (const auto &lo : levels)
    for (const auto &up : levels) EXPECT_EQ(inten(lo, up), 0.0f);
}

// The case (a) model describes the same molecule: with rigid-rotor constants
// and with each spin-rotation constant both give the same levels.
TEST_F(CaseBTest, SameLevelsAsTheCaseAModel) {
  LoadedPlugin caseA(PluginPath("spinrot"));
  ASSERT_TRUE(caseA.ok()) << "spinrot plug-in did not load: " << caseA.error;
  struct Case {
    const char *what;
    int index;
    double value;
  } cases[] = {{"rigid rotor", 0, 0.0}, {"Dk", 6, 1e-4},           {"Djk", 7, 2e-4},
               {"Dj", 8, 3e-5},         {"Eaa", 11, 0.05},         {"Ebb", 12, 0.03},
               {"Ecc", 13, 0.02},       {"1/4(Eab+Eba)", 14, 0.01}};
  for (const Case &k : cases) {
    std::vector<double> c = Rigid(3.0, 1.4, 1.1);
    c[k.index] += k.value;
    for (int twoJ = 1; twoJ <= 11; twoJ += 2) {
      std::vector<int> blk = {twoJ};
      std::vector<double> ca = c;
      const auto b = BlockEigenvalues(pl(), 0, c.data(), blk);
      const auto a = BlockEigenvalues(caseA, 0, ca.data(), blk);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); i++) {
        EXPECT_NEAR(b[i], a[i], 1e-9 * (1.0 + std::fabs(a[i])))
            << k.what << " 2J=" << twoJ << " level " << i;
      }
    }
  }
}

// Spin-rotation mixes N = J + 1/2 and N = J - 1/2 within a block, so the
// two parts of a line interfere; the case (a) model, whose transition
// moment needs no recoupling, must give the same strength for every line.
TEST_F(CaseBTest, SameStrengthsAsTheCaseAModelWhenSpinRotationMixesN) {
  LoadedPlugin caseA(PluginPath("spinrot"));
  ASSERT_TRUE(caseA.ok()) << "spinrot plug-in did not load: " << caseA.error;
  struct Case {
    const char *what;
    int index;
  } cases[] = {{"Eaa", 11}, {"Ebb", 12}, {"Ecc", 13}, {"1/4(Eab+Eba)", 14}};
  for (const Case &k : cases) {
    std::vector<double> c = Rigid(3.0, 1.4, 1.1);
    c[k.index] = 0.04;
    std::vector<double> p = pl().DefaultParams();
    p[7] = 4;
    p[0] = 20.0;
    p[3] = 0.0;
    const auto la = BuildHostLevels(caseA, 0, c, p, LevelOrder::kAsBuilt);
    const auto lb = BuildHostLevels(pl(), 0, c, p, LevelOrder::kAsBuilt);
    for (int type = 0; type < 3; type++) {
      for (int i = 9; i < 12; i++) p[i] = (i - 9 == type) ? 1.0 : 0.0;
      IntenCaller ia(caseA, p, LowestLevel(la)), ib(pl(), p, LowestLevel(lb));
      // The same level in the other basis: same block, same energy.
      auto partner = [&](const HostLevel &l) -> const HostLevel * {
        for (const auto &x : lb)
          if (x.qn[0] == l.qn[0] && std::fabs(x.energy - l.energy) < 1e-8) return &x;
        return nullptr;
      };
      int lines = 0;
      for (const auto &lo : la) {
        for (const auto &up : la) {
          const float sa = ia(lo, up);
          if (!(sa > 1e-3f)) continue;
          const HostLevel *blo = partner(lo), *bup = partner(up);
          ASSERT_TRUE(blo && bup);
          lines++;
          // float strengths: a few units in the last place of each.
          EXPECT_NEAR(ib(*blo, *bup), sa, 2e-6 * sa)
              << k.what << " " << char('a' + type) << "-type 2J " << lo.qn[0] << " -> " << up.qn[0]
              << " at " << up.energy - lo.energy;
        }
      }
      EXPECT_GT(lines, 50) << k.what;
    }
  }
}

// The strength of one pair with every 6j symbol and Clebsch-Gordan coefficient
// evaluated where it is used, in the order of the sums the model defines: the
// reference for the plug-in, which keeps these factors in tables and skips
// pairs that its bound proves too weak. Both must store the same float, bit
// for bit.
class DirectStrength {
 public:
  DirectStrength(const std::vector<double> &p, double e0)
      : e0_(e0),
        kB_(kestrel::models::BoltzmannConstant(p[6])),
        weights_(kestrel::models::WeightsFromParams(p.data())) {}

  // The stored strength: 0 below the threshold p[3].
  float operator()(const std::vector<double> &p, double eLo, const std::vector<double> &vLo,
                   int twoJLo, double eUp, const std::vector<double> &vUp, int twoJUp) const {
    float stored = 0.0f;
    kestrel::models::StoreStrength(&stored, Unrounded(p, eLo, vLo, twoJLo, eUp, vUp, twoJUp), p[3]);
    return stored;
  }

  // The strength in double precision, before the threshold.
  double Unrounded(const std::vector<double> &p, double eLo, const std::vector<double> &vLo,
                   int twoJLo, double eUp, const std::vector<double> &vUp, int twoJUp) const {
    const auto &w = weights_;
    const int topLo = (twoJLo + 1) / 2, topUp = (twoJUp + 1) / 2;
    auto component = [](const std::vector<double> &v, int top, int n, int k) {
      return n == top ? v[k + top] : v[k + 3 * top];
    };
    double t[3] = {0.0, 0.0, 0.0};  // q = -1, 0, +1
    for (int nLo : {topLo, topLo - 1}) {
      for (int nUp : {topUp, topUp - 1}) {
        if (std::abs(nUp - nLo) > 1 || (nLo == 0 && nUp == 0)) continue;
        const double phase = (topLo + nUp) % 2 == 0 ? 1.0 : -1.0;
        const double r = phase * std::sqrt(2.0 * nLo + 1.0) *
                         SixJ(nLo, 0.5 * twoJLo, 0.5, 0.5 * twoJUp, nUp, 1.0);
        if (r == 0.0) continue;
        for (int q = -1; q <= 1; q++) {
          if (q == 0 ? !w.aOn : !w.bcOn) continue;
          double sum = 0.0;
          for (int k = std::max(-nLo, -nUp - q); k <= std::min(nLo, nUp - q); k++) {
            const double lower = component(vLo, topLo, nLo, k);
            if (lower == 0.0) continue;
            sum += ClebschGordan1(nLo, 1.0, nUp, k, q, k + q) * lower *
                   component(vUp, topUp, nUp, k + q);
          }
          t[q + 1] += r * sum;
        }
      }
    }
    return kestrel::models::PopulationDifference(kB_ * p[0], e0_, eLo, eUp) *
           ((twoJLo + 1.0) * (twoJUp + 1.0)) *
           kestrel::models::MomentSquared(w, t[1], t[0] - t[2], t[0] + t[2]);
  }

 private:
  double e0_;
  double kB_;
  kestrel::models::DipoleWeights weights_;
};

// Unit vector of a block's 4N components with a few exact zeros, which the
// sums pass over.
std::vector<double> RandomUnitVector(std::mt19937 &rng, int twoJ) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(static_cast<size_t>(2 * (twoJ + 1)));
  double norm = 0.0;
  for (size_t i = 0; i < v.size(); i++) {
    v[i] = u(rng);
    if (i > 0 && std::fabs(v[i]) < 0.1) v[i] = 0.0;  // the first stays, so the norm is not 0
    norm += v[i] * v[i];
  }
  for (double &x : v) x /= std::sqrt(norm);
  return v;
}

// Random eigenvector-like pairs for every Delta J from J'' = 1/2 to well past
// the range the plug-in keeps its angular factors for (2J'' up to 255, so
// both sides of that edge are taken too), for each dipole type, each at four
// thresholds: 0, a typical minimum intensity, exactly the strength (kept,
// since the test is "at least") and just above it (dropped). Lower levels sit
// up to a few hundred kT above the reference, so at the typical threshold the
// plug-in's bound is what decides most pairs.
TEST_F(CaseBTest, StrengthsAreBitForBitTheDirectEvaluationAtEveryJ) {
  std::vector<int> twoJs;
  for (int twoJ = 1; twoJ <= 61; twoJ += 2) twoJs.push_back(twoJ);
  for (int twoJ : {127, 129, 199, 201, 251, 253, 255, 257, 259, 261, 301, 401, 513, 601})
    twoJs.push_back(twoJ);
  struct Weights {
    const char *what;
    double a, b, c;
  } weights[] = {{"a", 1.0, 0.0, 0.0}, {"b+c", 0.0, 1.0, 0.5}, {"a+b+c", 1.0, 0.4, 0.3}};
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> energy(0.0, 400.0);
  constexpr double kTypical = 1e-6;
  int kept = 0, rejected = 0;  // at the typical threshold, pairs of a nonzero strength
  for (const Weights &wt : weights) {
    std::vector<double> p = pl().DefaultParams();
    p[0] = 2.0;  // kT ~ 1.4 cm-1
    p[9] = wt.a;
    p[10] = wt.b;
    p[11] = wt.c;
    const double e0 = 0.0;
    DirectStrength direct(p, e0);
    int counter = 0, flag = 0;
    {
      std::vector<double> v = RandomUnitVector(rng, 1);
      int qn[4] = {1, 1, 0, 1};
      float s = 0.0f;
      pl().Inten(&counter, &flag, p.data(), e0, 0, v.data(), qn, e0, 0, v.data(), qn, &s);
    }
    flag = 1;
    for (int twoJLo : twoJs) {
      for (int twoJUp : {twoJLo - 2, twoJLo, twoJLo + 2}) {
        if (twoJUp < 1) continue;
        for (int trial = 0; trial < 4; trial++) {
          std::vector<double> vLo = RandomUnitVector(rng, twoJLo);
          std::vector<double> vUp = RandomUnitVector(rng, twoJUp);
          // The first and the last trial keep the lower level populated
          // enough for a line; the last also has it below the upper one.
          const bool strongest = trial == 3;
          const double eLo = trial == 0 || strongest ? energy(rng) / 100.0 : energy(rng);
          const double eUp = eLo + energy(rng) - (strongest ? 0.0 : 50.0);
          if (strongest) {
            // The strongest pair of single basis functions with the lower one
            // at K = N'': as close as such pairs come to the largest strength
            // a pair can have, where a bound that is too tight shows.
            std::fill(vLo.begin(), vLo.end(), 0.0);
            vLo[static_cast<size_t>(2 * ((twoJLo + 1) / 2))] = 1.0;
            std::vector<double> best;
            double bestS = -1.0;
            const int topLo = (twoJLo + 1) / 2, topUp = (twoJUp + 1) / 2;
            for (size_t i = 0; i < vUp.size(); i++) {
              // Only K' = K'' + q, q in {-1, 0, +1}, can couple.
              const int kUp =
                  static_cast<int>(i) - (static_cast<int>(i) <= 2 * topUp ? topUp : 3 * topUp);
              if (std::abs(kUp - topLo) > 1) continue;
              std::vector<double> single(vUp.size(), 0.0);
              single[i] = 1.0;
              const double si = direct.Unrounded(p, eLo, vLo, twoJLo, eUp, single, twoJUp);
              if (si > bestS) {
                bestS = si;
                best = single;
              }
            }
            vUp = best;
          }
          int qnLo[4] = {twoJLo, (twoJLo + 1) / 2, 0, 1};
          int qnUp[4] = {twoJUp, (twoJUp + 1) / 2, 0, 1};
          const double s = direct.Unrounded(p, eLo, vLo, twoJLo, eUp, vUp, twoJUp);
          if (s >= kTypical) {
            kept++;
          } else if (s > 0.0) {
            rejected++;
          }
          std::vector<double> thresholds = {0.0, kTypical};
          float stored = 0.0f;
          kestrel::models::StoreStrength(&stored, s, 0.0);
          if (stored > 0.0f) {
            thresholds.push_back(s);
            thresholds.push_back(std::nextafter(s, INFINITY));
          }
          for (double threshold : thresholds) {
            p[3] = threshold;
            const float expected = direct(p, eLo, vLo, twoJLo, eUp, vUp, twoJUp);
            float got = -1.0f;
            pl().Inten(&counter, &flag, p.data(), eLo, 0, vLo.data(), qnLo, eUp, 0, vUp.data(),
                       qnUp, &got);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
                << wt.what << "-type 2J'' " << twoJLo << " 2J' " << twoJUp << " trial " << trial
                << " threshold " << threshold << ": " << got << " vs " << expected;
          }
        }
      }
    }
  }
  // Enough lines and enough pairs below the threshold for the comparison to
  // mean something.
  EXPECT_GT(kept, 200);
  EXPECT_GT(rejected, 500);
}

// The host's own pair loop over real levels, with spin-rotation mixing N,
// matches the direct evaluation for every pair at a threshold that keeps
// some lines and drops the rest.
TEST_F(CaseBTest, HostSweepStoresTheDirectlyEvaluatedStrengths) {
  std::vector<double> p = pl().DefaultParams();
  p[0] = 30.0;
  p[3] = 1e-3;
  p[7] = 9;
  p[9] = 1.0;
  p[10] = 0.5;
  p[11] = 0.25;
  std::vector<HostLevel> levels = BuildHostLevels(pl(), 0, AllTerms(), p, LevelOrder::kLowestFirst);
  const PairSweep sweep = SweepPairs(pl(), p, 0, levels, 0, levels, 0.0);
  DirectStrength direct(p, levels.front().energy);
  int lines = 0, dropped = 0;
  for (size_t g = 0; g < levels.size(); g++) {
    for (size_t x = 0; x < levels.size(); x++) {
      const HostLevel &lo = levels[g], &up = levels[x];
      const float got = sweep.strength[g * levels.size() + x];
      float want = 0.0f;
      if (std::abs(up.qn[0] - lo.qn[0]) < 3) {
        want = direct(p, lo.energy, lo.vector, lo.qn[0], up.energy, up.vector, up.qn[0]);
        if (want > 0.0f) {
          lines++;
        } else {
          dropped++;
        }
      }
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
          << "pair " << g << " -> " << x << ": " << got << " vs " << want;
    }
  }
  EXPECT_GT(lines, 100);
  EXPECT_GT(dropped, 1000);
}

}  // namespace
}  // namespace kestrel::test
