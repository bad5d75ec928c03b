// Assignment records: building, finding, adding, positioning, clearing and
// the two dialog-driven workflows (pick and edit) split into a compute step
// and an apply step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "document/document.h"
#include "numerics/eigen.h"

namespace kestrel {
namespace {

// Equal block values over the first count quantum numbers. Snapshots shorter
// than count (only a damaged file gives them) never match.
bool SameBlock(const std::vector<int> &a, const std::vector<int> &b, int count) {
  if (count < 0) return false;
  const auto n = static_cast<std::size_t>(count);
  if (a.size() < n || b.size() < n) return false;
  return std::equal(a.begin(), a.begin() + count, b.begin());
}

// Index of the record in list, or list.size() when it is not there.
std::size_t IndexOf(const std::vector<std::unique_ptr<CAssignment>> &list, const CAssignment *r) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == r) return i;
  return list.size();
}

}  // namespace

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

AssignmentMatch CKestrelDoc::FindAssignment(const CAssignment &r) {
  if (!HasModel()) return {};
  const int nUpper = model.QNnumG(UpperType());
  const int nLower = model.QNnumG(groundType);
  auto search = [&](std::vector<std::unique_ptr<CAssignment>> &list,
                    AssignmentList which) -> AssignmentMatch {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CAssignment &s = *list[i];
      if (s.upper.column == r.upper.column && s.lower.column == r.lower.column &&
          SameBlock(s.upper.qn, r.upper.qn, nUpper) && SameBlock(s.lower.qn, r.lower.qn, nLower))
        return {list[i].get(), which, i};
    }
    return {};
  };
  if (auto m = search(activeAssignments, AssignmentList::Active)) return m;
  return search(inactiveAssignments, AssignmentList::Inactive);
}

void CKestrelDoc::AddAssignment(std::unique_ptr<CAssignment> r, bool toInactive) {
  if (!r) return;
  const AssignmentMatch found = FindAssignment(*r);
  // A replaced record may be listed as nearby while a pick is open; it must
  // not be left there once destroyed.
  if (found) {
    auto &nearby = nearbyAssignments;
    nearby.erase(std::remove(nearby.begin(), nearby.end(), found.record), nearby.end());
  }
  if (!toInactive) {
    switch (found.list) {
      case AssignmentList::None:
        activeAssignments.push_back(std::move(r));
        break;
      case AssignmentList::Active:
        activeAssignments[found.index] = std::move(r);
        break;
      case AssignmentList::Inactive:
        activeAssignments.push_back(std::move(r));
        inactiveAssignments.erase(inactiveAssignments.begin() +
                                  static_cast<std::ptrdiff_t>(found.index));
        break;
    }
    return;
  }
  switch (found.list) {
    case AssignmentList::None:
      inactiveAssignments.push_back(std::move(r));
      break;
    case AssignmentList::Inactive:
      inactiveAssignments[found.index] = std::move(r);
      break;
    case AssignmentList::Active:
      // An active pair is never demoted by a pick: the new record is dropped.
      break;
  }
}

void CKestrelDoc::SetMeasuredFrequency(double x) {
  const double measured = microwave ? x : x + Te;
  for (auto *list : {&inactiveAssignments, &activeAssignments})
    for (auto &r : *list)
      if (r->positioned == 0) {
        r->measuredFrequency = measured;
        r->positioned = 1;
      }
}

bool CKestrelDoc::ClearAssignment(bool ask) {
  // Without a way to ask, the answer is Cancel: nothing is removed unasked.
  if (ask && (platform().messages == nullptr ||
              !platform().messages->Ask("Do you really want to remove all assignments?",
                                        "WARNING: CLEAR ASSIGNMENT", MessageIcon::Error,
                                        QuestionButtons::OkCancel)))
    return false;
  nearbyAssignments.clear();
  activeAssignments.clear();
  inactiveAssignments.clear();
  UpdateAllViews();
  return true;
}

void CKestrelDoc::DeleteZeroIntensities() {
  auto isZero = [](const std::unique_ptr<CAssignment> &r) { return r->intensity == 0.0; };
  auto &nearby = nearbyAssignments;
  nearby.erase(std::remove_if(nearby.begin(), nearby.end(),
                              [](const CAssignment *r) { return r->intensity == 0.0; }),
               nearby.end());
  activeAssignments.erase(
      std::remove_if(activeAssignments.begin(), activeAssignments.end(), isZero),
      activeAssignments.end());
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

// ---- Pick ---------------------------------------------------------------

AssignmentDialogLists CKestrelDoc::PickNear(double x, double tolerance) {
  // A pick left open (its dialog never answered) ends here without effect.
  candidateLines.clear();
  pickCandidates.clear();
  nearbyAssignments.clear();
  AssignmentDialogLists lists;
  // The positioning click of the previous pick has not come yet; the view
  // does not pick then, and neither does the document when asked to.
  if (assignPending != 0) return lists;

  for (const auto &r : activeAssignments)
    if (r->positioned != 0 && std::fabs(r->calcFrequency - x) < tolerance)
      nearbyAssignments.push_back(r.get());
  for (const CTransition &t : transitions) {
    if (!(std::fabs(t.frequency - x) < tolerance)) continue;
    auto r = BuildAssignment(t);
    if (!r) continue;
    candidateLines.push_back(r.get());
    lists.assigned.push_back(r.get());
    pickCandidates.push_back(std::move(r));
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
    // The dialog only moves the candidates it was given: anything else in
    // its lists (a stale or foreign pointer, a record listed twice) would
    // let the document own a record twice or one it does not hold.
    std::unordered_set<const CAssignment *> seen;
    bool valid = true;
    for (const auto *list : {&lists.assigned, &lists.removed})
      for (const CAssignment *p : *list)
        if (IndexOf(pickCandidates, p) == pickCandidates.size() || !seen.insert(p).second)
          valid = false;
    if (!valid) {
      ShowMessage("The picked lines could not be taken over; the assignment was not changed.",
                  kAppTitle, MessageIcon::Error);
    } else {
      auto take = [&](CAssignment *p) {
        const std::size_t i = IndexOf(pickCandidates, p);
        return std::move(pickCandidates[i]);
      };
      // nearbyAssignments goes first: AddAssignment may destroy records it names.
      nearbyAssignments.clear();
      for (CAssignment *p : lists.assigned) AddAssignment(take(p), false);
      for (CAssignment *p : lists.removed) AddAssignment(take(p), true);
      assignPending = 1;
      applied = true;
    }
  }
  // The lists are emptied before the redraw so that no view draws a
  // candidate that is about to be destroyed.
  candidateLines.clear();
  nearbyAssignments.clear();
  pickCandidates.clear();
  UpdateAllViews();
  return applied;
}

// ---- Edit ---------------------------------------------------------------

AssignmentDialogLists CKestrelDoc::EditAssignment() const {
  auto sorted = [this](const std::vector<std::unique_ptr<CAssignment>> &list) {
    std::vector<CAssignment *> out;
    out.reserve(list.size());
    if (list.size() <= 1) {
      for (const auto &r : list) out.push_back(r.get());
      return out;
    }
    const int n = static_cast<int>(list.size());
    std::vector<double> key(list.size());
    std::vector<int> order(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) key[i] = std::fabs(AssignmentResidual(*list[i]));
    indexx(n, key.data(), order.data());
    for (int i : order) out.push_back(list[static_cast<std::size_t>(i)].get());
    return out;
  };
  return {sorted(activeAssignments), sorted(inactiveAssignments)};
}

bool CKestrelDoc::ApplyEditAssignment(bool ok, const AssignmentDialogLists &lists) {
  if (!ok) return false;
  // The two lists must be a rearrangement of the records the document holds:
  // each exactly once, nothing added, nothing lost.
  std::unordered_set<const CAssignment *> owned;
  for (const auto *list : {&activeAssignments, &inactiveAssignments})
    for (const auto &r : *list) owned.insert(r.get());
  std::unordered_set<const CAssignment *> seen;
  bool valid = lists.assigned.size() + lists.removed.size() == owned.size();
  for (const auto *list : {&lists.assigned, &lists.removed})
    for (const CAssignment *p : *list)
      if (owned.count(p) == 0 || !seen.insert(p).second) valid = false;
  if (!valid) {
    ShowMessage("The edited assignment could not be taken over; it was left as it was.", kAppTitle,
                MessageIcon::Error);
    return false;
  }
  std::vector<std::unique_ptr<CAssignment>> pool;
  pool.reserve(owned.size());
  for (auto *list : {&activeAssignments, &inactiveAssignments})
    for (auto &r : *list) pool.push_back(std::move(r));
  auto take = [&pool](const CAssignment *p) {
    for (auto &r : pool)
      if (r.get() == p) return std::move(r);
    return std::unique_ptr<CAssignment>();
  };
  std::vector<std::unique_ptr<CAssignment>> active, inactive;
  for (const CAssignment *p : lists.assigned) active.push_back(take(p));
  for (const CAssignment *p : lists.removed) inactive.push_back(take(p));
  activeAssignments = std::move(active);
  inactiveAssignments = std::move(inactive);
  return true;
}

}  // namespace kestrel
