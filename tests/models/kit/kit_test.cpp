// The model kit's rules and tables, checked against the direct evaluations
// that the plug-ins used before they shared them: every entry of the
// coupling tables, the projection sums over every shape of pair, the
// temperature and float-range rules and the integer truncation.
#include <angmom.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/dipole.h"
#include "common/params.h"
#include "common/rank1.h"
#include "common/thermal.h"

namespace kestrel::models {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Every entry of the tables is the library's own value for that j'', j',
// m'' and q, bit for bit; entries whose m'' + q has no place in j' hold 0.
TEST(Rank1Coefficients, EveryEntryIsTheLibrarysValue) {
  Rank1Coefficients table;
  for (int twoJLo = 0; twoJLo <= 61; twoJLo++) {
    for (int twoJUp : {twoJLo - 2, twoJLo, twoJLo + 2}) {
      if (twoJUp < 0) continue;
      Rank1Coefficients::Rows rows;
      ASSERT_TRUE(table.Get(twoJLo, twoJUp, rows)) << twoJLo << " " << twoJUp;
      const double jLo = 0.5 * twoJLo, jUp = 0.5 * twoJUp;
      for (int q = -1; q <= 1; q++) {
        for (int i = 0; i <= twoJLo; i++) {
          const double m = i - jLo;
          const double want =
              std::fabs(m + q) <= jUp ? ClebschGordan1(jLo, 1.0, jUp, m, q, m + q) : 0.0;
          ASSERT_EQ(std::bit_cast<std::uint64_t>(rows.q[q + 1][i]),
                    std::bit_cast<std::uint64_t>(want))
              << "2j'' " << twoJLo << " 2j' " << twoJUp << " q " << q << " m'' " << m;
        }
      }
    }
  }
}

// Asking again, in any order, returns the same rows; pairs that no rank-1
// operator couples (or that no block could hold) give none.
TEST(Rank1Coefficients, RowsStayPutAndImpossiblePairsHaveNone) {
  Rank1Coefficients table;
  Rank1Coefficients::Rows first, again, other;
  ASSERT_TRUE(table.Get(7, 9, first));
  ASSERT_TRUE(table.Get(120, 118, other));  // grows the table past 7
  ASSERT_TRUE(table.Get(7, 9, again));
  for (int q = 0; q < 3; q++) EXPECT_EQ(first.q[q], again.q[q]);
  EXPECT_EQ(first.q[2][0], ClebschGordan1(3.5, 1.0, 4.5, -3.5, 1.0, -2.5));
  for (auto [lo, up] : {std::pair{4, 8},
                        {4, 5},
                        {-2, 0},
                        {-1, -1},
                        {INT_MAX, INT_MAX},
                        {Rank1Coefficients::kMaxTwoJ + 2, Rank1Coefficients::kMaxTwoJ + 2}}) {
    Rank1Coefficients::Rows rows;
    EXPECT_FALSE(table.Get(lo, up, rows)) << lo << " " << up;
    EXPECT_EQ(rows.q[1], nullptr);
  }
}

// The sums as the plug-ins wrote them before: for every lower component,
// q = -1, 0, +1 in turn with the coefficient called where it is used.
ProjectionSums DirectSums(const DipoleWeights &w, int halves, const std::vector<double> &vLo,
                          int twoJLo, const std::vector<double> &vUp, int twoJUp) {
  const int nLo = twoJLo + 1, nUp = twoJUp + 1;
  const double jLo = 0.5 * twoJLo, jUp = 0.5 * twoJUp;
  ProjectionSums s;
  for (int i = 0; i < nLo; i++) {
    const double m = i - jLo;
    for (int q = -1; q <= 1; q++) {
      if (q == 0 ? !w.aOn : !w.bcOn) continue;
      const int iUp = i + (twoJUp - twoJLo) / 2 + q;
      if (iUp < 0 || iUp >= nUp) continue;
      const double g = ClebschGordan1(jLo, 1.0, jUp, m, q, m + q);
      double t = g * vLo[i] * vUp[iUp];
      if (halves == 2) t = g * vLo[i] * vUp[iUp] + g * vLo[i + nLo] * vUp[iUp + nUp];
      if (q == 0) {
        s.sa += t;
      } else {
        s.sm += q < 0 ? t : -t;
        s.sp += t;
      }
    }
  }
  return s;
}

// Every J'' up to 40 and beyond, every Delta J, one and two functions per
// projection, every combination of branches: the same three sums to the bit.
TEST(ProjectionSums, EqualTheDirectSumsToTheBit) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Rank1Coefficients table;
  const DipoleWeights weights[] = {{1.0, 0.0, 0.0, true, false},
                                   {0.0, 1.0, 0.0, false, true},
                                   {0.5, 0.5, 0.5, true, true},
                                   {0.0, 0.0, 0.0, false, false}};
  std::vector<int> twoJs;
  for (int twoJ = 0; twoJ <= 80; twoJ++) twoJs.push_back(twoJ);
  twoJs.push_back(201);
  for (int halves : {1, 2}) {
    for (int twoJLo : twoJs) {
      for (int twoJUp : {twoJLo - 2, twoJLo, twoJLo + 2}) {
        if (twoJUp < 0) continue;
        std::vector<double> vLo(static_cast<std::size_t>(halves * (twoJLo + 1)));
        for (double &x : vLo) x = u(rng);
        vLo[0] = 0.0;  // an exact zero, which the old sums skipped
        // The upper vector sits between NaN guards: a component read from
        // outside it poisons the sums even where its coefficient is 0.
        const std::size_t nUp = static_cast<std::size_t>(halves * (twoJUp + 1));
        std::vector<double> guarded(nUp + 4, NAN);
        for (std::size_t i = 0; i < nUp; i++) guarded[i + 2] = u(rng);
        const std::vector<double> vUp(guarded.begin() + 2, guarded.end() - 2);
        Rank1Coefficients::Rows rows;
        ASSERT_TRUE(table.Get(twoJLo, twoJUp, rows));
        for (const DipoleWeights &w : weights) {
          const ProjectionSums want = DirectSums(w, halves, vLo, twoJLo, vUp, twoJUp);
          const ProjectionSums got =
              halves == 1 ? ProjectionSumsOf<1>(w, rows, vLo.data(), twoJLo + 1, guarded.data() + 2,
                                                twoJUp + 1, (twoJUp - twoJLo) / 2)
                          : ProjectionSumsOf<2>(w, rows, vLo.data(), twoJLo + 1, guarded.data() + 2,
                                                twoJUp + 1, (twoJUp - twoJLo) / 2);
          ASSERT_EQ(got.sa, want.sa) << halves << " " << twoJLo << " -> " << twoJUp;
          ASSERT_EQ(got.sm, want.sm) << halves << " " << twoJLo << " -> " << twoJUp;
          ASSERT_EQ(got.sp, want.sp) << halves << " " << twoJLo << " -> " << twoJUp;
        }
      }
    }
  }
}

// Above 0 K the population difference is the two exponentials as written;
// at and below it is their limit T -> 0+, also for levels below the
// reference; NaN only for a NaN temperature.
TEST(PopulationDifference, ExponentialsAboveZeroAndTheirLimitAtOrBelow) {
  const double kT = 0.7, e0 = 1.0;
  EXPECT_EQ(PopulationDifference(kT, e0, 1.5, 3.0),
            std::exp(-(1.5 - e0) / kT) - std::exp(-(3.0 - e0) / kT));
  struct Case {
    double eLo, eUp, want;
  } cold[] = {
      {1.0, 2.0, 1.0},    // out of the reference level: full population
      {1.5, 2.0, 0.0},    // out of an empty level
      {2.0, 1.0, -1.0},   // down to the reference level
      {1.0, 1.0, 0.0},    // a level paired with itself
      {0.5, 2.0, kInf},   // below the reference: unbounded
      {0.5, 0.7, kInf},   // both below: the lower one wins
      {0.7, 0.5, -kInf},  // the upper one below the lower
  };
  for (double t : {0.0, -0.0, -3.0}) {
    for (const Case &c : cold) {
      EXPECT_EQ(PopulationDifference(t, e0, c.eLo, c.eUp), c.want)
          << "kT " << t << " " << c.eLo << " -> " << c.eUp;
    }
  }
  // A tiny temperature agrees with the limit.
  for (const Case &c : cold) {
    EXPECT_EQ(PopulationDifference(1e-300, e0, c.eLo, c.eUp), c.want) << c.eLo << " -> " << c.eUp;
  }
  // Both factors overflow (inf - inf): the difference keeps its sign.
  EXPECT_EQ(PopulationDifference(kT, 1000.0, 0.0, 1.0), kInf);
  EXPECT_EQ(PopulationDifference(kT, 1000.0, 1.0, 0.0), -kInf);
  EXPECT_TRUE(std::isnan(PopulationDifference(NAN, e0, 1.0, 2.0)));
  // Never above the lower level's own population.
  for (double t : {0.7, 0.0}) {
    for (const Case &c : cold) {
      EXPECT_LE(PopulationDifference(t, e0, c.eLo, c.eUp), RelativePopulation(t, e0, c.eLo));
    }
  }
}

// Only a positive strength at or above the threshold is stored; beyond the
// float range it is the largest float; NaN never.
TEST(StoreStrength, PositiveAtLeastTheThresholdAndSaturated) {
  struct Case {
    double s, threshold;
    float want;
  } cases[] = {
      {0.25, 0.1, 0.25f},   {0.25, 0.25, 0.25f},
      {0.25, 0.26, 0.0f},   {0.0, 0.0, 0.0f},
      {-1.0, -5.0, 0.0f},  // a negative threshold admits no negative strength
      {1e39, 0.0, FLT_MAX}, {static_cast<double>(FLT_MAX) * (1.0 + 1e-12), 0.0, FLT_MAX},
      {kInf, 0.0, FLT_MAX}, {NAN, 0.0, 0.0f},
      {NAN, -kInf, 0.0f},   {0.5, NAN, 0.0f},
  };
  for (const Case &c : cases) {
    float stored = 0.0f;
    StoreStrength(&stored, c.s, c.threshold);
    EXPECT_EQ(stored, c.want) << c.s << " at threshold " << c.threshold;
  }
}

TEST(TruncParam, TowardZeroAndSaturatedOutsideTheIntRange) {
  struct Case {
    double x;
    int want;
  } cases[] = {{2.9, 2},          {-2.9, -2},      {0.0, 0}, {1e300, INT_MAX},
               {-1e300, INT_MIN}, {kInf, INT_MAX}, {NAN, 0}, {2147483646.5, 2147483646}};
  for (const Case &c : cases) EXPECT_EQ(TruncParam(c.x), c.want) << c.x;
  EXPECT_FALSE(SwitchOn(0.9));
  EXPECT_TRUE(SwitchOn(-1.0));
}

TEST(BoltzmannConstant, WorkingUnitOfParameterSix) {
  EXPECT_EQ(BoltzmannConstant(2.0), 20.836482459868257);  // GHz per kelvin
  EXPECT_EQ(BoltzmannConstant(2.7), 20.836482459868257);  // truncated like the others
  EXPECT_EQ(BoltzmannConstant(1.0), 20836.482459868253);  // MHz
  EXPECT_EQ(BoltzmannConstant(0.0), 0.695030241883812);   // cm-1
  EXPECT_EQ(BoltzmannConstant(NAN), 0.695030241883812);
}

}  // namespace
}  // namespace kestrel::models
