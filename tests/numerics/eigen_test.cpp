// The Householder + QL eigen-solver and the index sort, checked against
// closed-form spectra, matrices of known spectrum and the defining relations
// A v = lambda v and Z^T Z = 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "numerics/eigen.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

struct Eigen {
  std::vector<double> d;  // eigenvalues in solver order
  Matrix z;               // z[i][k]: component i of eigenvector k
};

Eigen Solve(const Matrix &a) {
  const int n = static_cast<int>(a.size());
  Eigen r{std::vector<double>(n), a};
  std::vector<double> e(n);
  std::vector<double *> rows(n);
  for (int i = 0; i < n; i++) rows[i] = r.z[i].data();
  kestrel::tred2(rows.data(), n, r.d.data(), e.data());
  kestrel::tqli(r.d.data(), e.data(), n, rows.data());
  return r;
}

// Worst |A v - lambda v| over all eigenpairs and worst |Z^T Z - 1|.
struct Residuals {
  double eigen = 0.0, orthonormal = 0.0;
};

Residuals Check(const Matrix &a, const Eigen &r) {
  const size_t n = a.size();
  Residuals res;
  for (size_t k = 0; k < n; k++) {
    for (size_t i = 0; i < n; i++) {
      double av = 0.0;
      for (size_t j = 0; j < n; j++) av += a[i][j] * r.z[j][k];
      res.eigen = std::max(res.eigen, std::fabs(av - r.d[k] * r.z[i][k]));
    }
    for (size_t l = 0; l < n; l++) {
      double dot = 0.0;
      for (size_t i = 0; i < n; i++) dot += r.z[i][k] * r.z[i][l];
      res.orthonormal = std::max(res.orthonormal, std::fabs(dot - (k == l ? 1.0 : 0.0)));
    }
  }
  return res;
}

Matrix RandomSymmetric(int n, std::mt19937 &rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix a(n, std::vector<double>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j <= i; j++) a[i][j] = a[j][i] = u(rng);
  return a;
}

// Q diag(lambda) Q^T with Q a product of random Householder reflections,
// built without the solver, so the spectrum is known in advance.
Matrix WithSpectrum(const std::vector<double> &lambda, std::mt19937 &rng) {
  const int n = static_cast<int>(lambda.size());
  std::normal_distribution<double> g;
  Matrix q(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++) q[i][i] = 1.0;
  for (int r = 0; r < 3; r++) {
    std::vector<double> v(n);
    double norm2 = 0.0;
    for (double &x : v) {
      x = g(rng);
      norm2 += x * x;
    }
    for (int i = 0; i < n; i++) {  // q <- q (1 - 2 v v^T / |v|^2)
      double qv = 0.0;
      for (int j = 0; j < n; j++) qv += q[i][j] * v[j];
      for (int j = 0; j < n; j++) q[i][j] -= 2.0 * qv * v[j] / norm2;
    }
  }
  Matrix a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < n; k++) a[i][j] += q[i][k] * lambda[k] * q[j][k];
  for (int i = 0; i < n; i++)  // exact symmetry, as the plug-ins deliver it
    for (int j = 0; j < i; j++) a[j][i] = a[i][j];
  return a;
}

std::vector<double> Sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(EigenSolverTest, DiagonalMatrixKeepsInputOrderAndIdentity) {
  const std::vector<double> diag = {3.0, -1.0, 7.5, 0.0, 2.0, -4.25};
  const int n = static_cast<int>(diag.size());
  Matrix a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++) a[i][i] = diag[i];
  const Eigen r = Solve(a);
  EXPECT_EQ(r.d, diag);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < n; k++) EXPECT_EQ(r.z[i][k], i == k ? 1.0 : 0.0) << i << "," << k;
}

TEST(EigenSolverTest, TwoByTwoSymmetricPair) {
  const double cases[][2] = {{0.0, 1.0}, {2.0, 0.5}, {-3.0, 4.0}, {1e6, 1e-3}, {1e-8, 1e8}};
  const double r2 = 1.0 / std::sqrt(2.0);
  for (const auto &c : cases) {
    const double a = c[0], b = c[1];
    SCOPED_TRACE(testing::Message() << "a " << a << " b " << b);
    const Eigen r = Solve({{a, b}, {b, a}});
    // Eigenvalues a -/+ b are exact to a few ulps of the larger magnitude.
    const double tol = 1e-14 * (std::fabs(a) + std::fabs(b));
    const int lo = r.d[0] < r.d[1] ? 0 : 1, hi = 1 - lo;
    EXPECT_NEAR(r.d[lo], a - b, tol);
    EXPECT_NEAR(r.d[hi], a + b, tol);
    // Proportional to (1, -1) and (1, 1), whatever the sign.
    EXPECT_NEAR(std::fabs(r.z[0][lo]), r2, 1e-12);
    EXPECT_NEAR(r.z[0][lo] + r.z[1][lo], 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(r.z[0][hi]), r2, 1e-12);
    EXPECT_NEAR(r.z[0][hi] - r.z[1][hi], 0.0, 1e-12);
  }
}

TEST(EigenSolverTest, EmptyAndOneByOne) {
  // n = 0 touches nothing, so null arrays are fine.
  kestrel::tred2(nullptr, 0, nullptr, nullptr);
  kestrel::tqli(nullptr, nullptr, 0, nullptr);
  kestrel::indexx(0, nullptr, nullptr);

  const Eigen r = Solve({{-2.5}});
  EXPECT_EQ(r.d[0], -2.5);
  EXPECT_EQ(r.z[0][0], 1.0);
}

// The second-difference matrix (2 on the diagonal, -1 beside it) has
// eigenvalues 2 - 2 cos(k pi / (n + 1)).
TEST(EigenSolverTest, SecondDifferenceMatrixClosedForm) {
  for (int n : {3, 17, 100}) {
    Matrix a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; i++) {
      a[i][i] = 2.0;
      if (i > 0) a[i][i - 1] = a[i - 1][i] = -1.0;
    }
    const Eigen r = Solve(a);
    const std::vector<double> got = Sorted(r.d);
    for (int k = 1; k <= n; k++)
      EXPECT_NEAR(got[k - 1], 2.0 - 2.0 * std::cos(k * M_PI / (n + 1)), 1e-13) << "n " << n;
    const Residuals res = Check(a, r);
    EXPECT_LT(res.eigen, 1e-12);
    EXPECT_LT(res.orthonormal, 1e-12);
  }
}

TEST(EigenSolverTest, DegenerateSpectrumGivesOrthonormalBasis) {
  std::mt19937 rng(7);
  const std::vector<double> lambda = {1.0, 3.0, 1.0, 2.0, 3.0, 1.0, -0.5};
  const Matrix a = WithSpectrum(lambda, rng);
  const Eigen r = Solve(a);
  const std::vector<double> want = Sorted(lambda), got = Sorted(r.d);
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-12);
  const Residuals res = Check(a, r);
  EXPECT_LT(res.eigen, 1e-12);
  EXPECT_LT(res.orthonormal, 1e-12);
}

// A matrix that is already block diagonal (zero rows left of the diagonal)
// takes the "nothing to annihilate" branch of the reduction.
TEST(EigenSolverTest, ZeroRowsInTheReduction) {
  Matrix a = {{4, 1, 0, 0}, {1, 3, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, -1}};
  const Eigen r = Solve(a);
  const double m = 3.5, h = std::sqrt(0.25 + 1.0);
  const std::vector<double> got = Sorted(r.d);
  const std::vector<double> want = Sorted({m - h, m + h, 5.0, -1.0});
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 1e-14);
  const Residuals res = Check(a, r);
  EXPECT_LT(res.eigen, 1e-14);
  EXPECT_LT(res.orthonormal, 1e-14);
}

class RandomMatrixTest : public testing::TestWithParam<int> {};

TEST_P(RandomMatrixTest, KnownSpectrumAndEigenRelations) {
  const int n = GetParam();
  std::mt19937 rng(1234 + n);
  {
    const Matrix a = RandomSymmetric(n, rng);
    const Eigen r = Solve(a);
    const Residuals res = Check(a, r);
    // Relative to the largest eigenvalue magnitude (the 2-norm of A).
    const double norm = std::max(std::fabs(*std::min_element(r.d.begin(), r.d.end())),
                                 std::fabs(*std::max_element(r.d.begin(), r.d.end())));
    EXPECT_LT(res.eigen, 1e-10 * norm);
    EXPECT_LT(res.orthonormal, 1e-10);
    double trace = 0.0;
    for (int i = 0; i < n; i++) trace += a[i][i];
    EXPECT_NEAR(std::accumulate(r.d.begin(), r.d.end(), 0.0), trace, 1e-10 * norm);
  }
  {
    std::vector<double> lambda(n);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    for (double &x : lambda) x = u(rng);
    const Matrix a = WithSpectrum(lambda, rng);
    const Eigen r = Solve(a);
    const std::vector<double> want = Sorted(lambda), got = Sorted(r.d);
    for (int i = 0; i < n; i++) EXPECT_NEAR(got[i], want[i], 1e-10 * 50.0) << i;
    const Residuals res = Check(a, r);
    EXPECT_LT(res.eigen, 1e-10 * 50.0);
    EXPECT_LT(res.orthonormal, 1e-10);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomMatrixTest, testing::Values(2, 3, 4, 5, 8, 13, 50, 200),
                         [](const testing::TestParamInfo<int> &info) {
                           return "n" + std::to_string(info.param);
                         });

// Entries that can never converge must make the QL iteration give up after
// its 30 sweeps and return; an endless loop would hang the calculation. The
// solver runs in a child process so that a regression fails the test rather
// than hanging the suite.
TEST(EigenSolverTest, NonConvergingMatrixGivesUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Matrix cases[] = {
      {{1, nan, 0}, {nan, 2, 1}, {0, 1, 3}},
      {{1, 2, 0}, {2, 1, 1}, {0, 1, nan}},
      {{1, inf, 3}, {inf, 2, 1}, {3, 1, 3}},
      {{inf, 1}, {1, -inf}},
  };
  for (const Matrix &a : cases) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const Eigen r = Solve(a);
      _exit(r.d.size() == a.size() ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    // A converging 3 x 3 takes microseconds; ten seconds means a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "tqli did not give up on a non-converging matrix";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // In-process too: what the give-up leaves behind is unconverged, not made up.
  const Eigen r = Solve(cases[0]);
  EXPECT_TRUE(std::any_of(r.d.begin(), r.d.end(), [](double x) { return std::isnan(x); }));
}

// --- indexx ---------------------------------------------------------------

std::vector<int> Index(const std::vector<double> &arr) {
  std::vector<int> idx(arr.size(), -1);
  kestrel::indexx(static_cast<int>(arr.size()), arr.data(), idx.data());
  return idx;
}

bool IsPermutation(std::vector<int> idx) {
  std::sort(idx.begin(), idx.end());
  for (size_t i = 0; i < idx.size(); i++)
    if (idx[i] != static_cast<int>(i)) return false;
  return true;
}

void ExpectSortsAscending(const std::vector<double> &arr) {
  const std::vector<double> copy = arr;
  const std::vector<int> idx = Index(arr);
  EXPECT_EQ(arr, copy) << "keys must be left unchanged";
  ASSERT_TRUE(IsPermutation(idx));
  for (size_t j = 1; j < idx.size(); j++)
    ASSERT_LE(arr[idx[j - 1]], arr[idx[j]]) << "position " << j << " of " << arr.size();
}

TEST(IndexxTest, SmallKnownOrders) {
  EXPECT_EQ(Index({3, 1, 2}), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(Index(std::vector<double>(7, 4.5)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Index({5}), (std::vector<int>{0}));
  EXPECT_EQ(Index({2, 1}), (std::vector<int>{1, 0}));
}

// Up to seven keys go straight to insertion, which keeps equal keys in input
// order: exactly what a stable sort gives.
TEST(IndexxTest, ShortRangesAreStable) {
  const std::vector<std::vector<double>> cases = {
      {2, 1, 2, 1, 2, 1, 2}, {1, 1, 0, 0, 1, 1}, {-1, 3, 3, -1, 3}, {0, 0}, {9, 8, 7, 6, 5, 4, 3}};
  for (const auto &arr : cases) {
    std::vector<int> want(arr.size());
    std::iota(want.begin(), want.end(), 0);
    std::stable_sort(want.begin(), want.end(), [&](int x, int y) { return arr[x] < arr[y]; });
    EXPECT_EQ(Index(arr), want);
  }
}

TEST(IndexxTest, LongerInputsOfEveryShape) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  std::uniform_int_distribution<int> few(0, 3);
  for (int n : {8, 9, 50, 1000, 100000}) {
    SCOPED_TRACE(n);
    std::vector<double> sorted(n), reversed(n), equal(n, 1.0), dup(n), random(n), pipe(n);
    for (int i = 0; i < n; i++) {
      sorted[i] = i;
      reversed[i] = n - i;
      dup[i] = few(rng);
      random[i] = u(rng);
      pipe[i] = std::min(i, n - i);  // organ pipe, a classic quicksort trap
    }
    ExpectSortsAscending(sorted);
    ExpectSortsAscending(reversed);
    ExpectSortsAscending(equal);
    ExpectSortsAscending(dup);
    ExpectSortsAscending(random);
    ExpectSortsAscending(pipe);
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(Index(sorted), identity);
    std::vector<int> backwards(identity.rbegin(), identity.rend());
    EXPECT_EQ(Index(reversed), backwards);
  }
}

TEST(IndexxTest, NaNKeysGiveAPermutationWithoutOverrun) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int n : {3, 8, 40, 1000}) {
    std::vector<double> arr(n);
    for (int i = 0; i < n; i++) arr[i] = (i % 5 == 0) ? nan : u(rng);
    EXPECT_TRUE(IsPermutation(Index(arr))) << n;
  }
}

}  // namespace
