// Weighted least squares: the iteration on weighted textbook problems
// against solutions worked out here, and the line fit with measurement
// uncertainties, blends and the exclusion of outliers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "fit/fit.h"
#include "tests/fit/lsq/fit_support.h"

namespace kestrel::test {
namespace {

// ---- The iteration on weighted textbook problems ---------------------------

// Runs a fit of model f to (y, sig) from start: enough steps for the
// damping to settle, then the covariance call.
struct Solved {
  std::vector<double> a;
  FitMatrix covar;
  double chisq = 0.0;
};
Solved Solve(const FitFunction &f, const std::vector<double> &y, const std::vector<double> &sig,
             std::vector<double> start, int steps = 60) {
  RecordingMessages messages;
  const std::vector<int> ia(start.size(), 1);
  MarquardtFit fit(f, y, sig, ia, 0.1, messages);
  Solved s;
  s.a = std::move(start);
  s.covar.assign(s.a.size(), std::vector<double>(s.a.size(), 0.0));
  FitMatrix alpha = s.covar;
  double lambda = -1.0;
  for (int step = 0; step < steps; ++step) fit.MarquardtStep(s.a, s.covar, alpha, s.chisq, lambda);
  lambda = 0.0;
  fit.MarquardtStep(s.a, s.covar, alpha, s.chisq, lambda);
  EXPECT_EQ(fit.singularSolves(), 0);
  return s;
}

TEST(WeightedIteration, StraightLineMatchesTheClosedForm) {
  // y = a + b x with a different uncertainty per point: the weighted
  // normal equations in closed form (S, Sx, Sy, Sxx, Sxy; Delta = S Sxx -
  // Sx^2) give a, b, their variances Sxx/Delta and S/Delta and covariance
  // -Sx/Delta.
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> y = {2.61, 2.93, 3.58, 3.96, 4.61, 4.87, 5.66, 6.01};
  const std::vector<double> sig = {0.1, 0.2, 0.05, 0.3, 0.1, 0.4, 0.15, 0.2};
  double S = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 1.0 / (sig[i] * sig[i]);
    S += w;
    Sx += w * x[i];
    Sy += w * y[i];
    Sxx += w * x[i] * x[i];
    Sxy += w * x[i] * y[i];
  }
  const double delta = S * Sxx - Sx * Sx;
  const double a = (Sxx * Sy - Sx * Sxy) / delta, b = (S * Sxy - Sx * Sy) / delta;
  double chisq = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i)
    chisq += std::pow((y[i] - a - b * x[i]) / sig[i], 2);

  const Solved s = Solve(
      [&x](int i, const double *p, double &yi, double *dyda) {
        yi = p[0] + p[1] * x[static_cast<std::size_t>(i)];
        dyda[0] = 1.0;
        dyda[1] = x[static_cast<std::size_t>(i)];
      },
      y, sig, {0.0, 0.0});
  EXPECT_NEAR(s.a[0], a, 1e-10 * std::fabs(a));
  EXPECT_NEAR(s.a[1], b, 1e-10 * std::fabs(b));
  EXPECT_NEAR(s.chisq, chisq, 1e-10 * chisq);
  EXPECT_NEAR(s.covar[0][0], Sxx / delta, 1e-10 * Sxx / delta);
  EXPECT_NEAR(s.covar[1][1], S / delta, 1e-10 * S / delta);
  EXPECT_NEAR(s.covar[0][1], -Sx / delta, 1e-10 * Sx / delta);
  EXPECT_EQ(s.covar[0][1], s.covar[1][0]);
}

// The certified Misra1a data of the NIST nonlinear regression sets, with
// an uncertainty per point that varies fourfold.
const std::vector<double> kMisraX = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                     378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
const std::vector<double> kMisraY = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                     44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};

void Misra(int i, const double *b, double &y, double *dyda) {
  const double x = kMisraX[static_cast<std::size_t>(i)];
  const double e = std::exp(-b[1] * x);
  y = b[0] * (1.0 - e);
  dyda[0] = 1.0 - e;
  dyda[1] = b[0] * x * e;
}

TEST(WeightedIteration, WeightedMisra1aMatchesAnIndependentGaussNewton) {
  std::vector<double> sig;
  for (std::size_t i = 0; i < kMisraX.size(); ++i) sig.push_back(0.02 * (1 + i % 4));

  // Gauss-Newton with the 2 by 2 weighted normal matrix inverted in closed
  // form, from the certified unweighted solution, which is close.
  double b[2] = {2.3894212918E+02, 5.5015643181E-04};
  double inv[2][2] = {};
  for (int iteration = 0; iteration < 50; ++iteration) {
    double m[2][2] = {}, g[2] = {};
    for (std::size_t i = 0; i < kMisraX.size(); ++i) {
      double y, d[2];
      Misra(static_cast<int>(i), b, y, d);
      const double w = 1.0 / (sig[i] * sig[i]);
      for (int j = 0; j < 2; ++j) {
        g[j] += w * d[j] * (kMisraY[i] - y);
        for (int k = 0; k < 2; ++k) m[j][k] += w * d[j] * d[k];
      }
    }
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    inv[0][0] = m[1][1] / det;
    inv[1][1] = m[0][0] / det;
    inv[0][1] = inv[1][0] = -m[0][1] / det;
    b[0] += inv[0][0] * g[0] + inv[0][1] * g[1];
    b[1] += inv[1][0] * g[0] + inv[1][1] * g[1];
  }

  // From the first certified start, far from the solution.
  const Solved s = Solve(Misra, kMisraY, sig, {500.0, 1e-4}, 200);
  EXPECT_NEAR(s.a[0], b[0], 1e-7 * b[0]);
  EXPECT_NEAR(s.a[1], b[1], 1e-7 * b[1]);
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(s.covar[j][k], inv[j][k], 1e-5 * std::fabs(inv[j][k])) << j << "," << k;
  // The weights moved the solution away from the unweighted one.
  EXPECT_GT(std::fabs(b[0] - 2.3894212918E+02), 1e-3);
}

TEST(WeightedIteration, UnitUncertaintiesGiveTheUnweightedNumbersBitForBit) {
  RecordingMessages messages;
  const std::vector<double> ones(kMisraX.size(), 1.0);
  MarquardtFit plain(Misra, kMisraY, {1, 1}, 0.1, messages);
  MarquardtFit unit(Misra, kMisraY, ones, {1, 1}, 0.1, messages);
  std::vector<double> a1 = {500.0, 1e-4}, a2 = a1;
  FitMatrix c1(2, std::vector<double>(2, 0.0)), c2 = c1, al1 = c1, al2 = c1;
  double chi1 = 0, chi2 = 0, l1 = -1, l2 = -1;
  for (int step = 0; step < 30; ++step) {
    plain.MarquardtStep(a1, c1, al1, chi1, l1);
    unit.MarquardtStep(a2, c2, al2, chi2, l2);
  }
  l1 = l2 = 0.0;
  plain.MarquardtStep(a1, c1, al1, chi1, l1);
  unit.MarquardtStep(a2, c2, al2, chi2, l2);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(chi1, chi2);
  EXPECT_EQ(c1, c2);
}

// ---- Line fits with uncertainties and blends --------------------------------

// Deterministic normal deviates (Box-Muller on the Mersenne Twister, whose
// output the C++ standard fixes).
std::vector<double> Gaussian(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<double> out;
  while (static_cast<int>(out.size()) < n) {
    const double u1 = (static_cast<double>(gen()) + 1.0) / 4294967297.0;
    const double u2 = static_cast<double>(gen()) / 4294967296.0;
    const double r = std::sqrt(-2.0 * std::log(u1));
    out.push_back(r * std::cos(2.0 * M_PI * u2));
    out.push_back(r * std::sin(2.0 * M_PI * u2));
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST_F(SpinrotFitTest, NoiseOfKnownSizePerLineIsRecoveredWithinTheReportedUncertainties) {
  // Two kinds of line, measured to 5e-5 and to 1e-3 cm-1, each with normal
  // noise of its own size: the constants come back within their reported
  // 1-sigma uncertainties (four of them, for a handful of quantities), and
  // the weighted rms is near 1.
  const int n = 60;
  const std::vector<double> z = Gaussian(n, 11);
  std::vector<double> sigma(n), offsets(n);
  for (int k = 0; k < n; ++k) {
    sigma[k] = k % 2 == 0 ? 5e-5 : 1e-3;
    offsets[k] = z[k] * sigma[k];
  }
  AssignStrongest(n, offsets);
  for (int k = 0; k < n; ++k) doc->activeAssignments[k]->sigma = sigma[k];
  const std::vector<double> trueGround = doc->groundConst, trueExcited = doc->excitedConst;
  const double trueTe = doc->Te;

  SetFlags({kBC, 15 + kBC, 15 + kA, 15 + kBmC, TeFlag()});
  doc->groundConst[kBC] *= 1.01;
  doc->excitedConst[kBC] *= 0.99;
  doc->excitedConst[kA] *= 1.02;
  doc->Te += 0.1;
  const double startTe = doc->Te;
  ASSERT_TRUE(doc->Calculate());

  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  EXPECT_TRUE(run.weighted);
  EXPECT_EQ(run.n, n);
  const int nG = run.layout.nG;
  const std::vector<std::pair<int, double>> truth = {{kBC, trueGround[kBC]},
                                                     {nG + kBC, trueExcited[kBC]},
                                                     {nG + kA, trueExcited[kA]},
                                                     {nG + kBmC, trueExcited[kBmC]},
                                                     {run.layout.ma - 1, trueTe - startTe}};
  for (const auto &[i, value] : truth) {
    EXPECT_GT(run.errors[i], 0.0) << i;
    EXPECT_NEAR(run.a[i], value, 4.0 * run.errors[i]) << "quantity " << i;
    EXPECT_EQ(run.errors[i], run.unscaledErrors[i] * run.sd) << i;
  }
  // 60 lines, 5 quantities: the expected weighted rms is sqrt(55/60) = 0.96,
  // with a spread of about 0.1.
  EXPECT_GT(run.sd, 0.7);
  EXPECT_LT(run.sd, 1.25);
  // Each line's (o-c)/sigma uses its own uncertainty, and chi-square is
  // their sum of squares.
  double chisq = 0.0;
  for (const FitLine &line : run.fitLines) {
    ASSERT_EQ(line.records.size(), 1u);
    EXPECT_EQ(line.sigma, sigma[static_cast<std::size_t>(line.records[0])]);
    EXPECT_NEAR(line.normalised, line.residual() / line.sigma, 1e-9);
    chisq += line.normalised * line.normalised;
  }
  EXPECT_NEAR(chisq, run.chisq, 1e-6 * run.chisq);
  EXPECT_NE(run.report.find("weighted rms = "), std::string::npos);
  EXPECT_NE(run.report.find("scaled by the weighted rms"), std::string::npos);
  EXPECT_EQ(run.report.find("Standart diviation"), std::string::npos);
}

TEST_F(SpinrotFitTest, TeAloneMovesByTheWeightedMeanWithABlendAtItsIntensityWeightedMean) {
  // With only Te fitted every derivative is 1, so the fit has a closed form:
  // the correction is the weighted mean of obs - calc over the measured
  // lines, calc of a blend being the intensity-weighted mean of its
  // members, and its unscaled variance 1 / sum of the weights.
  const int records = 10;
  AssignStrongest(records, Noise(records, 0.01, 3));
  const double sigmas[records] = {0.01, 0.02, 0.005, 0.005, 0.01, 0.03, 0.01, 0.02, 0.01, 0.015};
  for (int k = 0; k < records; ++k) doc->activeAssignments[k]->sigma = sigmas[k];
  // Records 2 and 3 become one blend measured 0.004 above their mean.
  CAssignment &p = *doc->activeAssignments[2], &q = *doc->activeAssignments[3];
  const double wp = p.intensity / (p.intensity + q.intensity), wq = 1.0 - wp;
  ASSERT_GT(wp, 0.0);
  const double blendCalc = wp * p.calcFrequency + wq * q.calcFrequency;
  p.blend = q.blend = 7;
  p.measuredFrequency = q.measuredFrequency = doc->Te + blendCalc + 0.004;
  q.sigma = 0.0;  // the blend takes the uncertainty of the member that has one
  SetFlags({TeFlag()});

  double sw = 0.0, swr = 0.0;
  std::vector<std::pair<double, double>> lines;  // (weight, obs - calc)
  for (int k = 0; k < records; ++k) {
    if (k == 3) continue;
    const CAssignment &r = *doc->activeAssignments[k];
    const double calc = k == 2 ? blendCalc : r.calcFrequency;
    lines.push_back({1.0 / (sigmas[k] * sigmas[k]), r.measuredFrequency - doc->Te - calc});
  }
  for (const auto &[w, r] : lines) sw += w, swr += w * r;
  const double shift = swr / sw;
  double chisq = 0.0;
  for (const auto &[w, r] : lines) chisq += w * (r - shift) * (r - shift);

  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  const int te = run.layout.ma - 1;
  EXPECT_EQ(run.n, records - 1);
  EXPECT_EQ(run.blends, 1);
  EXPECT_NEAR(run.a[te], shift, 1e-9);
  EXPECT_NEAR(run.unscaledErrors[te], std::sqrt(1.0 / sw), 1e-9 * std::sqrt(1.0 / sw));
  EXPECT_NEAR(run.chisq, chisq, 1e-7 * chisq);
  EXPECT_NEAR(run.sd, std::sqrt(chisq / (records - 1)), 1e-7);

  const FitLine &blend = run.fitLines[2];
  ASSERT_EQ(blend.records, (std::vector<int>{2, 3}));
  EXPECT_EQ(blend.blend, 7);
  EXPECT_EQ(blend.sigma, 0.005);
  EXPECT_NEAR(blend.weights[0], wp, 1e-15);
  EXPECT_NEAR(blend.calculated, doc->Te + shift + blendCalc, 1e-8);
  EXPECT_NEAR(blend.memberCalculated[1], doc->Te + shift + q.calcFrequency, 1e-8);
  EXPECT_NEAR(blend.residual(), 0.004 - shift, 1e-8);
  // The report lists the blend once with its members under it.
  EXPECT_NE(run.report.find("blend 7 (2 lines)"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("B7"), std::string::npos);
  EXPECT_NE(run.report.find("9 measured lines (10 assigned transitions, 1 blends)"),
            std::string::npos)
      << run.report;
}

TEST_F(SpinrotFitTest, ABlendOfExactLinesIsFittedToItsMean) {
  // Exact positions everywhere, the blend measured at the intensity-weighted
  // mean of its members' true positions: the fit lands on the true constants,
  // though neither member sits at the measured position.
  const int records = 24;
  AssignStrongest(records, std::vector<double>(records, 0.0));
  CAssignment &p = *doc->activeAssignments[4], &q = *doc->activeAssignments[9];
  const double wp = p.intensity / (p.intensity + q.intensity);
  p.blend = q.blend = 1;
  p.measuredFrequency = q.measuredFrequency =
      wp * p.measuredFrequency + (1.0 - wp) * q.measuredFrequency;
  ASSERT_GT(std::fabs(p.calcFrequency - q.calcFrequency), 0.05);
  const std::vector<double> trueExcited = doc->excitedConst;
  SetFlags({15 + kBC, 15 + kA, 15 + kBmC, TeFlag()});
  doc->excitedConst[kBC] *= 1.002;
  doc->excitedConst[kBmC] *= 0.998;
  ASSERT_TRUE(doc->Calculate());

  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  const int nG = run.layout.nG;
  // The run's twenty steps bring a start 0.2 % off to within 1e-6.
  for (const int i : {kBC, kA, kBmC})
    EXPECT_NEAR(run.a[nG + i], trueExcited[i], 1e-6 * trueExcited[i]) << i;
  EXPECT_LT(run.rms, 1e-6);
  const FitLine &blend = run.fitLines[4];
  ASSERT_EQ(blend.records.size(), 2u);
  EXPECT_NEAR(blend.residual(), 0.0, 1e-6);
  EXPECT_GT(std::fabs(blend.memberCalculated[0] - blend.observed), 0.01);
}

TEST_F(SpinrotFitTest, LinesBeyondTheLimitAreExcludedAndTheRefitIsTheFitWithoutThem) {
  const int records = 20;
  std::vector<double> offsets = Noise(records, 1e-4, 17);
  offsets[6] += 0.02;  // 20 sigma off: a misassigned line
  AssignStrongest(records, offsets);
  for (auto &r : doc->activeAssignments) r->sigma = 1e-3;
  SetFlags({kBC, 15 + kBC, TeFlag()});
  doc->groundConst[kBC] *= 1.005;
  ASSERT_TRUE(doc->Calculate());

  FitOptions options;
  options.excludeBeyond = 3.0;
  FitRun run = RunFit(*doc, options);
  ASSERT_TRUE(run.ok) << run.reason;
  EXPECT_EQ(run.excluded, 1);
  EXPECT_EQ(run.n, records - 1);
  for (std::size_t k = 0; k < run.fitLines.size(); ++k)
    EXPECT_EQ(run.fitLines[k].excluded, k == 6) << k;
  EXPECT_GT(std::fabs(run.fitLines[6].normalised), 3.0);
  EXPECT_NE(run.report.find("1 lines beyond 3 sigma excluded"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("  * x\r\n"), std::string::npos) << run.report;

  // The same fit as with the line made inactive.
  CKestrelDoc &d = *doc;
  std::vector<std::unique_ptr<CAssignment>> saved;
  for (const auto &r : d.activeAssignments) saved.push_back(std::make_unique<CAssignment>(*r));
  d.inactiveAssignments.push_back(std::move(d.activeAssignments[6]));
  d.activeAssignments.erase(d.activeAssignments.begin() + 6);
  FitRun without = RunFit(d);
  ASSERT_TRUE(without.ok);
  for (int i = 0; i < run.layout.ma; ++i)
    EXPECT_NEAR(run.a[i], without.a[i], 1e-12 * std::max(1.0, std::fabs(without.a[i]))) << i;
  EXPECT_NEAR(run.chisq, without.chisq, 1e-9 * without.chisq);

  // Accepting the run makes the excluded line inactive, the others stay.
  d.activeAssignments = std::move(saved);
  d.inactiveAssignments.clear();
  const double excludedAt = d.activeAssignments[6]->measuredFrequency;
  ASSERT_TRUE(AcceptFit(d, run));
  ASSERT_EQ(d.activeAssignments.size(), static_cast<std::size_t>(records - 1));
  ASSERT_EQ(d.inactiveAssignments.size(), 1u);
  EXPECT_EQ(d.inactiveAssignments[0]->measuredFrequency, excludedAt);

  // Nothing beyond the limit: the same fit as without the option.
  FitRun clean = RunFit(d, options);
  ASSERT_TRUE(clean.ok);
  EXPECT_EQ(clean.excluded, 0);
}

TEST_F(SpinrotFitTest, ExclusionThatLeavesTooFewLinesRefusesWithTheCounts) {
  AssignStrongest(4, {0.0, 0.5, -0.5, 0.7});
  for (auto &r : doc->activeAssignments) r->sigma = 1e-3;
  SetFlags({kBC, TeFlag()});
  FitOptions options;
  options.excludeBeyond = 2.0;
  const FitRun run = RunFit(*doc, options);
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.reason.find("too few for 2 fitted quantities"), std::string::npos) << run.reason;
}

TEST_F(SpinrotFitTest, BlendsCountOnceAndMustShareTheirMeasurement) {
  AssignStrongest(3, {0.0, 0.0, 0.0});
  SetFlags({kBC, TeFlag()});
  EXPECT_TRUE(StartFitAvailability(*doc).allowed);
  // Two of the three lines blended: two measured lines for two quantities.
  doc->activeAssignments[0]->blend = doc->activeAssignments[1]->blend = 4;
  doc->activeAssignments[1]->measuredFrequency = doc->activeAssignments[0]->measuredFrequency;
  FitAvailability a = StartFitAvailability(*doc);
  EXPECT_FALSE(a.allowed);
  EXPECT_NE(a.reason.find("(2 lines, of which blends count once, 2 fitted)"), std::string::npos)
      << a.reason;
  SetFlags({TeFlag()});
  EXPECT_TRUE(StartFitAvailability(*doc).allowed);
  doc->activeAssignments[1]->measuredFrequency += 1e-3;
  a = StartFitAvailability(*doc);
  EXPECT_FALSE(a.allowed);
  EXPECT_NE(a.reason.find("blend 4 have different measured positions"), std::string::npos)
      << a.reason;
}

TEST_F(SpinrotFitTest, WithoutUncertaintiesTheClassicReportAndNumbersStay) {
  // No uncertainty, blend or exclusion: the unit-weight report; and setting
  // every uncertainty to 1 changes the report's form but not one number.
  AssignStrongest(15, Noise(15, 1e-3, 23));
  SetFlags({kBC, 15 + kBC, TeFlag()});
  doc->groundConst[kBC] *= 1.003;
  ASSERT_TRUE(doc->Calculate());
  FitRun plain = RunFit(*doc);
  ASSERT_TRUE(plain.ok);
  EXPECT_FALSE(plain.weighted);
  EXPECT_EQ(plain.report, ComposeFitReport(*doc, plain.layout, plain.chisq, plain.n, plain.covar,
                                           plain.a, plain.ia));
  for (auto &r : doc->activeAssignments) r->sigma = 1.0;
  FitRun unit = RunFit(*doc);
  ASSERT_TRUE(unit.ok);
  EXPECT_TRUE(unit.weighted);
  EXPECT_EQ(unit.a, plain.a);
  EXPECT_EQ(unit.chisq, plain.chisq);
  EXPECT_EQ(unit.covar, plain.covar);
  EXPECT_EQ(unit.errors, plain.errors);
}

#ifdef KESTREL_TOY_INI
// The toy plug-in's two-level blocks have their energies in closed form, so
// the positions of a fit can be checked without the fit's own level
// tracking: each record's levels are the ones of their rank at assignment.
double ToyTwoLevelEnergy(const std::vector<double> &c, int block, int rank) {
  const double centre = c[0] - c[1] * block + c[3] / 2.0;
  const double half = std::sqrt(c[3] * c[3] / 4.0 + c[2] * c[2]);
  return rank == 0 ? centre - half : centre + half;
}

struct BlendStart {
  double gap, coupling, offset;  // true ground "Gap" and "V", and the start's error in Gap
};

class ToyBlendFitTest : public ::testing::TestWithParam<BlendStart> {};

// Every line of the toy's electronic spectrum is measured exactly, the two
// lines from the two levels of one ground block to one excited level form
// a blend measured at their intensity-weighted mean, and the fit of the
// ground coupling and gap, the excited gap and Te starts with the ground gap
// off. A blend's mean hardly depends on the coupling, so trial steps roam
// far along it and many are turned down; each such trial must leave the
// levels the records follow as the accepted constants had them, or the
// evaluations after it start from levels of constants never accepted.
TEST_P(ToyBlendFitTest, NeverEndsAboveItsStartAndReachesTheExactOptimum) {
  const BlendStart start = GetParam();
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_TOY_INI);
  ASSERT_TRUE(doc.HasModel()) << doc.LastLoadError();
  doc.captureMode = static_cast<int>(CaptureMode::WavefunctionSquare);
  doc.groundConst[2] = start.coupling;
  doc.groundConst[3] = start.gap;
  ASSERT_TRUE(doc.Calculate());
  for (const CTransition &t : doc.transitions) {
    doc.AddAssignment(doc.BuildAssignment(t), false);
    doc.SetMeasuredFrequency(t.frequency);
  }
  const int n = static_cast<int>(doc.activeAssignments.size());
  ASSERT_GE(n, 8);
  int blends = 0;
  for (int p = 0; p < n; ++p)
    for (int q = p + 1; q < n; ++q) {
      CAssignment &x = *doc.activeAssignments[p], &y = *doc.activeAssignments[q];
      if (x.blend != 0 || y.blend != 0 || x.upper.qn[0] != y.upper.qn[0] ||
          x.upper.rank != y.upper.rank || x.lower.qn[0] != y.lower.qn[0])
        continue;
      const double w = x.intensity / (x.intensity + y.intensity);
      x.blend = y.blend = ++blends;
      x.measuredFrequency = y.measuredFrequency =
          w * x.measuredFrequency + (1.0 - w) * y.measuredFrequency;
    }
  ASSERT_EQ(2 * blends, n);
  // The levels each record was assigned to, by block and rank.
  struct Levels {
    int lowerBlock, lowerRank, upperBlock, upperRank;
  };
  std::vector<Levels> assigned;
  for (const auto &r : doc.activeAssignments)
    assigned.push_back({r->lower.qn[0], r->lower.rank, r->upper.qn[0], r->upper.rank});
  const int nG = static_cast<int>(doc.groundConst.size());
  std::fill(doc.fitFlags.begin(), doc.fitFlags.end(), 0);
  doc.fitFlags[2] = doc.fitFlags[3] = 1;
  doc.fitFlags[static_cast<std::size_t>(nG + 3)] = doc.fitFlags.back() = 1;
  doc.groundConst[3] = start.gap + start.offset;
  ASSERT_TRUE(doc.Calculate());

  // Chi-square at the start, from the closed form (unit weights).
  const std::vector<FitLine> measured = MeasuredLines(doc);
  double startChisq = 0.0;
  for (const FitLine &line : measured) {
    double position = 0.0;
    for (std::size_t m = 0; m < line.records.size(); ++m) {
      const Levels &l = assigned[static_cast<std::size_t>(line.records[m])];
      position += line.weights[m] * (ToyTwoLevelEnergy(doc.excitedConst, l.upperBlock, l.upperRank) -
                                     ToyTwoLevelEnergy(doc.groundConst, l.lowerBlock, l.lowerRank));
    }
    const double residual = line.observed - doc.Te - position;
    startChisq += residual * residual;
  }
  ASSERT_GT(startChisq, 1e-8);

  FitRun run = RunFit(doc);
  ASSERT_TRUE(run.ok) << run.reason;
  ASSERT_EQ(run.blends, blends);
  EXPECT_LE(run.chisq, startChisq);
  // The data are exact: the optimum is chi-square 0.
  EXPECT_LT(run.chisq, 1e-10);
  // The lines the report lists, worked out at the fitted constants from the
  // levels the accepted fit followed, give the chi-square it reports.
  double listed = 0.0;
  for (const FitLine &line : run.fitLines) listed += line.normalised * line.normalised;
  EXPECT_NEAR(listed, run.chisq, 1e-6 * run.chisq + 1e-12);
}

INSTANTIATE_TEST_SUITE_P(GapStartedOff, ToyBlendFitTest, ::testing::Values(
BlendStart{0.2, 0.01, 0.245},
BlendStart{0.2, 0.01, 0.19},
BlendStart{0.2, 0.01, -0.055},
BlendStart{0.2, 0.01, 0.205},
BlendStart{0.2, 0.01, 0.225},
BlendStart{0.2, 0.01, 0.26},
BlendStart{0.2, 0.01, 0.28},
BlendStart{0.2, 0.01, 0.17},
BlendStart{0.2, 0.01, 0.135},
BlendStart{0.2, 0.01, 0.115},
BlendStart{0.2, 0.01, -0.12},
BlendStart{0.2, 0.01, -0.03},
BlendStart{0.05, 0.01, 0.1},
BlendStart{0.05, 0.01, 0.265},
BlendStart{0.05, 0.01, -0.21},
BlendStart{1, 0.01, 0.1},
BlendStart{1, 0.01, 0.2},
BlendStart{1, 0.01, -0.2}));
#endif

}  // namespace
}  // namespace kestrel::test
