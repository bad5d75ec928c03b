// The Levenberg-Marquardt iteration on textbook nonlinear problems with
// certified results: two exponential models of the NIST Statistical
// Reference Datasets for nonlinear regression, Misra1a (lower difficulty)
// and BoxBOD (higher difficulty). The fit must reach the certified
// parameters, residual sum of squares and standard deviations of the
// parameters. Misra1a runs from both certified starting points; BoxBOD from
// its second only: from the first (b = 1, 1) the first steps drive b2 up to
// where exp(-b2 x) and with it dy/db2 vanish, the normal matrix turns
// singular and plain Levenberg-Marquardt, this one included, stays on that
// plateau (b1 = mean of y).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "fit/fit.h"

namespace kestrel {
namespace {

// y = b1 (1 - exp(-b2 x)) with its analytic derivatives.
void Exponential(const std::vector<double> &x, int i, const double *b, double &y, double *dyda) {
  const double e = std::exp(-b[1] * x[static_cast<std::size_t>(i)]);
  y = b[0] * (1.0 - e);
  dyda[0] = 1.0 - e;
  dyda[1] = b[0] * x[static_cast<std::size_t>(i)] * e;
}

struct Certified {
  const char *name;
  std::vector<double> x, y;
  std::vector<double> start;
  std::vector<double> b;   // certified parameters
  std::vector<double> sd;  // their certified standard deviations
  double rss;              // certified residual sum of squares
};

void PrintTo(const Certified &c, std::ostream *out) { *out << c.name; }

std::vector<Certified> Problems() {
  const std::vector<double> misraX = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                      378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
  const std::vector<double> misraY = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                      44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
  const std::vector<double> misraB = {2.3894212918E+02, 5.5015643181E-04};
  const std::vector<double> misraSd = {2.7070075241E+00, 7.2668688436E-06};
  const std::vector<double> boxX = {1, 2, 3, 5, 7, 10};
  const std::vector<double> boxY = {109, 149, 149, 191, 213, 224};
  const std::vector<double> boxB = {2.1380940889E+02, 5.4723748542E-01};
  const std::vector<double> boxSd = {1.2354515176E+01, 1.0455993237E-01};
  return {
      {"Misra1aStart1", misraX, misraY, {500.0, 1e-4}, misraB, misraSd, 1.2455138894E-01},
      {"Misra1aStart2", misraX, misraY, {250.0, 5e-4}, misraB, misraSd, 1.2455138894E-01},
      {"BoxBODStart2", boxX, boxY, {100.0, 0.75}, boxB, boxSd, 1.1680088766E+03},
  };
}

class CertifiedProblemTest : public ::testing::TestWithParam<Certified> {};

TEST_P(CertifiedProblemTest, ReachesTheCertifiedValues) {
  const Certified &c = GetParam();
  RecordingMessages messages;
  MarquardtFit fit(
      [&c](int i, const double *b, double &y, double *dyda) { Exponential(c.x, i, b, y, dyda); },
      c.y, {1, 1}, 0.1, messages);
  std::vector<double> b = c.start;
  FitMatrix covar(2, std::vector<double>(2, 0.0)), alpha = covar;
  double chisq = 0.0, lambda = -1.0, previous = 0.0;
  // No convergence test of its own: enough steps for the damping to have
  // settled, chi-square never rising on the way.
  for (int step = 0; step < 200; ++step) {
    fit.MarquardtStep(b, covar, alpha, chisq, lambda);
    if (step > 0) {
      EXPECT_LE(chisq, previous) << "step " << step;
    }
    previous = chisq;
  }
  lambda = 0.0;
  fit.MarquardtStep(b, covar, alpha, chisq, lambda);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(fit.singularSolves(), 0);

  EXPECT_NEAR(chisq, c.rss, 1e-9 * c.rss);
  const double variance = chisq / static_cast<double>(c.y.size() - 2);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(b[i], c.b[i], 1e-8 * std::fabs(c.b[i])) << "b" << i + 1;
    // The covariance at lambda 0 is the inverse of the normal matrix.
    EXPECT_NEAR(std::sqrt(covar[i][i] * variance), c.sd[i], 1e-6 * c.sd[i]) << "sd of b" << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(NistStRD, CertifiedProblemTest, ::testing::ValuesIn(Problems()),
                         [](const auto &info) { return std::string(info.param.name); });

// A model function that keeps state between calls sees, through the state
// hooks, which of its evaluations the iteration kept: `keep` right after the
// evaluation at the point it now stands on, `restore` right after a trial it
// turned down, with the point unchanged. Over two passes of the Misra1a fit
// from its far start, both happen, and every evaluation is accounted for.
TEST(MarquardtStateHooks, KeepFollowsEveryAcceptedPointAndRestoreEveryRejectedTrial) {
  const std::vector<double> x = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
  const std::vector<double> y = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                 44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
  RecordingMessages messages;
  std::vector<double> lastEvaluated;  // the point of the latest call
  MarquardtFit fit(
      [&](int i, const double *b, double &yi, double *dyda) {
        lastEvaluated.assign(b, b + 2);
        Exponential(x, i, b, yi, dyda);
      },
      y, {1, 1}, 0.1, messages);
  std::vector<double> b = {500.0, 1e-4};
  int kept = 0, restored = 0;
  bool called = false;
  fit.SetStateHooks(
      [&] {
        called = true;
        ++kept;
        EXPECT_EQ(lastEvaluated, b) << "keep after the evaluation at the point kept";
      },
      [&] {
        called = true;
        ++restored;
        EXPECT_NE(lastEvaluated, b) << "restore after a trial away from the point";
      });
  FitMatrix covar(2, std::vector<double>(2, 0.0)), alpha = covar;
  double chisq = 0.0;
  for (int pass = 0; pass < 2; ++pass) {
    double lambda = -1.0;
    for (int step = 0; step < 25; ++step) {
      const std::vector<double> before = b;
      const int evaluations = fit.evaluations();
      called = false;
      fit.MarquardtStep(b, covar, alpha, chisq, lambda);
      EXPECT_TRUE(called);
      EXPECT_EQ(fit.evaluations() - evaluations, step == 0 ? 2 : 1);
      if (b == before) {
        EXPECT_NE(lastEvaluated, b) << "a turned-down trial";
      }
    }
  }
  EXPECT_GT(kept, 2);
  EXPECT_GT(restored, 2);
  // One hook call per evaluation: none is left unaccounted for.
  EXPECT_EQ(kept + restored, fit.evaluations());
  // The covariance solve evaluates nothing and calls neither.
  double lambda = 0.0;
  fit.MarquardtStep(b, covar, alpha, chisq, lambda);
  EXPECT_EQ(kept + restored, fit.evaluations());
}

}  // namespace
}  // namespace kestrel
