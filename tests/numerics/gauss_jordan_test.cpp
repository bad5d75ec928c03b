// The linear algebra of the least-squares fit, on matrices whose inverse
// and solutions are known.
#include "numerics/gauss_jordan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel {
namespace {

TEST(GaussJordanTest, InvertsAndSolvesWithRowAndColumnInterchanges) {
  // Zero on the first diagonal place forces interchanges; the inverse is known.
  const FitMatrix m = {{0.0, 2.0, 1.0}, {1.0, 0.0, 0.0}, {3.0, 1.0, 2.0}};
  const FitMatrix inverse = {
      {0.0, 1.0, 0.0}, {2.0 / 3.0, 1.0, -1.0 / 3.0}, {-1.0 / 3.0, -2.0, 2.0 / 3.0}};
  FitMatrix a = m;
  FitMatrix b = {{3.0, 1.0}, {1.0, 0.0}, {6.0, 2.0}};  // solutions (1,1,1) and (0,0,1)
  ASSERT_EQ(SolveGaussJordan(a, 3, b, 2), GaussJordanResult::Solved);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], inverse[i][j], 1e-15) << i << "," << j;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b[i][0], 1.0, 1e-15);
    EXPECT_NEAR(b[i][1], i == 2 ? 1.0 : 0.0, 1e-15);
  }
}

TEST(GaussJordanTest, StopsOnSingularMatrices) {
  struct Case {
    const char *what;
    FitMatrix m;
    GaussJordanResult result;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"zero row and column", {{2.0, 0.0}, {0.0, 0.0}}, GaussJordanResult::ZeroPivot},
      {"dependent rows", {{1.0, 2.0}, {2.0, 4.0}}, GaussJordanResult::ZeroPivot},
      {"all NaN", {{nan, nan}, {nan, nan}}, GaussJordanResult::SingularPivotColumn},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FitMatrix a = c.m;
    FitMatrix b = {{1.0}, {1.0}};
    EXPECT_EQ(SolveGaussJordan(a, 2, b, 1), c.result);
  }
  EXPECT_STREQ(GaussJordanMessage(GaussJordanResult::SingularPivotColumn),
               "gaussj: Singular Matrix-1");
  EXPECT_STREQ(GaussJordanMessage(GaussJordanResult::ZeroPivot), "gaussj: Singular Matrix-2");
}

TEST(SortCovarianceTest, SpreadsTheFittedBlockOverParameterOrder) {
  // Fitted: quantities 1 and 3 of 4; the 2 x 2 block arrives top left.
  FitMatrix c = {
      {5.0, 6.0, 9.0, 9.0}, {6.0, 7.0, 9.0, 9.0}, {9.0, 9.0, 9.0, 9.0}, {9.0, 9.0, 9.0, 9.0}};
  SortCovariance(c, 4, {0, 1, 0, 1}, 2);
  const FitMatrix expected = {
      {0.0, 0.0, 0.0, 0.0}, {0.0, 5.0, 0.0, 6.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 6.0, 0.0, 7.0}};
  EXPECT_EQ(c, expected);
}

}  // namespace
}  // namespace kestrel
