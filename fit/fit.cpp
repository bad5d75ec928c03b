// Levenberg-Marquardt fit of the assigned line positions.
#include "fit/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/text_format.h"
#include "document/document.h"

namespace kestrel {
namespace {

// Number of trial steps of each of the two passes of a run.
constexpr int kStepsPerPass = 10;
// Damping factor a pass starts with, and its growth after a rejected trial.
constexpr double kInitialLambda = 0.001;
constexpr double kLambdaGrowth = 10.0;

// True when the document's vectors have the sizes the model announces.
bool VectorsFitModel(const CKestrelDoc &doc, const FitLayout &layout) {
  if (doc.groundConst.size() != static_cast<std::size_t>(layout.nG)) return false;
  if (doc.groundConstBackup.size() != doc.groundConst.size()) return false;
  if (doc.fitFlags.size() < static_cast<std::size_t>(layout.nG + layout.nE + 1)) return false;
  if (!layout.microwave && (doc.excitedConst.size() != static_cast<std::size_t>(layout.nE) ||
                            doc.excitedConstBackup.size() != doc.excitedConst.size()))
    return false;
  return true;
}

}  // namespace

FitAvailability StartFitAvailability(const CKestrelDoc &doc) {
  FitAvailability result;
  if (!doc.HasModel()) {
    result.reason = "No model is loaded, so there is nothing to fit.";
    return result;
  }
  const FitLayout layout = MakeFitLayout(doc);
  if (!VectorsFitModel(doc, layout)) {
    result.reason =
        "The constants or fit flags of this project do not match the model; nothing can be "
        "fitted.";
    return result;
  }
  int fitted = 0;
  for (int i = 0; i < layout.ma; ++i)
    if (doc.fitFlags[static_cast<std::size_t>(i)] != 0) ++fitted;
  const int n = static_cast<int>(doc.activeAssignments.size());
  if (fitted == 0) {
    result.reason = layout.microwave ? "No ground-state constant is flagged for fitting."
                                     : "No constant and not Te is flagged for fitting.";
    return result;
  }
  if (fitted >= n) {
    result.reason = Format(
        "The fit needs more active assigned lines than fitted quantities (%d lines, %d fitted).", n,
        fitted);
    return result;
  }
  if (doc.assignPending != 0) {
    result.reason =
        "Picked lines are waiting for their measured position; click it in the plot first.";
    return result;
  }
  for (int k = 0; k < n; ++k) {
    const CAssignment &line = *doc.activeAssignments[static_cast<std::size_t>(k)];
    // An unpositioned record holds 0 as its measured position (a project
    // saved while a pick was pending); fitting it would pull every constant
    // towards that 0.
    if (line.positioned == 0) {
      result.reason = Format(
          "Active assignment %d has no measured position yet; position it or remove it.", k + 1);
      return result;
    }
    if (!FitLineIsUsable(doc, line)) {
      result.reason = Format("Active assignment %d does not match the blocks of the model.", k + 1);
      return result;
    }
  }
  if (doc.numericalDerivatives != 0 &&
      (!std::isfinite(doc.constIncrement) || doc.constIncrement == 0.0)) {
    result.reason = "The constant increment of numerical derivatives must be a nonzero number.";
    return result;
  }
  // A damping of 0 means "give the covariance" to a step, so a step
  // parameter of 0 would end a pass after its first accepted step.
  if (!std::isfinite(doc.stepParameter) || doc.stepParameter <= 0.0) {
    result.reason = "The step parameter of the fit must be a positive number.";
    return result;
  }
  result.allowed = true;
  return result;
}

MarquardtFit::MarquardtFit(FitFunction f, std::vector<double> y, std::vector<int> ia,
                           double stepParameter, MessageSink &messages)
    : f_(std::move(f)),
      y_(std::move(y)),
      ia_(std::move(ia)),
      stepParameter_(stepParameter),
      messages_(messages) {
  for (int flag : ia_)
    if (flag != 0) ++mfit_;
  dyda_.assign(ia_.size(), 0.0);
}

void MarquardtFit::BuildNormalEquations(const std::vector<double> &a, FitMatrix &alpha,
                                        std::vector<double> &beta, double &chisq) {
  ++evaluations_;
  const int ma = this->ma();
  for (int j = 0; j < mfit_; ++j) {
    for (int k = 0; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  chisq = 0.0;
  const int n = static_cast<int>(y_.size());
  for (int i = 0; i < n; ++i) {
    double yCalc = 0.0;
    f_(i, a.data(), yCalc, dyda_.data());
    const double dy = y_[i] - yCalc;
    for (int l = 0, j = -1; l < ma; ++l) {
      if (ia_[l] == 0) continue;
      const double wt = dyda_[l];
      ++j;
      for (int m = 0, k = -1; m <= l; ++m)
        if (ia_[m] != 0) alpha[j][++k] += wt * dyda_[m];
      beta[j] += dy * wt;
    }
    chisq += dy * dy;
  }
  for (int j = 1; j < mfit_; ++j)
    for (int k = 0; k < j; ++k) alpha[k][j] = alpha[j][k];
}

void MarquardtFit::Solve(FitMatrix &matrix, FitMatrix &rhs) {
  const GaussJordanResult result = SolveGaussJordan(matrix, mfit_, rhs, 1);
  if (result == GaussJordanResult::Solved) return;
  ++singularSolves_;
  messages_.ShowMessage(GaussJordanMessage(result), kAppTitle, MessageIcon::None);
}

void MarquardtFit::MarquardtStep(std::vector<double> &a, FitMatrix &covar, FitMatrix &alpha,
                                 double &chisq, double &lambda) {
  const int ma = this->ma();
  // A call that finds no damping state starts one from a even when lambda
  // is not negative: there is nothing to continue from. Its lambda is then
  // kept (0 still asks for the covariance at a).
  if (lambda < 0.0 || !state_) {
    const double requested = lambda;
    state_.emplace();
    state_->atry = a;
    state_->beta.assign(static_cast<std::size_t>(ma), 0.0);
    state_->da.assign(static_cast<std::size_t>(ma), 0.0);
    state_->rhs.assign(static_cast<std::size_t>(mfit_), std::vector<double>(1, 0.0));
    lambda = requested < 0.0 ? kInitialLambda : requested;
    BuildNormalEquations(a, alpha, state_->beta, chisq);
    state_->ochisq = chisq;
  }
  Damping &s = *state_;
  for (int j = 0; j < mfit_; ++j) {
    for (int k = 0; k < mfit_; ++k) covar[j][k] = alpha[j][k];
    covar[j][j] = alpha[j][j] * (1.0 + lambda);
    s.rhs[j][0] = s.beta[j];
  }
  Solve(covar, s.rhs);
  for (int j = 0; j < mfit_; ++j) s.da[j] = s.rhs[j][0];
  if (lambda == 0.0) {
    SortCovariance(covar, ma, ia_, mfit_);
    state_.reset();
    return;
  }
  for (int l = 0, j = 0; l < ma; ++l)
    if (ia_[l] != 0) s.atry[l] = a[l] + s.da[j++];
  BuildNormalEquations(s.atry, covar, s.da, chisq);
  if (chisq < s.ochisq) {
    // Never let the damping underflow to 0: a step reads lambda == 0 as the
    // request for the covariance.
    lambda = std::max(lambda * stepParameter_, std::numeric_limits<double>::min());
    s.ochisq = chisq;
    for (int j = 0; j < mfit_; ++j) {
      for (int k = 0; k < mfit_; ++k) alpha[j][k] = covar[j][k];
      s.beta[j] = s.da[j];
    }
    a = s.atry;
  } else {
    lambda *= kLambdaGrowth;
    chisq = s.ochisq;
  }
}

std::string ComposeFitReport(const CKestrelDoc &doc, const FitLayout &layout, double chisq, int n,
                             const FitMatrix &covar, const std::vector<double> &a,
                             const std::vector<int> &ia) {
  const int ma = layout.ma;
  const double sd = std::sqrt(chisq / n);
  std::string out;
  out += "chisq = " + FormatE(chisq) + "\r\n";
  out += "Standart diviation = " + FormatE(sd) + "\r\n";
  out += "Covariance matrix:\r\n";
  for (int i = 0; i < ma; ++i) {
    if (ia[i] == 0) continue;
    for (int j = 0; j < ma; ++j)
      if (ia[j] != 0) out += FormatE(covar[i][j]) + "\t";
    out += "\r\n";
  }
  out += "\r\n";
  out += "Correlation matrix:\r\n";
  for (int i = 0; i < ma; ++i) {
    if (ia[i] == 0) continue;
    for (int j = 0; j < ma; ++j)
      if (ia[j] != 0) out += FormatE(covar[i][j] / std::sqrt(covar[i][i] * covar[j][j])) + "\t";
    out += "\r\n";
  }
  out += "\r\n";
  auto constantLine = [&](const char *name, double value, int i) {
    out += std::string(name ? name : "") + " = " + FormatE(value) + " ( " +
           FormatE(std::sqrt(covar[i][i]) * sd) + " );\r\n";
  };
  out += "Ground state constants:\r\n";
  for (int i = 0; i < layout.nG; ++i)
    if (ia[i] != 0) constantLine(doc.model.ConName(doc.groundType, i), a[i], i);
  out += "Excited state constants:\r\n";
  if (!layout.microwave) {
    for (int i = 0; i < layout.nE; ++i)
      if (ia[layout.nG + i] != 0)
        constantLine(doc.model.ConName(doc.excitedType, i), a[layout.nG + i], layout.nG + i);
    const int te = ma - 1;
    if (ia[te] != 0)
      out += "Te = " + FormatE(doc.Te + a[te]) + " ( " + FormatE(std::sqrt(covar[te][te]) * sd) +
             " );\r\n";
  }
  return out;
}

FitRun RunFit(CKestrelDoc &doc) {
  FitRun run;
  const FitAvailability availability = StartFitAvailability(doc);
  if (!availability.allowed) {
    run.reason = availability.reason;
    return run;
  }
  const FitLayout layout = MakeFitLayout(doc);
  const int ma = layout.ma;
  const int n = static_cast<int>(doc.activeAssignments.size());

  // Working copies, measured positions on the calculation's scale, a and ia.
  doc.fitAssignments.clear();
  std::vector<double> y;
  y.reserve(static_cast<std::size_t>(n));
  for (const auto &record : doc.activeAssignments) {
    doc.fitAssignments.push_back(std::make_unique<CAssignment>(*record));
    y.push_back(layout.microwave ? record->measuredFrequency : record->measuredFrequency - doc.Te);
  }
  std::vector<double> a(doc.groundConst.begin(), doc.groundConst.end());
  if (!layout.microwave) {
    a.insert(a.end(), doc.excitedConst.begin(), doc.excitedConst.end());
    a.push_back(0.0);  // the correction of Te starts at 0
  }
  std::vector<int> ia(doc.fitFlags.begin(), doc.fitFlags.begin() + ma);
  FitMatrix covar(static_cast<std::size_t>(ma), std::vector<double>(static_cast<std::size_t>(ma)));
  FitMatrix alpha = covar;

  LinePositionModel model(doc);
  auto &lines = doc.fitAssignments;
  MarquardtFit fit(
      [&model, &lines](int i, const double *trial, double &position, double *dposition) {
        model.Evaluate(*lines[static_cast<std::size_t>(i)], trial, position, dposition);
      },
      std::move(y), ia, doc.stepParameter, doc.messages());
  double chisq = 0.0;
  double lambda = -1.0;
  for (int step = 0; step < kStepsPerPass; ++step)
    fit.MarquardtStep(a, covar, alpha, chisq, lambda);
  lambda = -1.0;  // second pass: a fresh damping from where the first ended
  for (int step = 0; step < kStepsPerPass; ++step)
    fit.MarquardtStep(a, covar, alpha, chisq, lambda);
  lambda = 0.0;
  fit.MarquardtStep(a, covar, alpha, chisq, lambda);

  run.ok = true;
  run.singularSolves = fit.singularSolves();
  run.layout = layout;
  run.n = n;
  run.chisq = chisq;
  run.sd = std::sqrt(chisq / n);
  run.errors.resize(static_cast<std::size_t>(ma));
  for (int i = 0; i < ma; ++i) run.errors[i] = std::sqrt(covar[i][i]) * run.sd;
  run.report = ComposeFitReport(doc, layout, chisq, n, covar, a, ia);
  doc.fitReport = run.report;
  run.a = std::move(a);
  run.ia = std::move(ia);
  run.covar = std::move(covar);
  run.lines = std::move(doc.fitAssignments);
  doc.fitAssignments.clear();
  return run;
}

namespace {

void ReleaseRun(FitRun &run) {
  run.lines.clear();
  run.ok = false;
}

// Copies the levels a fit followed into the document's record.
void CopyLevel(const CState &from, CState &to, int qnCount) {
  to.energy = from.energy;
  to.rank = from.rank;
  to.column = from.column;
  const auto nq =
      std::min({static_cast<std::size_t>(std::max(qnCount, 0)), from.qn.size(), to.qn.size()});
  std::copy(from.qn.begin(), from.qn.begin() + static_cast<std::ptrdiff_t>(nq), to.qn.begin());
  to.vector = from.vector;
  to.size = from.size;
}

}  // namespace

bool AcceptFit(CKestrelDoc &doc, FitRun &run) {
  const FitLayout now = MakeFitLayout(doc);
  const bool matches = run.ok && now.nG == run.layout.nG && now.nE == run.layout.nE &&
                       now.microwave == run.layout.microwave && VectorsFitModel(doc, now) &&
                       run.lines.size() == doc.activeAssignments.size() &&
                       run.a.size() == static_cast<std::size_t>(now.ma);
  if (!matches) {
    doc.ShowMessage("The project changed after the fit was computed; the fit was not applied.",
                    kAppTitle, MessageIcon::Warning);
    ReleaseRun(run);
    doc.UpdateAllViews();
    return false;
  }
  const int nG = now.nG;
  for (int i = 0; i < nG; ++i) {
    if (run.ia[i] == 0) continue;
    doc.groundConstBackup[i] = doc.groundConst[i];
    doc.groundConst[i] = run.a[i];
  }
  if (!now.microwave) {
    for (int i = 0; i < now.nE; ++i) {
      if (run.ia[nG + i] == 0) continue;
      doc.excitedConstBackup[i] = doc.excitedConst[i];
      doc.excitedConst[i] = run.a[nG + i];
    }
    const int te = now.ma - 1;
    if (run.ia[te] != 0) {
      doc.TeBackup = doc.Te;
      doc.Te = doc.Te + run.a[te];
    }
  }
  for (std::size_t i = 0; i < run.lines.size(); ++i) {
    const CAssignment &from = *run.lines[i];
    CAssignment &to = *doc.activeAssignments[i];
    CopyLevel(from.lower, to.lower, to.lowerQNCount);
    CopyLevel(from.upper, to.upper, to.upperQNCount);
    to.calcFrequency = from.calcFrequency;
  }
  ReleaseRun(run);
  doc.Calculate();
  doc.UpdateAllViews();
  return true;
}

void RejectFit(CKestrelDoc &doc, FitRun &run) {
  ReleaseRun(run);
  doc.UpdateAllViews();
}

}  // namespace kestrel
