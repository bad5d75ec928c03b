// Tests of the symmetric-rotor Jahn-Teller plug-in, loaded with dlopen and
// driven as the host drives it. Expected values come from closed forms or
// were worked out by hand from the matrix formulas (x, the signs and the h
// factors of every entry are noted beside it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loaded_plugin.h"
#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

constexpr int k2A = 0;
constexpr int k2E = 1;
constexpr int kConstants = 22;
const char *const kDisplayName = "Sym.Rotor&JT(A-E,I=1/2,S=1/2,C3v)";

// Boltzmann constant in cm-1 per kelvin as every Kestrel model uses it (the
// plug-in derives it from k/h; this is the tabulated quotient).
constexpr double kBoltzmannWavenumberPerK = 0.695030241883812;

// Matrix entries are sums of a few dozen products of O(1..1e3) numbers; a
// relative 1e-12 is far below any transcription slip and far above rounding.
double Tolerance(double scale) { return 1e-12 * (1.0 + std::fabs(scale)); }

class SymtopJt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(PluginPath("symtop_jt")); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(plugin_->ok()) << plugin_->error; }

  const LoadedPlugin &P() const { return *plugin_; }

  RowMatrix Matrix(std::vector<double> c, int twoJ, int parity) const {
    std::vector<int> blk = {twoJ, parity};
    RowMatrix m(P().HamSize(k2A, blk.data()));
    LabelRows labels(m.n, 2);
    P().Hamilt(k2A, c.data(), blk.data(), m.get(), labels.get());
    return m;
  }

  static LoadedPlugin *plugin_;
};
LoadedPlugin *SymtopJt::plugin_ = nullptr;

// ---------------------------------------------------------------------------
// Names, defaults and the block sequence.

TEST_F(SymtopJt, NameMatchesTheEntryInTheGeneratedIni) {
  EXPECT_STREQ(P().Name(), kDisplayName);
  // The ini lists lib<i>=<display name> under [Models] and lib<i>=<path>
  // under [DllLibs]; find our library's key and compare its display name.
  std::ifstream ini(KESTREL_BUILD_INI);
  ASSERT_TRUE(ini) << KESTREL_BUILD_INI;
  std::map<std::string, std::string> models, libs;
  std::string line, section;
  while (std::getline(ini, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    (section == "[Models]" ? models : libs)[line.substr(0, eq)] = line.substr(eq + 1);
  }
  std::string key;
  for (const auto &[k, path] : libs)
    if (path.size() >= 12 && path.substr(path.size() - 12) == "symtop_jt.so") key = k;
  ASSERT_FALSE(key.empty()) << "symtop_jt is not listed in kestrel.ini";
  EXPECT_EQ(models[key], kDisplayName);
}

TEST_F(SymtopJt, NamesAndDefaults) {
  EXPECT_EQ(P().StaNum(), 2);
  EXPECT_STREQ(P().StName(0), "2A");
  EXPECT_STREQ(P().StName(1), "2E");
  EXPECT_STREQ(P().StName(2), "State");

  const char *const names[kConstants] = {"A",
                                         "B",
                                         "Dk",
                                         "Dnk",
                                         "Dn",
                                         "A zeta_t",
                                         "eta_e zeta_t",
                                         "eta_K zeta_t",
                                         "a zeta_e d",
                                         "a_D zeta_e d",
                                         "eps_aa",
                                         "eps_bc",
                                         "eps_1",
                                         "eps_2a",
                                         "eps_2b",
                                         "h_1",
                                         "h_2",
                                         "h_1N",
                                         "h_2N",
                                         "h_1K",
                                         "h_2K",
                                         "h_4"};
  for (int type : {k2A, k2E}) {
    EXPECT_EQ(P().ConNum(type), kConstants);
    for (int i = 0; i < kConstants; i++) EXPECT_STREQ(P().ConName(type, i), names[i]) << i;
    EXPECT_STREQ(P().ConName(type, kConstants), "Constant");
  }
  EXPECT_EQ(P().ConNum(2), 0);

  // Defaults: only A and B for 2A; A, B and the spin-orbit constant for 2E.
  std::vector<double> expected2A(kConstants, 0.0), expected2E(kConstants, 0.0);
  expected2A[0] = 5.5;
  expected2A[1] = 0.23;
  expected2E[0] = 5.0;
  expected2E[1] = 0.25;
  expected2E[8] = 600.0;
  std::vector<double> c(kConstants + 1, -7.0);  // InitCo must clear, and stop at 22
  P().InitCo(k2A, c.data());
  EXPECT_EQ(std::vector<double>(c.begin(), c.begin() + kConstants), expected2A);
  EXPECT_EQ(c[kConstants], -7.0);
  P().InitCo(k2E, c.data());
  EXPECT_EQ(std::vector<double>(c.begin(), c.begin() + kConstants), expected2E);

  ASSERT_EQ(P().ParNum(), 14);
  const std::vector<double> params = {3.0, 0.004, 0.0, 0.005, 100.0, 0.0005, 0.0,
                                      5.5, 6.0,   3.0, 2.0,   -6.0,  1.0,    0.0};
  EXPECT_EQ(P().DefaultParams(), params);
  const char *const parNames[] = {"Jmax",
                                  "Kmax",
                                  "Nuc Spin Symm",
                                  "Nuc Spin Wt",
                                  "Kmin",
                                  "Int. of Perpendicular",
                                  "Int. of Parallel"};
  for (int i = 7; i < 14; i++) EXPECT_STREQ(P().ParName(i), parNames[i - 7]);
  EXPECT_STREQ(P().ParName(6), "Parameter");
  EXPECT_STREQ(P().ParName(14), "Parameter");

  const char *const qnNames[] = {"J", "Parity", "K", "Sigma", "QN"};
  const int bases[] = {2, 1, 1, 2};
  for (int type : {k2A, k2E}) {
    EXPECT_EQ(P().QNnumG(type), 2);
    EXPECT_EQ(P().QNnumB(type), 2);
    for (int i = 0; i < 5; i++) EXPECT_STREQ(P().QNName(type, i), qnNames[i]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(P().QNBase(type, i), bases[i]);
  }
  EXPECT_STREQ(P().QNName(2, 0), "State");
  EXPECT_EQ(P().QNBase(2, 0), 0);
  EXPECT_EQ(P().QNnumG(2), 0);
  EXPECT_EQ(P().QNnumB(2), 0);
}

struct JmaxCase {
  double jmax;
  int blocks;  // blocks the host's counting pass visits
};
void PrintTo(const JmaxCase &c, std::ostream *os) { *os << "Jmax " << c.jmax; }

class BlockSequence : public SymtopJt, public ::testing::WithParamInterface<JmaxCase> {};

// (1/2, -), (1/2, +), (3/2, -), ... up to the truncation of 2 Jmax, with
// 4J + 2 functions each; the first block counts even when Jmax excludes it.
TEST_P(BlockSequence, RunsThroughJAndParityAsTheHostCountsThem) {
  for (int type : {k2A, k2E}) {
    std::vector<double> params = P().DefaultParams();
    params[7] = GetParam().jmax;
    std::vector<int> blk = {99, 99};
    P().StartQN(type, blk.data());
    std::vector<std::pair<int, int>> seen;
    int total = 0;
    do {
      seen.emplace_back(blk[0], blk[1]);
      total += P().HamSize(type, blk.data());
      P().NextQN(type, blk.data(), params.data());
    } while (P().ContQN(type, blk.data(), params.data()));

    std::vector<std::pair<int, int>> expected;
    int expectedTotal = 0;
    for (int i = 0; i < GetParam().blocks; i++) {
      const int twoJ = 1 + 2 * (i / 2);
      expected.emplace_back(twoJ, i % 2 == 0 ? -1 : 1);
      expectedTotal += 2 * twoJ + 2;
    }
    EXPECT_EQ(seen, expected) << "type " << type;
    EXPECT_EQ(total, expectedTotal);
  }
}

// Test names allow only letters, digits and '_', so "5.5" becomes "Jmax5_5".
std::string JmaxCaseName(const ::testing::TestParamInfo<JmaxCase> &info) {
  std::ostringstream text;
  text << info.param.jmax;
  std::string name = "Jmax";
  for (char ch : text.str()) {
    if (ch == '-') {
      name += "Minus";
    } else {
      name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Jmax, BlockSequence,
                         ::testing::Values(JmaxCase{5.5, 12}, JmaxCase{5.9, 12}, JmaxCase{6.5, 14},
                                           JmaxCase{0.0, 1}),
                         JmaxCaseName);

TEST_F(SymtopJt, UnknownStateTypeHasNoBlocks) {
  int sentinel[2] = {-5, -5};
  P().StartQN(2, sentinel);
  EXPECT_EQ(sentinel[0], -5);
  EXPECT_EQ(sentinel[1], -5);
  int blk[2] = {3, -1};
  EXPECT_EQ(P().HamSize(2, blk), 0);
  EXPECT_EQ(P().HamSize(-1, blk), 0);
  std::vector<double> params = P().DefaultParams();
  EXPECT_EQ(P().ContQN(2, blk, params.data()), 0);
}

// ---------------------------------------------------------------------------
// The matrix.

struct RotorCase {
  const char *name;
  double a, b, spinOrbit;  // A, B, "a zeta_e d"
};
void PrintTo(const RotorCase &c, std::ostream *os) { *os << c.name; }

class RotorLimit : public SymtopJt, public ::testing::WithParamInterface<RotorCase> {};

// Closed forms of the symmetric top with spin one half. Without spin-orbit:
// B N(N+1) + (A - B) K^2 for N = J -+ 1/2, |K| <= N, every K sign in each
// parity block. With spin-orbit a: per K (|K| < J + 1/2) the 2 x 2 problem of
// Sigma = -+1/2 gives B(J(J+1) - K^2 + 1/4) + A K^2 -+ sqrt((B K - a/2)^2 +
// B^2 (J(J+1) - K^2 + 1/4)); K = -+(J + 1/2) stand alone at
// B(J + 1/2) + A (J + 1/2)^2 +- a/2.
TEST_P(RotorLimit, BlockEigenvaluesMatchClosedForm) {
  const RotorCase &rc = GetParam();
  std::vector<double> c(kConstants, 0.0);
  c[0] = rc.a;
  c[1] = rc.b;
  c[8] = rc.spinOrbit;
  for (int type : {k2A, k2E}) {
    for (int twoJ = 1; twoJ <= 15; twoJ += 2) {
      const double J = 0.5 * twoJ;
      const double jj = J * (J + 1.0);
      std::vector<double> expected;
      if (rc.spinOrbit == 0.0) {
        for (double N : {J - 0.5, J + 0.5})
          for (double K = -N; K <= N; K += 1.0)
            expected.push_back(rc.b * N * (N + 1.0) + (rc.a - rc.b) * K * K);
      } else {
        for (double K = -(J - 0.5); K <= J - 0.5; K += 1.0) {
          const double mean = rc.b * (jj - K * K + 0.25) + rc.a * K * K;
          const double half = rc.b * K - rc.spinOrbit / 2.0;
          const double root = std::sqrt(half * half + rc.b * rc.b * (jj - K * K + 0.25));
          expected.push_back(mean - root);
          expected.push_back(mean + root);
        }
        const double edge = rc.b * (J + 0.5) + rc.a * (J + 0.5) * (J + 0.5);
        expected.push_back(edge + rc.spinOrbit / 2.0);
        expected.push_back(edge - rc.spinOrbit / 2.0);
      }
      std::sort(expected.begin(), expected.end());
      for (int parity : {-1, 1}) {
        std::vector<int> blk = {twoJ, parity};
        const std::vector<double> got = BlockEigenvalues(P(), type, c.data(), blk);
        ASSERT_EQ(got.size(), expected.size()) << "2J " << twoJ;
        for (size_t i = 0; i < got.size(); i++)
          // The QL solver is accurate to a few ulps of the largest level.
          EXPECT_NEAR(got[i], expected[i], 1e-9 * (1.0 + std::fabs(expected.back())))
              << "type " << type << " 2J " << twoJ << " parity " << parity << " level " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Constants, RotorLimit,
                         ::testing::Values(RotorCase{"Prolate", 5.5, 0.23, 0.0},
                                           RotorCase{"Oblate", 0.2, 1.3, 0.0},
                                           RotorCase{"SpinOrbit", 5.0, 0.25, 600.0},
                                           RotorCase{"NegativeSpinOrbit", 5.0, 0.25, -3.7}),
                         [](const auto &info) { return std::string(info.param.name); });

// Diagonal and spin-uncoupling elements of block (3/2, -), all non-parity
// constants distinct and nonzero. Functions: b=0 (K=-2, S=+1/2, P=-3/2),
// b=1 (-1, -1/2, -3/2), b=3 (0, -1/2, -1/2), b=5 (1, -1/2, 1/2),
// b=6 (1, +1/2, 3/2), b=7 (2, -1/2, 3/2); J(J+1) = 15/4, G = 2.
TEST_F(SymtopJt, DiagonalAndSpinUncouplingElements) {
  const double A = 5.1, B = 0.37, Dk = 0.013, Dnk = 0.029, Dn = 0.0031, Azt = 1.7, eta = 0.41,
               etaK = 0.057, aso = 23.0, aD = 0.9, eaa = 0.61, ebc = 0.83;
  const std::vector<double> c = {A,   B, Dk, Dnk, Dn, Azt, eta, etaK, aso, aD, eaa,
                                 ebc, 0, 0,  0,   0,  0,   0,   0,    0,   0,  0};
  struct Entry {
    int row, col;
    double value;
  };
  const Entry entries[] = {
      // Nd = 6, K^4 = 16
      {0, 0,
       2 * B + 4 * A - 8 * etaK - 12 * eta + 4 * Azt + aso / 2 + 2 * aD - eaa - 36 * Dn - 24 * Dnk -
           16 * Dk - ebc / 2},
      // Nd = 3
      {1, 1,
       2 * B + A - etaK - 3 * eta + 2 * Azt - aso / 2 - aD / 2 + eaa / 2 - 12 * Dn - 3 * Dnk - Dk -
           ebc / 2},
      {3, 3, 4 * B - aso / 2 - 20 * Dn - ebc / 2},
      // Nd = 5
      {5, 5,
       4 * B + A + etaK + 5 * eta - 2 * Azt - aso / 2 - aD / 2 - eaa / 2 - 28 * Dn - 5 * Dnk - Dk -
           ebc / 2},
      // Nd = 3
      {6, 6,
       2 * B + A + etaK + 3 * eta - 2 * Azt + aso / 2 + aD / 2 + eaa / 2 - 12 * Dn - 3 * Dnk - Dk -
           ebc / 2},
      // Nd = 6
      {7, 7,
       2 * B + 4 * A + 8 * etaK + 12 * eta - 4 * Azt - aso / 2 - 2 * aD - eaa - 36 * Dn - 24 * Dnk -
           16 * Dk - ebc / 2},
      // K = -1: h(-3/2) = sqrt(3)
      {1, 2, -std::sqrt(3.0) * (B - eta - ebc / 2 - 8 * Dn - Dnk)},
      // K = 0: h(-1/2) = 2
      {3, 4, -2.0 * (B - ebc / 2 - 8 * Dn)},
      // K = 1: h(1/2) = sqrt(3)
      {5, 6, -std::sqrt(3.0) * (B + eta - ebc / 2 - 8 * Dn - Dnk)},
  };
  for (int parity : {-1, 1}) {
    RowMatrix m = Matrix(c, 3, parity);
    for (const Entry &e : entries) {
      EXPECT_NEAR(m.at(e.row, e.col), e.value, Tolerance(e.value))
          << "(" << e.row << "," << e.col << ") parity " << parity;
      EXPECT_EQ(m.at(e.col, e.row), m.at(e.row, e.col));
    }
  }
}

// Parity-dependent constants, distinct so that a term taken from the wrong
// constant shows.
constexpr double kEps1 = 0.3, kEps2a = 0.7, kEps2b = 1.1, kH1 = 1.3, kH2 = 1.7, kH1N = 1.9,
                 kH2N = 2.3, kH1K = 2.9, kH2K = 3.1, kH4 = 3.7;

struct ParityEntry {
  const char *rule;
  int twoJ, row, col;
  double value;  // for parity +1; every parity term is odd in the parity
};

// Block 5/2 (n = 12, J(J+1) = 35/4): h(-5/2) = sqrt5, h(-3/2) = sqrt8,
// h(-1/2) = 3, h(1/2) = sqrt8, h(3/2) = sqrt5. Block 1/2 (n = 4):
// h(-1/2) = 1. For each entry: a, x, and s = (-1)^(J-x).
const ParityEntry kParityEntries[] = {
    // a=7, x=1/2, s=+1
    {"R1", 5, 6, 10, -3.0 * std::sqrt(40.0) * kH1N},
    // a=9, x=3/2, s=-1
    {"R1", 5, 8, 8, 24.0 * kH1N},
    // a=5, x=5/2, s'=-1
    {"R2", 5, 4, 11, -std::sqrt(40.0) * (5 * kH1K + 12 * kH1N + kH1)},
    // a=7, x=3/2, s'=+1
    {"R2", 5, 6, 9, 3.0 * std::sqrt(8.0) * (2 * kH1K + 11 * kH1N + kH1)},
    // a=6, x=-1/2, s'=+1
    {"R3", 5, 5, 10, std::sqrt(40.0) * (2 * kH1K + 9 * kH1N + kH1)},
    // a=8, x=1/2, s'=-1
    {"R3", 5, 7, 8, -3.0 * std::sqrt(8.0) * (kH1K + 10 * kH1N + kH1)},
    // a=4, x=-3/2, s=+1
    {"R4", 5, 3, 11, std::sqrt(5.0) * (10 * kH1K + 24 * kH1N + 2 * kH1 - kEps1)},
    // a=6, x=-1/2, s=-1
    {"R4", 5, 5, 9, -std::sqrt(8.0) * (4 * kH1K + 27 * kH1N + 2 * kH1 - kEps1)},
    // a=8, x=1/2, s=+1
    {"R4", 5, 7, 7, 3.0 * (2 * kH1K + 28 * kH1N + 2 * kH1 - kEps1)},
    // a=2, x=-5/2, s'=+1
    {"R5", 5, 1, 7, -3.0 * std::sqrt(40.0) * kH2N},
    // a=4, x=-3/2, s'=-1
    {"R5", 5, 3, 5, 3.0 * std::sqrt(8.0) * kH2N},
    // a=2, x=-5/2, s'=+1, 2x+2 = -3
    {"R6", 5, 1, 8, std::sqrt(5.0) * (7.5 * kH2K + 24 * kH2N + 3 * kH2 + kEps2b)},
    // a=4, x=-3/2, s'=-1, 2x+2 = -1
    {"R6", 5, 3, 6, -std::sqrt(8.0) * (0.5 * kH2K + 9 * kH2N + kH2 + kEps2b)},
    // a=1, x=3/2, s'=+1, 2x+2 = 5
    {"R7", 5, 0, 9, -std::sqrt(5.0) * (5 * (6.5 * kH2K + 12 * kH2N + kH2) - kEps2b)},
    // a=3, x=1/2, s'=-1, 2x+2 = 3
    {"R7", 5, 2, 7, std::sqrt(8.0) * (3 * (2.5 * kH2K + 11 * kH2N + kH2) - kEps2b)},
    // a=5, x=-1/2, s'=+1, 2x+2 = 1
    {"R7", 5, 4, 5, -3.0 * ((0.5 * kH2K + 10 * kH2N + kH2) - kEps2b)},
    // a=1, x=-5/2, s=-1
    {"R8", 5, 0, 10, 5.0 * (6.5 * kH2K + 12 * kH2N + kH2 - kEps2a)},
    // a=3, x=-3/2, s=+1
    {"R8", 5, 2, 8, -3.0 * (2.5 * kH2K + 16 * kH2N + kH2 - kEps2a)},
    // a=5, x=-1/2, s=-1
    {"R8", 5, 4, 6, 0.5 * kH2K + 18 * kH2N + kH2 - kEps2a},
    // a=2, x=-5/2, s'=+1
    {"R9", 5, 1, 2, 24.0 * std::sqrt(5.0) * kH4},
    // a=1, x=-3/2, s'=-1
    {"R10", 5, 0, 3, -24.0 * std::sqrt(5.0) * kH4},
    // a=1, x=-5/2, s=-1
    {"R11", 5, 0, 4, 12.0 * std::sqrt(40.0) * kH4},
    // a=3, x=-3/2, s=+1
    {"R11", 5, 2, 2, -96.0 * kH4},
    // Block 1/2: R4 lands on the last diagonal entry. a=4, x=1/2, s=+1
    {"R4", 1, 3, 3, 2 * kH1K + 4 * kH1N + 2 * kH1 - kEps1},
    // a=1, x=-1/2, s'=+1, 2x+2 = 1
    {"R7", 1, 0, 1, -(0.5 * kH2K + 2 * kH2N + kH2 - kEps2b)},
    // a=1, x=-1/2, s=-1
    {"R8", 1, 0, 2, 0.5 * kH2K + 2 * kH2N + kH2 - kEps2a},
};

// Every upper-triangle entry of blocks 1/2 and 5/2 with only the parity
// constants set: the listed ones by hand, all others exactly 0, lower
// triangle the mirror. A rule writing to a wrong row or column, with a wrong
// sign or step, or from a wrong constant fails here.
TEST_F(SymtopJt, ParityDependentElementsMatchHandValues) {
  std::vector<double> c(kConstants, 0.0);
  c[12] = kEps1;
  c[13] = kEps2a;
  c[14] = kEps2b;
  c[15] = kH1;
  c[16] = kH2;
  c[17] = kH1N;
  c[18] = kH2N;
  c[19] = kH1K;
  c[20] = kH2K;
  c[21] = kH4;
  for (int twoJ : {1, 5}) {
    for (int parity : {-1, 1}) {
      RowMatrix m = Matrix(c, twoJ, parity);
      for (int i = 0; i < m.n; i++) {
        for (int j = i; j < m.n; j++) {
          double expected = 0.0;
          std::string rule = "none";
          for (const ParityEntry &e : kParityEntries) {
            if (e.twoJ == twoJ && e.row == i && e.col == j) {
              expected += parity * e.value;
              rule = e.rule;
            }
          }
          EXPECT_NEAR(m.at(i, j), expected, Tolerance(expected))
              << rule << " 2J " << twoJ << " parity " << parity << " (" << i << "," << j << ")";
          EXPECT_EQ(m.at(j, i), m.at(i, j));
        }
      }
    }
  }
}

// dH/dc_k through DHamilt equals H(c + e_k) - H(c) for every constant, in
// blocks where every rule is active; a constant index outside the list
// gives a zero matrix.
TEST_F(SymtopJt, DerivativeMatrixIsDifferenceOfTwoMatrices) {
  std::vector<double> c(kConstants);
  for (int i = 0; i < kConstants; i++) c[i] = 0.3 + 0.17 * i * (i % 2 == 0 ? 1.0 : -1.0);
  for (int type : {k2A, k2E}) {
    for (int twoJ : {1, 5, 9}) {
      for (int parity : {-1, 1}) {
        const RowMatrix base = Matrix(c, twoJ, parity);
        for (int k = -1; k <= kConstants; k++) {
          std::vector<int> blk = {twoJ, parity};
          RowMatrix d(base.n);
          for (double &x : d.storage) x = 99.0;  // DHamilt must overwrite all
          std::vector<double> unused(kConstants, 1234.0);
          P().DHamilt(type, unused.data(), blk.data(), d.get(), k);
          std::vector<double> shifted = c;
          if (k >= 0 && k < kConstants) shifted[k] += 1.0;
          const RowMatrix plus = Matrix(shifted, twoJ, parity);
          for (int i = 0; i < base.n; i++) {
            for (int j = 0; j < base.n; j++) {
              const double diff = plus.rows[i][j] - base.rows[i][j];
              // The difference of two large entries loses a few ulps of them.
              EXPECT_NEAR(d.at(i, j), diff, 1e-10 * (1.0 + std::fabs(base.rows[i][j])))
                  << "k " << k << " 2J " << twoJ << " (" << i << "," << j << ")";
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Assign.

struct AssignCase {
  const char *name;
  int type, twoJ, parity, k;
  std::vector<double> vector;
  int sigmaIn;
  int sigmaOut;
  double scale;  // every component multiplied by this
};
void PrintTo(const AssignCase &c, std::ostream *os) { *os << c.name; }

class AssignRule : public SymtopJt, public ::testing::WithParamInterface<AssignCase> {};

// For 2A the Sigma label follows the relative sign of the two spin functions
// of the level's K; a K = 0 level survives (scaled by sqrt 2) only in the
// parity (-1)^p, p = J + Sigma + 1/2, and is zeroed in the other.
TEST_P(AssignRule, RelabelsSigmaAndKeepsOnlyTheAllowedKZeroParity) {
  const AssignCase &ac = GetParam();
  std::vector<double> v = ac.vector;
  std::vector<int> qn = {ac.twoJ, ac.parity, ac.k, ac.sigmaIn};
  P().Assign(ac.type, v.data(), qn.data(), 0);
  EXPECT_EQ(qn[0], ac.twoJ);
  EXPECT_EQ(qn[1], ac.parity);
  EXPECT_EQ(qn[2], ac.k);
  EXPECT_EQ(qn[3], ac.sigmaOut);
  for (size_t i = 0; i < v.size(); i++) EXPECT_DOUBLE_EQ(v[i], ac.scale * ac.vector[i]) << i;
}

const double kRoot2 = std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, AssignRule,
    ::testing::Values(
        // J = 1/2, K = 0 functions at 1 and 2. Same sign: Sigma -1/2, p = 0.
        AssignCase{"HalfSameSignEven", 0, 1, 1, 0, {0.1, 0.6, 0.7, 0.2}, 1, -1, kRoot2},
        AssignCase{"HalfSameSignOdd", 0, 1, -1, 0, {0.1, 0.6, 0.7, 0.2}, 1, -1, 0.0},
        // Opposite sign: Sigma +1/2, p = 1.
        AssignCase{"HalfOppositeSignOdd", 0, 1, -1, 0, {0.1, 0.6, -0.7, 0.2}, -1, 1, kRoot2},
        AssignCase{"HalfOppositeSignEven", 0, 1, 1, 0, {0.1, 0.6, -0.7, 0.2}, -1, 1, 0.0},
        // A zero component counts as the same sign.
        AssignCase{"HalfZeroComponent", 0, 1, 1, 0, {0.5, 0.0, 0.8, 0.3}, 1, -1, kRoot2},
        // J = 3/2, K = 0 functions at 3 and 4. Same sign: p = 1.
        AssignCase{"ThreeHalvesSameSign", 0, 3, -1, 0, {0, 0, 0, 0.6, 0.8, 0, 0, 0}, 1, -1, kRoot2},
        AssignCase{
            "ThreeHalvesSameSignWrongParity", 0, 3, 1, 0, {0, 0, 0, 0.6, 0.8, 0, 0, 0}, 1, -1, 0.0},
        // Opposite sign: p = 2.
        AssignCase{
            "ThreeHalvesOppositeSign", 0, 3, 1, 0, {0, 0, 0, -0.6, 0.8, 0, 0, 0}, -1, 1, kRoot2},
        // K = 1 at J = 3/2: functions 5 and 6; Sigma changes, vector kept.
        AssignCase{"NonzeroK", 0, 3, 1, 1, {0, 0, 0, 0, 0, 0.6, -0.8, 0}, -1, 1, 1.0},
        // K = -(J + 1/2) has one spin function only: nothing to relabel.
        AssignCase{"StretchedK", 0, 3, 1, -2, {1, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 1.0},
        // 2E levels keep the labels of their dominant function.
        AssignCase{"TwoEUntouched", 1, 1, -1, 0, {0.1, 0.6, 0.7, 0.2}, 1, 1, 1.0}),
    [](const auto &info) { return std::string(info.param.name); });

// With only A and B, each (J, parity) block holds two K = 0 levels,
// N = J -+ 1/2; a symmetric top has its K = 0 level of N only in parity
// (-1)^N, so exactly that one keeps a vector, and at energy B N(N+1).
TEST_F(SymtopJt, KZeroLevelsSurviveOnlyInTheirParity) {
  std::vector<double> params = P().DefaultParams();
  std::vector<double> c = P().DefaultConstants(k2A);
  const double B = c[1];
  const std::vector<HostLevel> levels = BuildHostLevels(P(), k2A, c, params, LevelOrder::kAsBuilt);
  std::map<std::pair<int, int>, std::vector<double>> survivors;
  for (const HostLevel &l : levels) {
    if (l.qn[2] != 0) continue;
    double norm2 = 0.0;
    for (double x : l.vector) norm2 += x * x;
    if (norm2 > 0.0) {
      EXPECT_NEAR(norm2, 2.0, 1e-12);  // unit vector scaled by sqrt 2
      survivors[{l.qn[0], l.qn[1]}].push_back(l.energy);
    }
  }
  for (int twoJ = 1; twoJ <= 11; twoJ += 2) {
    for (int parity : {-1, 1}) {
      const auto &found = survivors[{twoJ, parity}];
      ASSERT_EQ(found.size(), 1u) << "2J " << twoJ << " parity " << parity;
      const int nLow = (twoJ - 1) / 2;
      const int N = ((nLow % 2 == 0) == (parity == 1)) ? nLow : nLow + 1;
      EXPECT_NEAR(found[0], B * N * (N + 1), 1e-9) << "2J " << twoJ << " parity " << parity;
    }
  }
}

// ---------------------------------------------------------------------------
// Inten on hand-made levels whose transition moment is one Clebsch-Gordan
// coefficient, known in closed form.

std::vector<double> Unit(int n, int b) {
  std::vector<double> v(n, 0.0);
  v[b] = 1.0;
  return v;
}

struct Side {
  int type, twoJ, parity, k;
  std::vector<double> vector;
  double energy;
};

float Strength(const LoadedPlugin &p, std::vector<double> params, int *flag, const Side &lo,
               const Side &up) {
  int counter = 0;
  std::vector<int> qnLo = {lo.twoJ, lo.parity, lo.k, 1};
  std::vector<int> qnUp = {up.twoJ, up.parity, up.k, 1};
  std::vector<double> vLo = lo.vector, vUp = up.vector;
  float s = -1.0f;
  p.Inten(&counter, flag, params.data(), lo.energy, lo.type, vLo.data(), qnLo.data(), up.energy,
          up.type, vUp.data(), qnUp.data(), &s);
  *flag = 1;
  return s;
}

const double kT3K = kBoltzmannWavenumberPerK * 3.0;               // default 3 K, in cm-1
const double kMicrowavePopulation = 1.0 - std::exp(-1.0 / kT3K);  // levels 1 cm-1 apart

struct IntenCase {
  const char *name;
  Side lo, up;
  std::map<int, double> params;  // changes to the defaults
  double expected;
};
void PrintTo(const IntenCase &c, std::ostream *os) { *os << c.name; }

class IntenRule : public SymtopJt, public ::testing::WithParamInterface<IntenCase> {};

// S = w [exp(-(E'' - E0)/kT) - exp(-(E' - E0)/kT)] (2J'' + 1) M^2, E0 = E''
// on a fresh simulation; w = 2 for species A, 1 for E.
TEST_P(IntenRule, StrengthFromOneCoefficient) {
  const IntenCase &ic = GetParam();
  std::vector<double> params = P().DefaultParams();
  for (const auto &[i, v] : ic.params) params[i] = v;
  int flag = 0;
  const float s = Strength(P(), params, &flag, ic.lo, ic.up);
  if (ic.expected == 0.0)
    EXPECT_EQ(s, 0.0f);
  else
    EXPECT_NEAR(s, ic.expected, 2e-6 * ic.expected);  // float result
}

// Electronic pairs: E' = E'' + Te, so only the lower population counts.
// 2A (1/2): b=0 (K=-1, S=+1/2, P=-1/2), b=2 (K=0, S=+1/2, P=1/2).
// 2E (3/2): b=1 (K=-1, S=-1/2), b=4 (K=0, S=+1/2), b=6 (K=1, S=+1/2).
const std::vector<double> kMixed14 = [] {
  std::vector<double> v(8, 0.0);
  v[1] = v[4] = 1.0 / std::sqrt(2.0);
  return v;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, IntenRule,
    ::testing::Values(
        // q = +1: <1/2 -1/2 1 1 | 3/2 1/2>^2 = 1/3; |K''| = 1 is species E.
        IntenCase{"TwoAToTwoE",
                  {0, 1, -1, -1, Unit(4, 0), 0.0},
                  {1, 3, 1, 0, Unit(8, 4), 22500.0},
                  {},
                  2.0 * (1.0 / 3.0)},
        // Stretched <1/2 1/2 1 1 | 3/2 3/2> = 1; K'' = 0 is species A (w 2).
        IntenCase{"TwoAToTwoESpeciesA",
                  {0, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, 1, Unit(8, 6), 22500.0},
                  {},
                  2.0 * 2.0 * 1.0},
        // q = -1: <3/2 3/2 1 -1 | 1/2 1/2>^2 = 1/2; 2E K'' = 1 is species A.
        IntenCase{"TwoEToTwoA",
                  {1, 3, 1, 1, Unit(8, 6), 0.0},
                  {0, 1, -1, 0, Unit(4, 2), 22500.0},
                  {},
                  2.0 * 4.0 * 0.5},
        // q = 0 within 2A: <1/2 1/2 1 0 | 1/2 1/2>^2 = 1/3, levels 1 cm-1 apart.
        IntenCase{"WithinTwoA",
                  {0, 1, -1, 0, Unit(4, 2), 0.0},
                  {0, 1, 1, 0, Unit(4, 2), 1.0},
                  {},
                  2.0 * kMicrowavePopulation * 2.0 / 3.0},
        // 2E-2E perpendicular: the K''+1 partner of b''=2 is b'=6, its mirror
        // b'=1; coefficient 1; 2E K'' = 0 is species E.
        IntenCase{"TwoEPerpendicular",
                  {1, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, -1, Unit(8, 1), 22500.0},
                  {},
                  2.0},
        IntenCase{"TwoEPerpendicularWeight",
                  {1, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, -1, Unit(8, 1), 22500.0},
                  {{12, 4.0}},
                  2.0 * 4.0},
        IntenCase{"TwoEPartnerItselfIsNotPerpendicular",
                  {1, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, 1, Unit(8, 6), 22500.0},
                  {},
                  0.0},
        // Parallel: <1/2 1/2 1 0 | 3/2 1/2>^2 = 2/3, off by default.
        IntenCase{"TwoEParallelOffByDefault",
                  {1, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, 0, Unit(8, 4), 22500.0},
                  {},
                  0.0},
        IntenCase{"TwoEParallel",
                  {1, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, 0, Unit(8, 4), 22500.0},
                  {{13, 1.0}},
                  2.0 * 2.0 / 3.0},
        // Both sums add before squaring: M = (1 + sqrt(2/3)) / sqrt 2.
        IntenCase{"TwoEBothAddBeforeSquaring",
                  {1, 1, -1, 0, Unit(4, 2), 0.0},
                  {1, 3, 1, 0, kMixed14, 22500.0},
                  {{13, 1.0}},
                  (1.0 + std::sqrt(2.0 / 3.0)) * (1.0 + std::sqrt(2.0 / 3.0))},
        // Selection rules.
        IntenCase{"EqualParity",
                  {0, 1, -1, -1, Unit(4, 0), 0.0},
                  {1, 3, -1, 0, Unit(8, 4), 22500.0},
                  {},
                  0.0},
        IntenCase{"DeltaJTwo",
                  {0, 1, -1, -1, Unit(4, 0), 0.0},
                  {1, 5, 1, 0, Unit(12, 6), 22500.0},
                  {},
                  0.0},
        IntenCase{"UpperBelowLower",
                  {0, 1, -1, 0, Unit(4, 2), 1.0},
                  {0, 1, 1, 0, Unit(4, 2), 0.0},
                  {},
                  0.0},
        IntenCase{"BelowMinimumIntensity",
                  {0, 1, -1, -1, Unit(4, 0), 0.0},
                  {1, 3, 1, 0, Unit(8, 4), 22500.0},
                  {{3, 0.7}},
                  0.0},
        // K'' = 7 at J = 13/2 is b = 27 (S = -1/2, P = 13/2); q = 0 within
        // 2A: <13/2 13/2 1 0 | 13/2 13/2>^2 = 13/15; |K''| = 7 is species E.
        IntenCase{"KAboveKmax",
                  {0, 13, -1, 7, Unit(28, 27), 0.0},
                  {0, 13, 1, 7, Unit(28, 27), 1.0},
                  {},
                  0.0},
        IntenCase{"KAtRaisedKmax",
                  {0, 13, -1, 7, Unit(28, 27), 0.0},
                  {0, 13, 1, 7, Unit(28, 27), 1.0},
                  {{8, 7.0}},
                  14.0 * kMicrowavePopulation * 13.0 / 15.0},
        // K'' = -7 is b = 0 (S = +1/2, P = -13/2).
        IntenCase{"KBelowKmin",
                  {0, 13, -1, -7, Unit(28, 0), 0.0},
                  {0, 13, 1, -7, Unit(28, 0), 1.0},
                  {},
                  0.0},
        IntenCase{"KAtLoweredKmin",
                  {0, 13, -1, -7, Unit(28, 0), 0.0},
                  {0, 13, 1, -7, Unit(28, 0), 1.0},
                  {{11, -7.9}},
                  14.0 * kMicrowavePopulation * 13.0 / 15.0}),
    [](const auto &info) { return std::string(info.param.name); });

// Species A and E do not interconvert: each is referred to the lower energy
// of its own first pair, and a new simulation (flag 0) forgets both.
TEST_F(SymtopJt, NuclearSpinSpeciesKeepSeparateReferenceEnergies) {
  const std::vector<double> params = P().DefaultParams();
  auto speciesA = [](double e) {  // K'' = 0: w = 2, M^2 = 1
    return std::make_pair(Side{0, 1, -1, 0, Unit(4, 2), e},
                          Side{1, 3, 1, 1, Unit(8, 6), e + 22500.0});
  };
  auto speciesE = [](double e) {  // K'' = -1: w = 1, M^2 = 1/3
    return std::make_pair(Side{0, 1, -1, -1, Unit(4, 0), e},
                          Side{1, 3, 1, 0, Unit(8, 4), e + 22500.0});
  };
  int flag = 0;
  auto [a0lo, a0up] = speciesA(0.0);
  EXPECT_NEAR(Strength(P(), params, &flag, a0lo, a0up), 4.0, 1e-5);
  // The first E pair lies 10 cm-1 (about 5 kT) above the first A pair, yet
  // carries the full population of its own species.
  auto [e10lo, e10up] = speciesE(10.0);
  EXPECT_NEAR(Strength(P(), params, &flag, e10lo, e10up), 2.0 / 3.0, 1e-6);
  auto [a1lo, a1up] = speciesA(1.0);
  EXPECT_NEAR(Strength(P(), params, &flag, a1lo, a1up), 4.0 * std::exp(-1.0 / kT3K), 1e-5);
  auto [e12lo, e12up] = speciesE(12.0);
  EXPECT_NEAR(Strength(P(), params, &flag, e12lo, e12up), (2.0 / 3.0) * std::exp(-2.0 / kT3K),
              1e-6);
  flag = 0;
  EXPECT_NEAR(Strength(P(), params, &flag, e12lo, e12up), 2.0 / 3.0, 1e-6);
}

struct UnitCase {
  const char *name;
  double unitParam;
  double kB;  // Boltzmann constant in that unit per kelvin
};
void PrintTo(const UnitCase &c, std::ostream *os) { *os << c.name; }

class IntenUnits : public SymtopJt, public ::testing::WithParamInterface<UnitCase> {};

// Two 2A levels one kT apart: population difference 1 - 1/e in any unit.
TEST_P(IntenUnits, BoltzmannConstantFollowsTheUnit) {
  std::vector<double> params = P().DefaultParams();
  params[6] = GetParam().unitParam;
  const double kT = GetParam().kB * params[0];
  int flag = 0;
  const float s = Strength(P(), params, &flag, Side{0, 1, -1, 0, Unit(4, 2), 0.0},
                           Side{0, 1, 1, 0, Unit(4, 2), kT});
  EXPECT_NEAR(s, 2.0 * (1.0 - std::exp(-1.0)) * 2.0 / 3.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Units, IntenUnits,
                         ::testing::Values(UnitCase{"Wavenumber", 0.0, 0.695030241883812},
                                           UnitCase{"MHz", 1.0, 20836.482459868253},
                                           UnitCase{"GHz", 2.0, 20.836482459868257},
                                           UnitCase{"UnknownMeansWavenumber", 7.0,
                                                    0.695030241883812}),
                         [](const auto &info) { return std::string(info.param.name); });

// At or below 0 K each species keeps the lines out of its own reference
// level at full population (the T -> 0+ limit), and nothing from a level
// above it, whichever species sets its reference first.
TEST_F(SymtopJt, NonPositiveTemperatureKeepsTheColdLimitOfEachSpecies) {
  auto speciesA = [](double e) {  // K'' = 0: w = 2, M^2 = 1
    return std::make_pair(Side{0, 1, -1, 0, Unit(4, 2), e},
                          Side{1, 3, 1, 1, Unit(8, 6), e + 22500.0});
  };
  auto speciesE = [](double e) {  // K'' = -1: w = 1, M^2 = 1/3
    return std::make_pair(Side{0, 1, -1, -1, Unit(4, 0), e},
                          Side{1, 3, 1, 0, Unit(8, 4), e + 22500.0});
  };
  for (double t : {0.0, -5.0}) {
    std::vector<double> params = P().DefaultParams();
    params[0] = t;
    int flag = 0;
    auto [a0lo, a0up] = speciesA(0.0);
    EXPECT_NEAR(Strength(P(), params, &flag, a0lo, a0up), 4.0, 1e-5) << t;
    auto [e10lo, e10up] = speciesE(10.0);
    EXPECT_NEAR(Strength(P(), params, &flag, e10lo, e10up), 2.0 / 3.0, 1e-6) << t;
    auto [a1lo, a1up] = speciesA(1.0);
    EXPECT_EQ(Strength(P(), params, &flag, a1lo, a1up), 0.0f) << t;
    auto [e12lo, e12up] = speciesE(12.0);
    EXPECT_EQ(Strength(P(), params, &flag, e12lo, e12up), 0.0f) << t;
  }
}

// A level far below its species' reference (the species' first pair was
// not its lowest level) has a population beyond any float: the line is
// stored as the largest float, neither infinite nor dropped.
TEST_F(SymtopJt, StrengthBeyondTheFloatRangeSaturates) {
  std::vector<double> params = P().DefaultParams();
  int flag = 0;
  EXPECT_NEAR(Strength(P(), params, &flag, Side{0, 1, -1, 0, Unit(4, 2), 0.0},
                       Side{1, 3, 1, 1, Unit(8, 6), 22500.0}),
              4.0, 1e-5);
  for (double below : {-200.0, -2000.0}) {  // exp(96) ~ 1e42 and exp(959) = inf
    EXPECT_EQ(Strength(P(), params, &flag, Side{0, 1, -1, 0, Unit(4, 2), below},
                       Side{1, 3, 1, 1, Unit(8, 6), below + 22500.0}),
              std::numeric_limits<float>::max())
        << below;
  }
}

// ---------------------------------------------------------------------------
// Whole spectra from the defaults, through the host's loops.

struct SpectrumCase {
  const char *name;
  int groundType;
  int excitedType;
  bool microwave;
};
void PrintTo(const SpectrumCase &c, std::ostream *os) { *os << c.name; }

class DefaultSpectrum : public SymtopJt, public ::testing::WithParamInterface<SpectrumCase> {};

// The defaults of both state types give a spectrum in each mode the
// command-line tool offers; every line joins opposite parities with
// |J' - J''| <= 1 and a lower K inside the default window, and, in
// microwave mode, runs upward and is listed once.
TEST_P(DefaultSpectrum, GivesLinesThatObeyTheSelectionRules) {
  const SpectrumCase &sc = GetParam();
  for (double minIntensity : {0.005, 0.0}) {
    std::vector<double> params = P().DefaultParams();
    params[3] = minIntensity;
    std::vector<HostLevel> ground = BuildHostLevels(
        P(), sc.groundType, P().DefaultConstants(sc.groundType), params, LevelOrder::kLowestFirst);
    std::vector<HostLevel> excited =
        sc.microwave ? ground
                     : BuildHostLevels(P(), sc.excitedType, P().DefaultConstants(sc.excitedType),
                                       params, LevelOrder::kAsBuilt);
    const int upType = sc.microwave ? sc.groundType : sc.excitedType;
    const std::vector<HostLine> lines = HostSticks(P(), params, sc.groundType, ground, upType,
                                                   excited, sc.microwave ? 0.0 : 22500.0);
    EXPECT_GT(lines.size(), 20u) << "minimum intensity " << minIntensity;
    std::set<std::pair<size_t, size_t>> pairs;
    for (const HostLine &l : lines) {
      const HostLevel &lo = ground[l.ground];
      const HostLevel &up = excited[l.excited];
      EXPECT_EQ(lo.qn[1] * up.qn[1], -1);
      EXPECT_LE(std::abs(lo.qn[0] - up.qn[0]), 2);
      EXPECT_LE(std::abs(lo.qn[2]), 6);
      EXPECT_GE(l.strength, minIntensity);
      if (sc.microwave) {
        EXPECT_GT(l.frequency, 0.0);
        EXPECT_TRUE(pairs.insert(std::minmax(l.ground, l.excited)).second);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DefaultSpectrum,
                         ::testing::Values(SpectrumCase{"ElectronicTwoAToTwoE", 0, 1, false},
                                           SpectrumCase{"MicrowaveTwoA", 0, 0, true},
                                           SpectrumCase{"MicrowaveTwoE", 1, 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Levels with |K''| = 7 exist from J = 13/2 on; the default window of +-6
// hides their lines, a wider window shows them.
TEST_F(SymtopJt, KWindowLimitsTheLowerLevel) {
  std::vector<double> params = P().DefaultParams();
  params[7] = 8.5;
  std::vector<HostLevel> ground =
      BuildHostLevels(P(), k2A, P().DefaultConstants(k2A), params, LevelOrder::kLowestFirst);
  std::vector<HostLevel> excited =
      BuildHostLevels(P(), k2E, P().DefaultConstants(k2E), params, LevelOrder::kAsBuilt);
  auto countK7 = [&](const std::vector<double> &p) {
    int n = 0;
    for (const HostLine &l : HostSticks(P(), p, k2A, ground, k2E, excited, 22500.0))
      if (std::abs(ground[l.ground].qn[2]) == 7) n++;
    return n;
  };
  // At 3 K the K = 7 levels (about 260 cm-1 up) are empty; warm the gas so
  // that only the window can remove their lines.
  params[0] = 300.0;
  EXPECT_EQ(countK7(params), 0);
  params[8] = 7.0;
  params[11] = -7.0;
  EXPECT_GT(countK7(params), 0);
}

}  // namespace
}  // namespace kestrel::test
