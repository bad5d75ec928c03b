// The record lists and the pick and edit workflows on them.
#include "document/assignment_book.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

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

AssignmentMatch AssignmentBook::FindPair(const CAssignment &r, int nUpperBlockQN,
                                         int nLowerBlockQN) {
  auto search = [&](std::vector<std::unique_ptr<CAssignment>> &list,
                    AssignmentList which) -> AssignmentMatch {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CAssignment &s = *list[i];
      if (s.upper.column == r.upper.column && s.lower.column == r.lower.column &&
          SameBlock(s.upper.qn, r.upper.qn, nUpperBlockQN) &&
          SameBlock(s.lower.qn, r.lower.qn, nLowerBlockQN))
        return {list[i].get(), which, i};
    }
    return {};
  };
  if (auto m = search(activeAssignments, AssignmentList::Active)) return m;
  return search(inactiveAssignments, AssignmentList::Inactive);
}

void AssignmentBook::AddRecord(std::unique_ptr<CAssignment> r, bool toInactive, int nUpperBlockQN,
                               int nLowerBlockQN) {
  if (!r) return;
  const AssignmentMatch found = FindPair(*r, nUpperBlockQN, nLowerBlockQN);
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

void AssignmentBook::PositionPending(double measured) {
  for (auto *list : {&inactiveAssignments, &activeAssignments})
    for (auto &r : *list)
      if (r->positioned == 0) {
        r->measuredFrequency = measured;
        r->positioned = 1;
      }
}

void AssignmentBook::ClearRecords() {
  nearbyAssignments.clear();
  activeAssignments.clear();
  inactiveAssignments.clear();
}

void AssignmentBook::DeleteZeroIntensities() {
  auto isZero = [](const std::unique_ptr<CAssignment> &r) { return r->intensity == 0.0; };
  auto &nearby = nearbyAssignments;
  nearby.erase(std::remove_if(nearby.begin(), nearby.end(),
                              [](const CAssignment *r) { return r->intensity == 0.0; }),
               nearby.end());
  activeAssignments.erase(
      std::remove_if(activeAssignments.begin(), activeAssignments.end(), isZero),
      activeAssignments.end());
}

// ---- Pick ---------------------------------------------------------------

void AssignmentBook::BeginPick(double x, double tolerance) {
  // A pick left open (its dialog never answered) ends here without effect.
  EndPick();
  for (const auto &r : activeAssignments)
    if (r->positioned != 0 && std::fabs(r->calcFrequency - x) < tolerance)
      nearbyAssignments.push_back(r.get());
}

void AssignmentBook::OfferCandidate(std::unique_ptr<CAssignment> r) {
  if (!r) return;
  candidateLines.push_back(r.get());
  pickCandidates.push_back(std::move(r));
}

bool AssignmentBook::TakePick(const AssignmentDialogLists &lists, int nUpperBlockQN,
                              int nLowerBlockQN) {
  // The dialog only moves the candidates it was given: anything else in its
  // lists (a stale or foreign pointer, a record listed twice) would let the
  // document own a record twice or one it does not hold.
  std::unordered_set<const CAssignment *> seen;
  for (const auto *list : {&lists.assigned, &lists.removed})
    for (const CAssignment *p : *list)
      if (IndexOf(pickCandidates, p) == pickCandidates.size() || !seen.insert(p).second)
        return false;
  auto take = [&](CAssignment *p) {
    const std::size_t i = IndexOf(pickCandidates, p);
    return std::move(pickCandidates[i]);
  };
  // nearbyAssignments goes first: AddRecord may destroy records it names.
  nearbyAssignments.clear();
  for (CAssignment *p : lists.assigned) AddRecord(take(p), false, nUpperBlockQN, nLowerBlockQN);
  for (CAssignment *p : lists.removed) AddRecord(take(p), true, nUpperBlockQN, nLowerBlockQN);
  assignPending = 1;
  return true;
}

void AssignmentBook::EndPick() {
  candidateLines.clear();
  nearbyAssignments.clear();
  pickCandidates.clear();
}

// ---- Edit ---------------------------------------------------------------

AssignmentDialogLists AssignmentBook::SortedLists(
    const std::function<double(const CAssignment &)> &key) const {
  auto sorted = [&key](const std::vector<std::unique_ptr<CAssignment>> &list) {
    std::vector<CAssignment *> out;
    out.reserve(list.size());
    if (list.size() <= 1) {
      for (const auto &r : list) out.push_back(r.get());
      return out;
    }
    // The host's index sort decides the order of equal keys, as it always has.
    const int n = static_cast<int>(list.size());
    std::vector<double> keys(list.size());
    std::vector<int> order(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keys[i] = key(*list[i]);
    indexx(n, keys.data(), order.data());
    for (int i : order) out.push_back(list[static_cast<std::size_t>(i)].get());
    return out;
  };
  return {sorted(activeAssignments), sorted(inactiveAssignments)};
}

bool AssignmentBook::Rearrange(const AssignmentDialogLists &lists) {
  // The two lists must be a rearrangement of the records held: each exactly
  // once, nothing added, nothing lost.
  std::unordered_set<const CAssignment *> owned;
  for (const auto *list : {&activeAssignments, &inactiveAssignments})
    for (const auto &r : *list) owned.insert(r.get());
  std::unordered_set<const CAssignment *> seen;
  if (lists.assigned.size() + lists.removed.size() != owned.size()) return false;
  for (const auto *list : {&lists.assigned, &lists.removed})
    for (const CAssignment *p : *list)
      if (owned.count(p) == 0 || !seen.insert(p).second) return false;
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
