// The document's assignment operations: what the record lists of
// AssignmentBook need of the levels, the model and the user (building a
// record from a stick, the block counts that identify a level pair, the
// measured position's scale, questions, messages and redraws).
#include <algorithm>
#include <cmath>
#include <cstdio>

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
