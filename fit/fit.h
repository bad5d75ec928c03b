// Least-squares fit of the flagged constants (and, for an electronic band,
// the band origin Te) to the measured positions of the active assignments.
//
// Using it:
//   FitAvailability ok = StartFitAvailability(doc);   // may Start fit run?
//   FitRun run = RunFit(doc);                         // compute; fills fitReport
//   ... show run.report ...
//   AcceptFit(doc, run);  or  RejectFit(doc, run);    // apply the user's answer
//
// What is tried. A Levenberg-Marquardt fit with unit weights: the normal
// equations are built from the line positions and derivatives of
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

  // One damped step. a: ma values, replaced by the trial when it lowers
  // chi-square. covar, alpha: ma by ma. chisq: best chi-square so far.
  void MarquardtStep(std::vector<double> &a, FitMatrix &covar, FitMatrix &alpha, double &chisq,
                     double &lambda);

  // Normal equations at a over the fitted quantities, unit weights: alpha
  // (mfit by mfit block), beta (mfit entries), chisq = sum of squared residuals.
  void BuildNormalEquations(const std::vector<double> &a, FitMatrix &alpha,
                            std::vector<double> &beta, double &chisq);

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
  std::vector<int> ia_;
  double stepParameter_;
  MessageSink &messages_;
  int mfit_ = 0;
  std::optional<Damping> state_;
  std::vector<double> dyda_;
  int evaluations_ = 0;
  int singularSolves_ = 0;
};

// Everything one fit run produced, waiting for the user's answer.
struct FitRun {
  // False when the run was refused (then reason says why and nothing else is set).
  bool ok = false;
  std::string reason;
  FitLayout layout;
  // Number of active lines used.
  int n = 0;
  // Fitted parameter vector: constants, then the Te correction (electronic).
  std::vector<double> a;
  std::vector<int> ia;
  // Covariance of all ma quantities (unfitted rows and columns zero), in
  // units of the squared standard deviation.
  FitMatrix covar;
  double chisq = 0.0;
  // sqrt(chisq / n), in the working unit.
  double sd = 0.0;
  // sqrt(covar[i][i]) * sd for every quantity i.
  std::vector<double> errors;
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
FitRun RunFit(CKestrelDoc &doc);

// OK in the results dialog: writes the fitted constants (and Te in
// electronic mode) with their undo copies, copies the followed levels into
// the active records, runs Calculate and redraws. Refuses with a message and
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

}  // namespace kestrel
