// Angular-momentum coefficients checked against closed forms, sum rules and
// symmetries that do not share code with the Racah sums under test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "angmom.h"

namespace {

// Coefficients are O(1) and the log-form sums lose a few ulps per term, so a
// few parts in 1e12 is what a correct implementation reaches at small j.
constexpr double kTol = 1e-12;

// The usual <j1 m1 j2 m2 | J M>; the library takes the third projection
// with reversed sign.
double CG(double j1, double m1, double j2, double m2, double J, double M) {
  return ClebschGordan(j1, j2, J, m1, m2, -M);
}

double Parity(double n) { return std::fmod(std::fabs(n), 2.0) == 1.0 ? -1.0 : 1.0; }

bool Triad(double a, double b, double c) {
  return c <= a + b && c >= std::fabs(a - b) && std::fmod(a + b + c, 1.0) == 0.0;
}

std::string Args(std::initializer_list<double> v) {
  std::string s;
  for (double x : v) s += std::to_string(x) + " ";
  return s;
}

// Half-integer steps from lo to hi inclusive.
std::vector<double> Range(double lo, double hi, double step = 0.5) {
  std::vector<double> r;
  for (double x = lo; x <= hi + 1e-9; x += step) r.push_back(x);
  return r;
}

TEST(LnFactorialTest, MatchesLogGammaAndTruncates) {
  struct Case {
    double x, expected;
  } cases[] = {
      {0.0, 0.0},
      {-3.0, 0.0},
      {-0.5, 0.0},
      {0.5, 0.0},  // truncates to 0! = 1
      {1.0, 0.0},
      {5.0, std::log(120.0)},
      {5.9, std::log(120.0)},  // truncation, not rounding
      {170.0, std::lgamma(171.0)},
      {400.0, std::lgamma(401.0)},  // past the range of a double factorial
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(LnFactorial(c.x), c.expected, 1e-12 * (1.0 + c.expected));
  }
  EXPECT_EQ(LnFactorial(0.0), 0.0);
  EXPECT_EQ(LnFactorial(-3.0), 0.0);
}

TEST(LnFactorialTest, TriangleAndPairMatchLogGamma) {
  auto lnf = [](double n) { return std::lgamma(n + 1.0); };
  const double triads[][3] = {{1, 1, 1}, {0.5, 0.5, 1}, {3, 2.5, 1.5}, {10, 7, 5}, {30, 29.5, 0.5}};
  for (const auto &t : triads) {
    const double a = t[0], b = t[1], c = t[2];
    SCOPED_TRACE(Args({a, b, c}));
    const double expected =
        0.5 * (lnf(a + b - c) + lnf(a - b + c) + lnf(-a + b + c) - lnf(a + b + c + 1));
    // The sorted-argument sum must not depend on the argument order.
    EXPECT_NEAR(LnTriangle(a, b, c), expected, 1e-11);
    EXPECT_NEAR(LnTriangle(c, a, b), expected, 1e-11);
    EXPECT_NEAR(LnTriangle(b, c, a), expected, 1e-11);
  }
  const double pairs[][2] = {{0, 0}, {1, 0}, {1, 1}, {2.5, 0.5}, {2.5, 2.5}, {30, 12}};
  for (const auto &p : pairs) {
    SCOPED_TRACE(Args({p[0], p[1]}));
    EXPECT_NEAR(LnFactorialPair(p[0], p[1]), 0.5 * (lnf(p[0] + p[1]) + lnf(p[0] - p[1])), 1e-11);
  }
}

TEST(ClebschGordanTest, HandTabulatedValues) {
  const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0), r6 = 1.0 / std::sqrt(6.0);
  struct Case {
    double j1, m1, j2, m2, J, M, expected;
  } cases[] = {
      {0.5, 0.5, 0.5, 0.5, 1, 1, 1.0},  // stretched state
      {0.5, 0.5, 0.5, -0.5, 1, 0, r2},
      {0.5, -0.5, 0.5, 0.5, 1, 0, r2},
      {0.5, 0.5, 0.5, -0.5, 0, 0, r2},
      {0.5, -0.5, 0.5, 0.5, 0, 0, -r2},
      {1, 1, 1, -1, 2, 0, r6},
      {1, 0, 1, 0, 2, 0, std::sqrt(2.0 / 3.0)},
      {1, 0, 1, 0, 1, 0, 0.0},
      {1, 1, 1, -1, 1, 0, r2},
      {1, -1, 1, 1, 1, 0, -r2},
      {1, 1, 1, -1, 0, 0, r3},
      {1, 0, 1, 0, 0, 0, -r3},
      {1, 1, 1, 0, 2, 1, r2},
      {1, 1, 1, 0, 1, 1, r2},
      {1, 0, 1, 1, 1, 1, -r2},
      {2, 0, 1, 0, 1, 0, -std::sqrt(0.4)},
      {0, 0, 0, 0, 0, 0, 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Args({c.j1, c.m1, c.j2, c.m2, c.J, c.M}));
    EXPECT_NEAR(CG(c.j1, c.m1, c.j2, c.m2, c.J, c.M), c.expected, kTol);
  }
  EXPECT_EQ(CG(1, 0, 1, 0, 1, 0), 0.0) << "an exactly cancelling sum must give exactly 0";
}

// Closed forms for coupling a spin 1/2, for <j m j -m | 0 0> and for the
// stretched state, over a range of j wide enough to need the log form.
TEST(ClebschGordanTest, ClosedFormFamilies) {
  for (double j1 : Range(0.5, 20)) {
    for (double M = -j1 - 0.5; M <= j1 + 0.5 + 1e-9; M += 1.0) {
      SCOPED_TRACE(Args({j1, M}));
      const double up = std::sqrt((j1 + M + 0.5) / (2 * j1 + 1));
      const double down = std::sqrt((j1 - M + 0.5) / (2 * j1 + 1));
      EXPECT_NEAR(CG(j1, M - 0.5, 0.5, 0.5, j1 + 0.5, M), up, kTol);
      EXPECT_NEAR(CG(j1, M + 0.5, 0.5, -0.5, j1 + 0.5, M), down, kTol);
      if (std::fabs(M) <= j1 - 0.5) {
        EXPECT_NEAR(CG(j1, M - 0.5, 0.5, 0.5, j1 - 0.5, M), -down, kTol);
        EXPECT_NEAR(CG(j1, M + 0.5, 0.5, -0.5, j1 - 0.5, M), up, kTol);
      }
    }
  }
  for (double j : Range(0, 40)) {
    for (double m = -j; m <= j + 1e-9; m += 1.0) {
      SCOPED_TRACE(Args({j, m}));
      EXPECT_NEAR(CG(j, m, j, -m, 0, 0), Parity(j - m) / std::sqrt(2 * j + 1), kTol);
    }
  }
  for (double j1 : {1.0, 7.5, 30.0, 60.0}) {
    for (double j2 : {0.5, 12.0, 45.5}) {
      SCOPED_TRACE(Args({j1, j2}));
      EXPECT_NEAR(CG(j1, j1, j2, j2, j1 + j2, j1 + j2), 1.0, 1e-11);
      EXPECT_NEAR(CG(j1, -j1, j2, -j2, j1 + j2, -j1 - j2), 1.0, 1e-11);
    }
  }
}

TEST(ClebschGordanTest, OrthogonalOverMAndOverJ) {
  const double pairs[][2] = {{0.5, 0.5}, {1, 0.5}, {1.5, 1}, {2, 2}, {3.5, 2.5}, {5, 3}, {7.5, 9}};
  for (const auto &p : pairs) {
    const double j1 = p[0], j2 = p[1];
    SCOPED_TRACE(Args({j1, j2}));
    const double jmin = std::fabs(j1 - j2), jmax = j1 + j2;
    // Sum over m1 at fixed M: rows of the unitary coupling matrix.
    for (double J = jmin; J <= jmax + 1e-9; J += 1.0) {
      for (double Jp = jmin; Jp <= jmax + 1e-9; Jp += 1.0) {
        for (double M = -std::min(J, Jp); M <= std::min(J, Jp) + 1e-9; M += 1.0) {
          double s = 0.0;
          for (double m1 = -j1; m1 <= j1 + 1e-9; m1 += 1.0)
            s += CG(j1, m1, j2, M - m1, J, M) * CG(j1, m1, j2, M - m1, Jp, M);
          EXPECT_NEAR(s, J == Jp ? 1.0 : 0.0, kTol) << "J " << J << " J' " << Jp << " M " << M;
        }
      }
    }
    // Sum over J at fixed M: columns.
    for (double M = -jmax; M <= jmax + 1e-9; M += 1.0) {
      for (double m1 = -j1; m1 <= j1 + 1e-9; m1 += 1.0) {
        for (double m1p = -j1; m1p <= j1 + 1e-9; m1p += 1.0) {
          if (std::fabs(M - m1) > j2 || std::fabs(M - m1p) > j2) continue;
          double s = 0.0;
          for (double J = jmin; J <= jmax + 1e-9; J += 1.0)
            s += CG(j1, m1, j2, M - m1, J, M) * CG(j1, m1p, j2, M - m1p, J, M);
          EXPECT_NEAR(s, m1 == m1p ? 1.0 : 0.0, kTol) << "M " << M << " m1 " << m1;
        }
      }
    }
  }
}

TEST(ClebschGordanTest, ViolatedRulesGiveExactZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *why;
    double j1, j2, j3, m1, m2, m3;
  } cases[] = {
      {"projections do not sum to zero", 1, 1, 1, 1, 0, 0},
      {"projections do not sum to zero (stretched)", 0.5, 0.5, 1, 0.5, 0.5, 1},
      {"|m1| > j1", 1, 1, 2, 2, -1, -1},
      {"|m3| > j3", 1, 1, 0, 1, 0, -1},
      {"triangle: j3 > j1 + j2", 1, 1, 3, 0, 0, 0},
      {"triangle: j3 < |j1 - j2|", 4, 1, 2, 0, 0, 0},
      {"m1 not of the parity of j1", 1, 0.5, 0.5, 0.5, 0, -0.5},
      {"negative j", -1, 1, 0, 0, 0, 0},
      {"NaN momentum", nan, 1, 1, 0, 0, 0},
      {"NaN projection", 1, 1, 1, nan, 0, 0},
      {"infinite momentum", inf, 1, inf, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ClebschGordan(c.j1, c.j2, c.j3, c.m1, c.m2, c.m3), 0.0) << c.why;
    EXPECT_EQ(ThreeJFromCG(c.j1, c.j2, c.j3, c.m1, c.m2, -c.m3), 0.0) << c.why;
  }
}

TEST(ThreeJFromCGTest, PhaseAndNormalisation) {
  // (-1)^(j1-j2-m3) / sqrt(2 j3 + 1) <j1 m1 j2 m2 | j3 m3>, nonzero only for m3 = m1 + m2.
  for (double j1 : Range(0, 3)) {
    for (double j2 : Range(0, 3)) {
      for (double j3 = std::fabs(j1 - j2); j3 <= j1 + j2 + 1e-9; j3 += 1.0) {
        for (double m1 = -j1; m1 <= j1 + 1e-9; m1 += 1.0) {
          for (double m2 = -j2; m2 <= j2 + 1e-9; m2 += 1.0) {
            const double m3 = m1 + m2;
            if (std::fabs(m3) > j3) continue;
            SCOPED_TRACE(Args({j1, j2, j3, m1, m2}));
            const double expected =
                Parity(j1 - j2 - m3) / std::sqrt(2 * j3 + 1) * CG(j1, m1, j2, m2, j3, m3);
            EXPECT_NEAR(ThreeJFromCG(j1, j2, j3, m1, m2, m3), expected, kTol);
            EXPECT_EQ(ThreeJFromCG(j1, j2, j3, m1, m2, m3 + 1), 0.0) << "m3 != m1 + m2";
          }
        }
      }
    }
  }
}

TEST(ClebschGordan1Test, TabulatedEdgeCases) {
  for (double J : Range(0.5, 15)) {
    for (double K = -J; K <= J + 1e-9; K += 1.0) {
      SCOPED_TRACE(Args({J, K}));
      EXPECT_NEAR(ClebschGordan1(J, 1, J, K, 0, K), K / std::sqrt(J * (J + 1)), kTol);
      // Completeness over j3 at fixed m1 and q, for each q.
      for (double q : {-1.0, 0.0, 1.0}) {
        if (std::fabs(K + q) > J + 1) continue;
        double sumSquares = 0.0;
        for (double j3 : {J - 1, J, J + 1}) {
          if (j3 < 0) continue;
          const double v = ClebschGordan1(J, 1, j3, K, q, K + q);
          sumSquares += v * v;
        }
        EXPECT_NEAR(sumSquares, 1.0, kTol) << "q " << q;
      }
    }
  }
  EXPECT_EQ(ClebschGordan1(3, 1, 3, 0, 0, 0), 0.0);
}

// Two independent routes to the same numbers: the closed-form table and the
// general Racah sum.
TEST(ClebschGordan1Test, AgreesWithGeneralRacahSum) {
  for (double J : Range(0, 12)) {
    for (double j3 : {J - 1, J, J + 1}) {
      for (double m1 = -J; m1 <= J + 1e-9; m1 += 1.0) {
        for (double q : {-1.0, 0.0, 1.0}) {
          const double m3 = m1 + q;
          SCOPED_TRACE(Args({J, j3, m1, q}));
          EXPECT_NEAR(ClebschGordan1(J, 1, j3, m1, q, m3), CG(J, m1, 1, q, j3, m3), kTol);
        }
      }
    }
  }
}

TEST(ClebschGordan1Test, OutOfRangeGivesZero) {
  struct Case {
    const char *why;
    double j1, k, j3, m1, q, m3;
  } cases[] = {
      {"j3 > j1 + 1", 1, 1, 3, 0, 0, 0},
      {"j3 < |j1 - 1|", 3, 1, 1, 0, 0, 0},
      {"m1 > j1", 1, 1, 2, 2, -1, 1},
      {"m1 < -j1 (a state that does not exist)", 1, 1, 2, -2, -1, -3},
      {"m3 > j3", 1, 1, 1, 1, 1, 2},
      {"m3 != m1 + q", 2, 1, 2, 1, 0, 0},
      {"q outside -1..1", 2, 1, 2, 0, 2, 2},
      {"rank other than 1", 2, 2, 2, 0, 0, 0},
      {"m1 not of the parity of j1", 1, 1, 1, 0.5, 0, 0.5},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ClebschGordan1(c.j1, c.k, c.j3, c.m1, c.q, c.m3), 0.0) << c.why;
}

TEST(SixJTest, KnownValues) {
  EXPECT_NEAR(SixJ(1, 1, 1, 1, 1, 1), 1.0 / 6.0, kTol);
  EXPECT_NEAR(SixJ(0.5, 0.5, 1, 0.5, 0.5, 0), 0.5, kTol);
  EXPECT_NEAR(SixJ(2.5, 1.5, 1, 1.5, 2.5, 2), -std::sqrt(7.0 / 300.0), kTol);
  EXPECT_NEAR(SixJ(2.5, 1.5, 1, 1.5, 2.5, 2), -0.1527525, 1e-7);
}

// {a b c; 0 c b} = (-1)^(a+b+c) / sqrt((2b+1)(2c+1)), up to momenta where
// the factorials overflow a double.
TEST(SixJTest, ZeroArgumentClosedForm) {
  for (double a : Range(0, 35, 2.5)) {
    for (double b : Range(0, 35, 0.5)) {
      for (double c = std::fabs(a - b); c <= a + b + 1e-9; c += 1.0) {
        SCOPED_TRACE(Args({a, b, c}));
        EXPECT_NEAR(SixJ(a, b, c, 0, c, b),
                    Parity(a + b + c) / std::sqrt((2 * b + 1) * (2 * c + 1)), 1e-11);
      }
    }
  }
}

TEST(SixJTest, ColumnPermutationsAndRowSwapsLeaveItUnchanged) {
  const std::vector<double> js = Range(0, 2.5);
  int checked = 0;
  for (double j1 : js)
    for (double j2 : js)
      for (double j3 : js) {
        if (!Triad(j1, j2, j3)) continue;
        for (double j4 : js)
          for (double j5 : js)
            for (double j6 : js) {
              if (!Triad(j1, j5, j6) || !Triad(j4, j2, j6) || !Triad(j4, j5, j3)) continue;
              const double v = SixJ(j1, j2, j3, j4, j5, j6);
              SCOPED_TRACE(Args({j1, j2, j3, j4, j5, j6}));
              EXPECT_NEAR(SixJ(j2, j1, j3, j5, j4, j6), v, kTol);
              EXPECT_NEAR(SixJ(j1, j3, j2, j4, j6, j5), v, kTol);
              EXPECT_NEAR(SixJ(j3, j2, j1, j6, j5, j4), v, kTol);
              EXPECT_NEAR(SixJ(j2, j3, j1, j5, j6, j4), v, kTol);
              EXPECT_NEAR(SixJ(j4, j5, j3, j1, j2, j6), v, kTol);
              EXPECT_NEAR(SixJ(j1, j5, j6, j4, j2, j3), v, kTol);
              ++checked;
            }
      }
  EXPECT_GT(checked, 1000);  // the loops really reached valid symbols
}

TEST(SixJTest, OrthogonalityAndSumRule) {
  const double sets[][4] = {{1, 1, 1, 1}, {0.5, 1.5, 1, 2},     {2, 2.5, 1.5, 3},  {3.5, 2, 4, 2.5},
                            {5, 5, 5, 5}, {30, 29.5, 30.5, 31}, {12.5, 7, 9.5, 11}};
  for (const auto &s : sets) {
    const double a = s[0], b = s[1], c = s[2], d = s[3];
    SCOPED_TRACE(Args({a, b, c, d}));
    // sum_x (2x+1)(2f+1) {a b x; c d f}{c d x; a b f'} = delta(f, f')
    const double fmin = std::max(std::fabs(a - d), std::fabs(b - c));
    const double fmax = std::min(a + d, b + c);
    const double xmin = std::max(std::fabs(a - b), std::fabs(c - d));
    const double xmax = std::min(a + b, c + d);
    for (double f = fmin; f <= fmax + 1e-9; f += 1.0) {
      for (double fp = fmin; fp <= fmax + 1e-9; fp += 1.0) {
        double sum = 0.0;
        for (double x = xmin; x <= xmax + 1e-9; x += 1.0)
          sum += (2 * x + 1) * (2 * f + 1) * SixJ(a, b, x, c, d, f) * SixJ(c, d, x, a, b, fp);
        // Large momenta add many terms of modest size: allow a little more.
        EXPECT_NEAR(sum, f == fp ? 1.0 : 0.0, 1e-10) << "f " << f << " f' " << fp;
      }
    }
  }
  // sum_x (-1)^(a+b+x) (2x+1) {a b x; b a f} = sqrt((2a+1)(2b+1)) delta(f, 0)
  for (double a : Range(0, 6)) {
    for (double b : Range(0, 6)) {
      for (double f = 0; f <= 2 * std::min(a, b) + 1e-9; f += 1.0) {
        double sum = 0.0;
        for (double x = std::fabs(a - b); x <= a + b + 1e-9; x += 1.0)
          sum += Parity(a + b + x) * (2 * x + 1) * SixJ(a, b, x, b, a, f);
        EXPECT_NEAR(sum, f == 0 ? std::sqrt((2 * a + 1) * (2 * b + 1)) : 0.0, 1e-10)
            << Args({a, b, f});
      }
    }
  }
}

// The 6j symbol as a recoupling coefficient built from four Clebsch-Gordan
// coefficients: checks the sign convention of the 6j against that of the CG.
TEST(SixJTest, AgreesWithRecouplingOfClebschGordan) {
  const double sets[][6] = {// j1 j2 j12 j3 J j23
                            {1, 1, 1, 1, 1, 1},         {0.5, 0.5, 1, 0.5, 0.5, 0},
                            {1.5, 1, 2.5, 0.5, 2, 1.5}, {2, 1.5, 1.5, 1, 2.5, 2.5},
                            {1, 2, 2, 1.5, 1.5, 2.5},   {2.5, 2, 3.5, 1, 3.5, 2}};
  for (const auto &s : sets) {
    const double j1 = s[0], j2 = s[1], j12 = s[2], j3 = s[3], J = s[4], j23 = s[5];
    SCOPED_TRACE(Args({j1, j2, j12, j3, J, j23}));
    const double M = J;
    double overlap = 0.0;
    for (double m1 = -j1; m1 <= j1 + 1e-9; m1 += 1.0)
      for (double m2 = -j2; m2 <= j2 + 1e-9; m2 += 1.0) {
        const double m3 = M - m1 - m2;
        if (std::fabs(m3) > j3) continue;
        overlap += CG(j1, m1, j2, m2, j12, m1 + m2) * CG(j12, m1 + m2, j3, m3, J, M) *
                   CG(j2, m2, j3, m3, j23, m2 + m3) * CG(j1, m1, j23, m2 + m3, J, M);
      }
    const double expected = Parity(j1 + j2 + j3 + J) * std::sqrt((2 * j12 + 1) * (2 * j23 + 1)) *
                            SixJ(j1, j2, j12, j3, J, j23);
    EXPECT_NEAR(overlap, expected, kTol);
    EXPECT_GT(std::fabs(expected), 1e-3);  // the case is not trivially zero
  }
}

TEST(RacahWTest, ViolatedTriadsGiveZeroWithoutLogarithms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *why;
    double a, b, c, d, e, f;
  } cases[] = {
      {"(a b e) violated", 1, 1, 1, 1, 3, 1},
      {"(a c f) violated", 1, 1, 1, 1, 1, 5},
      {"(b d f) violated", 1, 3, 1, 1, 2, 1},
      {"(c d e) violated", 1, 1, 4, 1, 1, 3},
      {"half-integer perimeters (no coupling exists)", 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
      {"NaN", nan, 1, 1, 1, 1, 1},
      {"negative", -1, 1, 1, 1, 1, 1},
  };
  for (const Case &c : cases) {
    const double w = RacahW(c.a, c.b, c.c, c.d, c.e, c.f);
    EXPECT_EQ(w, 0.0) << c.why;
    EXPECT_FALSE(std::isnan(w)) << c.why;
  }
  EXPECT_EQ(SixJ(0.5, 0.5, 0.5, 0.5, 0.5, 0.5), 0.0);
}

// {a b e; c d e; f f 0} = (-1)^(b+c+e+f) / sqrt((2e+1)(2f+1)) {a b e; d c f}
TEST(NineJTest, ZeroArgumentReducesToSixJ) {
  const double sets[][6] = {// a b e c d f
                            {1, 1, 1, 1, 1, 1},         {0.5, 0.5, 1, 0.5, 0.5, 0},
                            {2, 1, 2, 1, 2, 2},         {1.5, 1, 1.5, 2, 2.5, 2.5},
                            {3, 2.5, 1.5, 2, 1.5, 2},   {0.5, 1, 0.5, 1, 0.5, 0.5},
                            {0.5, 1, 0.5, 1, 0.5, 1.5}, {4.5, 3, 3.5, 2, 3.5, 2.5}};
  for (const auto &s : sets) {
    const double a = s[0], b = s[1], e = s[2], c = s[3], d = s[4], f = s[5];
    SCOPED_TRACE(Args({a, b, e, c, d, f}));
    const double expected =
        Parity(b + c + e + f) / std::sqrt((2 * e + 1) * (2 * f + 1)) * SixJ(a, b, e, d, c, f);
    EXPECT_NEAR(NineJ(a, b, e, c, d, e, f, f, 0), expected, kTol);
    EXPECT_GT(std::fabs(expected), 1e-4);
  }
}

// {1/2 1 1/2; 1 1/2 1/2; 1/2 1/2 0}: 2(a+i), 2(b+f) and 2(h+d) are all odd,
// so the intermediate momentum runs over half-integers; over integers the sum
// would be empty or meaningless.
TEST(NineJTest, HalfIntegerIntermediateSum) {
  const double expected = -0.5 * SixJ(0.5, 1, 0.5, 0.5, 1, 0.5);
  ASSERT_GT(std::fabs(expected), 0.05);
  EXPECT_NEAR(NineJ(0.5, 1, 0.5, 1, 0.5, 0.5, 0.5, 0.5, 0), expected, kTol);
}

TEST(NineJTest, AgreesWithSixJSumAndSymmetries) {
  const double sets[][9] = {{1, 1, 1, 1, 1, 1, 1, 1, 1},
                            {1, 1, 0, 1, 1, 0, 1, 1, 0},
                            {0.5, 0.5, 1, 0.5, 0.5, 1, 1, 1, 1},
                            {1.5, 1, 0.5, 1, 1.5, 0.5, 0.5, 0.5, 1},
                            {2, 1, 1, 1.5, 0.5, 1, 1.5, 0.5, 1},
                            {2, 2, 2, 1, 1, 2, 2, 1, 2},
                            {2.5, 1.5, 2, 1.5, 1, 0.5, 2, 1.5, 2.5}};
  for (const auto &s : sets) {
    const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7],
                 i = s[8];
    SCOPED_TRACE(Args({a, b, c, d, e, f, g, h, i}));
    // sum_x (-1)^(2x) (2x+1) {a d g; h i x}{b e h; d x f}{c f i; x a b}
    double expected = 0.0;
    const double lo = std::max({std::fabs(a - i), std::fabs(b - f), std::fabs(d - h)});
    const double hi = std::min({a + i, b + f, d + h});
    for (double x = lo; x <= hi + 1e-9; x += 1.0)
      expected += Parity(2 * x) * (2 * x + 1) * SixJ(a, d, g, h, i, x) * SixJ(b, e, h, d, x, f) *
                  SixJ(c, f, i, x, a, b);
    const double v = NineJ(a, b, c, d, e, f, g, h, i);
    EXPECT_NEAR(v, expected, kTol);
    EXPECT_NEAR(NineJ(a, d, g, b, e, h, c, f, i), v, kTol) << "transpose";
    const double odd = Parity(a + b + c + d + e + f + g + h + i);
    EXPECT_NEAR(NineJ(d, e, f, a, b, c, g, h, i), odd * v, kTol) << "swap rows 1 and 2";
    EXPECT_NEAR(NineJ(b, a, c, e, d, f, h, g, i), odd * v, kTol) << "swap columns 1 and 2";
  }
  // A row whose perimeter is a half-integer couples to nothing.
  EXPECT_EQ(NineJ(0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5), 0.0);
  EXPECT_EQ(NineJ(std::numeric_limits<double>::quiet_NaN(), 1, 1, 1, 1, 1, 1, 1, 1), 0.0);
}

}  // namespace
