// kestrel._kestrel: the engine under the Python package kestrel (see
// python/kestrel/__init__.py, which gives it its Python shape). Everything
// here goes through the application layer's workflows, so that a project
// changed from Python behaves as kestrel-cli and the desktop program make it
// behave.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/assign_lines.h"
#include "app/calculation_checks.h"
#include "app/catalogue.h"
#include "app/constants_edit.h"
#include "app/document_settings.h"
#include "app/quantum_numbers.h"
#include "base/text_format.h"
#include "fit/fit.h"
#include "host/ini_file.h"
#include "io/exports.h"
#include "python/project.h"

#ifdef KESTREL_PYTHON_PICTURES
#include "render/draw_spectra.h"
#include "render/qt/picture.h"
#include "render/view_window.h"
#endif

namespace kestrel::python {
namespace {

using Array = py::array_t<double>;

// More samples than this make no sense for one spectrum (800 MB of numbers).
constexpr double kMaxSamples = 1e8;

enum Side { kGround = 0, kExcited = 1 };

// Side as the Python layer passes it. ConstantsOf and TypeOf test only for kGround, so 0 selects
// the ground state and any other value, 1 or 7 alike, selects the excited state.
std::vector<double> &ConstantsOf(CKestrelDoc &doc, int side) {
  // Returns a reference, so callers read, and could change, the document's own constants vector
  // rather than a copy.
  return side == kGround ? doc.groundConst : doc.excitedConst;
}

int TypeOf(const CKestrelDoc &doc, int side) {
  return side == kGround ? doc.groundType : doc.excitedType;
}

// Checks an edit as every front end does, applies it, and leaves the
// calculation to the next call that needs results.
void ApplyEdit(Project &p, const app::ConstantsEdit &edit) {
  // The edit is checked against the document before anything is applied. A refused edit raises
  // with CheckConstantsEdit's message and leaves the document as it was; FindConstantsEditProblem
  // only detects the problem.
  p.CheckIdle();
  CKestrelDoc &doc = p.doc();
  if (app::FindConstantsEditProblem(doc, edit))
    p.Raise(errors().value, app::CheckConstantsEdit(doc, edit));
  // The records are counted before applying, because a restructuring edit clears the assignment
  // lists and a count taken afterwards would be 0.
  const std::size_t records = doc.activeAssignments.size() + doc.inactiveAssignments.size();
  // Recalculation::Later leaves the calculation undone. When the result reports calculated,
  // Invalidate marks the project's held results stale, so the next call that needs results
  // recalculates.
  const app::ConstantsEditResult r = app::ApplyConstantsEdit(doc, edit, app::Recalculation::Later);
  if (r.calculated) p.Invalidate();
  p.WarnMessages();
  // The notice is given only when the edit restructured the project and there were records to
  // lose. For example, 3 active and 2 inactive records give "(5 records)". Stack level 2 points
  // the warning at the Python caller. A nonzero return means a warnings filter turned it into an
  // exception, which is rethrown.
  if (r.restructured && records > 0) {
    const std::string notice = Format(
        "The assignment was cleared (%zu records): a state type or the microwave mode changed.",
        records);
    if (PyErr_WarnEx(errors().warning.ptr(), notice.c_str(), 2) != 0) throw py::error_already_set();
  }
}

// The quantum numbers of levels as values (stored / base), one row each.
void FillQuantumNumbers(double *out, const std::vector<int> &qn,
                        const app::QuantumNumberScheme &scheme) {
  // Writes exactly scheme.count() values. Positions past the end of qn count as stored 0, so a
  // short vector still fills the row. Each value is the stored integer divided by its base: a
  // stored 5 with base 2 becomes 2.5.
  for (int i = 0; i < scheme.count(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int stored = k < qn.size() ? qn[k] : 0;
    out[i] = static_cast<double>(stored) / scheme.bases[k];
  }
}
// The same conversion, reading a level's own qn vector.
void FillQuantumNumbers(double *out, const CState &level, const app::QuantumNumberScheme &scheme) {
  FillQuantumNumbers(out, level.qn, scheme);
}

// Row-major, rows by columns, as py::array_t lays out by default; callers index element (r, k) as
// r * columns + k. The contents are not initialised, so every element must be written before the
// array reaches Python.
Array Matrix(std::size_t rows, int columns) {
  return Array({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
}
// Also left uninitialised; each caller writes all n entries.
Array Vector(std::size_t n) { return Array(static_cast<py::ssize_t>(n)); }

// Warnings come in a fixed order: each meaningless value, then the reason no lines were found
// (only if there is one), then the project's pending messages. Any of them raises instead if a
// warnings filter makes it an error.
void WarnCalculation(Project &p) {
  CKestrelDoc &doc = p.doc();
  for (const std::string &w : app::MeaninglessValues(doc))
    if (PyErr_WarnEx(errors().warning.ptr(), w.c_str(), 2) != 0) throw py::error_already_set();
  const std::string reason = app::NoLinesReason(doc);
  if (!reason.empty() && PyErr_WarnEx(errors().warning.ptr(), reason.c_str(), 2) != 0)
    throw py::error_already_set();
  p.WarnMessages();
}

// The line catalogue as arrays, in the rows of `export catalogue`, or
// unsorted in the order of the stick list.
py::dict Catalogue(Project &p, bool sorted) {
  // Upper numbers follow UpperType(), lower numbers the ground type, so the two matrices may have
  // different column counts.
  CKestrelDoc &doc = p.doc();
  const app::QuantumNumberScheme upper = app::SchemeOf(doc, doc.UpperType());
  const app::QuantumNumberScheme lower = app::SchemeOf(doc, doc.groundType);
  // Chooses the rows without the GIL. Sorted rows come from CatalogueRows. Otherwise every stick
  // is kept in stick-list order, provided both of its level indices fall inside the level lists;
  // this is what lets the copy loop below index the tables directly.
  const std::vector<std::size_t> rows = p.WithoutGil([&] {
    if (sorted) return app::CatalogueRows(doc);
    std::vector<std::size_t> all;
    all.reserve(doc.transitions.size());
    for (std::size_t i = 0; i < doc.transitions.size(); ++i) {
      const CTransition &t = doc.transitions[i];
      if (t.groundIndex >= 0 && static_cast<std::size_t>(t.groundIndex) < doc.groundLevels.size() &&
          t.excitedIndex >= 0 &&
          static_cast<std::size_t>(t.excitedIndex) < doc.excitedLevels.size())
        all.push_back(i);
    }
    return all;
  });
  // The arrays are made while the GIL is still held, since creating Python objects needs it. Only
  // raw pointers go into the GIL-free loop.
  const std::size_t n = rows.size();
  Array up = Matrix(n, upper.count()), lo = Matrix(n, lower.count());
  Array frequency = Vector(n), strength = Vector(n), eLower = Vector(n), eUpper = Vector(n);
  double *pu = up.mutable_data(), *pl = lo.mutable_data(), *pf = frequency.mutable_data(),
         *ps = strength.mutable_data(), *pel = eLower.mutable_data(), *peu = eUpper.mutable_data();
  p.WithoutGil([&] {
    // Each level's numbers once, in a small table that the rows copy from:
    // a level recurs in many lines.
    const auto table = [](const std::vector<std::unique_ptr<CState>> &levels,
                          const app::QuantumNumberScheme &scheme) {
      // Flattened table: level i's numbers start at i * scheme.count().
      std::vector<double> values(levels.size() * static_cast<std::size_t>(scheme.count()));
      for (std::size_t i = 0; i < levels.size(); ++i)
        FillQuantumNumbers(values.data() + i * scheme.count(), *levels[i], scheme);
      return values;
    };
    const std::vector<double> upperTable = table(doc.excitedLevels, upper);
    const std::vector<double> lowerTable = table(doc.groundLevels, lower);
    // Energies copied out of the level objects into a contiguous vector, so rows read plain
    // doubles rather than following a pointer per level.
    const auto energies = [](const std::vector<std::unique_ptr<CState>> &levels) {
      std::vector<double> values(levels.size());
      for (std::size_t i = 0; i < levels.size(); ++i) values[i] = levels[i]->energy;
      return values;
    };
    const std::vector<double> upperEnergy = energies(doc.excitedLevels);
    const std::vector<double> lowerEnergy = energies(doc.groundLevels);
    const auto nu = static_cast<std::size_t>(upper.count());
    const auto nl = static_cast<std::size_t>(lower.count());
    // Electronic spectra report absolute positions. Te is added to frequencies and upper energies
    // but not to lower energies: with Te 1000, a stick at 12.5 is reported at 1012.5. Microwave
    // mode adds 0.
    const double te = doc.microwave ? 0.0 : doc.Te;
    // Rows in frequency order read the stick list and the tables all over:
    // fetching ahead lets those reads overlap.
    constexpr std::size_t kAhead = 16;
    // Prefetching is only a hint and never changes results. The stick record is fetched 16 rows
    // ahead; the table rows of the stick 8 rows ahead are fetched once that record is likely
    // already cached.
    for (std::size_t r = 0; r < n; ++r) {
      if (r + kAhead < n) __builtin_prefetch(&doc.transitions[rows[r + kAhead]]);
      if (r + kAhead / 2 < n) {
        const CTransition &soon = doc.transitions[rows[r + kAhead / 2]];
        __builtin_prefetch(upperTable.data() + static_cast<std::size_t>(soon.excitedIndex) * nu);
        __builtin_prefetch(lowerTable.data() + static_cast<std::size_t>(soon.groundIndex) * nl);
      }
      // g and e index both the number tables and the energy vectors, which were built from the
      // same level lists.
      const CTransition &t = doc.transitions[rows[r]];
      const auto g = static_cast<std::size_t>(t.groundIndex);
      const auto e = static_cast<std::size_t>(t.excitedIndex);
      // A handful of numbers: a loop, not a call to memmove per row.
      for (std::size_t k = 0; k < nu; ++k) pu[r * nu + k] = upperTable[e * nu + k];
      for (std::size_t k = 0; k < nl; ++k) pl[r * nl + k] = lowerTable[g * nl + k];
      // pf and peu carry the same Te shift, so E_upper minus E_lower is the reported frequency for
      // electronic lines when the stored frequency is the difference of level energies.
      pf[r] = t.frequency + te;
      ps[r] = t.intensity;
      pel[r] = lowerEnergy[g];
      peu[r] = upperEnergy[e] + te;
    }
  });
  py::dict out;
  out["upper_names"] = upper.names;
  out["lower_names"] = lower.names;
  out["upper"] = up;
  out["lower"] = lo;
  out["frequency"] = frequency;
  out["strength"] = strength;
  out["E_lower"] = eLower;
  out["E_upper"] = eUpper;
  return out;
}

// shift is added to every energy. levels() passes Te for excited levels of an electronic project
// and 0 otherwise.
py::dict LevelTable(const std::vector<std::unique_ptr<CState>> &levels,
                    const app::QuantumNumberScheme &scheme, double shift) {
  const std::size_t n = levels.size();
  Array qn = Matrix(n, scheme.count()), energy = Vector(n);
  double *pq = qn.mutable_data(), *pe = energy.mutable_data();
  for (std::size_t r = 0; r < n; ++r) {
    FillQuantumNumbers(pq + r * scheme.count(), *levels[r], scheme);
    pe[r] = levels[r]->energy + shift;
  }
  py::dict out;
  out["names"] = scheme.names;
  out["quantum_numbers"] = qn;
  out["energy"] = energy;
  return out;
}

py::tuple Spectrum(Project &p, std::optional<double> start, std::optional<double> stop,
                   std::optional<double> step) {
  CKestrelDoc &doc = p.doc();
  // The negated comparison also rejects a NaN width, which w <= 0 would let through.
  const double w = LineWidth(doc);
  if (!(w > 0.0) || !std::isfinite(w))
    p.Raise(errors().value,
            "The spectrum cannot be sampled: the line width (Doppler and natural width) is 0.");
  // Raised after the width check, so a project with zero width reports the width problem even if
  // it also has no lines.
  if (doc.transitions.empty()) p.Raise(errors().calculation, "The simulation has no lines.");
  const double offset = doc.microwave ? 0.0 : doc.Te;
  // The sampler works in stick positions without Te. Positions handed to At are therefore shifted
  // back by offset.
  SpectrumSampler sampler(doc.transitions, w);
  // Without arguments: the range and the resolution of the spectrum export.
  const double from = start.value_or(sampler.lowest() - kSpectrumMarginWidths * w + offset);
  const double to = stop.value_or(sampler.highest() + kSpectrumMarginWidths * w + offset);
  const double r = step.value_or(doc.params.size() > 5 ? doc.params[5] : 0.0);
  // !(r > 0.0) rejects NaN as well as zero and negative steps.
  if (!std::isfinite(from) || !std::isfinite(to) || !(r > 0.0) || !std::isfinite(r))
    p.Raise(errors().value, Format("The spectrum from %s to %s in steps of %s cannot be sampled: "
                                   "give finite numbers and a step above 0.",
                                   app::NumberText(from).c_str(), app::NumberText(to).c_str(),
                                   app::NumberText(r).c_str()));
  // A reversed or empty range gives 0 samples and empty arrays, not an error. For example, from 0
  // to 1 in steps of 0.3 gives ceil(3.33) = 4.
  const double count = to > from ? std::ceil((to - from) / r) : 0.0;
  // Compared as doubles before any conversion to size_t, so an enormous count cannot overflow the
  // cast.
  if (count > kMaxSamples)
    p.Raise(errors().value, Format("The spectrum from %s to %s in steps of %s would take %.0f "
                                   "samples; at most %.0f are sampled at once.",
                                   app::NumberText(from).c_str(), app::NumberText(to).c_str(),
                                   app::NumberText(r).c_str(), count, kMaxSamples));
  // x = from + k r while x < to, as the export steps (no rounding adds up).
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(count) + 1 && from + static_cast<double>(n) * r < to) ++n;
  // n counts x = from + k r while x < to, with count + 1 as a hard bound. For 0 to 1 in steps of
  // 0.3 this gives 0, 0.3, 0.6 and 0.9, so n = 4; 1.2 is not below 1.
  Array x = Vector(n), y = Vector(n);
  double *px = x.mutable_data(), *py_ = y.mutable_data();
  p.WithoutGil([&] {
    for (std::size_t k = 0; k < n; ++k) {
      // Each x is computed from k rather than by adding r repeatedly, matching the counting loop,
      // so rounding does not accumulate.
      px[k] = from + static_cast<double>(k) * r;
      py_[k] = sampler.At(px[k] - offset);
    }
  });
  return py::make_tuple(x, y);
}

// A copy of what a fit's acceptance changes, to put back when it is stopped.
struct AcceptSnapshot {
  // The document converts to ProjectState, as Restore's cast shows. This copies that whole part.
  ProjectState state;
  // The constants' backups, kept apart because the state copy does not hold them.
  std::vector<double> groundBackup, excitedBackup;
  double teBackup = 0.0;
  // Values, not pointers: changes AcceptFit makes to the records in place do not reach this copy.
  std::vector<CAssignment> active;

  explicit AcceptSnapshot(const CKestrelDoc &doc)
      : state(doc),
        groundBackup(doc.groundConstBackup),
        excitedBackup(doc.excitedConstBackup),
        teBackup(doc.TeBackup) {
    for (const auto &r : doc.activeAssignments) active.push_back(*r);
  }
  // Puts back the ProjectState part by slicing assignment, then the backups. Active records are
  // restored by position, only up to the shorter of the saved and current lists; records beyond
  // that are left as they are.
  void Restore(CKestrelDoc &doc) const {
    static_cast<ProjectState &>(doc) = state;
    doc.groundConstBackup = groundBackup;
    doc.excitedConstBackup = excitedBackup;
    doc.TeBackup = teBackup;
    for (std::size_t i = 0; i < active.size() && i < doc.activeAssignments.size(); ++i)
      *doc.activeAssignments[i] = active[i];
  }
};

py::dict Fit(Project &p, bool accept, bool numerical, int capture, py::object progress) {
  CKestrelDoc &doc = p.doc();
  // Valid capture modes are 0 to 3; the message names each one.
  if (capture < 0 || capture > 3)
    p.Raise(errors().value,
            Format("capture=%d: the capture modes are 0 energy ordered, 1 default, 2 "
                   "wavefunction (linear) and 3 wavefunction (square).",
                   capture));
  // Both steer how the calculation follows the records, as well as the fit.
  const bool changed =
      doc.captureMode != capture || doc.numericalDerivatives != (numerical ? 1 : 0);
  doc.captureMode = capture;
  doc.numericalDerivatives = numerical ? 1 : 0;
  p.EnsureCalculated(progress, changed);

  // The whole fit runs without the GIL, so a progress callback or Ctrl-C cannot act during it.
  FitRun run = p.WithoutGil([&] { return RunFit(doc); });
  if (!run.ok) p.Raise(errors().fit, "The fit cannot run: " + run.reason);
  // The fit itself cannot stop half way; Ctrl-C during it ends it here.
  if (PyErr_CheckSignals() != 0) {
    RejectFit(doc, run);
    throw py::error_already_set();
  }

  const FitLayout &layout = run.layout;
  std::vector<int> fitted;
  std::vector<std::string> names;
  // Parameter layout: nG ground constants, then nE excited constants, then Te as the last index.
  // Only parameters with a nonzero ia flag are reported. For example, with nG 3, nE 4 and ma 8,
  // flags on 1 and 7 give the names "ground:" plus constant 1's name, then "Te".
  for (int i = 0; i < layout.ma; ++i) {
    if (run.ia[static_cast<std::size_t>(i)] == 0) continue;
    fitted.push_back(i);
    if (i < layout.nG)
      names.push_back(std::string("ground:") + doc.model.ConName(doc.groundType, i));
    else if (i < layout.nG + layout.nE)
      names.push_back(std::string("excited:") + doc.model.ConName(doc.excitedType, i - layout.nG));
    else
      names.emplace_back("Te");
  }
  const std::size_t m = fitted.size();
  const bool electronic = !layout.microwave;
  // Te's slot is always the last, ma - 1.
  const int teIndex = layout.ma - 1;
  Array values = Vector(m), errors_ = Vector(m), correlation = Matrix(m, static_cast<int>(m)),
        covariance = Matrix(m, static_cast<int>(m));
  for (std::size_t i = 0; i < m; ++i) {
    const auto a = static_cast<std::size_t>(fitted[i]);
    // The fit treats Te as a correction to doc.Te. The reported value adds them: Te 20000 with a
    // correction of 1.5 reports 20001.5. The uncertainty is the correction's.
    values.mutable_data()[i] = electronic && fitted[i] == teIndex ? doc.Te + run.a[a] : run.a[a];
    errors_.mutable_data()[i] = run.errors[a];
    for (std::size_t j = 0; j < m; ++j) {
      const auto b = static_cast<std::size_t>(fitted[j]);
      // In the working unit squared: the report's matrix is in units of the
      // squared standard deviation.
      covariance.mutable_data()[i * m + j] = run.covar[a][b] * run.sd * run.sd;
      // Normalised by the diagonal, so the diagonal of the correlation is 1.
      correlation.mutable_data()[i * m + j] =
          run.covar[a][b] / std::sqrt(run.covar[a][a] * run.covar[b][b]);
    }
  }
  // The lines as the last evaluation left them: calculated positions of
  // the fitted constants, Te and its correction included.
  const std::size_t n = run.lines.size();
  // Calculated positions are relative to Te during the fit. The shift makes them comparable with
  // the measured values, as the reported Te value is.
  const double shift = electronic ? doc.Te + run.a[static_cast<std::size_t>(teIndex)] : 0.0;
  const app::QuantumNumberScheme upper = app::SchemeOf(doc, doc.UpperType());
  const app::QuantumNumberScheme lower = app::SchemeOf(doc, doc.groundType);
  Array up = Matrix(n, upper.count()), lo = Matrix(n, lower.count());
  Array measured = Vector(n), calculated = Vector(n), residuals = Vector(n), sigma = Vector(n),
        blend = Vector(n);
  for (std::size_t i = 0; i < n; ++i) {
    const CAssignment &line = *run.lines[i];
    // NaN where no uncertainty is set: such a line counts with unit weight.
    sigma.mutable_data()[i] =
        line.HasSigma() ? line.sigma : std::numeric_limits<double>::quiet_NaN();
    blend.mutable_data()[i] = line.blend;
    FillQuantumNumbers(up.mutable_data() + i * upper.count(), line.upper, upper);
    FillQuantumNumbers(lo.mutable_data() + i * lower.count(), line.lower, lower);
    measured.mutable_data()[i] = line.measuredFrequency;
    calculated.mutable_data()[i] = line.calcFrequency + shift;
    // Residuals are calculated minus measured.
    residuals.mutable_data()[i] = calculated.data()[i] - line.measuredFrequency;
  }
  std::string report = run.report;
  // Each pass finds the first CRLF and erases only its carriage return, leaving plain newlines.
  for (std::size_t at; (at = report.find("\r\n")) != std::string::npos;) report.erase(at, 1);

  py::dict out;
  out["names"] = names;
  out["values"] = values;
  out["uncertainties"] = errors_;
  out["correlation"] = correlation;
  out["covariance"] = covariance;
  out["upper_names"] = upper.names;
  out["lower_names"] = lower.names;
  out["upper"] = up;
  out["lower"] = lo;
  out["measured"] = measured;
  out["calculated"] = calculated;
  out["residuals"] = residuals;
  out["sigma"] = sigma;
  out["blend"] = blend;
  Array unscaled = Vector(m);
  for (std::size_t i = 0; i < m; ++i)
    unscaled.mutable_data()[i] = run.unscaledErrors[static_cast<std::size_t>(fitted[i])];
  out["unscaled_uncertainties"] = unscaled;
  out["weighted"] = run.weighted;
  out["rms_residual"] = run.rms;
  out["blends"] = run.blends;
  out["excluded"] = run.excluded;
  out["chisq"] = run.chisq;
  out["rms"] = run.sd;
  out["n"] = run.n;
  out["singular_solves"] = run.singularSolves;
  out["report"] = report;
  out["accepted"] = false;

  // Without acceptance the fit is rejected and the result dict keeps accepted False.
  if (!accept) {
    RejectFit(doc, run);
    p.WarnMessages();
    return out;
  }
  // The snapshot is taken before AcceptFit, which changes constants, backups and records and then
  // recalculates.
  const AcceptSnapshot before(doc);
  // Arming lets the calculation after acceptance report progress and be stopped. Disarm raises any
  // exception the progress callback left.
  p.progress.Arm(progress);
  const bool applied = p.WithoutGil([&] { return AcceptFit(doc, run); });
  try {
    p.progress.Disarm();
  } catch (py::error_already_set &) {
    // Stopped in the calculation that follows: the levels and lines are
    // still those of the values before the fit, which come back.
    before.Restore(doc);
    p.TakeMessages();
    throw;
  }
  // Fail raises FitError when AcceptFit reports that nothing was applied.
  if (!applied) p.Fail(errors().fit, "The fit was not applied.");
  // A calculation cancelled without a Python exception is also rolled back, then reported as
  // KeyboardInterrupt.
  if (doc.CalculationWasCancelled()) {
    before.Restore(doc);
    p.Raise(PyExc_KeyboardInterrupt, "");
  }
  out["accepted"] = true;
  p.WarnMessages();
  return out;
}

py::dict Assign(Project &p, const std::string &text, bool inactive, bool skip,
                py::object progress) {
  CKestrelDoc &doc = p.doc();
  // Matching compares against calculated lines, so the calculation must be current first.
  p.EnsureCalculated(progress);
  // The lists as they are, to put back should a line fail half way.
  std::vector<CAssignment> active, inactiveRecords;
  for (const auto &r : doc.activeAssignments) active.push_back(*r);
  for (const auto &r : doc.inactiveAssignments) inactiveRecords.push_back(*r);

  app::AssignLinesOptions options;
  options.toInactive = inactive;
  options.skipUnusable = skip;
  const app::AssignLinesResult result = app::AssignLineList(doc, text, options);
  const app::LineListMatch &match = result.match;
  py::list problems;
  for (const app::LineListProblem &pr : match.problems)
    problems.append(py::make_tuple(pr.lineNumber, pr.reason));

  // Empty text, or text with no entries, raises before any problem list is reported.
  if (result.entries() == 0)
    p.Raise(errors().value, "The lines hold no entry; nothing was assigned.");
  // The exception instance is built first so that .problems, a list of (line number, reason)
  // tuples, can be set on it. PyErr_SetObject then raises that exact instance. Pending messages
  // are taken, not issued as warnings.
  if (!result.applied) {
    std::string message = "Cannot be used:";
    for (const app::LineListProblem &pr : match.problems)
      message += Format("\n  line %d: %s", pr.lineNumber, pr.reason.c_str());
    message += "\n" + app::NothingAssignedText(result, "skip_unmatched=True");
    p.TakeMessages();
    py::object error = errors().assignment(message);
    error.attr("problems") = problems;
    PyErr_SetObject(errors().assignment.ptr(), error.ptr());
    throw py::error_already_set();
  }
  // A single failed line rolls back both lists by rebuilding them from the copies. Fail then
  // raises, so later matches are not examined.
  for (const app::LineMatch &m : match.matched)
    if (m.effect == app::AssignEffect::Failed) {
      const auto restore = [](std::vector<std::unique_ptr<CAssignment>> &list,
                              const std::vector<CAssignment> &saved) {
        list.clear();
        for (const CAssignment &r : saved) list.push_back(std::make_unique<CAssignment>(r));
      };
      restore(doc.activeAssignments, active);
      restore(doc.inactiveAssignments, inactiveRecords);
      p.Fail(errors().assignment,
             Format("line %d could not be picked; the project is unchanged.", m.entry.lineNumber));
    }

  // One row per matched entry, including entries that were skipped rather than applied; effect
  // tells them apart.
  const app::QuantumNumberScheme upper = app::SchemeOf(doc, doc.UpperType());
  const app::QuantumNumberScheme lower = app::SchemeOf(doc, doc.groundType);
  const std::size_t n = match.matched.size();
  Array up = Matrix(n, upper.count()), lo = Matrix(n, lower.count());
  Array measured = Vector(n), calculated = Vector(n), residuals = Vector(n);
  py::list lines, effects;
  for (std::size_t i = 0; i < n; ++i) {
    const app::LineMatch &m = match.matched[i];
    FillQuantumNumbers(up.mutable_data() + i * upper.count(), m.entry.upper, upper);
    FillQuantumNumbers(lo.mutable_data() + i * lower.count(), m.entry.lower, lower);
    measured.mutable_data()[i] = m.entry.measured;
    calculated.mutable_data()[i] = m.calculated;
    residuals.mutable_data()[i] = m.residual();
    lines.append(m.entry.lineNumber);
    effects.append(app::AssignEffectText(m.effect));
  }
  py::dict out;
  out["line"] = lines;
  out["upper_names"] = upper.names;
  out["lower_names"] = lower.names;
  out["upper"] = up;
  out["lower"] = lo;
  out["measured"] = measured;
  out["calculated"] = calculated;
  out["residuals"] = residuals;
  out["effect"] = effects;
  out["skipped"] = problems;
  // Counts and the rms residual after the assignment.
  out["active"] = doc.activeAssignments.size();
  out["inactive"] = doc.inactiveAssignments.size();
  out["rms"] = doc.RmsResidual();
  p.WarnMessages();
  return out;
}

py::bytes Plot(Project &p, int width, int height, std::optional<double> from,
               std::optional<double> to, const std::string &format, py::object progress) {
#ifdef KESTREL_PYTHON_PICTURES
  using namespace kestrel::render;
  // The format is judged by giving PictureFormatOf a file name with that extension.
  const auto chosen = PictureFormatOf("picture." + format);
  if (!chosen)
    p.Raise(errors().value, "format='" + format + "': pictures are written as png, svg or pdf.");
  // The size is checked before any calculation, so a refused size costs nothing.
  if (const std::string problem = PictureSizeProblem(width, height); !problem.empty())
    p.Raise(errors().value,
            Format("The picture size %d x %d is refused: it ", width, height) + problem + ".");
  // Only checked here when both edges are given; with one edge, ApplyWindow below refuses a window
  // that ends up empty.
  if (from && to && !(*from < *to))
    p.Raise(errors().value, Format("start %.15g must be smaller than stop %.15g.", *from, *to));
  CKestrelDoc &doc = p.doc();
  p.EnsureCalculated(progress);
  // Fonts need an application object; one is made once and kept.
  static GuiForPictures *gui = new GuiForPictures();
  (void)gui;
  ViewState view;
  if (!OpenView(doc, view, ClientRect{0, 0, width, height}))
    p.Fail(errors().calculation, "The project has no simulated lines to draw.");
  // Each given edge replaces only its side of the current window, and the other edge stays the
  // whole spectrum's.
  if (from || to) {
    FrequencyWindow window = CurrentWindow(doc, view);
    if (from) window.minimum = *from;
    if (to) window.maximum = *to;
    if (!ApplyWindow(doc, view, window))
      p.Raise(errors().value,
              Format("The window from %.15g to %.15g is empty: start must be smaller than stop "
                     "(the edge not given is the whole spectrum's).",
                     window.minimum, window.maximum));
  }
  // The figure kestrel-cli plot draws with no options but the size.
  Figure figure;
  figure.width = width;
  figure.height = height;
  // Sticks are turned off.
  figure.showSticks = 0;
  std::string bytes, error;
  // On success bytes holds the encoded picture; on failure error holds the reason.
  if (!RenderPicture(doc, view, *chosen, figure, ClientRect{0, 0, width, height}, bytes, error))
    p.Fail(errors().calculation, "The picture could not be drawn: " + error + ".");
  p.WarnMessages();
  return py::bytes(bytes);
#else
  (void)width, (void)height, (void)from, (void)to, (void)format, (void)progress;
  p.Raise(errors().base,
          "Pictures cannot be drawn: this kestrel module was built without Qt 6 Gui and Svg.");
#endif
}

// Every exception except the warning derives from KestrelError, so except KestrelError catches
// them all.
void DefineErrors(py::module_ &m) {
  Errors &e = errors();
  const auto define = [&m](const char *name, py::handle base, const char *doc) {
    // PyErr_NewExceptionWithDoc returns a new reference, which reinterpret_steal takes over. A
    // null result means a Python error is already set, so it is rethrown.
    py::object type = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        (std::string("kestrel.") + name).c_str(), doc, base.ptr(), nullptr));
    if (!type) throw py::error_already_set();
    m.attr(name) = type;
    return type;
  };
  e.base = define("KestrelError", PyExc_RuntimeError,
                  "Kestrel refused or could not do what was asked; the message says why.");
  e.model = define("ModelError", e.base, "A model of kestrel.ini that cannot be found or loaded.");
  e.project = define("ProjectError", e.base,
                     "A project file that cannot be read (damaged, not a project) or written.");
  // Two bases, so Python code that catches ValueError also catches RefusedValueError.
  py::tuple valueBases = py::make_tuple(e.base, py::handle(PyExc_ValueError));
  {
    py::object type = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "kestrel.RefusedValueError",
        "A value the model cannot take: an index it does not have, a number that is not finite.",
        valueBases.ptr(), nullptr));
    if (!type) throw py::error_already_set();
    m.attr("RefusedValueError") = type;
    e.value = type;
  }
  e.calculation = define("CalculationError", e.base,
                         "A calculation that was refused (too large a job) or found nothing.");
  e.assignment = define("AssignmentError", e.base,
                        "Measured lines that cannot be assigned; .problems lists (line, reason).");
  e.fit = define("FitError", e.base, "A fit that cannot run, with the reason.");
  // A UserWarning subclass, so the ordinary warnings filters apply to it.
  e.warning = define("KestrelWarning", PyExc_UserWarning,
                     "What kestrel-cli prints as a message or a warning while a job goes on.");
}

}  // namespace
}  // namespace kestrel::python

PYBIND11_MODULE(_kestrel, m) {
  using namespace kestrel;
  using namespace kestrel::python;
  m.doc() = "The engine of the kestrel package; use kestrel, not this module.";
  DefineErrors(m);

  m.def("locate_ini",
        [](const std::string &packageFolder) { return LocateKestrelIni(packageFolder); });
  m.def("model_names", [](const std::string &ini) { return ListModelNames(ini); });

  py::class_<Project>(m, "Project")
      .def_static("new", &Project::New)
      .def_static("open", &Project::Open)
      .def("save",
           [](Project &p, const std::string &path) {
             // Saving also waits for the project to be idle, like every editing call.
             p.CheckIdle();
             p.Save(path);
           })
      .def_property_readonly("path", &Project::path)
      .def_property_readonly("ini", &Project::ini)
      .def_property_readonly("model_name", [](Project &p) { return p.doc().modelName; })
      .def_property_readonly("model_number", [](Project &p) { return p.doc().modelIndex; })
      .def_property_readonly("current", &Project::current)
      .def("state_names",
           [](Project &p) {
             std::vector<std::string> names;
             for (int t = 0; t < p.doc().model.StaNum(); ++t)
               names.emplace_back(p.doc().model.StName(t));
             return names;
           })
      .def("structure",
           [](Project &p) {
             const CKestrelDoc &d = p.doc();
             // The microwave flag is returned as a bool, from the document's integer.
             return py::make_tuple(d.groundType, d.excitedType, d.microwave != 0);
           })
      .def("set_structure",
           [](Project &p, std::optional<int> ground, std::optional<int> excited,
              std::optional<bool> microwave) {
             app::ConstantsEdit edit;
             edit.groundType = ground;
             edit.excitedType = excited;
             if (microwave) edit.microwave = *microwave ? 1 : 0;
             ApplyEdit(p, edit);
           })
      .def("quantum_number_names",
           [](Project &p) {
             const CKestrelDoc &d = p.doc();
             // Order: upper names first, then lower (ground) names.
             return py::make_tuple(app::SchemeOf(d, d.UpperType()).names,
                                   app::SchemeOf(d, d.groundType).names);
           })
      .def("constant_names",
           [](Project &p, int side) {
             CKestrelDoc &d = p.doc();
             std::vector<std::string> names;
             // One name per constant on that side, named by the model for that side's state type.
             for (std::size_t i = 0; i < ConstantsOf(d, side).size(); ++i)
               names.emplace_back(d.model.ConName(TypeOf(d, side), static_cast<int>(i)));
             return names;
           })
      .def("constants", [](Project &p, int side) { return ConstantsOf(p.doc(), side); })
      .def("set_constant",
           [](Project &p, int side, int index, double value) {
             app::ConstantsEdit edit;
             (side == kGround ? edit.ground : edit.excited).push_back({index, value});
             ApplyEdit(p, edit);
           })
      .def("flags",
           [](Project &p, int side) {
             // fitFlags holds the ground flags first, then the excited ones from offset nG.
             // Positions beyond the vector read as False.
             const CKestrelDoc &d = p.doc();
             const std::size_t nG = d.groundConst.size();
             const std::size_t first = side == kGround ? 0 : nG;
             const std::size_t count = side == kGround ? nG : d.excitedConst.size();
             std::vector<bool> flags;
             for (std::size_t i = first; i < first + count; ++i)
               flags.push_back(i < d.fitFlags.size() && d.fitFlags[i] != 0);
             return flags;
           })
      .def("set_flag",
           [](Project &p, int side, int index, bool value) {
             app::ConstantsEdit edit;
             edit.flags.push_back(
                 {side == kGround ? app::FlagTarget::Ground : app::FlagTarget::Excited, index,
                  value ? 1 : 0});
             ApplyEdit(p, edit);
           })
      .def("parameter_names",
           [](Project &p) {
             std::vector<std::string> names;
             for (std::size_t i = 0; i < p.doc().params.size(); ++i)
               names.push_back(app::ParameterName(p.doc(), static_cast<int>(i)));
             return names;
           })
      .def("parameters", [](Project &p) { return p.doc().params; })
      .def("set_parameter",
           [](Project &p, int index, double value) {
             app::ConstantsEdit edit;
             edit.params.push_back({index, value});
             ApplyEdit(p, edit);
           })
      .def("memory_size", [](Project &p) { return p.doc().memorySize; })
      .def("set_memory_size",
           [](Project &p, int size) {
             p.CheckIdle();
             // Out-of-range sizes raise and name the allowed range.
             if (!app::SetMemorySize(p.doc(), size))
               p.Raise(errors().value,
                       Format("memory_size=%d: the transition buffer holds %d to %d "
                              "lines.",
                              size, app::kMemoryMin, app::kMemoryMax));
             // Lines the last calculation had no room for come with the next one.
             p.Invalidate();
             p.WarnMessages();
           })
      .def("te", [](Project &p) { return p.doc().Te; })
      .def("set_te",
           [](Project &p, double value) {
             app::ConstantsEdit edit;
             edit.te = value;
             ApplyEdit(p, edit);
           })
      .def("te_flag",
           [](Project &p) { return !p.doc().fitFlags.empty() && p.doc().fitFlags.back() != 0; })
      .def("set_te_flag",
           [](Project &p, bool value) {
             app::ConstantsEdit edit;
             edit.flags.push_back({app::FlagTarget::Te, 0, value ? 1 : 0});
             ApplyEdit(p, edit);
           })
      .def("calculate",
           [](Project &p, py::object progress) {
             p.CheckIdle();
             // true forces a recalculation even if the held results are current.
             p.EnsureCalculated(progress, true);
             WarnCalculation(p);
           })
      .def("catalogue",
           [](Project &p, bool sorted, py::object progress) {
             p.CheckIdle();
             // Calculation and its warnings happen only when results are stale, so repeated calls
             // do not repeat the warnings.
             if (!p.current()) {
               p.EnsureCalculated(progress);
               WarnCalculation(p);
             }
             return Catalogue(p, sorted);
           })
      .def("levels",
           [](Project &p, py::object progress) {
             p.CheckIdle();
             p.EnsureCalculated(progress);
             CKestrelDoc &d = p.doc();
             py::dict out;
             out["ground"] = LevelTable(d.groundLevels, app::SchemeOf(d, d.groundType), 0.0);
             // Excited energies are shifted by Te in electronic mode, like E_upper in the
             // catalogue.
             out["excited"] = LevelTable(d.excitedLevels, app::SchemeOf(d, d.UpperType()),
                                         d.microwave ? 0.0 : d.Te);
             p.WarnMessages();
             return out;
           })
      .def("spectrum",
           [](Project &p, std::optional<double> start, std::optional<double> stop,
              std::optional<double> step, py::object progress) {
             p.CheckIdle();
             // Calculated first: Spectrum reads the sticks and width from the document as they
             // stand.
             p.EnsureCalculated(progress);
             return Spectrum(p, start, stop, step);
           })
      .def("assign",
           [](Project &p, const std::string &text, bool inactive, bool skip, py::object progress) {
             p.CheckIdle();
             return Assign(p, text, inactive, skip, progress);
           })
      .def("fit",
           [](Project &p, bool accept, bool numerical, int capture, py::object progress) {
             p.CheckIdle();
             return Fit(p, accept, numerical, capture, progress);
           })
      .def("plot", [](Project &p, int width, int height, std::optional<double> start,
                      std::optional<double> stop, const std::string &format, py::object progress) {
        p.CheckIdle();
        return Plot(p, width, height, start, stop, format, progress);
      });
}
