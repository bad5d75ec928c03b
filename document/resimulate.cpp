// Interactive re-simulation: stepping the dynamic constant, first-order
// shifts of the stick list, the constants' undo point and the status texts.
#include "document/resimulate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/text_format.h"
#include "document/document.h"

namespace kestrel {

namespace {

constexpr IncrementMode kIncrementModes[] = {
    {true, 0.001, "0.1%"}, {true, 0.005, "0.5%"}, {true, 0.01, "1%"},
    {true, 0.05, "5%"},    {false, 0.01, "0.01"}, {false, 0.1, "0.1"},
};

double SignOf(double s) { return s >= 0.0 ? 1.0 : -1.0; }

// Expectation values e(L) = sum_ij D[i][j] L.vector[i] L.vector[j] of the
// derivative matrix D = dH/dc_k for the levels flagged in needed. Levels of
// one block lie next to each other in the level arrays, so the derivative
// matrix is built once per run of levels of the same block; its nonzero
// elements are collected once, and each level then costs a pass over them
// (the matrices of the delivered models are banded, a few n elements of n^2).
void ComputeExpectations(const ModelHost &model, int type, std::vector<double> &constants, int k,
                         const std::vector<std::unique_ptr<CState>> &levels,
                         const std::vector<unsigned char> &needed, std::vector<double> &out,
                         CKestrelDoc::ResimulationScratch &w) {
  const int nBlock = model.QNnumG(type);
  const CState *blockOf = nullptr;
  bool blockValid = false;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (!needed[i]) continue;
    const CState &L = *levels[i];
    const int n = L.size;
    out[i] = 0.0;
    // A level that cannot describe its own block (never from a calculation)
    // contributes no shift rather than letting the plug-in write past the matrix.
    if (n <= 0 || L.vector.size() != static_cast<std::size_t>(n) ||
        L.qn.size() < static_cast<std::size_t>(nBlock))
      continue;
    const bool sameBlock = blockOf != nullptr && blockOf->size == n &&
                           std::equal(L.qn.begin(), L.qn.begin() + nBlock, blockOf->qn.begin());
    if (!sameBlock) {
      blockOf = &L;
      // Levels left from before a switch of model or state type (nothing has
      // recalculated yet) may name blocks the plug-in sizes differently; its
      // DHamilt would then write past the n x n matrix.
      blockValid = model.BlockSize(type, L.qn) == n;
      if (!blockValid) continue;
      int noBlock = 0;  // a valid pointer for a model without block quantum numbers
      int *blk = nBlock == 0 ? &noBlock : const_cast<int *>(L.qn.data());
      model.DerivativeMatrix(type, constants.data(), blk, n, k, w.matrix);
      w.nonzeroRows.clear();
      w.nonzeroCols.clear();
      w.nonzeroValues.clear();
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          const double v = w.matrix.rows[r][c];
          if (v == 0.0) continue;
          w.nonzeroRows.push_back(r);
          w.nonzeroCols.push_back(c);
          w.nonzeroValues.push_back(v);
        }
    }
    if (!blockValid) continue;
    const double *v = L.vector.data();
    double e = 0.0;
    const std::size_t nonzero = w.nonzeroValues.size();
    for (std::size_t m = 0; m < nonzero; ++m)
      e += w.nonzeroValues[m] * v[w.nonzeroRows[m]] * v[w.nonzeroCols[m]];
    out[i] = e;
  }
}

}  // namespace

const IncrementMode &IncrementModeOf(int mode) {
  if (mode < kFirstIncrementMode || mode > kLastIncrementMode) mode = kDefaultIncrementMode;
  return kIncrementModes[mode - kFirstIncrementMode];
}

double CKestrelDoc::DynamicConstantStep(double c) const {
  const IncrementMode &m = IncrementModeOf(incrementMode);
  return m.relative ? m.amount * c : m.amount;
}

double *CKestrelDoc::DynamicConstant() {
  std::vector<double> &constants = dynConstExcited ? excitedConst : groundConst;
  if (dynConstIndex < 0 || static_cast<std::size_t>(dynConstIndex) >= constants.size())
    return nullptr;
  return &constants[static_cast<std::size_t>(dynConstIndex)];
}

void CKestrelDoc::StepDynamicConstant(double s) {
  double *c = DynamicConstant();
  if (c == nullptr || s == 0.0) return;
  const IncrementMode &m = IncrementModeOf(incrementMode);
  if (m.relative)
    *c = s > 0.0 ? *c * (1.0 + m.amount) : *c * (1.0 - m.amount);
  else
    *c = s > 0.0 ? *c + m.amount : *c - m.amount;
}

// Adds amount times the first-order energy change per unit of the dynamic
// constant to every stick. Electronic mode: an excited-side constant moves
// the upper level (+ e(upper)), a ground-side one the lower level
// (- e(lower)). Microwave mode: both levels of a line are ground levels, so a
// ground constant moves both and the line moves by e(upper) - e(lower); the
// excited constants enter no microwave level and move nothing.
static void ShiftSticks(CKestrelDoc &doc, double amount) {
  if (!doc.HasModel() || amount == 0.0 || doc.transitions.empty()) return;
  const bool excitedSide = doc.dynConstExcited != 0;
  const bool microwave = doc.microwave != 0;
  if (microwave && excitedSide) return;
  const int k = doc.dynConstIndex;
  CKestrelDoc::ResimulationScratch &w = doc.resimulationScratch;
  const bool useLower = microwave || !excitedSide;
  const bool useUpper = microwave || excitedSide;

  w.groundNeeded.assign(doc.groundLevels.size(), 0);
  w.excitedNeeded.assign(doc.excitedLevels.size(), 0);
  w.groundExpectation.resize(doc.groundLevels.size());
  w.excitedExpectation.resize(doc.excitedLevels.size());
  const std::size_t nGround = doc.groundLevels.size();
  const std::size_t nExcited = doc.excitedLevels.size();
  auto inRange = [&](const CTransition &t) {
    return t.groundIndex >= 0 && static_cast<std::size_t>(t.groundIndex) < nGround &&
           t.excitedIndex >= 0 && static_cast<std::size_t>(t.excitedIndex) < nExcited &&
           (!microwave || static_cast<std::size_t>(t.excitedIndex) < nGround);
  };
  for (const CTransition &t : doc.transitions) {
    if (!inRange(t)) continue;
    // In microwave mode excitedLevels[i] is a copy of groundLevels[i], so
    // the upper level's value is read from the ground array too.
    if (useLower) w.groundNeeded[static_cast<std::size_t>(t.groundIndex)] = 1;
    if (useUpper) {
      if (microwave)
        w.groundNeeded[static_cast<std::size_t>(t.excitedIndex)] = 1;
      else
        w.excitedNeeded[static_cast<std::size_t>(t.excitedIndex)] = 1;
    }
  }
  if (useLower || microwave)
    ComputeExpectations(doc.model, doc.groundType, doc.groundConst, k, doc.groundLevels,
                        w.groundNeeded, w.groundExpectation, w);
  if (useUpper && !microwave)
    ComputeExpectations(doc.model, doc.excitedType, doc.excitedConst, k, doc.excitedLevels,
                        w.excitedNeeded, w.excitedExpectation, w);

  const double *eLower = w.groundExpectation.data();
  const double *eUpper = microwave ? w.groundExpectation.data() : w.excitedExpectation.data();
  for (CTransition &t : doc.transitions) {
    if (!inRange(t)) continue;
    double change = 0.0;
    if (useUpper) change += eUpper[t.excitedIndex];
    if (useLower) change -= eLower[t.groundIndex];
    t.frequency += amount * change;
  }
}

void CKestrelDoc::QuickShift(double s) {
  double *c = DynamicConstant();
  if (c == nullptr) return;
  ShiftSticks(*this, SignOf(s) * DynamicConstantStep(*c));
}

void CKestrelDoc::StepWithDerivatives(double s) {
  double *c = DynamicConstant();
  // Without a direction the constant does not move, so neither may the lines.
  if (c == nullptr || s == 0.0) return;
  const double half = SignOf(s) * DynamicConstantStep(*c) / 2.0;
  ShiftSticks(*this, half);
  StepDynamicConstant(s);
  ShiftSticks(*this, half);
}

bool CKestrelDoc::CanUndoConstants() const {
  if (groundConst != groundConstBackup) return true;
  if (microwave) return false;
  return excitedConst != excitedConstBackup || Te != TeBackup;
}

void CKestrelDoc::UndoConstants() {
  // Backups of another size than their constants cannot come from an undo
  // point of this model; restoring them would break the model's vectors.
  if (groundConstBackup.size() == groundConst.size()) groundConst = groundConstBackup;
  if (!microwave) {
    if (excitedConstBackup.size() == excitedConst.size()) excitedConst = excitedConstBackup;
    Te = TeBackup;
  }
  Calculate();
  UpdateAllViews();
}

void CKestrelDoc::SetConstantsUndoPoint() {
  groundConstBackup = groundConst;
  if (!microwave) {
    excitedConstBackup = excitedConst;
    TeBackup = Te;
  }
}

void CKestrelDoc::SelectDynamicConstant(int index) { dynConstIndex = index; }

bool CKestrelDoc::SelectDynamicState(int excited) {
  if (excited == dynConstExcited) return false;
  dynConstExcited = excited;
  dynConstIndex = 0;
  return true;
}

std::string CKestrelDoc::DynamicConstantStatus() const {
  const std::vector<double> &constants = dynConstExcited ? excitedConst : groundConst;
  if (!HasModel() || dynConstIndex < 0 ||
      static_cast<std::size_t>(dynConstIndex) >= constants.size())
    return {};
  const int type = dynConstExcited ? excitedType : groundType;
  return Format("Const %s%s%g%s", model.ConName(type, dynConstIndex), " = ",
                constants[static_cast<std::size_t>(dynConstIndex)],
                dynConstExcited ? " Excited state" : " Ground state");
}

std::string CKestrelDoc::IncrementStatus() const {
  return std::string("Increment = ") + IncrementModeOf(incrementMode).text;
}

std::string CKestrelDoc::AssignedStatus() const {
  if (activeAssignments.empty()) return {};
  return Format("Assigned: %d", static_cast<int>(activeAssignments.size()));
}

std::string CKestrelDoc::ResidualStatus() const {
  if (activeAssignments.empty() || assignPending != 0) return {};
  return "si=" + FormatE(RmsResidual());
}

}  // namespace kestrel
