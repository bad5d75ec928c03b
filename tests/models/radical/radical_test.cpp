// Physics of the radical plug-in checked against closed forms of the
// textbooks: the Hill-Van Vleck 2Pi and Schlapp 3Sigma energies, the case (b)
// 2Sigma levels, the Lambda doubling of 2Pi in both Hund's limits with its
// e/f labels, first-order hyperfine energies for I = 1/2 and I = 1, line
// strength sum rules, the existing linear model's levels after the mapping
// of its constants, and the measured N = 1-0 lines of CCH from published
// constants. The plug-in is opened with dlopen and driven as the host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/loaded_plugin.h"
#include "tests/support/model_host.h"

namespace kestrel::test {
namespace {

// State types: 8 electronic states for each nuclear spin.
enum Electronic {
  k2SigmaPlus,
  k2SigmaMinus,
  k2Pi,
  k2Delta,
  k3SigmaPlus,
  k3SigmaMinus,
  k3Pi,
  k3Delta
};
int Type(Electronic e, double nuclearSpin) {
  const int i = nuclearSpin == 0.5 ? 0 : nuclearSpin == 1.0 ? 1 : nuclearSpin == 1.5 ? 2 : 3;
  return 8 * i + e;
}
constexpr int kParMaxF = 7;

// Indices of a level's quantum numbers.
enum Qn { kF, kP, kJ, kNOrOmega, kEf };

using Constants = std::vector<std::pair<std::string, double>>;

class RadicalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plugin_ = new LoadedPlugin(PluginPath("radical")); }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(plugin_->ok()) << plugin_->error; }
  static const LoadedPlugin &P() { return *plugin_; }

  // The state type's constant vector with the named constants set; a name
  // the type does not list fails the test.
  static std::vector<double> Set(int type, const Constants &values) {
    std::vector<double> c(static_cast<size_t>(P().ConNum(type)), 0.0);
    for (const auto &[name, v] : values) {
      bool found = false;
      for (int i = 0; i < P().ConNum(type); i++) {
        if (name == P().ConName(type, i)) {
          c[static_cast<size_t>(i)] = v;
          found = true;
        }
      }
      EXPECT_TRUE(found) << name << " is not a constant of " << P().StName(type);
    }
    return c;
  }
  static std::vector<double> Params(double maxF) {
    std::vector<double> p = P().DefaultParams();
    p[kParMaxF] = maxF;
    p[3] = 0.0;
    return p;
  }
  static std::vector<HostLevel> Levels(int type, const Constants &values, double maxF) {
    return BuildHostLevels(P(), type, Set(type, values), Params(maxF), LevelOrder::kAsBuilt);
  }
  // Stored value -> value, by the plug-in's own base.
  static double Value(int type, const HostLevel &l, Qn i) {
    return static_cast<double>(l.qn[static_cast<size_t>(i)]) / P().QNBase(type, i);
  }

  static LoadedPlugin *plugin_;
};

LoadedPlugin *RadicalTest::plugin_ = nullptr;

// Energies of levels grouped by (F, parity), ascending.
std::map<std::pair<int, int>, std::vector<double>> ByBlock(const std::vector<HostLevel> &levels) {
  std::map<std::pair<int, int>, std::vector<double>> blocks;
  for (const HostLevel &l : levels) blocks[{l.qn[kF], l.qn[kP]}].push_back(l.energy);
  for (auto &[key, e] : blocks) std::sort(e.begin(), e.end());
  return blocks;
}

void ExpectSameSorted(std::vector<double> got, std::vector<double> want, double tol,
                      const std::string &what) {
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << what << " #" << i;
}

// ---- Fine structure ------------------------------------------------------

struct HillVanVleckCase {
  const char *name;
  double b, a;
};
void PrintTo(const HillVanVleckCase &c, std::ostream *os) { *os << c.name; }

class HillVanVleck : public RadicalTest, public ::testing::WithParamInterface<HillVanVleckCase> {};

// B N^2 + A Lz Sz: E = B x^2 -+ (1/2) sqrt(4 B^2 x^2 + A (A - 4B)), x = J + 1/2
// (B Lambda^2 above the R^2 form); J = 1/2 has only 2Pi1/2, at 2B - A/2.
TEST_P(HillVanVleck, TwoPiLevelsOfEveryBlock) {
  const auto [name, b, a] = GetParam();
  const int type = Type(k2Pi, 0.5);
  const auto blocks = ByBlock(Levels(type, {{"B", b}, {"A", a}}, 6));
  ASSERT_EQ(blocks.size(), 14u);  // F = 0..6, both parities
  for (const auto &[key, energies] : blocks) {
    std::vector<double> want;
    for (int twoJ : {2 * key.first - 1, 2 * key.first + 1}) {
      if (twoJ < 1) continue;
      const double x = (twoJ + 1) / 2.0;
      if (twoJ == 1) {
        want.push_back(2 * b - a / 2);
        continue;
      }
      const double root = 0.5 * std::sqrt(4 * b * b * x * x + a * (a - 4 * b));
      want.push_back(b * x * x - root);
      want.push_back(b * x * x + root);
    }
    ExpectSameSorted(energies, want, 1e-9 * (std::fabs(a) + 100 * b),
                     std::string(name) + " F " + std::to_string(key.first));
  }
}

INSTANTIATE_TEST_SUITE_P(Radical, HillVanVleck,
                         ::testing::Values(HillVanVleckCase{"regular_case_a", 1.0, 50.0},
                                           HillVanVleckCase{"inverted_like_OH", 18.5, -139.0},
                                           HillVanVleckCase{"near_case_b", 1.0, 0.3},
                                           HillVanVleckCase{"A_equal_4B", 0.5, 2.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Schlapp's 3Sigma energies with H_ss = (2/3) lambda (3 Sz^2 - S^2), so each
// lies 2 lambda/3 above the usual form: F2 (N = J) = B N(N+1) + 2 lambda/3;
// F1 (N = J - 1) and F3 (N = J + 1) = B(J(J+1) + 1) - lambda/3 -+
// sqrt((2J+1)^2 B^2 + lambda^2 - 2 lambda B); J = 0 has only N = 1, at
// 2B - 4 lambda/3. The N = J level has the case (b) parity (-1)^(N + s), the
// other two are labelled J - 1 and J + 1, lower first while lambda < B.
TEST_F(RadicalTest, SchlappTripletSigmaLevelsAndTheirN) {
  for (auto [b, lambda] : {std::pair{1.0, 0.5}, std::pair{1.44, 1.98}, std::pair{2.0, -7.0}}) {
    for (Electronic e : {k3SigmaMinus, k3SigmaPlus}) {
      const int type = Type(e, 0.5);
      const int s = e == k3SigmaMinus ? 1 : 0;
      const auto levels = Levels(type, {{"B", b}, {"lambda", lambda}}, 6.5);
      // (F, parity, J) -> levels, ascending.
      std::map<std::vector<int>, std::vector<const HostLevel *>> groups;
      for (const HostLevel &l : levels) groups[{l.qn[kF], l.qn[kP], l.qn[kJ]}].push_back(&l);
      const double tol = 1e-9 * (std::fabs(lambda) + 100 * b);
      for (auto &[key, group] : groups) {
        std::sort(group.begin(), group.end(),
                  [](const HostLevel *x, const HostLevel *y) { return x->energy < y->energy; });
        const int parity = key[1];
        const int j = key[2];
        const double jj = j * (j + 1.0);
        const std::string what = "B " + std::to_string(b) + " lambda " + std::to_string(lambda) +
                                 " J " + std::to_string(j) + " P " + std::to_string(parity);
        if (parity == ((j + s) % 2 == 0 ? 1 : -1)) {
          ASSERT_EQ(group.size(), 1u) << what;
          EXPECT_NEAR(group[0]->energy, b * jj + 2 * lambda / 3, tol) << what;
          EXPECT_EQ(group[0]->qn[kNOrOmega], j) << what;
        } else if (j == 0) {
          ASSERT_EQ(group.size(), 1u) << what;
          EXPECT_NEAR(group[0]->energy, 2 * b - 4 * lambda / 3, tol) << what;
          EXPECT_EQ(group[0]->qn[kNOrOmega], 1) << what;
        } else {
          ASSERT_EQ(group.size(), 2u) << what;
          const double root =
              std::sqrt((2 * j + 1.0) * (2 * j + 1.0) * b * b + lambda * lambda - 2 * lambda * b);
          EXPECT_NEAR(group[0]->energy, b * (jj + 1) - lambda / 3 - root, tol) << what;
          EXPECT_NEAR(group[1]->energy, b * (jj + 1) - lambda / 3 + root, tol) << what;
          const int n0 = group[0]->qn[kNOrOmega], n1 = group[1]->qn[kNOrOmega];
          EXPECT_EQ(std::min(n0, n1), j - 1) << what;
          EXPECT_EQ(std::max(n0, n1), j + 1) << what;
          if (std::fabs(lambda) < b) {
            EXPECT_EQ(n0, j - 1) << what;
          }
        }
      }
      // F = 1/2 holds J = 0 (one level) and J = 1 (three), every higher F two
      // J of three levels each, up to F = 13/2.
      EXPECT_EQ(levels.size(), 4u + 6u * 6u);
    }
  }
}

// The N = J level of 3Sigma is an eigenfunction of N^2 with <N.S> = -1 and
// <(2/3)(3 Sz^2 - S^2)> = 2/3, so the centrifugal terms add exactly
// (2/3) lambda_D X - gamma_D X, X = J(J+1), to Schlapp's F2.
TEST_F(RadicalTest, CentrifugalSpinTermsOnTheTripletSigmaF2Level) {
  const double b = 1.2, lambda = 0.6, lambdaD = 3e-5, gamma = -0.01, gammaD = 4e-6;
  const int type = Type(k3SigmaMinus, 1.0);
  const auto levels = Levels(
      type,
      {{"B", b}, {"lambda", lambda}, {"lambda_D", lambdaD}, {"gamma", gamma}, {"gamma_D", gammaD}},
      8);
  int checked = 0;
  for (const HostLevel &l : levels) {
    const int j = l.qn[kJ];
    if (l.qn[kNOrOmega] != j) continue;
    const double x = j * (j + 1.0);
    EXPECT_NEAR(l.energy, b * x + 2 * (lambda + lambdaD * x) / 3 - (gamma + gammaD * x), 1e-9)
        << "J " << j << " F " << l.qn[kF];
    checked++;
  }
  EXPECT_GT(checked, 20);
}

// 2Sigma in case (b): E = B X - D X^2 + H X^3 + (gamma + gamma_D X) <N.S>,
// X = N(N+1), <N.S> = N/2 for J = N + 1/2 and -(N+1)/2 for J = N - 1/2; the
// labels N, J and e/f (F1 e, F2 f for Sigma+, the other way for Sigma-).
TEST_F(RadicalTest, DoubletSigmaCaseBLevelsAndLabels) {
  const double b = 1.9, d = 6e-6, h = 1e-10, gamma = 0.0073, gammaD = -2e-7;
  for (Electronic e : {k2SigmaPlus, k2SigmaMinus}) {
    const int type = Type(e, 0.5);
    const auto levels =
        Levels(type, {{"B", b}, {"D", d}, {"H", h}, {"gamma", gamma}, {"gamma_D", gammaD}}, 20);
    ASSERT_FALSE(levels.empty());
    for (const HostLevel &l : levels) {
      const int n = l.qn[kNOrOmega];
      const double j = Value(type, l, kJ);
      const double x = n * (n + 1.0);
      const bool f1 = j > n;
      const double ns = f1 ? n / 2.0 : -(n + 1) / 2.0;
      EXPECT_NEAR(l.energy, b * x - d * x * x + h * x * x * x + (gamma + gammaD * x) * ns,
                  1e-9 * b * x + 1e-12)
          << "N " << n << " J " << j;
      EXPECT_EQ(std::fabs(j - n), 0.5);
      EXPECT_EQ(l.qn[kEf], (f1 == (e == k2SigmaPlus)) ? 1 : -1) << "N " << n << " J " << j;
    }
  }
}

// ---- Lambda doubling and e/f --------------------------------------------

// Per J and e/f label, the energies of the 2Pi levels of the F = J + 1/2
// blocks (I = 1/2, no hyperfine), ascending.
std::map<std::pair<int, int>, std::vector<double>> ByJAndEf(const std::vector<HostLevel> &levels) {
  std::map<std::pair<int, int>, std::vector<double>> out;
  for (const HostLevel &l : levels)
    if (l.qn[kJ] == 2 * l.qn[kF] - 1) out[{l.qn[kJ], l.qn[kEf]}].push_back(l.energy);
  for (auto &[key, e] : out) std::sort(e.begin(), e.end());
  return out;
}

// Case (a), first order in p and q: 2Pi1/2 splits by E(e) - E(f) =
// -(p + 2q)(J + 1/2), 2Pi3/2 only in higher order.
TEST_F(RadicalTest, LambdaDoublingOfTwoPiInCaseA) {
  const double p = 0.02, q = 0.003;
  const int type = Type(k2Pi, 0.5);
  const auto levels = Levels(type, {{"B", 1.0}, {"A", 1e6}, {"p", p}, {"q", q}}, 6);
  const auto byJ = ByJAndEf(levels);
  for (int twoJ = 1; twoJ <= 11; twoJ += 2) {
    const double x = (twoJ + 1) / 2.0;
    const auto &e = byJ.at({twoJ, 1});
    const auto &f = byJ.at({twoJ, -1});
    ASSERT_EQ(e.size(), f.size());
    EXPECT_NEAR(e[0] - f[0], -(p + 2 * q) * x, 1e-5) << "2Pi1/2 J " << twoJ << "/2";
    if (e.size() > 1) {
      EXPECT_NEAR(e[1] - f[1], 0.0, 1e-5) << "2Pi3/2 J " << twoJ << "/2";
    }
  }
}

// 3Pi in case (a): the Omega = 0 components split by 2(o + p + q) whatever
// J, with e (parity (-1)^J) below f for o + p + q > 0 in this convention;
// Omega = 1 and 2 split only in higher order.
TEST_F(RadicalTest, LambdaDoublingOfTripletPiOmegaZero) {
  const double o = 0.004, p = 0.002, q = 0.0005;
  const int type = Type(k3Pi, 0.5);
  const auto levels = Levels(type, {{"B", 1.0}, {"A", 1e6}, {"o", o}, {"p", p}, {"q", q}}, 6.5);
  std::map<std::pair<int, int>, double> omegaZero;  // (J, ef) -> energy, F = J + 1/2
  for (const HostLevel &l : levels)
    if (l.qn[kNOrOmega] == 0 && 2 * l.qn[kJ] + 1 == l.qn[kF])
      omegaZero[{l.qn[kJ], l.qn[kEf]}] = l.energy;
  for (int j = 1; j <= 5; j++) {
    ASSERT_EQ(omegaZero.count({j, 1}) + omegaZero.count({j, -1}), 2u) << "J " << j;
    const double split = omegaZero[{j, 1}] - omegaZero[{j, -1}];
    EXPECT_NEAR(split, -2 * (o + p + q), 1e-6) << "J " << j;
  }
}

// Case (b) (A = 0), first order in q: a 2Sigma+ state above (q < 0) pushes
// down the level of parity (-1)^N, which is e for F1 (J = N + 1/2) and f for
// F2: E(e) - E(f) = q N(N+1) for F1 and -q N(N+1) for F2. This is the check
// of the e/f sign convention.
TEST_F(RadicalTest, LambdaDoublingOfTwoPiInCaseBPutsTheLabelsTheStandardWay) {
  // q_D acts through (1/2)[N^2, ...]+, which on a case (b) level of N is
  // q_D N(N+1) times the q operator.
  const double q0 = -0.001, qD = 2e-6;
  const int type = Type(k2Pi, 0.5);
  const auto levels = Levels(type, {{"B", 1.0}, {"q", q0}, {"q_D", qD}}, 7);
  const auto byJ = ByJAndEf(levels);
  for (int twoJ = 3; twoJ <= 13; twoJ += 2) {
    const auto &e = byJ.at({twoJ, 1});
    const auto &f = byJ.at({twoJ, -1});
    ASSERT_EQ(e.size(), 2u);
    ASSERT_EQ(f.size(), 2u);
    const double xF1 = (twoJ - 1) / 2.0 * (twoJ + 1) / 2.0;  // F1 lies lower, N = J - 1/2
    const double xF2 = (twoJ + 1) / 2.0 * (twoJ + 3) / 2.0;
    EXPECT_NEAR(e[0] - f[0], (q0 + qD * xF1) * xF1, 1e-7) << "F1 J " << twoJ << "/2";
    EXPECT_LT(e[0], f[0]);
    EXPECT_NEAR(e[1] - f[1], -(q0 + qD * xF2) * xF2, 1e-7) << "F2 J " << twoJ << "/2";
  }
}

// ---- Hyperfine in first order ---------------------------------------------

// F(F+1) - I(I+1) - J(J+1).
double Casimir(double f, double i, double j) { return f * (f + 1) - i * (i + 1) - j * (j + 1); }

// Energy of the level with the given F, J, |Omega| and e/f label.
double LevelEnergy(const std::vector<HostLevel> &levels, int fStored, int jStored, int omegaStored,
                   int ef) {
  for (const HostLevel &l : levels)
    if (l.qn[kF] == fStored && l.qn[kJ] == jStored && l.qn[kNOrOmega] == omegaStored &&
        l.qn[kEf] == ef)
      return l.energy;
  ADD_FAILURE() << "no level F " << fStored << " J " << jStored << " Omega " << omegaStored
                << " ef " << ef;
  return 0.0;
}

// Case (a): [a Lambda + (b_F + 2c/3) Sigma] Omega C / (2J(J+1)), and in 2Pi1/2
// -+ (d/2)(J + 1/2) C / (2J(J+1)) (upper sign e), I = 1/2.
TEST_F(RadicalTest, FirstOrderMagneticHyperfineOfTwoPiWithSpinOneHalf) {
  // Small against B, so that second order stays far below the tolerance;
  // what remains is the admixture of the other Omega (B J / A), a few parts
  // in 1e4 of the splittings, while a wrong factor would be of their order.
  const double a = 2e-5, bF = -1e-5, c = 3e-5, d = 1.5e-5;
  const double tol = 1e-8;
  const int type = Type(k2Pi, 0.5);
  const auto levels =
      Levels(type, {{"B", 1.0}, {"A", 2e4}, {"a", a}, {"b_F", bF}, {"c", c}, {"d", d}}, 5);
  const double i = 0.5;
  for (int twoJ : {3, 5, 7}) {
    const double j = twoJ / 2.0;
    const double jj = j * (j + 1);
    const int fLow = (twoJ - 1) / 2, fHigh = (twoJ + 1) / 2;  // stored F = F here
    const double dC = Casimir(fHigh, i, j) - Casimir(fLow, i, j);
    for (int ef : {1, -1}) {
      // 2Pi3/2: Lambda = 1, Sigma = 1/2, Omega = 3/2.
      const double h32 = (a + (bF + 2 * c / 3) / 2) * 1.5;
      EXPECT_NEAR(LevelEnergy(levels, fHigh, twoJ, 3, ef) - LevelEnergy(levels, fLow, twoJ, 3, ef),
                  h32 * dC / (2 * jj), tol)
          << "2Pi3/2 J " << twoJ << "/2 ef " << ef;
      // 2Pi1/2: Sigma = -1/2, Omega = 1/2.
      const double h12 = (a - (bF + 2 * c / 3) / 2) * 0.5 - ef * (d / 2) * (j + 0.5);
      EXPECT_NEAR(LevelEnergy(levels, fHigh, twoJ, 1, ef) - LevelEnergy(levels, fLow, twoJ, 1, ef),
                  h12 * dC / (2 * jj), tol)
          << "2Pi1/2 J " << twoJ << "/2 ef " << ef;
    }
  }
}

// I = 1 adds the quadrupole term: eQq0 [3 Omega^2/(J(J+1)) - 1]
// [3C(C+1)/4 - I(I+1)J(J+1)] / [2I(2I-1)(2J-1)(2J+3)].
TEST_F(RadicalTest, FirstOrderHyperfineWithQuadrupoleOfTwoPiWithSpinOne) {
  const double a = 2e-5, bF = 1e-5, c = -1e-5, eqq = 3e-5, cI = 2e-7;
  const double tol = 1e-8;  // as above
  const int type = Type(k2Pi, 1.0);
  const auto levels = Levels(
      type, {{"B", 1.0}, {"A", 2e4}, {"a", a}, {"b_F", bF}, {"c", c}, {"eQq0", eqq}, {"C_I", cI}},
      5.5);
  const double i = 1.0;
  for (int twoJ : {3, 5, 7}) {
    const double j = twoJ / 2.0;
    const double jj = j * (j + 1);
    auto energy = [&](double f, double omega, double sigma) {
      const double cf = Casimir(f, i, j);
      const double magnetic = (a + (bF + 2 * c / 3) * sigma) * omega * cf / (2 * jj);
      const double quadrupole = eqq * (3 * omega * omega / jj - 1) *
                                (0.75 * cf * (cf + 1) - i * (i + 1) * jj) /
                                (2 * i * (2 * i - 1) * (2 * j - 1) * (2 * j + 3));
      return magnetic + quadrupole + cI * cf / 2;
    };
    for (int ef : {1, -1}) {
      for (auto [twoOmega, sigma] : {std::pair{3, 0.5}, std::pair{1, -0.5}}) {
        const double omega = twoOmega / 2.0;
        const double base = LevelEnergy(levels, twoJ - 2, twoJ, twoOmega, ef);  // F = J - 1
        for (int twoF : {twoJ, twoJ + 2}) {
          EXPECT_NEAR(LevelEnergy(levels, twoF, twoJ, twoOmega, ef) - base,
                      energy(twoF / 2.0, omega, sigma) - energy(j - 1, omega, sigma), tol)
              << "J " << twoJ << "/2 Omega " << twoOmega << "/2 F " << twoF << "/2";
        }
      }
    }
  }
}

// Case (b) 2Sigma: b_F <I.S> = b_F C/2 [J(J+1) + S(S+1) - N(N+1)] / (2J(J+1)),
// with the spin-rotation splitting large against it, and C_I I.J = C_I C/2.
TEST_F(RadicalTest, FirstOrderHyperfineOfTwoSigmaInCaseB) {
  const double bF = 1e-5, cI = 3e-7;
  const double tol = 5e-10;
  const int type = Type(k2SigmaPlus, 0.5);
  const auto levels = Levels(type, {{"B", 1.0}, {"gamma", 0.5}, {"b_F", bF}, {"C_I", cI}}, 5);
  for (int n = 1; n <= 4; n++) {
    for (int twoJ : {2 * n - 1, 2 * n + 1}) {
      const double j = twoJ / 2.0;
      const double jj = j * (j + 1);
      auto hf = [&](double f) {
        const double cf = Casimir(f, 0.5, j);
        return bF * cf / 2 * (jj + 0.75 - n * (n + 1.0)) / (2 * jj) + cI * cf / 2;
      };
      double e[2] = {};
      for (const HostLevel &l : levels) {
        if (l.qn[kNOrOmega] != n || l.qn[kJ] != twoJ) continue;
        e[l.qn[kF] == (twoJ + 1) / 2 ? 1 : 0] = l.energy;
      }
      EXPECT_NEAR(e[1] - e[0], hf(j + 0.5) - hf(j - 0.5), tol) << "N " << n << " J " << twoJ;
    }
  }
}

// ---- Line strengths -------------------------------------------------------

// Sum over every upper level of the strengths out of one lower level, with
// every population factor 1: (2F'' + 1) times the sum of |<Lambda'|mu_q|
// Lambda''>|^2 over the upper state's projections. Each case sets constants
// that mix every function of the blocks, so the sum tests the whole
// recoupling and the parity combinations, not one coefficient.
struct SumRuleCase {
  const char *name;
  Electronic lower, upper;
  double nuclearSpin;
  double perF;  // expected sum / (2F'' + 1)
};
void PrintTo(const SumRuleCase &c, std::ostream *os) { *os << c.name; }

class StrengthSumRule : public RadicalTest, public ::testing::WithParamInterface<SumRuleCase> {};

TEST_P(StrengthSumRule, SumOverUpperLevels) {
  const SumRuleCase &c = GetParam();
  const int lo = Type(c.lower, c.nuclearSpin), up = Type(c.upper, c.nuclearSpin);
  auto constants = [&](int type) {
    Constants k = {{"B", 1.0}, {"gamma", 0.3}, {"b_F", 0.2}, {"c", 0.1}};
    const std::string name = P().StName(type);
    auto has = [&](const char *n) {
      for (int i = 0; i < P().ConNum(type); i++)
        if (std::string(P().ConName(type, i)) == n) return true;
      return false;
    };
    if (has("A")) k.push_back({"A", 3.0});
    if (has("a")) k.push_back({"a", 0.15});
    if (has("p")) k.push_back({"p", 0.05});
    if (has("q")) k.push_back({"q", 0.02});
    if (has("d")) k.push_back({"d", 0.07});
    if (has("lambda")) k.push_back({"lambda", 0.8});
    if (has("eQq0")) k.push_back({"eQq0", 0.3});
    return k;
  };
  std::vector<double> params = Params(9);
  std::vector<HostLevel> lower =
      BuildHostLevels(P(), lo, Set(lo, constants(lo)), params, LevelOrder::kAsBuilt);
  std::vector<HostLevel> upper =
      lo == up ? lower
               : BuildHostLevels(P(), up, Set(up, constants(up)), params, LevelOrder::kAsBuilt);
  int checked = 0;
  for (HostLevel &l : lower) {
    const double f = Value(lo, l, kF);
    if (f > 5) continue;  // every upper F'' + 1 and its J' are in the calculation
    double sum = 0.0;
    int flag = 0, counter = 0;
    for (HostLevel &u : upper) {
      float s = -1.0f;
      // Energies 0 and far above: the population difference is 1.
      P().Inten(&counter, &flag, params.data(), 0.0, lo, l.vector.data(), l.qn.data(), 1e9, up,
                u.vector.data(), u.qn.data(), &s);
      flag = 1;
      sum += s;
    }
    EXPECT_NEAR(sum, c.perF * (2 * f + 1), 2e-5 * (2 * f + 1)) << "lower F " << f;
    checked++;
  }
  EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Radical, StrengthSumRule,
    ::testing::Values(SumRuleCase{"doublet_sigma_rotation_I1", k2SigmaPlus, k2SigmaPlus, 1.0, 1.0},
                      SumRuleCase{"doublet_pi_rotation_I12", k2Pi, k2Pi, 0.5, 1.0},
                      SumRuleCase{"sigma_to_pi_I32", k2SigmaPlus, k2Pi, 1.5, 2.0},
                      SumRuleCase{"sigma_minus_to_pi", k2SigmaMinus, k2Pi, 0.5, 2.0},
                      SumRuleCase{"pi_to_sigma", k2Pi, k2SigmaPlus, 0.5, 1.0},
                      SumRuleCase{"pi_to_delta_I1", k2Pi, k2Delta, 1.0, 1.0},
                      SumRuleCase{"triplet_sigma_to_pi", k3SigmaMinus, k3Pi, 1.0, 2.0},
                      SumRuleCase{"triplet_delta_to_pi", k3Delta, k3Pi, 0.5, 1.0},
                      SumRuleCase{"sigma_plus_to_sigma_minus", k2SigmaPlus, k2SigmaMinus, 0.5,
                                  0.0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The existing linear model --------------------------------------------

// Where both models hold the same Hamiltonian (2Pi, S = 1/2, I = 1/2, no eta
// or kapa, no centrifugal Lambda doubling), linear_hfs with B' = B - 2D,
// A' = A + 6D + A_D, Aj = A_D/2, Pv = -p, Qv = -q and b = b_F gives the same
// levels of each F up to one shift of the whole state (its R^2 rotation
// leaves out B Lambda^2 and the constant parts of D N^4 and A_D).
TEST_F(RadicalTest, SameLevelsAsTheLinearModelAfterTheMapping) {
  LoadedPlugin linear(PluginPath("linear_hfs"));
  ASSERT_TRUE(linear.ok()) << linear.error;
  const double b = 1.3, d = 2e-4, a = 40.0, aD = 3e-3, gamma = 0.02, p = 0.03, q = -0.004,
               ha = 0.011, hb = -0.007, hc = 0.013, hd = 0.005;
  const int type = Type(k2Pi, 0.5);
  const auto mine = Levels(type,
                           {{"B", b},
                            {"D", d},
                            {"A", a},
                            {"A_D", aD},
                            {"gamma", gamma},
                            {"p", p},
                            {"q", q},
                            {"a", ha},
                            {"b_F", hb},
                            {"c", hc},
                            {"d", hd}},
                           8);
  // linear_hfs Pi: B D A Aj Gama Pv Qv eta kapa a b c d.
  std::vector<double> cl = {b - 2 * d, d, a + 6 * d + aD, aD / 2, gamma, -p, -q, 0, 0, ha, hb,
                            hc,        hd};
  std::vector<double> pl = linear.DefaultParams();
  pl[7] = 8;
  const auto theirs = BuildHostLevels(linear, 1, cl, pl, LevelOrder::kAsBuilt);
  // Per F (both parities together), ascending; F = 0 differs in what the
  // linear model computes, so F = 1 .. 6 are compared.
  auto perF = [](const std::vector<HostLevel> &levels) {
    std::map<int, std::vector<double>> out;
    for (const HostLevel &l : levels) out[l.qn[0]].push_back(l.energy);
    for (auto &[f, e] : out) std::sort(e.begin(), e.end());
    return out;
  };
  auto m = perF(mine), t = perF(theirs);
  const double shift = m.at(1)[0] - t.at(1)[0];
  for (int f = 1; f <= 6; f++) {
    ASSERT_EQ(m.at(f).size(), t.at(f).size()) << "F " << f;
    for (size_t k = 0; k < m.at(f).size(); k++) {
      // linear_hfs rounds its hyperfine factors to about 7 digits.
      EXPECT_NEAR(m.at(f)[k] - shift, t.at(f)[k], 1e-7) << "F " << f << " level " << k;
    }
  }
}

// ---- Real molecules -------------------------------------------------------

// CCH X2Sigma+, N = 1-0, from published constants (Padovani et al. 2009,
// with b = 40.4213 MHz of Frosch and Foley's b converted to b_F = b + c/3):
// every hyperfine component within 0.05 MHz of the measured frequency.
TEST_F(RadicalTest, CchNOneToZeroFromPublishedConstants) {
  const double c = 12.2545;
  const int type = Type(k2SigmaPlus, 0.5);
  std::vector<double> params = Params(3);
  params[6] = 1.0;  // MHz
  std::vector<HostLevel> levels = BuildHostLevels(P(), type,
                                                  Set(type, {{"B", 43674.5183},
                                                             {"D", 0.10715},
                                                             {"gamma", -62.6127},
                                                             {"b_F", 40.4213 + c / 3},
                                                             {"c", c}}),
                                                  params, LevelOrder::kLowestFirst);
  auto find = [&](int n, int twoJ, int f) -> HostLevel & {
    for (HostLevel &l : levels)
      if (l.qn[kNOrOmega] == n && l.qn[kJ] == twoJ && l.qn[kF] == f) return l;
    ADD_FAILURE() << "no level N " << n << " J " << twoJ << "/2 F " << f;
    return levels.front();
  };
  struct Line {
    int twoJUp, fUp, fLo;
    double measured;  // MHz
  };
  const Line lines[] = {{3, 1, 1, 87284.105}, {3, 2, 1, 87316.898}, {3, 1, 0, 87328.585},
                        {1, 1, 1, 87401.989}, {1, 0, 1, 87407.165}, {1, 1, 0, 87446.470}};
  IntenCaller inten(P(), params, LowestLevel(levels));
  for (const Line &line : lines) {
    HostLevel &up = find(1, line.twoJUp, line.fUp);
    HostLevel &lo = find(0, 1, line.fLo);
    EXPECT_NEAR(up.energy - lo.energy, line.measured, 0.05)
        << "J' " << line.twoJUp << "/2 F' " << line.fUp << " F'' " << line.fLo;
    EXPECT_GT(inten(lo, up), 0.0f) << "an allowed line has strength";
  }
}

}  // namespace
}  // namespace kestrel::test
