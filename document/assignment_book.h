// The assignment of a document: both record lists, and the state of the
// pick and edit workflows that change them.
//
// CKestrelDoc derives from it, so the lists read as the document's own
// (doc.activeAssignments). The operations here need nothing of the model but
// the number of block quantum numbers of the two state types, which the
// document passes in; the document's own operations (AddAssignment,
// PickNear, ApplyPick, EditAssignment, ...) supply that and add what needs
// the levels, the model or the user.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "document/assignment.h"

namespace kestrel {

class AssignmentBook {
 public:
  // Assigned lines that take part in the fit, and those kept but not fitted.
  std::vector<std::unique_ptr<CAssignment>> activeAssignments;
  std::vector<std::unique_ptr<CAssignment>> inactiveAssignments;
  // Nonzero while picked records wait for their measured position.
  int assignPending = 0;
  // Only while a pick is open: records offered and existing ones nearby (not owned).
  std::vector<CAssignment *> candidateLines;
  std::vector<CAssignment *> nearbyAssignments;
  // Candidates of the open pick, owned here; candidateLines points into it.
  std::vector<std::unique_ptr<CAssignment>> pickCandidates;

  // The record of the same level pair as r (equal columns and equal values
  // of the first nUpperBlockQN / nLowerBlockQN quantum numbers of both
  // levels), searched in activeAssignments first, then inactiveAssignments.
  AssignmentMatch FindPair(const CAssignment &r, int nUpperBlockQN, int nLowerBlockQN);
  // Inserts r into activeAssignments (toInactive false) or
  // inactiveAssignments, replacing or dropping as the pair's current place
  // requires: a pick never demotes an active pair. Takes ownership; a null
  // record is ignored.
  void AddRecord(std::unique_ptr<CAssignment> r, bool toInactive, int nUpperBlockQN,
                 int nLowerBlockQN);
  // Gives every record without a measured position the position measured.
  void PositionPending(double measured);
  // Destroys every record of both lists (and the nearby list of a pick).
  void ClearRecords();
  // Drops active records whose intensity is exactly 0.
  void DeleteZeroIntensities();

  // A pick: ends any open one, then collects the positioned active records
  // whose calculated position lies within tolerance of x as nearby.
  void BeginPick(double x, double tolerance);
  // Offers a candidate record; the pick owns it until it ends.
  void OfferCandidate(std::unique_ptr<CAssignment> r);
  // Takes the dialog's lists over when they hold only this pick's
  // candidates, each once: "assigned" ones into the active list, "removed"
  // ones into the inactive list, and marks them pending. False (nothing
  // added) for lists naming anything else.
  bool TakePick(const AssignmentDialogLists &lists, int nUpperBlockQN, int nLowerBlockQN);
  // Ends the pick: destroys the candidates that entered neither list.
  void EndPick();

  // Both lists, each ordered by ascending key (the edit dialog's order).
  AssignmentDialogLists SortedLists(const std::function<double(const CAssignment &)> &key) const;
  // Makes the lists the new active and inactive lists when they hold every
  // record exactly once; false (nothing changed) otherwise.
  bool Rearrange(const AssignmentDialogLists &lists);
};

}  // namespace kestrel
