// The least-squares fit: enabling rule, numbers, report, accept and reject.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "base/text_format.h"
#include "fit/fit.h"
#include "tests/fit/lsq/fit_support.h"

namespace kestrel::test {
namespace {

// Inverse of a small symmetric positive-definite matrix by Cholesky
// factorisation: a solver of its own, so the covariance check does not
// re-run the fit's Gauss-Jordan code.
FitMatrix InverseSpd(const FitMatrix &m) {
  const std::size_t n = m.size();
  FitMatrix l(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      double s = m[i][j];
      for (std::size_t k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = i == j ? std::sqrt(s) : s / l[j][j];
    }
  FitMatrix inv(n, std::vector<double>(n, 0.0));
  for (std::size_t c = 0; c < n; ++c) {
    std::vector<double> y(n, 0.0), x(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (std::size_t k = 0; k < i; ++k) s -= l[i][k] * y[k];
      y[i] = s / l[i][i];
    }
    for (std::size_t i = n; i-- > 0;) {
      double s = y[i];
      for (std::size_t k = i + 1; k < n; ++k) s -= l[k][i] * x[k];
      x[i] = s / l[i][i];
    }
    for (std::size_t i = 0; i < n; ++i) inv[i][c] = x[i];
  }
  return inv;
}

// A document whose model did not load refuses the fit with its reason,
// whether asked directly or through the enabling rule; nothing is read from
// the vectors the model never filled.
TEST(FitWithoutModel, IsRefusedWithAReason) {
  RecordingPlatform host;
  const std::string missing =
      (std::filesystem::temp_directory_path() / "kestrel-no-such-dir/kestrel.ini").string();
  CKestrelDoc doc(host.platform(), missing);
  ASSERT_FALSE(doc.HasModel());
  const FitRun run = RunFit(doc);
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.reason.find("No model"), std::string::npos) << run.reason;
  EXPECT_FALSE(StartFitAvailability(doc).allowed);
}

// ---- Enabling rule -------------------------------------------------------

class FitAvailabilityTest : public SpinrotFitTest {};

TEST_F(FitAvailabilityTest, FollowsTheRuleAndExplainsRefusals) {
  AssignStrongest(4, std::vector<double>(4, 0.0));
  struct Case {
    const char *what;
    std::function<void(CKestrelDoc &, SpinrotFitTest &)> change;
    bool allowed;
    const char *reasonWord;  // a word the refusal must contain
  };
  const Case cases[] = {
      {"three fitted, four lines",
       [](CKestrelDoc &, SpinrotFitTest &t) {
         t.SetFlags({0, 15, 30});
       },
       true, ""},
      {"as many fitted as lines",
       [](CKestrelDoc &, SpinrotFitTest &t) {
         t.SetFlags({0, 1, 15, 30});
       },
       false, "4 lines"},
      {"nothing fitted", [](CKestrelDoc &, SpinrotFitTest &t) { t.SetFlags({}); }, false,
       "flagged"},
      {"pending pick", [](CKestrelDoc &d, SpinrotFitTest &) { d.assignPending = 1; }, false,
       "waiting"},
      {"unpositioned record",
       [](CKestrelDoc &d, SpinrotFitTest &) { d.activeAssignments[2]->positioned = 0; }, false,
       "assignment 3"},
      {"record of the wrong block size",
       [](CKestrelDoc &d, SpinrotFitTest &) {
         d.activeAssignments[1]->upper.size += 2;
         d.activeAssignments[1]->upper.vector.resize(d.activeAssignments[1]->upper.size);
       },
       false, "blocks"},
      // Microwave counts only the ground flags: Te and excited flags do not make a fit.
      {"microwave with only excited and Te flags",
       [](CKestrelDoc &d, SpinrotFitTest &t) {
         d.microwave = 1;
         t.SetFlags({15, 16, 30});
       },
       false, "flagged"},
      {"microwave, three ground constants",
       [](CKestrelDoc &d, SpinrotFitTest &t) {
         d.microwave = 1;
         t.SetFlags({0, 1, 2, 15, 16, 30});
       },
       true, ""},
      {"numerical derivatives with a zero increment",
       [](CKestrelDoc &d, SpinrotFitTest &) {
         d.numericalDerivatives = 1;
         d.constIncrement = 0.0;
       },
       false, "increment"},
      {"zero increment unused by analytic derivatives",
       [](CKestrelDoc &d, SpinrotFitTest &) { d.constIncrement = 0.0; }, true, ""},
      {"step parameter 0", [](CKestrelDoc &d, SpinrotFitTest &) { d.stepParameter = 0.0; }, false,
       "step parameter"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int pending = doc->assignPending;
    const int mw = doc->microwave;
    const auto flags = doc->fitFlags;
    const int numerical = doc->numericalDerivatives;
    const double increment = doc->constIncrement;
    const double step = doc->stepParameter;
    std::vector<CAssignment> saved;
    for (const auto &r : doc->activeAssignments) saved.push_back(*r);

    SetFlags({0, 15, 30});
    c.change(*doc, *this);
    const FitAvailability result = StartFitAvailability(*doc);
    EXPECT_EQ(result.allowed, c.allowed) << result.reason;
    if (!c.allowed) {
      EXPECT_NE(result.reason.find(c.reasonWord), std::string::npos) << result.reason;
      const std::string reportBefore = doc->fitReport;
      const FitRun run = RunFit(*doc);
      EXPECT_FALSE(run.ok);
      EXPECT_EQ(run.reason, result.reason);
      EXPECT_EQ(doc->fitReport, reportBefore);
    }

    doc->assignPending = pending;
    doc->microwave = mw;
    doc->fitFlags = flags;
    doc->numericalDerivatives = numerical;
    doc->constIncrement = increment;
    doc->stepParameter = step;
    for (std::size_t i = 0; i < saved.size(); ++i) *doc->activeAssignments[i] = saved[i];
  }
}

// ---- Numbers of a run ----------------------------------------------------

TEST_F(SpinrotFitTest, TeOnlyFitMovesTeByTheMeanResidualWithTheExpectedError) {
  const int n = 12;
  std::vector<double> offsets = Noise(n, 0.01, 7);
  for (double &o : offsets) o += 0.05;  // the band sits 0.05 higher than simulated
  AssignStrongest(n, offsets);
  SetFlags({TeFlag()});

  double mean = 0.0;
  for (const auto &r : doc->activeAssignments)
    mean += r->measuredFrequency - doc->Te - r->calcFrequency;
  mean /= n;
  double chisq = 0.0;
  for (const auto &r : doc->activeAssignments) {
    const double d = r->measuredFrequency - doc->Te - r->calcFrequency - mean;
    chisq += d * d;
  }
  const double sd = std::sqrt(chisq / n);  // divided by n, not by n - 1

  const double te = doc->Te;
  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  const int teIndex = run.layout.ma - 1;
  // Rounding of 22 evaluations of sums of about 1e4-sized terms.
  EXPECT_NEAR(run.a[teIndex], mean, 1e-9);
  EXPECT_NEAR(run.chisq, chisq, 1e-10);
  EXPECT_NEAR(run.sd, sd, 1e-10);
  EXPECT_NEAR(run.errors[teIndex], sd * std::sqrt(1.0 / n), 1e-10);
  EXPECT_EQ(doc->Te, te) << "the compute step must not touch the document";

  double value = 0.0, error = 0.0, reportedSd = 0.0;
  const auto teLine = run.report.find("Te = ");
  ASSERT_NE(teLine, std::string::npos);
  ASSERT_EQ(std::sscanf(run.report.c_str() + teLine, "Te = %le ( %le );", &value, &error), 2);
  EXPECT_NEAR(value, te + mean, 1e-6 * te);  // six digits after the point in "%e"
  EXPECT_NEAR(error, sd * std::sqrt(1.0 / n), 1e-6 * error);
  const auto sdLine = run.report.find("Standart diviation = ");
  ASSERT_NE(sdLine, std::string::npos);
  ASSERT_EQ(std::sscanf(run.report.c_str() + sdLine, "Standart diviation = %le", &reportedSd), 1);
  EXPECT_NEAR(reportedSd, sd, 1e-6 * sd);
}

TEST_F(SpinrotFitTest, ChiSquareNeverRisesWithinAPassAndEachPassEvaluatesElevenTimes) {
  const int n = 30;
  AssignStrongest(n, Noise(n, 2e-4, 11));
  SetFlags({kBC, 15 + kBC, 15 + kA, TeFlag()});
  doc->groundConst[kBC] *= 1.03;
  doc->excitedConst[kA] *= 0.95;
  ASSERT_TRUE(doc->Calculate());

  const FitLayout layout = MakeFitLayout(*doc);
  std::vector<std::unique_ptr<CAssignment>> lines;
  std::vector<double> y;
  for (const auto &r : doc->activeAssignments) {
    lines.push_back(std::make_unique<CAssignment>(*r));
    y.push_back(r->measuredFrequency - doc->Te);
  }
  std::vector<double> a(doc->groundConst);
  a.insert(a.end(), doc->excitedConst.begin(), doc->excitedConst.end());
  a.push_back(0.0);
  std::vector<int> ia(doc->fitFlags.begin(), doc->fitFlags.begin() + layout.ma);
  FitMatrix covar(layout.ma, std::vector<double>(layout.ma, 0.0)), alpha = covar;
  LinePositionModel model(*doc);
  MarquardtFit fit(
      [&](int i, const double *trial, double &position, double *dposition) {
        model.Evaluate(*lines[static_cast<std::size_t>(i)], trial, position, dposition);
      },
      y, ia, doc->stepParameter, host.messages);
  double chisq = 0.0;
  double lambda = -1.0;
  double previous = 0.0;
  int rejected = 0;
  for (int pass = 0; pass < 2; ++pass) {
    lambda = -1.0;
    for (int step = 0; step < 10; ++step) {
      const double lambdaBefore = lambda;
      fit.MarquardtStep(a, covar, alpha, chisq, lambda);
      if (step > 0) {
        EXPECT_LE(chisq, previous) << "pass " << pass << " step " << step;
        if (lambda > lambdaBefore) ++rejected;
      }
      previous = chisq;
    }
    EXPECT_EQ(fit.evaluations(), 11 * (pass + 1));
  }
  // Far from the start, the trials must at some point stop improving and be
  // rejected, which is what the monotonic check is about.
  EXPECT_GT(rejected, 0);
  lambda = 0.0;
  const std::vector<double> aBefore = a;
  const double chisqBefore = chisq;
  fit.MarquardtStep(a, covar, alpha, chisq, lambda);
  EXPECT_EQ(a, aBefore);
  EXPECT_EQ(chisq, chisqBefore);
  EXPECT_EQ(fit.evaluations(), 22);
  for (int i = 0; i < layout.ma; ++i)
    for (int j = 0; j < layout.ma; ++j)
      if (ia[i] == 0 || ia[j] == 0) {
        EXPECT_EQ(covar[i][j], 0.0) << i << "," << j;
      }
}

// A synthetic spectrum from known constants, fitted from a start a few per
// cent off: the fit must land on the true constants within the noise, and
// its errors must be those that the noise and the line set imply.
struct RecoveryCase {
  const char *name;
  bool microwave;
  bool numerical;
  // Quantities flagged (indices into fitFlags) and start factors of the
  // constants among them; flags that the mode ignores may be listed too.
  std::vector<int> flags;
  std::vector<std::pair<int, double>> startFactors;
  double teOffset;  // added to Te at the start (electronic)
};
void PrintTo(const RecoveryCase &c, std::ostream *os) { *os << c.name; }

class FitRecoveryTest : public SpinrotFitTest,
                        public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(FitRecoveryTest, RecoversTrueConstantsWithinTheNoise) {
  const RecoveryCase &p = GetParam();
  const int n = 40;
  const double sigma = 2e-4;  // cm-1
  doc->microwave = p.microwave ? 1 : 0;
  doc->numericalDerivatives = p.numerical ? 1 : 0;
  // Small enough that the forward difference's truncation error stays far
  // below the noise; large enough to keep rounding out of the difference.
  doc->constIncrement = 1e-6;
  const std::vector<double> noise = Noise(n, sigma, 2024);
  AssignStrongest(n, noise);
  const std::vector<double> trueGround = doc->groundConst;
  const std::vector<double> trueExcited = doc->excitedConst;
  const double trueTe = doc->Te;
  std::vector<CAssignment> truth;
  for (const auto &r : doc->activeAssignments) truth.push_back(*r);

  SetFlags(p.flags);
  for (const auto &[index, factor] : p.startFactors) {
    if (index < nG())
      doc->groundConst[index] *= factor;
    else
      doc->excitedConst[index - nG()] *= factor;
  }
  doc->Te += p.teOffset;
  doc->groundConstBackup = doc->groundConst;
  doc->excitedConstBackup = doc->excitedConst;
  doc->TeBackup = doc->Te;
  ASSERT_TRUE(doc->Calculate());
  const std::vector<double> startGround = doc->groundConst;
  const std::vector<double> startExcited = doc->excitedConst;
  const double startTe = doc->Te;
  host.messages.Clear();

  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  EXPECT_TRUE(host.messages.messages.empty());
  const FitLayout &L = run.layout;
  std::vector<double> trueA(trueGround);
  if (!p.microwave) {
    trueA.insert(trueA.end(), trueExcited.begin(), trueExcited.end());
    trueA.push_back(trueTe - startTe);
  }
  int fitted = 0;
  for (int i = 0; i < L.ma; ++i) {
    if (run.ia[i] == 0) {
      EXPECT_EQ(run.a[i], i < L.nG ? startGround[i] : startExcited[i - L.nG]) << i;
      continue;
    }
    ++fitted;
    EXPECT_GT(run.errors[i], 0.0) << i;
    // Four standard errors: a fault, not chance, for any of these few quantities.
    EXPECT_NEAR(run.a[i], trueA[i], 4.0 * run.errors[i]) << "quantity " << i;
  }

  // The true constants give chi-square = sum of the squared noise, so the
  // best fit cannot do worse; fitting p quantities removes about p/n of it.
  const double rms = Rms(noise);
  EXPECT_LE(run.sd, rms * (1.0 + 1e-9));
  EXPECT_GE(run.sd, 0.6 * rms);

  // Independent residuals and Jacobian at the fitted constants: levels found
  // by rank with the plug-in directly, central differences, Cholesky.
  std::vector<double> g(run.a.begin(), run.a.begin() + L.nG);
  std::vector<double> e = startExcited;
  if (!p.microwave) e.assign(run.a.begin() + L.nG, run.a.begin() + L.nG + L.nE);
  const double te = p.microwave ? 0.0 : startTe + run.a[L.ma - 1];
  double chisq = 0.0;
  std::vector<std::vector<double>> jac;
  for (int k = 0; k < n; ++k) {
    const CAssignment &r = truth[static_cast<std::size_t>(k)];
    const double y = r.measuredFrequency - te;
    const double dy = y - IndependentPosition(r, g, e);
    chisq += dy * dy;
    std::vector<double> row;
    for (int i = 0; i < L.ma; ++i) {
      if (run.ia[i] == 0) continue;
      if (!p.microwave && i == L.ma - 1) {
        row.push_back(1.0);
        continue;
      }
      const double h = 1e-5;  // central difference: truncation ~h^2, far below 1e-6
      auto gp = g, gm = g, ep = e, em = e;
      if (i < L.nG) {
        gp[i] += h;
        gm[i] -= h;
      } else {
        ep[i - L.nG] += h;
        em[i - L.nG] -= h;
      }
      row.push_back((IndependentPosition(r, gp, ep) - IndependentPosition(r, gm, em)) / (2 * h));
    }
    jac.push_back(row);
  }
  EXPECT_NEAR(run.sd, std::sqrt(chisq / n), 1e-6 * run.sd) << "sd divides chi-square by n";
  FitMatrix jtj(fitted, std::vector<double>(fitted, 0.0));
  for (const auto &row : jac)
    for (int i = 0; i < fitted; ++i)
      for (int j = 0; j < fitted; ++j) jtj[i][j] += row[i] * row[j];
  const FitMatrix cov = InverseSpd(jtj);
  for (int i = 0, j = 0; i < L.ma; ++i) {
    if (run.ia[i] == 0) continue;
    // 1e-3: the independent Jacobian is a finite difference at the fitted
    // point; the fit's is analytic (or forward-differenced) at the same point.
    EXPECT_NEAR(run.errors[i], run.sd * std::sqrt(cov[j][j]), 1e-3 * run.errors[i]) << i;
    ++j;
  }

  // OK: fitted quantities are written with their undo copies; the rest stays.
  const std::vector<double> sentinelBackup(static_cast<std::size_t>(L.nE), -7.0);
  doc->excitedConstBackup = sentinelBackup;
  doc->groundConstBackup[3] = -5.0;  // "Dz" is never fitted here
  doc->SetModifiedFlag(false);
  doc->transitions.clear();
  ASSERT_TRUE(AcceptFit(*doc, run));
  EXPECT_TRUE(run.lines.empty());
  for (int i = 0; i < L.nG; ++i) {
    if (run.ia[i] != 0) {
      EXPECT_EQ(doc->groundConst[i], run.a[i]);
      EXPECT_EQ(doc->groundConstBackup[i], startGround[i]);
    } else {
      EXPECT_EQ(doc->groundConst[i], startGround[i]);
    }
  }
  EXPECT_EQ(doc->groundConstBackup[3], -5.0);
  for (int i = 0; i < L.nE; ++i) {
    const bool written = !p.microwave && run.ia[L.nG + i] != 0;
    EXPECT_EQ(doc->excitedConst[i], written ? run.a[L.nG + i] : startExcited[i]) << i;
    EXPECT_EQ(doc->excitedConstBackup[i], written ? startExcited[i] : -7.0) << i;
  }
  if (p.microwave) {
    EXPECT_EQ(doc->Te, startTe);
    EXPECT_EQ(doc->TeBackup, startTe);
  } else {
    EXPECT_EQ(doc->Te, startTe + run.a[L.ma - 1]);
    EXPECT_EQ(doc->TeBackup, startTe);
  }
  // The full calculation ran with the new constants.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_GT(doc->nTransitions, 0);
  ASSERT_EQ(doc->activeAssignments.size(), truth.size());
  for (std::size_t k = 0; k < truth.size(); ++k) {
    const CAssignment &r = *doc->activeAssignments[k];
    const double residual = r.calcFrequency + (p.microwave ? 0.0 : doc->Te) - r.measuredFrequency;
    // Every line now sits within the noise (uniform noise never exceeds
    // sqrt(3) sigma; the fit adds at most as much again).
    EXPECT_LT(std::fabs(residual), 4.0 * sigma) << "line " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FitRecoveryTest,
    ::testing::Values(
        RecoveryCase{"Electronic",
                     false,
                     false,
                     {kBC, 15 + kBC, 15 + kA, 15 + kBmC, 30},
                     {{kBC, 1.02}, {15 + kBC, 0.98}, {15 + kA, 1.03}, {15 + kBmC, 0.97}},
                     0.3},
        RecoveryCase{"ElectronicNumerical",
                     false,
                     true,
                     {kBC, 15 + kBC, 15 + kA, 15 + kBmC, 30},
                     {{kBC, 1.02}, {15 + kBC, 0.98}, {15 + kA, 1.03}, {15 + kBmC, 0.97}},
                     0.3},
        // Excited and Te flags are set too: microwave mode must ignore them.
        RecoveryCase{"Microwave",
                     true,
                     false,
                     {kBC, kA, kBmC, kEaa, 15 + kBC, 15 + kA, 30},
                     {{kBC, 1.02}, {kA, 0.97}, {kBmC, 1.03}, {kEaa, 1.05}},
                     0.0},
        RecoveryCase{"MicrowaveNumerical",
                     true,
                     true,
                     {kBC, kA, kBmC, kEaa, 15 + kBC, 30},
                     {{kBC, 1.02}, {kA, 0.97}, {kBmC, 1.03}, {kEaa, 1.05}},
                     0.0}),
    [](const ::testing::TestParamInfo<RecoveryCase> &info) { return info.param.name; });

// ---- Accept and reject ---------------------------------------------------

TEST_F(SpinrotFitTest, CancelKeepsEverythingButTheReport) {
  AssignStrongest(20, Noise(20, 1e-3, 5));
  SetFlags({kBC, 15 + kBC, TeFlag()});
  doc->groundConst[kBC] *= 1.01;
  ASSERT_TRUE(doc->Calculate());
  const auto ground = doc->groundConst, excited = doc->excitedConst;
  const auto groundBackup = doc->groundConstBackup, excitedBackup = doc->excitedConstBackup;
  const double te = doc->Te, teBackup = doc->TeBackup;
  std::vector<CAssignment> records;
  for (const auto &r : doc->activeAssignments) records.push_back(*r);
  doc->fitReport = "an older report";
  doc->SetModifiedFlag(false);
  int redraws = 0;
  doc->AddUpdateListener([&redraws] { ++redraws; });

  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok);
  EXPECT_NE(run.a[kBC], ground[kBC]) << "the fit should have moved (B+C)/2";
  RejectFit(*doc, run);

  EXPECT_EQ(doc->fitReport, run.report);
  EXPECT_FALSE(doc->fitReport.empty());
  EXPECT_EQ(doc->groundConst, ground);
  EXPECT_EQ(doc->excitedConst, excited);
  EXPECT_EQ(doc->groundConstBackup, groundBackup);
  EXPECT_EQ(doc->excitedConstBackup, excitedBackup);
  EXPECT_EQ(doc->Te, te);
  EXPECT_EQ(doc->TeBackup, teBackup);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->fitAssignments.empty());
  EXPECT_GE(redraws, 1);
  ASSERT_EQ(doc->activeAssignments.size(), records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    const CAssignment &r = *doc->activeAssignments[k];
    EXPECT_EQ(r.calcFrequency, records[k].calcFrequency);
    EXPECT_EQ(r.lower.vector, records[k].lower.vector);
    EXPECT_EQ(r.upper.vector, records[k].upper.vector);
    EXPECT_EQ(r.upper.energy, records[k].upper.energy);
    EXPECT_EQ(r.upper.rank, records[k].upper.rank);
  }
}

TEST_F(SpinrotFitTest, AcceptRefusesWhenTheAssignmentChangedMeanwhile) {
  AssignStrongest(10, Noise(10, 1e-3, 9));
  SetFlags({kBC, TeFlag()});
  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok);
  const auto ground = doc->groundConst;
  const double te = doc->Te;
  doc->activeAssignments.pop_back();
  host.messages.Clear();
  EXPECT_FALSE(AcceptFit(*doc, run));
  EXPECT_EQ(doc->groundConst, ground);
  EXPECT_EQ(doc->Te, te);
  ASSERT_EQ(host.messages.messages.size(), 1u);
  EXPECT_NE(host.messages.messages[0].text.find("not applied"), std::string::npos);
}

// ---- A quantity no line depends on ----------------------------------------

#ifdef KESTREL_TOY_INI
// The toy model's "Slope" multiplies the block number, so in block 0 it
// enters no matrix element: its row and column of the normal equations are
// exactly zero.
TEST(FitSingularTest, QuantityWithoutInfluenceReportsSingularMatrixAndStillEnds) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_TOY_INI);
  ASSERT_TRUE(doc.HasModel()) << doc.LastLoadError();
  ASSERT_TRUE(doc.Calculate());
  const int nG = static_cast<int>(doc.groundConst.size());
  const int nE = static_cast<int>(doc.excitedConst.size());
  const double offsets[] = {0.02, -0.01, 0.03, 0.0};
  int k = 0;
  for (const CTransition &t : doc.transitions) {
    const CState &lo = *doc.groundLevels[t.groundIndex];
    const CState &up = *doc.excitedLevels[t.excitedIndex];
    if (lo.qn[0] != 0 || up.qn[0] != 0) continue;
    doc.AddAssignment(doc.BuildAssignment(t), false);
    doc.SetMeasuredFrequency(t.frequency + offsets[k++]);
  }
  ASSERT_EQ(k, 4);
  std::fill(doc.fitFlags.begin(), doc.fitFlags.end(), 0);
  doc.fitFlags[nG + 1] = 1;   // excited "Slope"
  doc.fitFlags[nG + nE] = 1;  // Te
  host.messages.Clear();

  FitRun run = RunFit(doc);
  ASSERT_TRUE(run.ok) << run.reason;
  // Every one of the 21 solves (two passes of ten steps and the covariance)
  // meets the zero pivot last, after Te's pivot.
  ASSERT_EQ(host.messages.messages.size(), 21u);
  for (const auto &m : host.messages.messages) {
    EXPECT_EQ(m.text, "gaussj: Singular Matrix-2");
    EXPECT_EQ(m.caption, "Kestrel");
  }
  EXPECT_EQ(run.singularSolves, 21);
  EXPECT_FALSE(run.report.empty());
  EXPECT_EQ(doc.fitReport, run.report);
  EXPECT_EQ(run.a[nG + 1], doc.excitedConst[1]) << "a zero-pivot quantity takes no step";
  // Te's part of the solve is complete, so Te still gets the mean residual.
  EXPECT_NEAR(run.a[nG + nE], 0.01, 1e-12);
}
#endif

// ---- Report text ---------------------------------------------------------

TEST_F(SpinrotFitTest, ReportTextOfAFixedElectronicCase) {
  const FitLayout layout = MakeFitLayout(*doc);
  ASSERT_EQ(layout.ma, 31);
  std::vector<int> ia(31, 0);
  ia[kBC] = ia[15 + kBmC] = ia[30] = 1;
  FitMatrix covar(31, std::vector<double>(31, 0.0));
  covar[0][0] = 4.0;
  covar[17][17] = 1.0;
  covar[30][30] = 9.0;
  covar[0][17] = covar[17][0] = 0.5;
  covar[0][30] = covar[30][0] = -2.0;
  std::vector<double> a(31, 0.0);
  a[0] = 1.05;
  a[17] = 0.1;
  a[30] = 0.25;
  doc->Te = 22500.0;
  // chisq 8 over n = 2 lines: sd = 2, errors 2 sqrt(covar[i][i]).
  const std::string expected =
      "chisq = 8.000000e+000\r\n"
      "Standart diviation = 2.000000e+000\r\n"
      "Covariance matrix:\r\n"
      "4.000000e+000\t5.000000e-001\t-2.000000e+000\t\r\n"
      "5.000000e-001\t1.000000e+000\t0.000000e+000\t\r\n"
      "-2.000000e+000\t0.000000e+000\t9.000000e+000\t\r\n"
      "\r\n"
      "Correlation matrix:\r\n"
      "1.000000e+000\t2.500000e-001\t-3.333333e-001\t\r\n"
      "2.500000e-001\t1.000000e+000\t0.000000e+000\t\r\n"
      "-3.333333e-001\t0.000000e+000\t1.000000e+000\t\r\n"
      "\r\n"
      "Ground state constants:\r\n"
      "(B+C)/2 = 1.050000e+000 ( 4.000000e+000 );\r\n"
      "Excited state constants:\r\n"
      "(B-C)/2 = 1.000000e-001 ( 2.000000e+000 );\r\n"
      "Te = 2.250025e+004 ( 6.000000e+000 );\r\n";
  EXPECT_EQ(ComposeFitReport(*doc, layout, 8.0, 2, covar, a, ia), expected);
}

TEST_F(SpinrotFitTest, ReportTextOfAOneQuantityMicrowaveCase) {
  doc->microwave = 1;
  const FitLayout layout = MakeFitLayout(*doc);
  ASSERT_EQ(layout.ma, 15);
  std::vector<int> ia(15, 0);
  ia[kEaa] = 1;
  FitMatrix covar(15, std::vector<double>(15, 0.0));
  covar[kEaa][kEaa] = 0.0025;
  std::vector<double> a(15, 0.0);
  a[kEaa] = -0.0125;
  // chisq 3e-6 over n = 3: sd = 1e-3, error = 0.05 * 1e-3.
  const std::string expected =
      "chisq = 3.000000e-006\r\n"
      "Standart diviation = 1.000000e-003\r\n"
      "Covariance matrix:\r\n"
      "2.500000e-003\t\r\n"
      "\r\n"
      "Correlation matrix:\r\n"
      "1.000000e+000\t\r\n"
      "\r\n"
      "Ground state constants:\r\n"
      "Eaa = -1.250000e-002 ( 5.000000e-005 );\r\n"
      "Excited state constants:\r\n";
  EXPECT_EQ(ComposeFitReport(*doc, layout, 3e-6, 3, covar, a, ia), expected);
}

}  // namespace
}  // namespace kestrel::test
