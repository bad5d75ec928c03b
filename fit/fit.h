// Least-squares fit of the flagged constants (and, for an electronic band,
// the band origin Te) to the measured positions of the active assignments.
//
// Using it:
//   FitAvailability ok = StartFitAvailability(doc);   // may Start fit run?
//   FitRun run = RunFit(doc);                         // compute; fills fitReport
//   ... show run.report ...
//   AcceptFit(doc, run);  or  RejectFit(doc, run);    // apply the user's answer
//
// What is tried. A Levenberg-Marquardt fit that minimises chi-square, the
// sum over the measured lines of ((obs - calc) / sigma)^2, where sigma is
// the line's measurement uncertainty and 1 (unit weight) where none is set.
// Records of one blend group share one measured line: it contributes one
// residual, its position against the intensity-weighted mean of its
// members' calculated positions, with the derivatives weighted alike. The
// normal equations are built from the line positions and derivatives of
// LinePositionModel, solved by Gauss-Jordan elimination with full pivoting,
// and the damping factor lambda starts at 0.001, is multiplied by the
// document's stepParameter after a step that lowers chi-square and by 10
// after one that does not. A trial that does not lower chi-square is never
// taken.
//
// Why it stops. There is no convergence test: a run is two passes of ten
// trial steps each (the second restarts the damping from where the first
// ended) and a final solve at lambda = 0 for the covariance matrix, so it
// always evaluates the lines 22 times. A singular normal matrix (a fitted
// quantity no line depends on) shows "gaussj: Singular Matrix-1" or "-2",
// once per solve, and the run goes on with the partial solution as its step.
//
// Whether parameters are overwritten. RunFit changes nothing in the document
// but fitReport (replaced by every run, rejected or not). Only AcceptFit
// writes the fitted constants and Te, saves the previous values in the undo
// copies, copies the followed levels into the active records and
// recalculates. In microwave mode neither the excited constants nor Te are
// ever changed, whatever their flags.
//
// Reports. Without any uncertainty, blend or exclusion the report is the
// classic one of ComposeFitReport. Otherwise it is the weighted report of
// ComposeWeightedFitReport: every measured line with obs, calc, o-c, sigma
// and (o-c)/sigma, blends and lines beyond 3 sigma marked, the rms of o-c
// in the working unit, the dimensionless weighted rms sqrt(chisq / n), the
// counts, 1-sigma parameter uncertainties scaled by the weighted rms (and
// unscaled beside them) and the correlation matrix.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "document/assignment.h"
#include "fit/derivatives.h"
#include "numerics/gauss_jordan.h"

namespace kestrel {

class CKestrelDoc;

// Whether Start fit may run, and if not, why (a sentence for the user).
struct FitAvailability {
  bool allowed = false;
  std::string reason;
};

// The enabling rule of Start fit: at least one fitted quantity, fewer fitted
// quantities than active lines, no assignment waiting for its position; and,
// so that a run can only give meaningful numbers, every active line
// positioned and matching the model's blocks, a nonzero finite increment for
// numerical derivatives and a positive finite step parameter.
FitAvailability StartFitAvailability(const CKestrelDoc &doc);

// The model function of a least-squares fit: the model's value y at data
// point `point` for the trial parameters a, and its derivatives dyda[j] =
// dy/da_j for every one of the ma parameters. For Kestrel's fit the points
// are the assigned lines and y their calculated positions (LinePositionModel).
using FitFunction = std::function<void(int point, const double *a, double &y, double *dyda)>;

// The Levenberg-Marquardt iteration of any model function.
//
// Holds the damping state between the calls of one pass: the trial vector,
// the gradient beta, the step, the solver's right-hand side and the previous
// chi-square. A call with lambda < 0 (re)creates it from a; the call with
// lambda == 0 turns the damped matrix into the covariance and ends it.
class MarquardtFit {
 public:
  // f: the model function of the data points; y: their measured values;
  // ia: ma flags, nonzero = fitted. stepParameter multiplies the damping
  // after a step that lowers chi-square (a step that does not multiplies it
  // by 10). A solve that stops on a singular matrix is told to messages
  // ("gaussj: Singular Matrix-1" or "-2"), which must outlive the fit.
  MarquardtFit(FitFunction f, std::vector<double> y, std::vector<int> ia, double stepParameter,
               MessageSink &messages);
  // The same with the uncertainty sig[i] > 0 of every data point: each
  // residual and derivative then counts divided by it (chi-square is the
  // sum of (dy / sig)^2), and the covariance is that of the weighted
  // problem. The constructor above is this one with every sig 1.
  MarquardtFit(FitFunction f, std::vector<double> y, std::vector<double> sig, std::vector<int> ia,
               double stepParameter, MessageSink &messages);

  // One damped step. a: ma values, replaced by the trial when it lowers
  // chi-square. covar, alpha: ma by ma. chisq: best chi-square so far.
  void MarquardtStep(std::vector<double> &a, FitMatrix &covar, FitMatrix &alpha, double &chisq,
                     double &lambda);

  // Normal equations at a over the fitted quantities: alpha (mfit by mfit
  // block), beta (mfit entries), chisq = sum of squared weighted residuals.
  void BuildNormalEquations(const std::vector<double> &a, FitMatrix &alpha,
                            std::vector<double> &beta, double &chisq);

  // For a model function that keeps state between calls (the fit's level
  // tracking does): `keep` is called once the normal equations stand at
  // the point the iteration has accepted (a fresh start, or a trial that
  // lowered chi-square), `restore` after a trial it turned down, so that
  // the state can go back to what the accepted point left.
  void SetStateHooks(std::function<void()> keep, std::function<void()> restore);

  int mfit() const { return mfit_; }
  int ma() const { return static_cast<int>(ia_.size()); }
  // Evaluations of the normal equations so far.
  int evaluations() const { return evaluations_; }
  // Solves that stopped on a singular matrix so far.
  int singularSolves() const { return singularSolves_; }

 private:
  struct Damping {
    std::vector<double> atry, beta, da;
    FitMatrix rhs;  // mfit by 1
    double ochisq;  // value-initialised by emplace(), then set from the first chi-square
  };

  void Solve(FitMatrix &matrix, FitMatrix &rhs);

  FitFunction f_;
  std::vector<double> y_;
  // 1 / sig^2 per data point; empty for unit weights.
  std::vector<double> weights_;
  std::vector<int> ia_;
  double stepParameter_;
  MessageSink &messages_;
  int mfit_ = 0;
  std::optional<Damping> state_;
  std::function<void()> keep_, restore_;
  std::vector<double> dyda_;
  int evaluations_ = 0;
  int singularSolves_ = 0;
};

// One measured line of a fit: a record of its own, or a blend of records
// that share the measurement. Positions are absolute (Te included in
// electronic mode) and in the working unit.
struct FitLine {
  // The records, as indices into the document's activeAssignments (and the
  // run's lines), in list order; more than one for a blend.
  std::vector<int> records;
  // Share of each record in the calculated position (intensity weights,
  // summing to 1); {1} for a single record.
  std::vector<double> weights;
  // Each record's calculated position at the fitted constants.
  std::vector<double> memberCalculated;
  // Blend group number of the records (0: a record of its own).
  int blend = 0;
  double observed = 0.0;
  // Calculated position at the fitted constants; for a blend the weighted mean.
  double calculated = 0.0;
  // observed - calculated.
  double residual() const { return observed - calculated; }
  // Measurement uncertainty; 0 when none is set (the line has unit weight).
  double sigma = 0.0;
  // residual / sigma, or the residual itself (in the working unit) for a
  // line of unit weight: what the line adds to chi-square is its square.
  double normalised = 0.0;
  // Left out of the fit by the exclusion rule (FitOptions::excludeBeyond).
  bool excluded = false;
};

// Choices of one run beyond the document's own settings.
struct FitOptions {
  // When positive: fit, then leave out the line of largest |(o-c)/sigma|
  // (sigma = 1 for lines of unit weight) while it exceeds this, fitting the
  // remaining lines again after each; the run's result is the last fit, and
  // its lines list the excluded ones. Worst first, because one gross error
  // pulls every other line off by a share of itself.
  double excludeBeyond = 0.0;
};

// Everything one fit run produced, waiting for the user's answer.
struct FitRun {
  // False when the run was refused (then reason says why and nothing else is set).
  bool ok = false;
  std::string reason;
  FitLayout layout;
  // Number of measured lines fitted (a blend counts once; excluded lines not).
  int n = 0;
  // Fitted parameter vector: constants, then the Te correction (electronic).
  std::vector<double> a;
  std::vector<int> ia;
  // Covariance of all ma quantities (unfitted rows and columns zero), in
  // units of the squared standard deviation: the unscaled covariance of
  // the weighted problem.
  FitMatrix covar;
  // Correlation of the fitted quantities (unfitted rows and columns zero).
  FitMatrix correlation;
  // Sum of ((obs - calc) / sigma)^2 over the fitted lines.
  double chisq = 0.0;
  // sqrt(chisq / n): the standard deviation of a fit with unit weights (in
  // the working unit), the dimensionless weighted rms of a weighted one.
  double sd = 0.0;
  // rms of obs - calc over the fitted lines, in the working unit.
  double rms = 0.0;
  // sqrt(covar[i][i]) * sd for every quantity i: 1-sigma uncertainties
  // scaled by the weighted rms (errorsScaled says so).
  std::vector<double> errors;
  // sqrt(covar[i][i]): the uncertainties the measurement uncertainties
  // alone give.
  std::vector<double> unscaledErrors;
  bool errorsScaled = true;
  // Whether the weighted report was written (some uncertainty, blend or
  // exclusion); false for the classic unit-weight report.
  bool weighted = false;
  // Every measured line in list order of its first record, fitted or excluded.
  std::vector<FitLine> fitLines;
  int blends = 0;    // fitted lines that are blends
  int excluded = 0;  // lines left out by FitOptions::excludeBeyond
  // Solves that stopped on a singular matrix (each also reported as a message).
  int singularSolves = 0;
  // The report text, also stored in the document's fitReport.
  std::string report;
  // The working copies of the active records as the last evaluation left them.
  std::vector<std::unique_ptr<CAssignment>> lines;
};

// The compute step of Start fit: refuses (ok false, nothing changed) unless
// StartFitAvailability allows it; otherwise fits, stores the report in
// doc.fitReport and returns the fitted state. The document's constants, Te,
// backups and records are not touched.
FitRun RunFit(CKestrelDoc &doc, const FitOptions &options = {});

// OK in the results dialog: writes the fitted constants (and Te in
// electronic mode) with their undo copies, copies the followed levels into
// the active records, moves the records of excluded lines to the inactive
// list (so that the active lines are those fitted), runs Calculate and
// redraws. Refuses with a message and
// returns false, changing nothing, when the document no longer matches the
// run (assignments or model changed meanwhile). The run's working data is
// released either way.
bool AcceptFit(CKestrelDoc &doc, FitRun &run);

// Cancel in the results dialog: the document keeps everything but the new
// fitReport; the run's working data is released and the views redrawn.
void RejectFit(CKestrelDoc &doc, FitRun &run);

// The report text for the given results (lines end in CR LF). Names come
// from the document's model; Te is the document's band origin before the fit.
std::string ComposeFitReport(const CKestrelDoc &doc, const FitLayout &layout, double chisq, int n,
                             const FitMatrix &covar, const std::vector<double> &a,
                             const std::vector<int> &ia);

// The weighted report of a finished run (run.fitLines, statistics, a,
// covar and errors set; lines end in CR LF). Lines are named by the quantum
// numbers of the document's records; Te is the band origin before the fit.
std::string ComposeWeightedFitReport(const CKestrelDoc &doc, const FitRun &run,
                                     const FitOptions &options);

// The measured lines of the document's active records, in list order of
// their first record, with observed positions and uncertainties but nothing
// calculated: what a fit would use. Records of one blend group form one
// line, whose position and uncertainty are its first record's (the first
// with an uncertainty set, for the uncertainty).
std::vector<FitLine> MeasuredLines(const CKestrelDoc &doc);

}  // namespace kestrel
