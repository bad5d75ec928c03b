/*
 * Moves the parameters dialog's values between a document and RunParameters, and applies the small
 * settings dialogs' values with range checks. ApplyRunParameters rebuilds the parameters as a
 * ConstantsEdit, so CheckConstantsEdit refuses the same values here as in the constants dialog,
 * then writes and recalculates. Each setter returns false and changes nothing outside its range.
 * ReplaceDataFiles restores the old list when reading fails. The CommandState functions derive
 * menu state from the document.
 */
#include "app/document_settings.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/calculation_checks.h"
#include "app/constants_edit.h"
#include "document/document.h"
#include "fit/fit.h"

namespace kestrel::app {
namespace {
constexpr std::size_t kGeneric = 6;
constexpr std::size_t kUnitsParam = 6;
constexpr std::size_t kFirstModelParam = 7;
}  // namespace

RunParameters RunParametersFromDocument(const CKestrelDoc &doc) {
  RunParameters p;
  for (std::size_t i = 0; i < kGeneric && i < doc.params.size(); ++i) p.generic[i] = doc.params[i];
  // Units are read only when finite and are truncated toward zero, so a stored 1.9 shows as 1 and
  // a NaN leaves the default 0.
  if (doc.params.size() > kUnitsParam && std::isfinite(doc.params[kUnitsParam]))
    p.units = static_cast<int>(std::trunc(doc.params[kUnitsParam]));
  if (doc.params.size() > kFirstModelParam)
    p.modelParams.assign(doc.params.begin() + kFirstModelParam, doc.params.end());
  return p;
}

bool ApplyRunParameters(CKestrelDoc &doc, const RunParameters &p) {
  // The size must be the 7 host entries plus the model's entries; with 3 model parameters,
  // doc.params must hold exactly 10.
  if (doc.params.size() != kFirstModelParam + p.modelParams.size()) {
    doc.ShowMessage("The parameters no longer match the model; nothing was changed.", kAppTitle,
                    MessageIcon::Error);
    return false;
  }
  // The checks every front end applies, before anything changes.
  app::ConstantsEdit edit;
  // Parameter 6 is left out of the edit, so the unit is never refused here; it is written only
  // when it is 0, 1 or 2.
  for (std::size_t i = 0; i < kGeneric; ++i)
    edit.params.push_back({static_cast<int>(i), p.generic[i]});
  for (std::size_t i = 0; i < p.modelParams.size(); ++i)
    edit.params.push_back({static_cast<int>(kFirstModelParam + i), p.modelParams[i]});
  if (const std::string refusal = app::CheckConstantsEdit(doc, edit); !refusal.empty()) {
    doc.ShowMessage(refusal, kAppTitle, MessageIcon::Error);
    return false;
  }
  std::copy(p.generic, p.generic + kGeneric, doc.params.begin());
  // A project may carry a unit the list cannot show; it is kept as it is.
  if (p.units >= 0 && p.units < 3) doc.params[kUnitsParam] = p.units;
  std::copy(p.modelParams.begin(), p.modelParams.end(), doc.params.begin() + kFirstModelParam);
  // Recalculates even when nothing changed. Warnings about values the calculation cannot use are
  // joined one per line into a single message.
  doc.Calculate();
  if (const std::vector<std::string> warnings = app::MeaninglessValues(doc); !warnings.empty()) {
    std::string text;
    for (const std::string &w : warnings) text += (text.empty() ? "" : "\n") + w;
    doc.ShowMessage(text, kAppTitle, MessageIcon::Warning);
  }
  return true;
}

bool SetMemorySize(CKestrelDoc &doc, int size) {
  if (size < kMemoryMin || size > kMemoryMax) return false;
  doc.memorySize = size;
  return true;
}

bool SetPlotTitle(CKestrelDoc &doc, const std::string &title, double position) {
  // The range is written negated so that a NaN position also fails.
  if (!(position >= kTitlePositionMin && position <= kTitlePositionMax)) return false;
  doc.plotTitle = title;
  doc.titlePosition = position;
  doc.UpdateAllViews();
  return true;
}

bool SetColorIndex(CKestrelDoc &doc, int colorIndex) {
  if (colorIndex < 1 || colorIndex > 4) return false;
  doc.colorIndex = colorIndex;
  return true;
}

bool ReplaceDataFiles(CKestrelDoc &doc, const std::vector<std::string> &files) {
  // The old list is moved out and put back on failure, so a cancelled read leaves the list as it
  // was.
  std::vector<std::string> previous = std::move(doc.dataFiles);
  doc.dataFiles = files;
  if (doc.ReadDataFiles()) return true;
  doc.dataFiles = std::move(previous);
  return false;
}

CommandState NormalDerivativesState(const CKestrelDoc &doc) {
  // Normal derivatives is enabled only while numerical derivatives are chosen (value 1), and it is
  // never checked.
  return {doc.numericalDerivatives == 1, false, {}};
}

CommandState NumericalDerivativesState(const CKestrelDoc &doc) {
  return {true, doc.numericalDerivatives == 1, {}};
}

CommandState StartFitState(const CKestrelDoc &doc) {
  FitAvailability fit = StartFitAvailability(doc);
  // The reason is passed on only when the fit is not allowed.
  return {fit.allowed, false, fit.allowed ? std::string() : std::move(fit.reason)};
}

}  // namespace kestrel::app
