// Tests of the linear-molecule hyperfine plug-in (Sigma, Pi, Delta with
// S = 1/2, I = 1/2), loaded with dlopen. Expected matrix elements and line
// strengths are worked out by hand in the comments next to them; the 6j and
// Clebsch-Gordan values they use come from closed forms, not from angmom.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/loaded_plugin.h"
#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

constexpr int kSigma = 0;
constexpr int kPi = 1;
constexpr int kDelta = 2;
constexpr int kParMaxF = 7;

// Matrix elements are sums of a few terms of order 1 to 100 in double
// precision; 1e-9 is far above rounding and far below any transcription slip.
constexpr double kTol = 1e-9;

using Level = HostLevel;

struct Line {
  const Level *lo;
  const Level *up;
  float strength;
};

class LinearHfsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(PluginPath("linear_hfs")); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(plugin_->ok()) << plugin_->error; }

  static const LoadedPlugin &P() { return *plugin_; }

  static std::vector<double> Zeros(int type) {
    return std::vector<double>(static_cast<size_t>(P().ConNum(type)), 0.0);
  }
  static std::vector<double> Params(double max_f) {
    std::vector<double> p = P().DefaultParams();
    p[kParMaxF] = max_f;
    return p;
  }

  // The host's counting pass; the cap turns a sequence that never ends into
  // a visible failure instead of a hang.
  static std::vector<std::vector<int>> CountingPass(int type, std::vector<double> &p) {
    std::vector<int> blk(static_cast<size_t>(P().QNnumG(type)), -99);
    std::vector<std::vector<int>> seen;
    P().StartQN(type, blk.data());
    do {
      seen.push_back(blk);
      P().NextQN(type, blk.data(), p.data());
    } while (P().ContQN(type, blk.data(), p.data()) && seen.size() < 1000);
    return seen;
  }

  // The host's building pass: NextQN alone until `total` functions are seen.
  static std::vector<std::vector<int>> BuildingPass(int type, std::vector<double> &p, int total) {
    std::vector<int> blk(static_cast<size_t>(P().QNnumG(type)), -99);
    std::vector<std::vector<int>> seen;
    P().StartQN(type, blk.data());
    for (int built = 0; built < total && seen.size() < 1000;) {
      seen.push_back(blk);
      built += P().HamSize(type, blk.data());
      P().NextQN(type, blk.data(), p.data());
    }
    return seen;
  }

  static void Fill(int type, double *c, std::vector<int> blk, RowMatrix &m) {
    LabelRows labels(m.n, P().QNnumB(type));
    P().Hamilt(type, c, blk.data(), m.get(), labels.get());
  }

  static std::vector<double> Eigen(int type, std::vector<double> &c, std::vector<int> blk) {
    return BlockEigenvalues(P(), type, c.data(), blk);
  }

  // Levels the way the host builds them: dominant-component labels, Assign,
  // and the lowest level kept first (the Boltzmann reference).
  static std::vector<Level> Levels(int type, std::vector<double> &c, std::vector<double> &p) {
    return BuildHostLevels(P(), type, c, p, LevelOrder::kLowestFirst, 1000);
  }

  // The host's transition loop: every pair, flag cleared once, te added to
  // the upper energy.
  static std::vector<Line> Lines(int type_lo, std::vector<Level> &lo, int type_up,
                                 std::vector<Level> &up, double te, std::vector<double> &p) {
    const PairSweep sweep = SweepPairs(P(), p, type_lo, lo, type_up, up, te);
    std::vector<Line> out;
    for (std::size_t g = 0; g < lo.size(); g++) {
      for (std::size_t x = 0; x < up.size(); x++) {
        out.push_back({&lo[g], &up[x], sweep.strength[g * up.size() + x]});
      }
    }
    return out;
  }

  static LoadedPlugin *plugin_;
};

LoadedPlugin *LinearHfsTest::plugin_ = nullptr;

// ---------------------------------------------------------------- names ---

TEST_F(LinearHfsTest, NamesCountsAndFallbacks) {
  EXPECT_STREQ(P().Name(), "LinearHF_new(I=1/2,S=1/2)");
  EXPECT_EQ(P().StaNum(), 3);
  EXPECT_STREQ(P().StName(0), "Sigma");
  EXPECT_STREQ(P().StName(1), "Pi");
  EXPECT_STREQ(P().StName(2), "Delta");
  EXPECT_STREQ(P().StName(3), "State");
  EXPECT_STREQ(P().StName(-1), "State");

  const std::vector<std::string> sigma = {"B", "D", "H", "Gama", "Gama d", "kapa", "b", "c"};
  const std::vector<std::string> pi = {"B",   "D",    "A", "Aj", "Gama", "Pv", "Qv",
                                       "eta", "kapa", "a", "b",  "c",    "d"};
  for (int type = 0; type < 3; type++) {
    const std::vector<std::string> &names = type == 0 ? sigma : pi;
    ASSERT_EQ(P().ConNum(type), static_cast<int>(names.size())) << "type " << type;
    for (int i = 0; i < P().ConNum(type); i++)
      EXPECT_EQ(P().ConName(type, i), names[i]) << "type " << type << " constant " << i;
    EXPECT_STREQ(P().ConName(type, P().ConNum(type)), "Constant") << "type " << type;
    EXPECT_STREQ(P().ConName(type, -1), "Constant") << "type " << type;
  }
  for (int type : {3, 4, 100, -1}) {
    EXPECT_EQ(P().ConNum(type), 0) << "type " << type;
    for (int i : {0, 5, 12, 13, -1}) EXPECT_STREQ(P().ConName(type, i), "??") << type << "/" << i;
  }

  EXPECT_EQ(P().ParNum(), 8);
  EXPECT_STREQ(P().ParName(7), "Max F");
  for (int i : {0, 3, 6, 8, -1}) EXPECT_STREQ(P().ParName(i), "Parameter") << i;

  struct Qn {
    int type, g, b;
    std::vector<std::string> names;
  };
  const std::vector<Qn> qns = {{0, 1, 3, {"F", "P", "N", "S"}},
                               {1, 2, 2, {"F", "P", "J", "Sig"}},
                               {2, 2, 2, {"F", "P", "J", "Sig"}}};
  for (const Qn &q : qns) {
    EXPECT_EQ(P().QNnumG(q.type), q.g);
    EXPECT_EQ(P().QNnumB(q.type), q.b);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(P().QNName(q.type, i), q.names[i]) << q.type << "/" << i;
      EXPECT_EQ(P().QNBase(q.type, i), i < 2 ? 1 : 2) << q.type << "/" << i;
    }
    EXPECT_STREQ(P().QNName(q.type, 4), "QN");
    EXPECT_STREQ(P().QNName(q.type, -1), "QN");
    EXPECT_EQ(P().QNBase(q.type, 4), 0);
  }
  EXPECT_EQ(P().QNnumG(3), 0);
  EXPECT_EQ(P().QNnumB(3), 0);
  EXPECT_STREQ(P().QNName(3, 0), "QN");
  EXPECT_EQ(P().QNBase(3, 0), 0);
  std::vector<int> blk = {1, 1};
  EXPECT_EQ(P().HamSize(3, blk.data()), 0);
}

// Blocks no sequence reaches: below the lowest F of a state no function
// exists, and a damaged F far beyond any "Max F" must not give a block whose
// labels 2F + 1 would overflow.
TEST_F(LinearHfsTest, BlocksWithoutFunctionsHaveSizeZero) {
  struct Case {
    int type, f, size;
  };
  const std::vector<Case> cases = {
      {kSigma, -1, 0},         {kPi, -1, 0},         {kDelta, 0, 0},
      {kDelta, -3, 0},         {kSigma, 2000000, 0}, {kPi, 2000000, 0},
      {kDelta, 2147483647, 0}, {kPi, 1000000, 4},    {kSigma, 1000000, 4},
  };
  for (const Case &cs : cases) {
    for (int parity : {1, -1}) {
      std::vector<int> blk = {cs.f, parity};
      EXPECT_EQ(P().HamSize(cs.type, blk.data()), cs.size) << "type " << cs.type << " F " << cs.f;
    }
  }
}

TEST_F(LinearHfsTest, InitCoClearsThenSetsDefaultsAndInitPaSetsAll) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int type;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {0, {0.05, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0.06, 0, 100.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0.06, 0, 100.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &cs : cases) {
    // One sentinel past the end: InitCo must not write beyond ConNum.
    std::vector<double> c(cs.expected.size() + 1, nan);
    P().InitCo(cs.type, c.data());
    for (size_t i = 0; i < cs.expected.size(); i++)
      EXPECT_EQ(c[i], cs.expected[i]) << "type " << cs.type << " constant " << i;
    EXPECT_TRUE(std::isnan(c.back())) << "type " << cs.type;
  }
  std::vector<double> c(1, nan);
  P().InitCo(3, c.data());
  EXPECT_TRUE(std::isnan(c[0]));

  std::vector<double> p(9, nan);
  P().InitPa(p.data());
  const std::vector<double> expected = {4.0, 0.0, 0.004, 0.02, 5.0, 0.0005, 0.0, 15.0};
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(p[i], expected[i]) << "parameter " << i;
  EXPECT_TRUE(std::isnan(p[8]));
}

// -------------------------------------------------------- block sequence ---

struct SequenceCase {
  std::string name;
  int type;
  double max_f;
  std::vector<std::array<int, 3>> blocks;  // F, parity (0 for Sigma), HamSize
};
void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

class BlockSequenceTest : public LinearHfsTest,
                          public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(BlockSequenceTest, BothPassesSeeTheExpectedBlocks) {
  const SequenceCase &cs = GetParam();
  std::vector<double> p = Params(cs.max_f);
  const std::vector<std::vector<int>> counted = CountingPass(cs.type, p);
  ASSERT_EQ(counted.size(), cs.blocks.size());
  int total = 0;
  for (size_t i = 0; i < counted.size(); i++) {
    std::vector<int> blk = counted[i];
    EXPECT_EQ(blk[0], cs.blocks[i][0]) << "block " << i;
    if (cs.type != kSigma) {
      EXPECT_EQ(blk[1], cs.blocks[i][1]) << "block " << i;
    }
    EXPECT_EQ(P().HamSize(cs.type, blk.data()), cs.blocks[i][2]) << "block " << i;
    total += cs.blocks[i][2];
  }
  EXPECT_EQ(BuildingPass(cs.type, p, total), counted);
}

INSTANTIATE_TEST_SUITE_P(
    LinearHfs, BlockSequenceTest,
    ::testing::Values(
        SequenceCase{"Sigma", kSigma, 4.0, {{0, 0, 2}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}}},
        SequenceCase{"SigmaMaxFZeroKeepsFirstBlock", kSigma, 0.0, {{0, 0, 2}}},
        // Both parities run from F = Lambda - 1, whose block holds only
        // J = Lambda - 1/2; at F = Lambda the function J = Lambda - 1/2,
        // Omega = Lambda + 1/2 does not exist, so that block has three.
        SequenceCase{"Pi",
                     kPi,
                     4.0,
                     {{0, 1, 1},
                      {1, 1, 3},
                      {2, 1, 4},
                      {3, 1, 4},
                      {0, -1, 1},
                      {1, -1, 3},
                      {2, -1, 4},
                      {3, -1, 4}}},
        SequenceCase{"PiMaxFTruncated",
                     kPi,
                     3.9,
                     {{0, 1, 1}, {1, 1, 3}, {2, 1, 4}, {0, -1, 1}, {1, -1, 3}, {2, -1, 4}}},
        SequenceCase{"PiMaxFOne", kPi, 1.0, {{0, 1, 1}, {0, -1, 1}}},
        SequenceCase{"PiMaxFZeroEnds", kPi, 0.0, {{0, 1, 1}}},
        SequenceCase{"Delta",
                     kDelta,
                     4.0,
                     {{1, 1, 1}, {2, 1, 3}, {3, 1, 4}, {1, -1, 1}, {2, -1, 3}, {3, -1, 4}}},
        SequenceCase{"DeltaMaxFTwo", kDelta, 2.0, {{1, 1, 1}, {1, -1, 1}}},
        SequenceCase{"DeltaMaxFBelowStart", kDelta, 1.0, {{1, 1, 1}}}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return info.param.name; });

// ----------------------------------------------------------------- Sigma ---

TEST_F(LinearHfsTest, SigmaWithOnlyBIsARigidRotor) {
  const double b = 0.37;
  std::vector<double> c = Zeros(kSigma);
  c[0] = b;
  const std::vector<double> f0 = Eigen(kSigma, c, {0});
  ASSERT_EQ(f0.size(), 2u);
  EXPECT_NEAR(f0[0], 0.0, kTol);
  EXPECT_NEAR(f0[1], 2.0 * b, kTol);
  for (int f = 1; f <= 8; f++) {
    const std::vector<double> ev = Eigen(kSigma, c, {f});
    const std::vector<int> n = {f - 1, f, f, f + 1};
    ASSERT_EQ(ev.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(ev[i], b * n[i] * (n[i] + 1), kTol) << "F " << f;
  }
}

struct ElementCase {
  std::string name;
  int type;
  std::vector<int> blk;
  std::vector<std::pair<int, double>> constants;  // index, value; others 0
  std::vector<std::vector<double>> upper;         // upper triangle, row by row
};
void PrintTo(const ElementCase &c, std::ostream *os) { *os << c.name; }

class ElementTest : public LinearHfsTest, public ::testing::WithParamInterface<ElementCase> {};

TEST_P(ElementTest, MatrixMatchesHandValues) {
  const ElementCase &cs = GetParam();
  std::vector<double> c = Zeros(cs.type);
  for (auto [i, v] : cs.constants) c[i] = v;
  const int n = static_cast<int>(cs.upper.size());
  std::vector<int> blk = cs.blk;
  ASSERT_EQ(P().HamSize(cs.type, blk.data()), n);
  RowMatrix m(n);
  for (double &x : m.storage) x = 99.0;  // Hamilt must clear what it does not set
  Fill(cs.type, c.data(), cs.blk, m);
  for (int i = 0; i < n; i++) {
    for (int j = i; j < n; j++) {
      const double expected = cs.upper[i][j - i];
      EXPECT_NEAR(m.at(i, j), expected, kTol) << "H[" << i << "][" << j << "]";
      EXPECT_EQ(m.at(j, i), m.at(i, j)) << "symmetry at " << i << "," << j;
    }
  }
}

// Sigma, F = 1 unless stated: functions N = 0 (J = 1/2), the sum and the
// difference of N = 1 (J = 1/2, 3/2), and N = 2 (J = 3/2). With
// e3 = E3(1), e2 = E2(1): H11 = (e3+e2)/2 + w, H22 = (e3+e2)/2 - w,
// H12 = (e3-e2)/2.
INSTANTIATE_TEST_SUITE_P(
    Sigma, ElementTest,
    ::testing::Values(
        // Gama = 1: E1(0) = 0, E3(1) = -1, E2(1) = 1/2, E4(2) = -3/2.
        ElementCase{
            "Gama", kSigma, {1}, {{3, 1.0}}, {{0, 0, 0, 0}, {-0.25, -0.75, 0}, {-0.25, 0}, {-1.5}}},
        // Gama d = 1: E1(0) = 0, E3(1) = 1*4/2 = 2, E2(1) = -2*1/2 = -1,
        // E4(2) = 2*9/2 = 9.
        ElementCase{"GamaD", kSigma, {1}, {{4, 1.0}}, {{0, 0, 0, 0}, {0.5, 1.5, 0}, {0.5, 0}, {9}}},
        // kapa = 1: E1(0) = 1/2, E3(1) = -1/2, E2(1) = 1/4, E4(2) = -1/4.
        ElementCase{"Kapa",
                    kSigma,
                    {1},
                    {{5, 1.0}},
                    {{0.5, 0, 0, 0}, {-0.125, -0.375, 0}, {-0.125, 0}, {-0.25}}},
        // b = 1 (beta = 1): E1(0) = 3/12, E3(1) = -1/12, E2(1) = -5/12,
        // w = -sqrt(2) 2 / 6, E4(2) = 3/12.
        ElementCase{"HyperfineB",
                    kSigma,
                    {1},
                    {{6, 1.0}},
                    {{0.25, 0, 0, 0},
                     {-0.25 - std::sqrt(2.0) / 3.0, 1.0 / 6.0, 0},
                     {-0.25 + std::sqrt(2.0) / 3.0, 0},
                     {0.25}}},
        // c = 1 (beta = -1/3): E1(0) = 0, E3(1) = (4/3)/12 = 1/9,
        // E2(1) = (2/3)/12 = 1/18, w = -sqrt(2) (1/3) / 6, E4(2) = -2/12,
        // H03 = -sqrt(2*3) / 6.
        ElementCase{"HyperfineC",
                    kSigma,
                    {1},
                    {{7, 1.0}},
                    {{0, 0, 0, -std::sqrt(6.0) / 6.0},
                     {1.0 / 12.0 - std::sqrt(2.0) / 18.0, 1.0 / 36.0, 0},
                     {1.0 / 12.0 + std::sqrt(2.0) / 18.0, 0},
                     {-1.0 / 6.0}}},
        // D = 1 and H = 1: R(N) = -X^2 and X^3 with X = 0, 2, 6.
        ElementCase{"D", kSigma, {1}, {{1, 1.0}}, {{0, 0, 0, 0}, {-4, 0, 0}, {-4, 0}, {-36}}},
        ElementCase{"H", kSigma, {1}, {{2, 1.0}}, {{0, 0, 0, 0}, {8, 0, 0}, {8, 0}, {216}}},
        // F = 0 with b = 1: E2(0) = -3/4 (N = 0), E4(1) = 1/4 (N = 1).
        ElementCase{"FZeroHyperfineB", kSigma, {0}, {{6, 1.0}}, {{-0.75, 0}, {0.25}}}),
    [](const ::testing::TestParamInfo<ElementCase> &info) { return info.param.name; });

// -------------------------------------------------------------- Pi, Delta ---

// Rotational constants B = 1, D = 0.01, A = 10, Aj = 0.1, Gama = 0.2,
// Pv = 0.3, Qv = 0.05, eta = 0.02, kapa = 0.4. x = J + 1/2 and s =
// (-1)^(J - 1/2), so x = 1, s = +1 for J = 1/2; x = 2, s = -1 for J = 3/2;
// x = 3, s = +1 for J = 5/2.
//
// Pi: Pi F = 1 holds (J, Sigma) = (1/2, -1/2), (3/2, -1/2), (3/2, +1/2), since
// J = 1/2 with Omega = 3/2 does not exist; F = 2 holds all four of
// J = 3/2, 5/2. For P = +1:
//   Dlo(1,+1) = -5 + 0.89 - 0.01 + 0.01 + 0.2 - 0.2 - 0.2 = -4.31
//   Dlo(2,-1) = -5 + 3.56 - 0.16 + 0.01 - 0.4 - 0.2 - 0.2 = -2.39
//   Dhi(2,-1) = 0.2 + 2.26 + 5 - 0.16 + 0.06 - 0.03 = 7.33
//   O(2,-1) = -sqrt(3) (1 - 0.1 - 0.06 - 0.05) = -0.79 sqrt(3)
//   Dlo(3,+1) = -5 + 8.01 - 0.81 + 0.01 + 0.6 - 0.2 - 0.2 = 2.41
//   Dhi(3,+1) = 0.2 + 7.91 + 5 - 0.81 - 0.24 - 0.03 = 12.03
//   O(3,+1) = -sqrt(8) (1 - 0.1 - 0.16 + 0.075) = -0.815 sqrt(8)
// P = -1 flips every P s term: -4.71, -1.59, 7.21, -0.89 sqrt(3).
//
// Delta (Lambda = 2): F = 2 holds (3/2, -1/2), (5/2, -1/2), (5/2, +1/2), since
// J = 3/2 with Omega = 5/2 does not exist. With R^2 = x^2 - 4 +- 2 on the
// diagonal (Omega = 3/2, 5/2) and -sqrt(x^2 - 4) off it, each constant enters
// as its operator: A Lz Sz = -+A, Aj [R^2, Lz Sz]+ = -+2 Aj R^2, D R^4 (the
// square of the R^2 matrix), Gama N.S = -3 Gama/2 (Omega = 3/2) and
// +Gama/2 (Omega = 5/2) on the diagonal and +Gama/2 sqrt(x^2 - 4) off it,
// -+kapa/2; the parity terms as in Pi. For P = +1:
//   J = 3/2 (R^2 = 2, no partner): -10 + 0.8*2 - 0.01*4 - 0.3 - 0.2 - 0.4 = -9.34
//   J = 5/2, Omega = 3/2 (R^2 = 7): -10 + 0.8*7 - 0.01*(49 + 5) - 0.3 - 0.2 + 0.6 = -4.84
//   J = 5/2, Omega = 5/2 (R^2 = 3): 10 + 1.2*3 - 0.01*(9 + 5) + 0.1 + 0.2 - 0.24 = 13.52
//   coupling: -sqrt(5) (1 - 0.1 - 2*0.01*5 + 0.025*3) = -0.875 sqrt(5)
const std::vector<std::pair<int, double>> kPiRotational = {
    {0, 1.0}, {1, 0.01}, {2, 10.0}, {3, 0.1}, {4, 0.2}, {5, 0.3}, {6, 0.05}, {7, 0.02}, {8, 0.4}};

INSTANTIATE_TEST_SUITE_P(
    PiDelta, ElementTest,
    ::testing::Values(ElementCase{"PiRotationalPlus",
                                  kPi,
                                  {1, 1},
                                  kPiRotational,
                                  {{-4.31, 0, 0}, {-2.39, -0.79 * std::sqrt(3.0)}, {7.33}}},
                      ElementCase{"PiRotationalMinus",
                                  kPi,
                                  {1, -1},
                                  kPiRotational,
                                  {{-4.71, 0, 0}, {-1.59, -0.89 * std::sqrt(3.0)}, {7.21}}},
                      ElementCase{"PiRotationalFourFunctions",
                                  kPi,
                                  {2, 1},
                                  kPiRotational,
                                  {{-2.39, -0.79 * std::sqrt(3.0), 0, 0},
                                   {7.33, 0, 0},
                                   {2.41, -0.815 * std::sqrt(8.0)},
                                   {12.03}}},
                      ElementCase{"DeltaRotationalPlus",
                                  kDelta,
                                  {2, 1},
                                  kPiRotational,
                                  {{-9.34, 0, 0}, {-4.84, -0.875 * std::sqrt(5.0)}, {13.52}}},
                      // The lowest block holds J = 3/2 alone, with the same element.
                      ElementCase{
                          "DeltaRotationalOneFunction", kDelta, {1, 1}, kPiRotational, {{-9.34}}}),
    [](const ::testing::TestParamInfo<ElementCase> &info) { return info.param.name; });

// Hyperfine elements of the Pi block F = 1, functions (J, Sigma) =
// (1/2, -1/2), (3/2, -1/2), (3/2, +1/2), with one constant at 1 and every
// other constant 0 (so no rotational part). Values by hand:
//   6j{1/2 1/2 1; 1/2 1/2 1} = 1/6, 6j{1/2 3/2 1; 1/2 1/2 1} = -1/3,
//   6j{1/2 3/2 1; 3/2 1/2 1} = sqrt(5/72) (Racah sum, single term 5!/2);
//   <1/2 1/2, 1 0|1/2 1/2> = 1/sqrt3, <1/2 -1/2, 1 0|1/2 -1/2> = -1/sqrt3,
//   <1/2 1/2, 1 0|3/2 1/2> = sqrt(2/3), <3/2 1/2, 1 0|3/2 1/2> = 1/sqrt15,
//   <1/2 1/2, 1 -1|1/2 -1/2> = sqrt(2/3), <2 0, 1 0|1 0> = -sqrt(2/5).
// So m = sqrt(2 J1 + 1) 6j is sqrt2/6 (H00), -sqrt2/3 (H01), 2 sqrt(5/72)
// (H11); s' = (-1)^(F + J2 + 1/2) is +1 (H00), -1 (H01, H11).
// Cross-check: H00 and H11 with a are +a/6 and -a/6, the first-order a
// Lambda Omega <I.J> / (J(J+1)) of J = 1/2 and J = 3/2 in F = 1.
struct HyperfineCase {
  std::string name;
  int constant;
  int parity;
  std::vector<std::array<double, 3>> entries;  // i, j, expected
};
void PrintTo(const HyperfineCase &c, std::ostream *os) { *os << c.name; }

class PiHyperfineTest : public LinearHfsTest,
                        public ::testing::WithParamInterface<HyperfineCase> {};

TEST_P(PiHyperfineTest, ElementsMatchHandValues) {
  const HyperfineCase &cs = GetParam();
  std::vector<double> c = Zeros(kPi);
  c[cs.constant] = 1.0;
  std::vector<int> blk = {1, cs.parity};
  ASSERT_EQ(P().HamSize(kPi, blk.data()), 3);
  RowMatrix m(3);
  Fill(kPi, c.data(), blk, m);
  for (const auto &e : cs.entries) {
    const int i = static_cast<int>(e[0]);
    const int j = static_cast<int>(e[1]);
    EXPECT_NEAR(m.at(i, j), e[2], kTol) << "H[" << i << "][" << j << "]";
    EXPECT_EQ(m.at(j, i), m.at(i, j)) << "symmetry at " << i << "," << j;
  }
}

const double kM00 = std::sqrt(2.0) / 6.0;
const double kM01 = -std::sqrt(2.0) / 3.0;
const double kM11 = 2.0 * std::sqrt(5.0 / 72.0);
const double kO00 = 1.0 / std::sqrt(3.0);
const double kO01 = std::sqrt(2.0 / 3.0);
const double kO11 = 1.0 / std::sqrt(15.0);
const double kTm = -1.0 / std::sqrt(3.0);
const double kU0 = -std::sqrt(2.0 / 5.0);
const double kR00 = std::sqrt(2.0 / 3.0);

INSTANTIATE_TEST_SUITE_P(
    Pi, PiHyperfineTest,
    ::testing::Values(
        HyperfineCase{"A",
                      9,
                      1,
                      {{{0, 0, 1.224745 * kM00 *kO00},
                        {0, 1, -1.224745 * kM01 *kO01},
                        {1, 1, -1.224745 * kM11 *kO11}}}},
        HyperfineCase{
            "B", 10, 1, {{{0, 0, 1.06066 * kM00 *kO00 *kTm}, {0, 1, -1.06066 * kM01 *kO01 *kTm}}}},
        HyperfineCase{"C", 11, 1, {{{0, 0, -1.118034 * kM00 *kO00 *kTm *kU0}}}},
        // d carries P (-1)^F: -1 for P = +1 in F = 1, +1 for P = -1.
        HyperfineCase{"DPlus", 12, 1, {{{0, 0, -0.8660254 * kM00 *kR00}}}},
        HyperfineCase{"DMinus", 12, -1, {{{0, 0, 0.8660254 * kM00 *kR00}}}}),
    [](const ::testing::TestParamInfo<HyperfineCase> &info) { return info.param.name; });

// The diagonal element of a magnetic hyperfine term in a case (a) function
// |J Omega F> is its projection on the axis times <I.J> / (J(J+1)), with
// <I.J> = (F(F+1) - J(J+1) - 3/4) / 2:
//   a Lz Iz: a Lambda Omega,  b I.S: b Sigma Omega,  and the model's c, the
//   traceless c (Iz Sz - I.S/3): (2/3) c Sigma Omega.
// The one-function blocks give it alone. Pi F = 0, J = 1/2, Omega = 1/2:
// <I.J>/(J(J+1)) = -1, so a -1/2, b +1/4, c +1/6. Delta F = 1, J = 3/2,
// Omega = 3/2: <I.J>/(J(J+1)) = -1/3, so a -1 (Lambda = 2), b +1/4, c +1/6.
// The model's rounded reduced-element factors (1.224745 and so on) hold 7
// digits, hence 1e-6.
TEST_F(LinearHfsTest, OneFunctionBlocksCarryTheFirstOrderHyperfineEnergy) {
  struct Case {
    int type, f, constant;
    double expected;
  };
  const std::vector<Case> cases = {
      {kPi, 0, 9, -0.5},    {kPi, 0, 10, 0.25},    {kPi, 0, 11, 1.0 / 6.0},
      {kDelta, 1, 9, -1.0}, {kDelta, 1, 10, 0.25}, {kDelta, 1, 11, 1.0 / 6.0},
  };
  for (const Case &cs : cases) {
    for (int parity : {1, -1}) {
      std::vector<double> c = Zeros(cs.type);
      c[cs.constant] = 1.0;
      const std::vector<double> e = Eigen(cs.type, c, {cs.f, parity});
      ASSERT_EQ(e.size(), 1u);
      EXPECT_NEAR(e[0], cs.expected, 1e-6)
          << "type " << cs.type << " constant " << cs.constant << " P " << parity;
    }
  }
}

TEST_F(LinearHfsTest, HandHyperfineValuesAgreeWithFirstOrderEnergies) {
  // Guards the hand 6j and Clebsch-Gordan values above against a slip of
  // their own: a Lambda Omega <I.J> / (J(J+1)) gives +1/6 and -1/6 here.
  EXPECT_NEAR(1.224745 * kM00 * kO00, 1.0 / 6.0, 1e-6);
  EXPECT_NEAR(1.224745 * kM11 * kO11, 1.0 / 6.0, 1e-6);
}

// Regression table of a Pi state with every constant non-zero, hyperfine
// strong enough to mix the two J of a block: the levels as this model has
// always computed them, so that the blocks of real functions keep their
// energies and labels whatever is done to the basis. F = 0 of parity -1 is
// the J = 1/2 level of that parity; its matrix was always available even
// where the block sequence did not reach it.
TEST_F(LinearHfsTest, PiHyperfineLevelsKeepTheirRecordedEnergies) {
  std::vector<double> c = {0.9,  2e-4, 12.0, 0.01, 0.05, 0.08, 0.02,
                           1e-3, 0.03, 0.3,  0.5,  0.2,  0.15};
  struct Recorded {
    int f, parity, two_j, sig;
    double energy;
  };
  const std::vector<Recorded> table = {
      {0, 1, 1, -1, -5.031866702655},  {0, -1, 1, -1, -5.301866701999},
      {1, 1, 1, -1, -5.145458895235},  {1, 1, 3, -2, -2.922216241431},
      {1, 1, 3, 1, 7.775741807818},    {1, -1, 1, -1, -5.217093825552},
      {1, -1, 3, -2, -2.610337628363}, {1, -1, 3, 1, 7.799498124411},
      {2, 1, 3, -1, -2.784531487172},  {2, 1, 5, -2, 1.483868866881},
      {2, 1, 3, 2, 8.192895869393},    {2, 1, 5, 1, 12.856966750571},
      {2, -1, 3, -1, -2.625392260550}, {2, -1, 5, -2, 1.135473804765},
      {2, -1, 3, 2, 8.206938382810},   {2, -1, 5, 1, 12.780180073303},
      {3, 1, 5, -1, 1.520412284461},   {3, 1, 7, -2, 6.888962999308},
      {3, 1, 5, 2, 13.037704176036},   {3, 1, 7, 1, 19.567920540523},
      {3, -1, 5, -1, 1.308145364037},  {3, -1, 7, -2, 7.229032351555},
      {3, -1, 5, 2, 12.980875682169},  {3, -1, 7, 1, 19.730946601911},
  };
  for (const Recorded &r : table) {
    const std::vector<Level> levels = BlockLevels(P(), kPi, c, {r.f, r.parity});
    const std::vector<int> qn = {r.f, r.parity, r.two_j, r.sig};
    // The table holds 12 decimals.
    const bool found = std::any_of(levels.begin(), levels.end(), [&](const Level &l) {
      return l.qn == qn && std::fabs(l.energy - r.energy) < 1e-9;
    });
    EXPECT_TRUE(found) << "F " << r.f << " P " << r.parity << " 2J " << r.two_j << " Sig " << r.sig
                       << " at " << r.energy;
  }
}

// Every block of Pi and Delta holds exactly the case (a) functions
// |J, Omega = Lambda + Sigma> of its F with J = F -+ 1/2 and J >= Omega: none
// that cannot exist, none missing, each once.
TEST_F(LinearHfsTest, BlocksHoldExactlyThePhysicalFunctions) {
  for (int type : {kPi, kDelta}) {
    std::vector<double> p = Params(10.0);
    std::vector<double> c = P().DefaultConstants(type);
    for (std::vector<int> blk : CountingPass(type, p)) {
      const int f = blk[0];
      std::vector<std::array<int, 2>> expected;  // 2J, 2 Sigma
      for (int two_j : {2 * f - 1, 2 * f + 1})
        for (int two_sigma : {-1, 1})
          if (two_j >= 2 * type + two_sigma) expected.push_back({two_j, two_sigma});
      const int n = P().HamSize(type, blk.data());
      ASSERT_EQ(n, static_cast<int>(expected.size())) << "type " << type << " F " << f;
      RowMatrix m(n);
      LabelRows labels(n, 2);
      P().Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
      std::vector<std::array<int, 2>> got;
      for (int i = 0; i < n; i++) got.push_back({labels.rows[i][0], labels.rows[i][1]});
      EXPECT_EQ(got, expected) << "type " << type << " F " << f << " P " << blk[1];
    }
  }
}

// Hill-Van Vleck: a doublet state with only B and A has, for each
// J >= Lambda + 1/2 (x = J + 1/2), the two levels
//   E(J) = B (x^2 - Lambda^2) +- sqrt(4 B^2 x^2 + A (A - 4B) Lambda^2) / 2,
// and at J = Lambda - 1/2, where only Omega = Lambda - 1/2 exists, the one
// branch -Lambda (A - 2B) / 2 that continues that Omega (the root is
// Lambda |A - 2B| there). The model's rotational energy carries the same
// -B Lambda^2, so no shift of the state is needed: the levels must equal the
// formula itself. Every block is compared with the full set its two J give,
// so a level of no physical function, or a missing one, shows as a mismatch;
// and each J is compared in both F blocks that hold it.
struct HillVanVleckCase {
  std::string name;
  int type;
  double b, a;
};
void PrintTo(const HillVanVleckCase &c, std::ostream *os) { *os << c.name; }

class HillVanVleckTest : public LinearHfsTest,
                         public ::testing::WithParamInterface<HillVanVleckCase> {};

TEST_P(HillVanVleckTest, HyperfineFreeLevelsAreTheClosedFormEnergies) {
  const HillVanVleckCase &cs = GetParam();
  const int lambda = cs.type;
  std::vector<double> c = Zeros(cs.type);
  c[0] = cs.b;
  c[2] = cs.a;
  // Blocks up to F = 7 hold J up to 15/2.
  std::vector<double> p = Params(8.0);
  // (2J, energy) of the levels a block F must hold.
  auto expected_block = [&](int f) {
    std::vector<std::pair<int, double>> out;
    for (int two_j : {2 * f - 1, 2 * f + 1}) {
      const double x = (two_j + 1) / 2.0;
      if (two_j == 2 * lambda - 1) {
        out.push_back({two_j, -lambda * (cs.a - 2.0 * cs.b) / 2.0});
      } else if (two_j > 2 * lambda - 1) {
        const double mean = cs.b * (x * x - lambda * lambda);
        const double root =
            std::sqrt(4.0 * cs.b * cs.b * x * x + cs.a * (cs.a - 4.0 * cs.b) * lambda * lambda);
        out.push_back({two_j, mean - root / 2.0});
        out.push_back({two_j, mean + root / 2.0});
      }
    }
    return out;
  };
  const std::vector<Level> levels = Levels(cs.type, c, p);
  int blocks = 0;
  for (const std::vector<int> &blk : CountingPass(cs.type, p)) {
    blocks++;
    std::vector<std::pair<int, double>> expected = expected_block(blk[0]);
    std::vector<std::pair<int, double>> got;
    for (const Level &l : levels)
      if (l.qn[0] == blk[0] && l.qn[1] == blk[1]) got.push_back({l.qn[2], l.energy});
    ASSERT_EQ(got.size(), expected.size()) << "F " << blk[0] << " P " << blk[1];
    auto by_energy = [](const auto &u, const auto &v) { return u.second < v.second; };
    std::sort(expected.begin(), expected.end(), by_energy);
    std::sort(got.begin(), got.end(), by_energy);
    for (size_t i = 0; i < got.size(); i++) {
      // Energies up to about 100 from the host's eigen-solver.
      EXPECT_NEAR(got[i].second, expected[i].second, 1e-9)
          << "F " << blk[0] << " P " << blk[1] << " level " << i;
      // Where two J fall together the labels may swap; elsewhere the level
      // must carry its J.
      const bool degenerate =
          (i > 0 && std::fabs(got[i].second - got[i - 1].second) < 1e-6) ||
          (i + 1 < got.size() && std::fabs(got[i].second - got[i + 1].second) < 1e-6);
      if (!degenerate) {
        EXPECT_EQ(got[i].first, expected[i].first)
            << "F " << blk[0] << " P " << blk[1] << " level " << i;
      }
    }
  }
  // Both parities from F = Lambda - 1 to 7.
  EXPECT_EQ(blocks, 2 * (8 - (lambda - 1)));
}

INSTANTIATE_TEST_SUITE_P(
    LinearHfs, HillVanVleckTest,
    ::testing::Values(HillVanVleckCase{"PiLargeA", kPi, 1.0, 10.0},
                      HillVanVleckCase{"PiInverted", kPi, 1.0, -10.0},
                      HillVanVleckCase{"PiIntermediate", kPi, 1.0, 3.0},
                      HillVanVleckCase{"PiSmallNegativeA", kPi, 0.37, -0.9},
                      HillVanVleckCase{"PiAEqualsTwoB", kPi, 1.0, 2.0},
                      HillVanVleckCase{"PiAEqualsFourB", kPi, 0.5, 2.0},
                      HillVanVleckCase{"DeltaLargeA", kDelta, 1.0, 10.0},
                      HillVanVleckCase{"DeltaInverted", kDelta, 1.0, -10.0},
                      HillVanVleckCase{"DeltaIntermediate", kDelta, 1.0, 3.0},
                      HillVanVleckCase{"DeltaSmallNegativeA", kDelta, 0.37, -0.9},
                      HillVanVleckCase{"DeltaAEqualsTwoB", kDelta, 1.0, 2.0},
                      HillVanVleckCase{"DeltaCaseB", kDelta, 2.0, 0.5}),
    [](const ::testing::TestParamInfo<HillVanVleckCase> &info) { return info.param.name; });

// Without hyperfine constants F is only a label: with every other constant
// at work (Lambda doubling included), the levels of one J and parity must be
// the same in both blocks F = J - 1/2 and F = J + 1/2, the lowest J (alone in
// its block F = Lambda - 1) included, and the two parities of that J must
// differ, so the negative-parity lowest block is a level of its own.
TEST_F(LinearHfsTest, HyperfineFreeLevelsOfOneJAreEqualInBothF) {
  for (int type : {kPi, kDelta}) {
    std::vector<double> c = Zeros(type);
    for (auto [i, v] : kPiRotational) c[i] = v;
    c[5] = 0.7;
    c[6] = 0.2;
    auto levels_of_j = [&](int f, int parity, int two_j) {
      std::vector<double> out;
      for (const Level &l : BlockLevels(P(), type, c, {f, parity}))
        if (l.qn[2] == two_j) out.push_back(l.energy);
      return out;
    };
    for (int parity : {1, -1}) {
      for (int two_j = 2 * type - 1; two_j <= 13; two_j += 2) {
        const std::vector<double> lower = levels_of_j((two_j - 1) / 2, parity, two_j);
        const std::vector<double> upper = levels_of_j((two_j + 1) / 2, parity, two_j);
        ASSERT_EQ(lower.size(), two_j == 2 * type - 1 ? 1u : 2u)
            << "type " << type << " 2J " << two_j << " P " << parity;
        ASSERT_EQ(upper.size(), lower.size()) << "type " << type << " 2J " << two_j;
        for (size_t i = 0; i < lower.size(); i++)
          EXPECT_NEAR(lower[i], upper[i], kTol)
              << "type " << type << " 2J " << two_j << " P " << parity;
      }
    }
    const std::vector<double> plus = Eigen(type, c, {type - 1, 1});
    const std::vector<double> minus = Eigen(type, c, {type - 1, -1});
    ASSERT_EQ(plus.size(), 1u);
    ASSERT_EQ(minus.size(), 1u);
    EXPECT_GT(std::fabs(plus[0] - minus[0]), 0.1) << "type " << type;
  }
}

// The rotational part is the case (a) operators themselves, for either
// Lambda: with H(k) the matrix of constant k alone (a block without
// hyperfine is block-diagonal in J), R^2 = H(B) and Lz Sz = H(A),
//   H(D) = -R^2 R^2,  H(Aj) = R^2 Lz Sz + Lz Sz R^2,
//   H(Gama) = Gama N.S = ((J(J+1) - S(S+1)) - N^2) / 2 with N^2 = R^2 + Lambda^2,
//   H(kapa) = Lz Sz / Lambda,
// and Lz Sz is -+Lambda/2 on the two Omega. Pi alone carries -6 D on its
// Omega = 3/2 diagonal, which this model has always had.
TEST_F(LinearHfsTest, RotationalTermsAreTheCaseAOperators) {
  auto matrix = [&](int type, std::vector<int> blk, int k) {
    std::vector<double> c = Zeros(type);
    c[k] = 1.0;
    const int n = P().HamSize(type, blk.data());
    RowMatrix m(n);
    Fill(type, c.data(), blk, m);
    std::vector<std::vector<double>> out(n, std::vector<double>(n));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) out[i][j] = m.at(i, j);
    return out;
  };
  for (int type : {kPi, kDelta}) {
    const int lambda = type;
    for (int f = lambda - 1; f <= lambda + 4; f++) {
      for (int parity : {1, -1}) {
        std::vector<int> blk = {f, parity};
        const int n = P().HamSize(type, blk.data());
        LabelRows labels(n, 2);
        {
          RowMatrix scratch(n);
          std::vector<double> c = Zeros(type);
          P().Hamilt(type, c.data(), blk.data(), scratch.get(), labels.get());
        }
        const auto r2 = matrix(type, blk, 0);
        const auto lzsz = matrix(type, blk, 2);
        const auto d = matrix(type, blk, 1);
        const auto aj = matrix(type, blk, 3);
        const auto gama = matrix(type, blk, 4);
        const auto kapa = matrix(type, blk, 8);
        for (int i = 0; i < n; i++) {
          const int two_j = labels.rows[i][0];
          const int two_sigma = labels.rows[i][1];
          const double jj = two_j / 2.0 * (two_j / 2.0 + 1.0);
          for (int j = 0; j < n; j++) {
            double r2r2 = 0.0, anti = 0.0;
            for (int k = 0; k < n; k++) {
              r2r2 += r2[i][k] * r2[k][j];
              anti += r2[i][k] * lzsz[k][j] + lzsz[i][k] * r2[k][j];
            }
            const double id = i == j ? 1.0 : 0.0;
            const double lz = id * two_sigma * lambda / 2.0;
            const double legacy = (type == kPi && i == j && two_sigma > 0) ? -6.0 : 0.0;
            const std::string at = "type " + std::to_string(type) + " F " + std::to_string(f) +
                                   " P " + std::to_string(parity) + " at " + std::to_string(i) +
                                   "," + std::to_string(j);
            EXPECT_NEAR(lzsz[i][j], lz, kTol) << "A " << at;
            EXPECT_NEAR(d[i][j], -r2r2 + legacy, kTol) << "D " << at;
            EXPECT_NEAR(aj[i][j], anti, kTol) << "Aj " << at;
            EXPECT_NEAR(gama[i][j], ((jj - 0.75) * id - r2[i][j] - lambda * lambda * id) / 2.0,
                        kTol)
                << "Gama " << at;
            EXPECT_NEAR(kapa[i][j], lz / lambda, kTol) << "kapa " << at;
          }
        }
      }
    }
  }
}

TEST_F(LinearHfsTest, OneFunctionBlockLabels) {
  for (int type : {kPi, kDelta}) {
    std::vector<double> c = P().DefaultConstants(type);
    std::vector<int> blk = {type - 1, 1};
    RowMatrix m(1);
    LabelRows labels(1, 2);
    P().Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
    EXPECT_EQ(labels.rows[0][0], 2 * type - 1) << "type " << type;  // 2J = 2F + 1
    EXPECT_EQ(labels.rows[0][1], -1) << "type " << type;            // Omega = Lambda - 1/2
  }
}

TEST_F(LinearHfsTest, BlockLabels) {
  std::vector<double> c = P().DefaultConstants(kPi);
  RowMatrix m(4);
  LabelRows pi(4, 2);
  std::vector<int> blk = {3, -1};
  P().Hamilt(kPi, c.data(), blk.data(), m.get(), pi.get());
  const int expected_pi[4][2] = {{5, -1}, {5, 1}, {7, -1}, {7, 1}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(pi.rows[i][0], expected_pi[i][0]) << "function " << i;
    EXPECT_EQ(pi.rows[i][1], expected_pi[i][1]) << "function " << i;
  }
  // The blocks F = Lambda lack J = Lambda - 1/2 with Omega = Lambda + 1/2.
  struct Three {
    int type, f;
    int expected[3][2];
  };
  for (const Three &t :
       {Three{kPi, 1, {{1, -1}, {3, -1}, {3, 1}}}, Three{kDelta, 2, {{3, -1}, {5, -1}, {5, 1}}}}) {
    RowMatrix m3(3);
    LabelRows three(3, 2);
    std::vector<double> c3 = P().DefaultConstants(t.type);
    blk = {t.f, 1};
    P().Hamilt(t.type, c3.data(), blk.data(), m3.get(), three.get());
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(three.rows[i][0], t.expected[i][0]) << "type " << t.type << " function " << i;
      EXPECT_EQ(three.rows[i][1], t.expected[i][1]) << "type " << t.type << " function " << i;
    }
  }
  std::vector<double> cs = P().DefaultConstants(kSigma);
  LabelRows sigma(4, 3);
  blk = {2};
  P().Hamilt(kSigma, cs.data(), blk.data(), m.get(), sigma.get());
  // (P, 2J, 2(N - J)) of N = 1, 2, 2, 3.
  const int expected_sigma[4][3] = {{-1, 3, -1}, {1, 3, 1}, {1, 5, -1}, {-1, 5, 1}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(sigma.rows[i][j], expected_sigma[i][j]) << i << "/" << j;
  LabelRows f0(2, 3);
  RowMatrix m2(2);
  blk = {0};
  P().Hamilt(kSigma, cs.data(), blk.data(), m2.get(), f0.get());
  const int expected_f0[2][3] = {{1, 1, -1}, {-1, 1, 1}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(f0.rows[i][j], expected_f0[i][j]) << i << "/" << j;
}

// -------------------------------------------------------------- DHamilt ---

TEST_F(LinearHfsTest, DHamiltIsTheDifferenceOfTwoHamilt) {
  for (int type : {kSigma, kPi, kDelta}) {
    std::vector<double> p = Params(4.0);
    const int nc = P().ConNum(type);
    std::vector<double> base(static_cast<size_t>(nc));
    // Distinct, non-round values so that a constant used in the wrong place
    // does not cancel out.
    for (int i = 0; i < nc; i++) base[i] = 0.3 + 0.17 * i - 0.011 * i * i;
    for (std::vector<int> blk : CountingPass(type, p)) {
      const int n = P().HamSize(type, blk.data());
      for (int k = 0; k < nc; k++) {
        std::vector<double> plus = base;
        plus[k] += 1.0;
        RowMatrix h0(n), h1(n), dh(n);
        Fill(type, base.data(), blk, h0);
        Fill(type, plus.data(), blk, h1);
        for (double &x : dh.storage) x = 99.0;
        // The constant vector is documented as unused: pass none.
        P().DHamilt(type, nullptr, blk.data(), dh.get(), k);
        for (int i = 0; i < n; i++)
          for (int j = 0; j < n; j++)
            EXPECT_NEAR(dh.at(i, j), h1.at(i, j) - h0.at(i, j), kTol)
                << "type " << type << " F " << blk[0] << " k " << k << " at " << i << "," << j;
      }
    }
  }
}

TEST_F(LinearHfsTest, DHamiltOfAConstantOutsideTheModelIsZero) {
  for (int type : {kSigma, kPi, kDelta}) {
    std::vector<int> blk = {2, 1};
    const int n = P().HamSize(type, blk.data());
    ASSERT_GT(n, 0) << "type " << type;
    for (int k : {-1, P().ConNum(type), 40}) {
      RowMatrix dh(n);
      for (double &x : dh.storage) x = 99.0;
      P().DHamilt(type, nullptr, blk.data(), dh.get(), k);
      for (double x : dh.storage) EXPECT_EQ(x, 0.0) << "type " << type << " k " << k;
    }
  }
}

// --------------------------------------------------------------- Assign ---

struct AssignCase {
  std::string name;
  int type;
  std::vector<int> qn;  // F, P, then labels
  std::vector<double> vec;
  int expected_last;
};
void PrintTo(const AssignCase &c, std::ostream *os) { *os << c.name; }

class AssignTest : public LinearHfsTest, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(AssignTest, RelabelsOnlyLevelsOfFunctionsOneAndTwo) {
  const AssignCase &cs = GetParam();
  std::vector<int> qn = cs.qn;
  std::vector<double> vec = cs.vec;  // exactly the block size: no reading past it
  P().Assign(cs.type, vec.data(), qn.data(), 0);
  EXPECT_EQ(qn.back(), cs.expected_last);
  qn.back() = cs.qn.back();
  EXPECT_EQ(qn, cs.qn) << "only the last label may change";
  EXPECT_EQ(vec, cs.vec) << "the eigenvector stays";
}

INSTANTIATE_TEST_SUITE_P(
    LinearHfs, AssignTest,
    ::testing::Values(
        // Function 1: J = F - 1/2 (2J = 3 in F = 2), Sig +1.
        AssignCase{"FunctionOneInPhase", kPi, {2, 1, 3, 1}, {0.1, 0.7, 0.7, 0.1}, 2},
        AssignCase{"FunctionOneOutOfPhase", kPi, {2, 1, 3, 1}, {0.1, 0.7, -0.7, 0.1}, -2},
        AssignCase{"ZeroProductCountsAsOutOfPhase", kPi, {2, 1, 3, 1}, {0.0, 1.0, 0.0, 0.0}, -2},
        // Function 2: J = F + 1/2, Sig -1.
        AssignCase{"FunctionTwo", kPi, {2, -1, 5, -1}, {0.1, 0.6, 0.7, 0.1}, 2},
        AssignCase{"DeltaFunctionTwo", kDelta, {3, -1, 7, -1}, {0.1, -0.6, 0.7, 0.1}, -2},
        // Functions 0 and 3 keep their projection.
        AssignCase{"FunctionZeroKept", kPi, {2, 1, 3, -1}, {0.9, 0.3, 0.3, 0.1}, -1},
        AssignCase{"FunctionThreeKept", kPi, {2, 1, 5, 1}, {0.1, 0.3, 0.3, 0.9}, 1},
        // In the blocks F = Lambda the function J = F - 1/2 with Sigma = +1/2
        // does not exist; its component counts as 0, so a level dominated by
        // J = F + 1/2, Sigma = -1/2 is out of phase whatever its vector.
        AssignCase{"PiThreeFunctionsFunctionTwo", kPi, {1, 1, 3, -1}, {0.3, 0.9, 0.3}, -2},
        AssignCase{"DeltaThreeFunctionsFunctionTwo", kDelta, {2, -1, 5, -1}, {-0.3, -0.9, 0.3}, -2},
        AssignCase{"ThreeFunctionsFunctionZeroKept", kPi, {1, 1, 1, -1}, {0.9, 0.3, 0.3}, -1},
        AssignCase{"ThreeFunctionsFunctionThreeKept", kDelta, {2, 1, 5, 1}, {0.1, 0.3, 0.9}, 1},
        // The one-function block and Sigma are never touched, even where the
        // labels would match the rule.
        AssignCase{"OneFunctionBlockKept", kPi, {0, 1, 1, -1}, {1.0}, -1},
        AssignCase{"DeltaOneFunctionBlockKept", kDelta, {1, 1, 3, -1}, {1.0}, -1},
        AssignCase{"SigmaKept", kSigma, {2, 1, 3, 1}, {0.1, 0.7, 0.7, 0.1}, 1}),
    [](const ::testing::TestParamInfo<AssignCase> &info) { return info.param.name; });

// ---------------------------------------------------------------- Inten ---

// A simulation of one pair: the first call of a calculation (flag 0), so the
// lower level is the Boltzmann reference; the upper level is 1000 cm-1 up,
// where at 4 K its population exp(-360) is nothing.
float Strength(const LoadedPlugin &plugin, std::vector<double> &p, int type_lo,
               std::vector<int> qn_lo, std::vector<double> vec_lo, int type_up,
               std::vector<int> qn_up, std::vector<double> vec_up, double e_lo = 0.0,
               double e_up = 1000.0, int flag = 0) {
  int counter = 0;
  float s = -1.0f;
  plugin.Inten(&counter, &flag, p.data(), e_lo, type_lo, vec_lo.data(), qn_lo.data(), e_up, type_up,
               vec_up.data(), qn_up.data(), &s);
  return s;
}

const std::vector<double> kInPhase = {0.0, 1.0 / std::sqrt(2.0), 1.0 / std::sqrt(2.0), 0.0};
const std::vector<double> kOutOfPhase = {0.0, 1.0 / std::sqrt(2.0), -1.0 / std::sqrt(2.0), 0.0};

// Sigma F = 1 of parity -1 (N = 1) with the Pi one-function block F = 0. The
// in-phase Sigma vector is pure J = 1/2 (a1 = a2 = 1/sqrt2, a3 = a4 = 0),
// the out-of-phase one pure J = 3/2. Only b3 = v[0] of the Pi level may
// enter, so upwards only T3 (J 1/2 -> 1/2) or T2 (J 3/2 -> 1/2) survives:
//   T3 = s1 r sqrt2 6j{1/2 1 1/2; 0 1/2 1} <1/2 -1/2, 1 1|1/2 1/2> a1
//      = 1 sqrt3 sqrt2 (1/sqrt6) (-sqrt(2/3)) (1/sqrt2) = -1/sqrt3,
//   T2 = s2 r 2 6j{3/2 1 1/2; 0 1/2 1} <3/2 -1/2, 1 1|1/2 1/2> a3
//      = (-1) sqrt3 2 (-1/sqrt6) sqrt(1/6) (1/sqrt2) = 1/sqrt6,
// and S = 2 M^2 = 2/3 and 1/3. Downwards (Pi F = 0 below Sigma F = 1, a3 = 1)
// T4 = -sqrt(2/3) b1 and T2 = b3 / sqrt3 give the same two values.
// Two F'' = F' = 1 pairs reach the cross terms T3 and T4 alone: J 1/2 of
// Sigma with J 3/2, Omega 1/2 of Pi (function 1 of the three in Pi F = 1),
// up and down:
//   T3 = s1 r sqrt2 6j{1/2 1 1/2; 1 3/2 1} <1/2 -1/2, 1 1|3/2 1/2> a1 b3
//      = (-1) 3 sqrt2 (-1/6) (1/sqrt3) (1/sqrt2) = sqrt3/6,
//   T4 = s2 r 2 6j{3/2 1 1/2; 1 1/2 1} <3/2 1/2, 1 -1|1/2 -1/2> a3 b1
//      = 1 3 2 (-1/6) (1/sqrt6) (1/sqrt2) = -sqrt3/6,
// so S = 2/12 = 1/6 for both.
// Delta-Pi between the two one-function blocks, J 1/2, Omega 1/2 of Pi F = 0
// and J 3/2, Omega 3/2 of Delta F = 1 (opposite parities), only T2:
//   up (q = +1):  s2 r 2 6j{1/2 0 1/2; 1 3/2 1} <1/2 1/2, 1 1|3/2 3/2>
//                 = (-1) sqrt3 sqrt2 (-1/sqrt6) 1 = 1,
//   down (q = -1): s2 r 2 6j{3/2 1 1/2; 0 1/2 1} <3/2 3/2, 1 -1|1/2 1/2>
//                 = (-1) sqrt3 2 (-1/sqrt6) (1/sqrt2) = 1,
// so S = 2 both ways: the whole strength of the one lower function, as the
// sum rule below demands (2F + 1 = 1 for the Pi level, and the Delta level
// is the only one that Pi F = 0 reaches).
TEST_F(LinearHfsTest, StrengthsMatchHandValues) {
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  struct Case {
    const char *name;
    int type_lo;
    std::vector<int> qn_lo;
    std::vector<double> vec_lo;
    int type_up;
    std::vector<int> qn_up;
    std::vector<double> vec_up;
    double expected;
  };
  const std::vector<Case> cases = {
      {"up J1/2", kSigma, {1, -1, 1, 1}, kInPhase, kPi, {0, 1, 1, -1}, {1.0}, 2.0 / 3.0},
      {"up J3/2", kSigma, {1, -1, 1, 1}, kOutOfPhase, kPi, {0, 1, 1, -1}, {1.0}, 1.0 / 3.0},
      {"up half amplitude", kSigma, {1, -1, 1, 1}, kInPhase, kPi, {0, 1, 1, -1}, {0.5}, 1.0 / 6.0},
      {"down J1/2", kPi, {0, 1, 1, -1}, {1.0}, kSigma, {1, -1, 1, 1}, kInPhase, 2.0 / 3.0},
      {"down J3/2", kPi, {0, 1, 1, -1}, {1.0}, kSigma, {1, -1, 1, 1}, kOutOfPhase, 1.0 / 3.0},
      {"T3 alone", kSigma, {1, -1, 1, 1}, kInPhase, kPi, {1, 1, 3, -1}, {0, 1, 0}, 1.0 / 6.0},
      {"T4 alone", kPi, {1, 1, 3, -1}, {0, 1, 0}, kSigma, {1, -1, 1, 1}, kInPhase, 1.0 / 6.0},
      {"Pi-Delta up", kPi, {0, 1, 1, -1}, {1.0}, kDelta, {1, -1, 3, -1}, {1.0}, 2.0},
      {"Delta-Pi down", kDelta, {1, -1, 3, -1}, {1.0}, kPi, {0, 1, 1, -1}, {1.0}, 2.0},
  };
  for (const Case &cs : cases) {
    const float s =
        Strength(P(), p, cs.type_lo, cs.qn_lo, cs.vec_lo, cs.type_up, cs.qn_up, cs.vec_up);
    // The strength is single precision.
    EXPECT_NEAR(s, cs.expected, 1e-6) << cs.name;
  }
}

// Sum rule of the transition moment. With the recoupling in M, summing M^2
// over every upper level of every F' (opposite parity) leaves, by the
// orthogonality of the 6j symbols over F' and of the Clebsch-Gordan
// coefficients over J',
//   sum M^2 = (2F'' + 1) sum_J' <J'' Omega'', 1 q|J' Omega''+q>^2 = 2F'' + 1
// for every normalised lower level, whatever its mixing, as long as the
// upper state holds every J' the lower J'' reaches: the eigenvectors of each
// upper block are complete, and cross terms between the two J'' of a lower
// block cancel in the sum over F'. The lower Sigma levels project with equal
// weight on Omega'' = -+1/2 (each going to its own Omega'), which again sums
// to one. The strength is 2 M^2 with the population difference 1 (lower
// level the reference, upper 1000 cm-1 above at 4 K). A lower level whose
// partner block were missing (such as the negative-parity block of the
// lowest F) would come up short.
struct SumRuleCase {
  std::string name;
  int type_lo, type_up;
};
void PrintTo(const SumRuleCase &c, std::ostream *os) { *os << c.name; }

class SumRuleTest : public LinearHfsTest, public ::testing::WithParamInterface<SumRuleCase> {};

TEST_P(SumRuleTest, StrengthOfEachLowerLevelSumsToTwoFPlusOne) {
  const SumRuleCase &cs = GetParam();
  constexpr double kMaxF = 6.0;
  std::vector<double> p = Params(kMaxF);
  p[3] = 0.0;
  // Every term of both states at work, hyperfine comparable with the
  // rotational spacing so that the two J of a block mix.
  auto constants = [](int type) {
    return type == kSigma ? std::vector<double>{0.4, 1e-4, 0.0, 0.05, 0.0, 0.01, 0.3, 0.1}
                          : std::vector<double>{0.5,  1e-4, 3.0, 0.01, 0.02, 0.05, 0.03,
                                                1e-3, 0.01, 0.2, 0.3,  0.1,  0.08};
  };
  std::vector<double> clo = constants(cs.type_lo);
  std::vector<double> cup = constants(cs.type_up);
  std::vector<Level> lo = Levels(cs.type_lo, clo, p);
  std::vector<Level> up = Levels(cs.type_up, cup, p);
  int checked = 0;
  for (Level &l : lo) {
    const int f = l.qn[0];
    // F' = F'' + 1 must still be among the upper blocks.
    if (f > kMaxF - 2) continue;
    double sum = 0.0;
    for (Level &u : up) {
      sum += Strength(P(), p, cs.type_lo, l.qn, l.vector, cs.type_up, u.qn, u.vector) / 2.0;
    }
    // Single-precision strengths, a few dozen of them.
    EXPECT_NEAR(sum, 2.0 * f + 1.0, 1e-5 * (2.0 * f + 1.0))
        << "lower F " << f << " P " << l.qn[1] << " 2J " << l.qn[2] << " label " << l.qn[3]
        << " at " << l.energy;
    checked++;
  }
  EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(
    LinearHfs, SumRuleTest,
    ::testing::Values(SumRuleCase{"SigmaPi", kSigma, kPi}, SumRuleCase{"PiDelta", kPi, kDelta},
                      SumRuleCase{"DeltaPi", kDelta, kPi}, SumRuleCase{"PiPi", kPi, kPi},
                      SumRuleCase{"DeltaDelta", kDelta, kDelta}),
    [](const ::testing::TestParamInfo<SumRuleCase> &info) { return info.param.name; });

TEST_F(LinearHfsTest, EqualParityOrFChangeOfTwoGivesNoLine) {
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  const std::vector<double> four = {0.5, 0.5, 0.5, 0.5};
  // Allowed reference pairs first, so the zeros below are the selection
  // rule's and not a vanishing moment.
  ASSERT_GT(Strength(P(), p, kSigma, {1, -1, 1, 1}, kInPhase, kPi, {0, 1, 1, -1}, {1.0}), 0.0f);
  ASSERT_GT(Strength(P(), p, kSigma, {2, -1, 3, 1}, four, kPi, {2, 1, 3, -1}, four), 0.0f);
  EXPECT_EQ(Strength(P(), p, kSigma, {1, 1, 1, 1}, kInPhase, kPi, {0, 1, 1, -1}, {1.0}), 0.0f);
  EXPECT_EQ(Strength(P(), p, kSigma, {2, -1, 3, 1}, four, kPi, {2, -1, 3, -1}, four), 0.0f);
  EXPECT_EQ(Strength(P(), p, kSigma, {2, -1, 3, 1}, four, kPi, {0, 1, 1, -1}, {1.0}), 0.0f);
  EXPECT_EQ(Strength(P(), p, kSigma, {2, -1, 3, 1}, four, kPi, {4, 1, 7, -1}, four), 0.0f);
  EXPECT_EQ(Strength(P(), p, kSigma, {2, -1, 3, 1}, four, kSigma, {4, 1, 7, 1}, four), 0.0f);
}

// Every pair of real levels, electronic and microwave: lines only where F
// changes by at most one and the parity flips, and all three kinds of F
// change do occur.
TEST_F(LinearHfsTest, SelectionRulesHoldOverWholeLevelSets) {
  std::vector<double> p = Params(6.0);
  p[3] = 0.0;
  p[0] = 30.0;  // warm enough that high F levels carry population
  std::vector<double> sigma = P().DefaultConstants(kSigma);
  sigma[3] = 0.01;   // Gama
  sigma[6] = 0.02;   // b
  sigma[7] = 0.005;  // c
  std::vector<double> pi = P().DefaultConstants(kPi);
  pi[5] = 0.01;    // Pv
  pi[9] = 0.02;    // a
  pi[10] = 0.01;   // b
  pi[11] = 0.004;  // c
  pi[12] = 0.003;  // d
  std::vector<double> delta = P().DefaultConstants(kDelta);
  delta[6] = 0.002;  // Qv
  delta[9] = 0.03;   // a
  delta[10] = 0.02;  // b
  std::vector<Level> ls = Levels(kSigma, sigma, p);
  std::vector<Level> lp = Levels(kPi, pi, p);
  std::vector<Level> ld = Levels(kDelta, delta, p);
  struct Run {
    const char *name;
    int type_lo;
    std::vector<Level> *lo;
    int type_up;
    std::vector<Level> *up;
    double te;
  };
  const std::vector<Run> runs = {{"Sigma-Pi", kSigma, &ls, kPi, &lp, 22500.0},
                                 {"Sigma microwave", kSigma, &ls, kSigma, &ls, 0.0},
                                 {"Pi microwave", kPi, &lp, kPi, &lp, 0.0},
                                 {"Pi-Delta", kPi, &lp, kDelta, &ld, 22500.0},
                                 {"Delta-Pi", kDelta, &ld, kPi, &lp, 22500.0},
                                 {"Delta microwave", kDelta, &ld, kDelta, &ld, 0.0}};
  for (const Run &run : runs) {
    int by_df[3] = {0, 0, 0};
    for (const Line &line : Lines(run.type_lo, *run.lo, run.type_up, *run.up, run.te, p)) {
      ASSERT_FALSE(std::isnan(line.strength)) << run.name;
      if (line.strength <= 0.0f) continue;
      const int df = line.up->qn[0] - line.lo->qn[0];
      ASSERT_LE(std::abs(df), 1) << run.name;
      ASSERT_EQ(line.up->qn[1] * line.lo->qn[1], -1) << run.name;
      ASSERT_LT(line.lo->energy, line.up->energy + run.te) << run.name;
      by_df[df + 1]++;
    }
    for (int i = 0; i < 3; i++) EXPECT_GT(by_df[i], 0) << run.name << " dF " << i - 1;
  }
}

// With only B the Sigma levels are B N(N+1) whatever F, so every microwave
// line must sit at 2 B N' for some upper N' >= 1: a line with N changing by
// 0, 2 or 3 would show up off that comb.
TEST_F(LinearHfsTest, SigmaMicrowaveLinesOfARigidRotorLieOnTheComb) {
  const double b = 0.05;
  std::vector<double> p = Params(10.0);
  p[3] = 0.0;
  std::vector<double> c = Zeros(kSigma);
  c[0] = b;
  std::vector<Level> levels = Levels(kSigma, c, p);
  int lines = 0;
  for (const Line &line : Lines(kSigma, levels, kSigma, levels, 0.0, p)) {
    if (line.strength <= 0.0f) continue;
    lines++;
    const double n = (line.up->energy - line.lo->energy) / (2.0 * b);
    // Energies come out of the eigen-solver; 1e-7 in units of 2B is far
    // above its rounding and far below the spacing of the comb.
    EXPECT_NEAR(n, std::round(n), 1e-7);
    EXPECT_GE(std::round(n), 1.0);
  }
  EXPECT_GT(lines, 0);
}

// Reference energy of the Boltzmann factors: set by the first call of a
// simulation (flag 0) and kept while the flag stays 1.
TEST_F(LinearHfsTest, BoltzmannReferenceIsTheFirstLowerLevelOfEachSimulation) {
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  const double kt = 0.6950348 * p[0];  // cm-1 at 4 K
  const std::vector<int> lo = {1, -1, 1, 1};
  const std::vector<int> up = {0, 1, 1, -1};
  int flag = 0;
  int counter = 0;
  float s = 0.0f;
  std::vector<double> vlo = kInPhase;
  std::vector<double> vup = {1.0};
  std::vector<int> qlo = lo, qup = up;
  P().Inten(&counter, &flag, p.data(), 5.0, kSigma, vlo.data(), qlo.data(), 1000.0, kPi, vup.data(),
            qup.data(), &s);
  EXPECT_EQ(flag, 1);
  EXPECT_NEAR(s, 2.0 / 3.0, 1e-6);
  // Same simulation, lower level kT ln 2 above the reference: half the
  // population. Tolerance covers the gap between the plug-in's Boltzmann
  // constant and the value used here (7e-6 relative).
  const double raised = 5.0 + kt * std::log(2.0);
  P().Inten(&counter, &flag, p.data(), raised, kSigma, vlo.data(), qlo.data(), 1000.0, kPi,
            vup.data(), qup.data(), &s);
  EXPECT_NEAR(s, 1.0 / 3.0, 1e-5);
  // A new simulation takes the new lower level as its reference.
  flag = 0;
  P().Inten(&counter, &flag, p.data(), raised, kSigma, vlo.data(), qlo.data(), 1000.0, kPi,
            vup.data(), qup.data(), &s);
  EXPECT_NEAR(s, 2.0 / 3.0, 1e-6);
}

// The Boltzmann constant follows parameter 6. Upper level kT ln 2 above the
// lower: the population difference is 1/2 and S = 2 (1/2) M^2 = 1/6 for the
// J = 3/2 pair above (M^2 = 1/6).
// Reference values k/hc = 0.6950348 cm-1/K and k/h = 20836.619 MHz/K; the
// plug-in's constant differs from them by 7e-6 relative, hence 2e-5.
struct UnitCase {
  std::string name;
  double unit;
  double kb;
};
void PrintTo(const UnitCase &c, std::ostream *os) { *os << c.name; }

class BoltzmannUnitTest : public LinearHfsTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(BoltzmannUnitTest, PopulationDifferenceUsesTheWorkingUnit) {
  const UnitCase &cs = GetParam();
  std::vector<double> p = P().DefaultParams();
  p[3] = 0.0;
  p[6] = cs.unit;
  const double de = cs.kb * p[0] * std::log(2.0);
  const float s =
      Strength(P(), p, kSigma, {1, -1, 1, 1}, kOutOfPhase, kPi, {0, 1, 1, -1}, {1.0}, 0.0, de);
  EXPECT_NEAR(s, 1.0 / 6.0, 2e-5 / 6.0);
}

INSTANTIATE_TEST_SUITE_P(LinearHfs, BoltzmannUnitTest,
                         ::testing::Values(UnitCase{"Wavenumber", 0.0, 0.6950348},
                                           UnitCase{"MHz", 1.0, 20836.619},
                                           UnitCase{"GHz", 2.0, 20.836619}),
                         [](const ::testing::TestParamInfo<UnitCase> &info) {
                           return info.param.name;
                         });

TEST_F(LinearHfsTest, ThresholdDirectionAndBadTemperatureGiveNoLine) {
  std::vector<double> p = P().DefaultParams();
  const std::vector<int> lo = {1, -1, 1, 1};
  const std::vector<int> up = {0, 1, 1, -1};
  p[3] = 0.5;  // between the two strengths 1/3 and 2/3
  EXPECT_GT(Strength(P(), p, kSigma, lo, kInPhase, kPi, up, {1.0}), 0.5f);
  EXPECT_EQ(Strength(P(), p, kSigma, lo, kOutOfPhase, kPi, up, {1.0}), 0.0f);
  p[3] = 0.0;
  // Upper level below the lower one: emission is not listed.
  EXPECT_EQ(Strength(P(), p, kSigma, lo, kInPhase, kPi, up, {1.0}, 10.0, 5.0), 0.0f);
  EXPECT_EQ(Strength(P(), p, kSigma, lo, kInPhase, kPi, up, {1.0}, 10.0, 10.0), 0.0f);
  // A temperature of zero or below has no populations to offer; it must
  // not produce a NaN or infinite strength.
  for (double t : {0.0, -4.0}) {
    p[0] = t;
    const float s = Strength(P(), p, kSigma, lo, kInPhase, kPi, up, {1.0}, 0.0, 1000.0);
    EXPECT_TRUE(std::isfinite(s)) << "T " << t;
  }
}

// The delivered defaults must give a real spectrum for both modes of the
// host: ground Sigma with excited Pi at the host's default band origin, and
// microwave within the ground Sigma state (and within Pi).
TEST_F(LinearHfsTest, DefaultsGiveElectronicAndMicrowaveSpectra) {
  std::vector<double> p = P().DefaultParams();
  std::vector<double> sigma = P().DefaultConstants(kSigma);
  std::vector<double> pi = P().DefaultConstants(kPi);
  std::vector<Level> ls = Levels(kSigma, sigma, p);
  std::vector<Level> lp = Levels(kPi, pi, p);
  EXPECT_EQ(ls.size(), 2u + 14u * 4u);
  // Per parity: F = 0 (J = 1/2), F = 1 (J = 1/2 and both Omega of J = 3/2),
  // then four functions for each F = 2 .. 14.
  EXPECT_EQ(lp.size(), 2u * (1u + 3u + 13u * 4u));
  auto count = [](const std::vector<Line> &lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const Line &l) { return l.strength > 0.0f; });
  };
  const double te = 22500.0;  // the document's default band origin, cm-1
  EXPECT_GE(count(Lines(kSigma, ls, kPi, lp, te, p)), 20);
  EXPECT_GE(count(Lines(kSigma, ls, kSigma, ls, 0.0, p)), 10);
  EXPECT_GE(count(Lines(kPi, lp, kPi, lp, 0.0, p)), 10);
}

}  // namespace
}  // namespace kestrel::test
