// The document's assignment operations: what the record lists of
// AssignmentBook need of the levels, the model and the user (building a
// record from a stick, the block counts that identify a level pair, the
// measured position's scale, questions, messages and redraws).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "document/document.h"

namespace kestrel {

std::unique_ptr<CAssignment> CKestrelDoc::BuildAssignment(const CTransition &t) const {
  if (t.groundIndex < 0 || static_cast<std::size_t>(t.groundIndex) >= groundLevels.size() ||
      t.excitedIndex < 0 || static_cast<std::size_t>(t.excitedIndex) >= excitedLevels.size())
    return nullptr;
  const CState &lower = *groundLevels[static_cast<std::size_t>(t.groundIndex)];
  const CState &upper = *excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
  auto r = std::make_unique<CAssignment>();
  r->lower = lower;  // CState copies are deep
  r->upper = upper;
  r->lowerQNCount = QNCount(groundType);
  r->upperQNCount = QNCount(UpperType());
  r->lower.qn.resize(static_cast<std::size_t>(std::max(r->lowerQNCount, 0)), 0);
  r->upper.qn.resize(static_cast<std::size_t>(std::max(r->upperQNCount, 0)), 0);
  r->calcFrequency = t.frequency;
  r->intensity = t.intensity;
  r->positioned = 0;
  r->measuredFrequency = 0.0;
  r->sigma = defaultSigma;
  return r;
}

int CKestrelDoc::UpperBlockQN() const { return HasModel() ? model.QNnumG(UpperType()) : -1; }

int CKestrelDoc::LowerBlockQN() const { return HasModel() ? model.QNnumG(groundType) : -1; }

AssignmentMatch CKestrelDoc::FindAssignment(const CAssignment &r) {
  return FindPair(r, UpperBlockQN(), LowerBlockQN());
}

void CKestrelDoc::AddAssignment(std::unique_ptr<CAssignment> r, bool toInactive) {
  AddRecord(std::move(r), toInactive, UpperBlockQN(), LowerBlockQN());
}

void CKestrelDoc::SetMeasuredFrequency(double x) { PositionPending(microwave ? x : x + Te); }

bool CKestrelDoc::ClearAssignment(bool ask) {
  // Without a way to ask, the answer is Cancel: nothing is removed unasked.
  if (ask && (platform().messages == nullptr ||
              !platform().messages->Ask("Do you really want to remove all assignments?",
                                        "WARNING: CLEAR ASSIGNMENT", MessageIcon::Error,
                                        QuestionButtons::OkCancel)))
    return false;
  ClearRecords();
  UpdateAllViews();
  return true;
}

void CKestrelDoc::DominantLabels(CState &level, int type, int **labelRows) const {
  if (!HasModel() || labelRows == nullptr) return;
  const int nLabels = model.QNnumB(type);
  if (nLabels <= 0) return;
  const int nBlock = model.QNnumG(type);
  const int n = std::min(level.size, static_cast<int>(level.vector.size()));
  int dominant = 0;
  double largest = 0.0;
  for (int k = 0; k < n; ++k) {
    const double a = std::fabs(level.vector[static_cast<std::size_t>(k)]);
    if (a > largest) {
      largest = a;
      dominant = k;
    }
  }
  if (n <= 0 || labelRows[dominant] == nullptr) return;
  const auto needed = static_cast<std::size_t>(nBlock + nLabels);
  if (level.qn.size() < needed) level.qn.resize(needed, 0);
  std::copy(labelRows[dominant], labelRows[dominant] + nLabels, level.qn.begin() + nBlock);
}

namespace {

// The first basis function with the largest |component| of column c.
int DominantFunction(double **z, int n, int c) {
  int dominant = 0;
  double largest = 0.0;
  for (int k = 0; k < n; ++k) {
    const double a = std::fabs(z[k][c]);
    if (a > largest) {
      largest = a;
      dominant = k;
    }
  }
  return dominant;
}

// Which basis function each level of a solved block takes its labels from.
//
// The contract hands Assign the labels of the dominant function, and most
// models keep them or derive theirs from them. Where the basis is strongly
// mixed (an asymmetric rotor far from both symmetric limits, in a signed-K
// basis) two levels of a block can have the same dominant function and so
// the same labels; the levels are then told apart by nothing but their
// energies, and a line list or catalogue that names them by labels cannot
// name either. The block is then matched greedily by the largest squared
// component: of the levels that would share labels, the one with the
// largest share of its dominant function keeps them; each other one, in
// order of that share (ties: the lower energy first), starts from its next
// largest function whose labels, after Assign, no level of the block holds
// yet. The order depends on shares, not on rounding, so a small change of
// the constants does not reorder it; and a block without shared labels,
// which is every block of a weakly mixed basis, is labelled exactly as the
// dominant functions alone would label it. A level for which every function
// gives taken labels keeps its dominant one. Levels degenerate to rounding
// need no rule of their own: the solver's vectors inside such a set are
// chosen by a fixed rule (numerics/degenerate.h), so their shares do not
// depend on rounding either.
std::vector<int> PlanBlockLabels(const ModelHost &model, int type, const int *blk, BlockSolver &w) {
  const int n = static_cast<int>(w.order.size());
  const int nBlock = model.QNnumG(type);
  const int nLabels = model.QNnumB(type);
  double **z = w.matrix.get();
  std::vector<int> plan(static_cast<std::size_t>(n));
  std::vector<int> rankOf(static_cast<std::size_t>(n), 0);
  for (int r = 0; r < n; ++r) rankOf[static_cast<std::size_t>(w.order[r])] = r;

  // Labels of column c after Assign when it starts from function f; Assign
  // works on copies, since a model may rewrite the vector too.
  std::vector<double> vector(static_cast<std::size_t>(n));
  std::vector<int> qn(static_cast<std::size_t>(nBlock + nLabels));
  auto labelsFrom = [&](int c, int f) {
    for (int k = 0; k < n; ++k) vector[static_cast<std::size_t>(k)] = z[k][c];
    std::copy(blk, blk + nBlock, qn.begin());
    std::copy(w.labels[f], w.labels[f] + nLabels, qn.begin() + nBlock);
    model.Assign(type, vector.data(), qn.data(), rankOf[static_cast<std::size_t>(c)]);
    return std::vector<int>(qn.begin() + nBlock, qn.end());
  };

  std::map<std::vector<int>, std::vector<int>> holders;  // labels -> columns
  for (int c = 0; c < n; ++c) {
    plan[static_cast<std::size_t>(c)] = DominantFunction(z, n, c);
    holders[labelsFrom(c, plan[static_cast<std::size_t>(c)])].push_back(c);
  }
  bool shared = false;
  for (const auto &entry : holders) shared |= entry.second.size() > 1;
  if (!shared) return plan;

  std::set<std::vector<int>> taken;
  std::vector<int> sharing;
  for (const auto &[labels, columns] : holders) {
    for (const int c : columns) {
      if (columns.size() == 1) {
        taken.insert(labels);
      } else {
        sharing.push_back(c);
      }
    }
  }
  auto share = [&](int c) {
    const double a = z[plan[static_cast<std::size_t>(c)]][c];
    return a * a;
  };
  std::sort(sharing.begin(), sharing.end(), [&](int a, int b) {
    if (share(a) != share(b)) return share(a) > share(b);
    return rankOf[static_cast<std::size_t>(a)] < rankOf[static_cast<std::size_t>(b)];
  });

  std::vector<int> byShare(static_cast<std::size_t>(n));
  for (const int c : sharing) {
    std::iota(byShare.begin(), byShare.end(), 0);
    std::stable_sort(byShare.begin(), byShare.end(),
                     [&](int a, int b) { return std::fabs(z[a][c]) > std::fabs(z[b][c]); });
    for (const int f : byShare) {
      std::vector<int> labels = labelsFrom(c, f);
      if (taken.count(labels) != 0) continue;
      plan[static_cast<std::size_t>(c)] = f;
      taken.insert(std::move(labels));
      break;
    }
  }
  return plan;
}

}  // namespace

void CKestrelDoc::DominantLabels(CState &level, int type, BlockSolver &w) const {
  const int n = static_cast<int>(w.order.size());
  if (!HasModel() || model.QNnumB(type) <= 0 || n <= 0 || level.size != n ||
      static_cast<int>(w.labels.size()) != n || level.column < 0 || level.column >= n) {
    DominantLabels(level, type, w.labels.empty() ? nullptr : w.labels.data());
    return;
  }
  const int nBlock = model.QNnumG(type);
  const int nLabels = model.QNnumB(type);
  const auto needed = static_cast<std::size_t>(nBlock + nLabels);
  if (level.qn.size() < needed) level.qn.resize(needed, 0);
  int noBlock = 0;  // a valid pointer for a model without block quantum numbers
  if (w.labelPlan.size() != static_cast<std::size_t>(n))
    w.labelPlan = PlanBlockLabels(model, type, nBlock > 0 ? level.qn.data() : &noBlock, w);
  const int f = w.labelPlan[static_cast<std::size_t>(level.column)];
  std::copy(w.labels[f], w.labels[f] + nLabels, level.qn.begin() + nBlock);
}

std::string CKestrelDoc::AssignmentStatus(const CState &lower, const CState &upper) const {
  if (!HasModel()) return {};
  const int nLower = model.QNnumG(groundType);
  const int nUpper = model.QNnumG(UpperType());
  auto holds = [&](const CAssignment &r) {
    return r.lower.SameLevel(lower, nLower) && r.upper.SameLevel(upper, nUpper);
  };
  char text[64];
  for (const auto &r : activeAssignments)
    if (holds(*r)) {
      std::snprintf(text, sizeof text, " a %.5f", r->measuredFrequency);
      return text;
    }
  for (const auto &r : inactiveAssignments)
    if (holds(*r)) {
      std::snprintf(text, sizeof text, " r %.5f", r->measuredFrequency);
      return text;
    }
  return {};
}

double CKestrelDoc::AssignmentResidual(const CAssignment &r) const {
  return r.calcFrequency - r.measuredFrequency + (microwave ? 0.0 : Te);
}

double CKestrelDoc::RmsResidual() const {
  if (activeAssignments.empty()) return 0.0;
  double sum = 0.0;
  for (const auto &r : activeAssignments) {
    const double d = AssignmentResidual(*r);
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(activeAssignments.size()));
}

// ---- Pick and edit ----------------------------------------------------

AssignmentDialogLists CKestrelDoc::PickNear(double x, double tolerance) {
  AssignmentDialogLists lists;
  EndPick();
  // The positioning click of the previous pick has not come yet; the view
  // does not pick then, and neither does the document when asked to.
  if (assignPending != 0) return lists;
  BeginPick(x, tolerance);
  for (const CTransition &t : transitions) {
    if (!(std::fabs(t.frequency - x) < tolerance)) continue;
    auto r = BuildAssignment(t);
    if (!r) continue;
    lists.assigned.push_back(r.get());
    OfferCandidate(std::move(r));
  }
  if (pickCandidates.empty()) {
    nearbyAssignments.clear();
    return lists;
  }
  UpdateAllViews();
  return lists;
}

bool CKestrelDoc::ApplyPick(bool ok, const AssignmentDialogLists &lists) {
  bool applied = false;
  if (ok) {
    applied = TakePick(lists, UpperBlockQN(), LowerBlockQN());
    if (!applied)
      ShowMessage("The picked lines could not be taken over; the assignment was not changed.",
                  kAppTitle, MessageIcon::Error);
  }
  // The lists are emptied before the redraw so that no view draws a
  // candidate that is about to be destroyed.
  EndPick();
  UpdateAllViews();
  return applied;
}

AssignmentDialogLists CKestrelDoc::EditAssignment() const {
  return SortedLists([this](const CAssignment &r) { return std::fabs(AssignmentResidual(r)); });
}

bool CKestrelDoc::ApplyEditAssignment(bool ok, const AssignmentDialogLists &lists) {
  if (!ok) return false;
  if (Rearrange(lists)) return true;
  ShowMessage("The edited assignment could not be taken over; it was left as it was.", kAppTitle,
              MessageIcon::Error);
  return false;
}

}  // namespace kestrel
