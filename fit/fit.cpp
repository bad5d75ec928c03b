// Levenberg-Marquardt fit of the assigned line positions.
#include "fit/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/text_format.h"
#include "document/document.h"
#include "document/level_text.h"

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
  // A blend is one measured line: the fit has as many data as lines.
  const std::vector<FitLine> measured = MeasuredLines(doc);
  const int nLines = static_cast<int>(measured.size());
  if (fitted == 0) {
    result.reason = layout.microwave ? "No ground-state constant is flagged for fitting."
                                     : "No constant and not Te is flagged for fitting.";
    return result;
  }
  if (fitted >= nLines) {
    result.reason =
        nLines == n
            ? Format("The fit needs more active assigned lines than fitted quantities (%d lines, "
                     "%d fitted).",
                     n, fitted)
            : Format("The fit needs more measured lines than fitted quantities (%d lines, of "
                     "which blends count once, %d fitted).",
                     nLines, fitted);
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
  for (const FitLine &line : measured)
    for (const int k : line.records) {
      const CAssignment &record = *doc.activeAssignments[static_cast<std::size_t>(k)];
      // The fit compares a blend with its one measurement; which one of two
      // different positions was meant cannot be guessed.
      if (record.measuredFrequency != line.observed) {
        result.reason = Format(
            "The lines of blend %d have different measured positions (%.17g and %.17g); a blend "
            "shares one measured line.",
            line.blend, line.observed, record.measuredFrequency);
        return result;
      }
      if (!(record.sigma >= 0.0) || !std::isfinite(record.sigma)) {
        result.reason = Format("Active assignment %d has an uncertainty that is not a number.", k + 1);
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
    : MarquardtFit(std::move(f), std::move(y), {}, std::move(ia), stepParameter, messages) {}

MarquardtFit::MarquardtFit(FitFunction f, std::vector<double> y, std::vector<double> sig,
                           std::vector<int> ia, double stepParameter, MessageSink &messages)
    : f_(std::move(f)),
      y_(std::move(y)),
      ia_(std::move(ia)),
      stepParameter_(stepParameter),
      messages_(messages) {
  for (int flag : ia_)
    if (flag != 0) ++mfit_;
  dyda_.assign(ia_.size(), 0.0);
  weights_.reserve(sig.size());
  for (const double s : sig) weights_.push_back(1.0 / (s * s));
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
    // Multiplying by a weight of exactly 1 changes no bit, so a fit with
    // unit weights gives the numbers it always gave.
    const double weight = weights_.empty() ? 1.0 : weights_[static_cast<std::size_t>(i)];
    for (int l = 0, j = -1; l < ma; ++l) {
      if (ia_[l] == 0) continue;
      const double wt = dyda_[l] * weight;
      ++j;
      for (int m = 0, k = -1; m <= l; ++m)
        if (ia_[m] != 0) alpha[j][++k] += wt * dyda_[m];
      beta[j] += dy * wt;
    }
    chisq += dy * dy * weight;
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
    if (keep_) keep_();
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
    if (keep_) keep_();
  } else {
    lambda *= kLambdaGrowth;
    chisq = s.ochisq;
    if (restore_) restore_();
  }
}

void MarquardtFit::SetStateHooks(std::function<void()> keep, std::function<void()> restore) {
  keep_ = std::move(keep);
  restore_ = std::move(restore);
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

namespace {

const char *WorkingUnitName(const CKestrelDoc &doc) {
  const int unit = doc.params.size() > 6 ? static_cast<int>(doc.params[6]) : 0;
  return unit == 1 ? "MHz" : unit == 2 ? "GHz" : "cm-1";
}

// Lines above this many sigma are marked in the weighted report.
constexpr double kMarkBeyondSigma = 3.0;

}  // namespace

std::string ComposeWeightedFitReport(const CKestrelDoc &doc, const FitRun &run,
                                     const FitOptions &options) {
  const FitLayout &layout = run.layout;
  const int ma = layout.ma;
  const char *unit = WorkingUnitName(doc);
  std::string out;
  int transitions = 0;
  bool unitWeight = false;
  for (const FitLine &line : run.fitLines) {
    if (line.excluded) continue;
    transitions += static_cast<int>(line.records.size());
    if (line.sigma <= 0.0) unitWeight = true;
  }
  AppendFormat(out, "Weighted fit of %d measured lines (%d assigned transitions, %d blends)", run.n,
               transitions, run.blends);
  if (options.excludeBeyond > 0.0)
    AppendFormat(out, "; %d lines beyond %g sigma excluded", run.excluded, options.excludeBeyond);
  out += "\r\n";
  out += "chisq = " + FormatE(run.chisq) + " (sum of ((o-c)/sigma)^2)\r\n";
  out += "rms of o-c = " + FormatE(run.rms) + " " + unit + "\r\n";
  out += "weighted rms = " + FormatE(run.sd) + Format(" (dimensionless, sqrt(chisq / %d))", run.n) +
         "\r\n";
  if (unitWeight)
    AppendFormat(out, "Lines without an uncertainty have unit weight (sigma = 1 %s).\r\n", unit);
  out += "\r\n";

  // The line table, its transition column as wide as its widest entry.
  const auto label = [&](int k) {
    const CAssignment &r = *doc.activeAssignments[static_cast<std::size_t>(k)];
    return QuantumNumberText(doc, doc.UpperType(), r.upper, r.upperQNCount) + " -> " +
           QuantumNumberText(doc, doc.groundType, r.lower, r.lowerQNCount);
  };
  std::size_t width = 10;
  for (const FitLine &line : run.fitLines)
    for (const int k : line.records) width = std::max(width, label(k).size() + 2);
  const int w = static_cast<int>(width);
  AppendFormat(out,
               "Lines (%s; o-c = obs - calc; B<n>: blend n, its calc the intensity-weighted mean "
               "of its members; *: |o-c| > 3 sigma; x: excluded from the fit):\r\n",
               unit);
  AppendFormat(out, "%4s  %-*s %18s %18s %12s %11s %11s  %s\r\n", "#", w, "transition", "obs",
               "calc", "o-c", "sigma", "(o-c)/sigma", "mark");
  int number = 0;
  for (const FitLine &line : run.fitLines) {
    ++number;
    const bool blend = line.records.size() > 1;
    const std::string what =
        blend ? Format("blend %d (%d lines)", line.blend, static_cast<int>(line.records.size()))
              : label(line.records[0]);
    std::string mark;
    if (line.blend != 0) mark += Format("B%d", line.blend);
    if (std::fabs(line.normalised) > kMarkBeyondSigma) mark += mark.empty() ? "*" : " *";
    if (line.excluded) mark += mark.empty() ? "x" : " x";
    AppendFormat(out, "%4d  %-*s %18.8f %18.8f %12.4e %11s %11.3f  %s\r\n", number, w,
                 what.c_str(), line.observed, line.calculated, line.residual(),
                 line.sigma > 0.0 ? Format("%.4e", line.sigma).c_str() : "-", line.normalised,
                 mark.c_str());
    if (!blend) continue;
    for (std::size_t m = 0; m < line.records.size(); ++m)
      AppendFormat(out, "      %-*s %18s %18.8f  weight %.4f\r\n", w, label(line.records[m]).c_str(),
                   "", line.memberCalculated[m], line.weights[m]);
  }
  out += "\r\n";

  out += "Correlation matrix:\r\n";
  for (int i = 0; i < ma; ++i) {
    if (run.ia[i] == 0) continue;
    for (int j = 0; j < ma; ++j)
      if (run.ia[j] != 0) out += FormatE(run.correlation[i][j]) + "\t";
    out += "\r\n";
  }
  out += "\r\n";
  out += "Parameters (1 sigma uncertainties scaled by the weighted rms " + FormatE(run.sd) +
         "; unscaled in brackets):\r\n";
  const auto constantLine = [&](const char *name, double value, int i) {
    out += std::string(name ? name : "") + " = " + FormatE(value) + " ( " + FormatE(run.errors[i]) +
           " ) [ " + FormatE(run.unscaledErrors[i]) + " ];\r\n";
  };
  out += "Ground state constants:\r\n";
  for (int i = 0; i < layout.nG; ++i)
    if (run.ia[i] != 0) constantLine(doc.model.ConName(doc.groundType, i), run.a[i], i);
  out += "Excited state constants:\r\n";
  if (!layout.microwave) {
    for (int i = 0; i < layout.nE; ++i)
      if (run.ia[layout.nG + i] != 0)
        constantLine(doc.model.ConName(doc.excitedType, i), run.a[layout.nG + i], layout.nG + i);
    const int te = ma - 1;
    if (run.ia[te] != 0) constantLine("Te", doc.Te + run.a[te], te);
  }
  return out;
}

std::vector<FitLine> MeasuredLines(const CKestrelDoc &doc) {
  std::vector<FitLine> lines;
  std::map<int, std::size_t> lineOfBlend;
  for (std::size_t k = 0; k < doc.activeAssignments.size(); ++k) {
    const CAssignment &r = *doc.activeAssignments[k];
    if (r.blend != 0) {
      const auto [at, fresh] = lineOfBlend.emplace(r.blend, lines.size());
      if (!fresh) {
        FitLine &line = lines[at->second];
        line.records.push_back(static_cast<int>(k));
        if (line.sigma == 0.0 && r.HasSigma()) line.sigma = r.sigma;
        continue;
      }
    }
    FitLine line;
    line.records = {static_cast<int>(k)};
    line.blend = r.blend;
    line.observed = r.measuredFrequency;
    line.sigma = r.HasSigma() ? r.sigma : 0.0;
    lines.push_back(std::move(line));
  }
  for (FitLine &line : lines) {
    // A blend's members count by their calculated strengths. When none has
    // one (all forbidden now, or strengths out of range) they count alike
    // rather than not at all.
    double total = 0.0;
    for (const int k : line.records) {
      const double strength = doc.activeAssignments[static_cast<std::size_t>(k)]->intensity;
      line.weights.push_back(std::isfinite(strength) && strength > 0.0 ? strength : 0.0);
      total += line.weights.back();
    }
    if (!(total > 0.0) || !std::isfinite(total)) {
      std::fill(line.weights.begin(), line.weights.end(), 1.0);
      total = static_cast<double>(line.weights.size());
    }
    if (line.records.size() == 1)
      line.weights = {1.0};
    else
      for (double &w : line.weights) w /= total;
  }
  return lines;
}

namespace {

// Position of one measured line for a trial vector: the record's own, or
// the weighted mean of a blend's members with the derivatives weighted
// alike. scratch: ma entries.
void EvaluateFitLine(LinePositionModel &model, std::vector<std::unique_ptr<CAssignment>> &work,
                     const FitLine &line, const double *a, int ma, double &position,
                     double *dposition, std::vector<double> &scratch, double *members = nullptr) {
  if (line.records.size() == 1) {
    model.Evaluate(*work[static_cast<std::size_t>(line.records[0])], a, position, dposition);
    if (members) members[0] = position;
    return;
  }
  position = 0.0;
  std::fill(dposition, dposition + ma, 0.0);
  for (std::size_t m = 0; m < line.records.size(); ++m) {
    double y = 0.0;
    model.Evaluate(*work[static_cast<std::size_t>(line.records[m])], a, y, scratch.data());
    const double w = line.weights[m];
    position += w * y;
    for (int j = 0; j < ma; ++j) dposition[j] += w * scratch[static_cast<std::size_t>(j)];
    if (members) members[m] = y;
  }
}

struct FitPasses {
  std::vector<double> a;
  FitMatrix covar;
  double chisq = 0.0;
  int singularSolves = 0;
  std::vector<std::unique_ptr<CAssignment>> work;
};

// The two passes and the covariance solve over the given measured lines,
// from the document's constants, on fresh working copies of every active
// record (doc.fitAssignments while it runs). weighted: divide by the lines'
// uncertainties (unit weight where none is set); otherwise unit weights.
FitPasses RunPasses(CKestrelDoc &doc, const FitLayout &layout, const std::vector<FitLine> &lines,
                    bool weighted) {
  const int ma = layout.ma;
  FitPasses out;
  doc.fitAssignments.clear();
  for (const auto &record : doc.activeAssignments)
    doc.fitAssignments.push_back(std::make_unique<CAssignment>(*record));
  std::vector<double> y, sig;
  y.reserve(lines.size());
  for (const FitLine &line : lines) {
    y.push_back(layout.microwave ? line.observed : line.observed - doc.Te);
    if (weighted) sig.push_back(line.sigma > 0.0 ? line.sigma : 1.0);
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
  auto &work = doc.fitAssignments;
  std::vector<double> scratch(static_cast<std::size_t>(ma));
  MarquardtFit fit(
      [&](int i, const double *trial, double &position, double *dposition) {
        EvaluateFitLine(model, work, lines[static_cast<std::size_t>(i)], trial, ma, position,
                        dposition, scratch);
      },
      std::move(y), std::move(sig), ia, doc.stepParameter, doc.messages());
  // Each evaluation moves the records' snapshots to the levels it found for
  // its trial constants. A trial the iteration turns down must not leave
  // them there: the next evaluation would start its search from levels of
  // constants that were never accepted, and a wavefunction capture can then
  // settle on other levels than the accepted constants had (the two members
  // of a blend of strongly mixed levels trade places, which moves their
  // weighted mean so little that nothing else shows it). The accepted
  // constants would no longer give the chi-square they were accepted for:
  // the second pass would restart above it, and the report and the levels
  // an accepted fit hands to the document would not be the fitted ones.
  std::vector<CAssignment> accepted;
  fit.SetStateHooks(
      [&] {
        accepted.resize(work.size());
        for (std::size_t k = 0; k < work.size(); ++k) accepted[k] = *work[k];
      },
      [&] {
        for (std::size_t k = 0; k < work.size(); ++k) *work[k] = accepted[k];
      });
  double chisq = 0.0;
  double lambda = -1.0;
  for (int step = 0; step < kStepsPerPass; ++step)
    fit.MarquardtStep(a, covar, alpha, chisq, lambda);
  lambda = -1.0;  // second pass: a fresh damping from where the first ended
  for (int step = 0; step < kStepsPerPass; ++step)
    fit.MarquardtStep(a, covar, alpha, chisq, lambda);
  lambda = 0.0;
  fit.MarquardtStep(a, covar, alpha, chisq, lambda);

  out.a = std::move(a);
  out.covar = std::move(covar);
  out.chisq = chisq;
  out.singularSolves = fit.singularSolves();
  out.work = std::move(doc.fitAssignments);
  doc.fitAssignments.clear();
  return out;
}

// Every line's calculated position at a, worked out on copies of the
// working records, so that what the run hands to AcceptFit stays as the
// fit's last evaluation left it.
void CalculateLines(const CKestrelDoc &doc, const FitLayout &layout,
                    const std::vector<std::unique_ptr<CAssignment>> &work,
                    const std::vector<double> &a, std::vector<FitLine> &lines) {
  std::vector<std::unique_ptr<CAssignment>> copies;
  copies.reserve(work.size());
  for (const auto &record : work) copies.push_back(std::make_unique<CAssignment>(*record));
  LinePositionModel model(doc);
  std::vector<double> dposition(static_cast<std::size_t>(layout.ma)), scratch = dposition;
  const double te = layout.microwave ? 0.0 : doc.Te;
  for (FitLine &line : lines) {
    line.memberCalculated.assign(line.records.size(), 0.0);
    double position = 0.0;
    EvaluateFitLine(model, copies, line, a.data(), layout.ma, position, dposition.data(), scratch,
                    line.memberCalculated.data());
    line.calculated = position + te;
    for (double &member : line.memberCalculated) member += te;
    line.normalised = line.sigma > 0.0 ? line.residual() / line.sigma : line.residual();
  }
}

}  // namespace

FitRun RunFit(CKestrelDoc &doc, const FitOptions &options) {
  FitRun run;
  const FitAvailability availability = StartFitAvailability(doc);
  if (!availability.allowed) {
    run.reason = availability.reason;
    return run;
  }
  if (!(options.excludeBeyond >= 0.0) || !std::isfinite(options.excludeBeyond)) {
    run.reason = "The limit for excluding lines must be a positive number of sigma.";
    return run;
  }
  const FitLayout layout = MakeFitLayout(doc);
  const int ma = layout.ma;
  std::vector<FitLine> lines = MeasuredLines(doc);
  bool weighted = options.excludeBeyond > 0.0;
  for (const auto &record : doc.activeAssignments)
    if (record->HasSigma() || record->blend != 0) weighted = true;

  FitPasses passes = RunPasses(doc, layout, lines, weighted);
  int singular = passes.singularSolves;
  if (options.excludeBeyond > 0.0) {
    // One line at a time, the worst first: a single gross error pulls every
    // other line off by a share of itself, and excluding all that then lie
    // beyond the limit would throw good lines away with it.
    int fitted = 0;
    for (int i = 0; i < ma; ++i)
      if (doc.fitFlags[static_cast<std::size_t>(i)] != 0) ++fitted;
    for (;;) {
      CalculateLines(doc, layout, passes.work, passes.a, lines);
      FitLine *worst = nullptr;
      for (FitLine &line : lines)
        if (!line.excluded && std::fabs(line.normalised) > options.excludeBeyond &&
            (worst == nullptr || std::fabs(line.normalised) > std::fabs(worst->normalised)))
          worst = &line;
      if (worst == nullptr) break;
      worst->excluded = true;
      std::vector<FitLine> kept;
      for (const FitLine &line : lines)
        if (!line.excluded) kept.push_back(line);
      if (static_cast<int>(kept.size()) <= fitted) {
        run.reason = Format(
            "Excluding the lines beyond %g sigma, worst first, leaves %d of the %d measured lines, "
            "too few for %d fitted quantities.",
            options.excludeBeyond, static_cast<int>(kept.size()), static_cast<int>(lines.size()),
            fitted);
        return run;
      }
      // The fit of the others, from the document's constants: the same fit
      // as with the excluded lines made inactive.
      passes = RunPasses(doc, layout, kept, weighted);
      singular += passes.singularSolves;
    }
  }
  CalculateLines(doc, layout, passes.work, passes.a, lines);

  run.ok = true;
  run.singularSolves = singular;
  run.layout = layout;
  run.weighted = weighted;
  double sumSquares = 0.0;
  for (const FitLine &line : lines) {
    if (line.excluded) {
      ++run.excluded;
      continue;
    }
    ++run.n;
    if (line.records.size() > 1) ++run.blends;
    sumSquares += line.residual() * line.residual();
  }
  const int n = run.n;
  run.chisq = passes.chisq;
  run.sd = std::sqrt(passes.chisq / n);
  run.rms = std::sqrt(sumSquares / n);
  run.errors.resize(static_cast<std::size_t>(ma));
  run.unscaledErrors.resize(static_cast<std::size_t>(ma));
  const FitMatrix &covar = passes.covar;
  run.correlation.assign(static_cast<std::size_t>(ma),
                         std::vector<double>(static_cast<std::size_t>(ma), 0.0));
  const std::vector<int> ia(doc.fitFlags.begin(), doc.fitFlags.begin() + ma);
  for (int i = 0; i < ma; ++i) {
    run.unscaledErrors[i] = std::sqrt(covar[i][i]);
    run.errors[i] = run.unscaledErrors[i] * run.sd;
    if (ia[i] == 0) continue;
    for (int j = 0; j < ma; ++j)
      if (ia[j] != 0) run.correlation[i][j] = covar[i][j] / std::sqrt(covar[i][i] * covar[j][j]);
  }
  run.a = std::move(passes.a);
  run.ia = ia;
  run.covar = covar;
  run.fitLines = std::move(lines);
  run.report = weighted ? ComposeWeightedFitReport(doc, run, options)
                        : ComposeFitReport(doc, layout, run.chisq, n, run.covar, run.a, run.ia);
  doc.fitReport = run.report;
  run.lines = std::move(passes.work);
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
  // The lines the fit left out become inactive, in their order, so that the
  // project's active lines are the ones the accepted fit used.
  std::vector<bool> leftOut(doc.activeAssignments.size(), false);
  for (const FitLine &line : run.fitLines)
    if (line.excluded)
      for (const int k : line.records)
        if (k >= 0 && static_cast<std::size_t>(k) < leftOut.size()) leftOut[k] = true;
  if (std::find(leftOut.begin(), leftOut.end(), true) != leftOut.end()) {
    std::vector<std::unique_ptr<CAssignment>> kept;
    for (std::size_t k = 0; k < leftOut.size(); ++k)
      (leftOut[k] ? doc.inactiveAssignments : kept).push_back(std::move(doc.activeAssignments[k]));
    doc.activeAssignments = std::move(kept);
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
