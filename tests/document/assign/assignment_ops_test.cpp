// Assignment records: the add/replace rules, the pick and edit workflows,
// positioning, re-tracking after a change of constants, clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>

#include "crossing_fixture.h"
#include "numerics/eigen.h"

namespace kestrel::test {
namespace {

using AssignTest = CrossingDocTest;

// ---- FindAssignment / AddAssignment ---------------------------------------

TEST_F(AssignTest, SamePairMeansEqualColumnsAndBlocksWhateverTheEigenvector) {
  // The stored record and the probe come from the same stick, so they name the same level pair;
  // FindAssignment must still match after the changes made to the probe below.
  doc->activeAssignments.push_back(Record(0, 0, 0, 0));
  auto probe = Record(0, 0, 0, 0);
  // Negating every component gives the same eigenvector up to sign, so the match must survive it.
  for (double &v : probe->upper.vector) v = -v;
  probe->lower.qn[1] = 99;  // labels are not part of the pair
  AssignmentMatch m = doc->FindAssignment(*probe);
  // A match carries the stored record's address and the list that holds it.
  EXPECT_EQ(m.record, doc->activeAssignments[0].get());
  EXPECT_EQ(m.list, AssignmentList::Active);

  // Toggling the lower column between 0 and 1 makes a different pair; it is toggled back at once
  // so the next check changes only the upper block number.
  probe->lower.column = 1 - probe->lower.column;
  EXPECT_FALSE(doc->FindAssignment(*probe));
  probe->lower.column = 1 - probe->lower.column;
  probe->upper.qn[0] = 1;  // another block of the upper state
  EXPECT_FALSE(doc->FindAssignment(*probe));
}

// The six rows of the add/replace rule. The lists start as active
// [P1 (X) P2] and inactive [P3 (X) P4], X being an older positioned record of
// the added pair when `existing` says so. Letters of the expected lists: 1-4
// the other records, N the added record, O the older record.
struct AddCase {
  const char *name;
  // Second argument of AddAssignment: true sends the added record towards the inactive list.
  bool toInactive;
  // Which list holds the older positioned record O of the added pair before the add; None means
  // there is no such record.
  AssignmentList existing;
  // Expected spelling of the active list after the add, one letter per record in list order.
  const char *active;
  const char *inactive;
};
// Lets gtest show a case by its name in test names and failure messages.
void PrintTo(const AddCase &c, std::ostream *os) { *os << c.name; }

class AddAssignmentTable : public CrossingDocTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddAssignmentTable, InsertsReplacesOrDrops) {
  const AddCase &c = GetParam();
  auto others = std::vector<std::unique_ptr<CAssignment>>();
  // Four records from level pairs other than (0,0,0,0), so none of them can match the added
  // record.
  others.push_back(Record(0, 0, 0, 1));
  others.push_back(Record(0, 1, 0, 0));
  others.push_back(Record(1, 0, 1, 0));
  others.push_back(Record(1, 1, 1, 1));
  // O is positioned and given a measured frequency so the test can tell whether it was kept or
  // replaced.
  auto old = Record(0, 0, 0, 0);
  old->positioned = 1;
  old->measuredFrequency = 22600.5;
  std::map<const CAssignment *, char> letter;
  // Records 1 to 4 get the letters '1' to '4' in creation order.
  for (int i = 0; i < 4; ++i) letter[others[static_cast<std::size_t>(i)].get()] = "1234"[i];
  letter[old.get()] = 'O';

  // O, when present, sits between two other records, so a replacement in place shows up mid-list
  // rather than at the end.
  doc->activeAssignments.push_back(std::move(others[0]));
  if (c.existing == AssignmentList::Active) doc->activeAssignments.push_back(std::move(old));
  doc->activeAssignments.push_back(std::move(others[1]));
  doc->inactiveAssignments.push_back(std::move(others[2]));
  if (c.existing == AssignmentList::Inactive) doc->inactiveAssignments.push_back(std::move(old));
  doc->inactiveAssignments.push_back(std::move(others[3]));

  auto added = Record(0, 0, 0, 0);
  letter[added.get()] = 'N';
  // The letter map keys on raw pointers, which still identify the records after ownership moves
  // into the document.
  doc->AddAssignment(std::move(added), c.toInactive);

  // Spells a list as its records' letters; a pointer the map does not know gives '?' and so fails
  // the comparison.
  auto spell = [&](const std::vector<std::unique_ptr<CAssignment>> &list) {
    std::string s;
    for (const auto &r : list) s += letter.count(r.get()) ? letter[r.get()] : '?';
    return s;
  };
  EXPECT_EQ(spell(doc->activeAssignments), c.active);
  EXPECT_EQ(spell(doc->inactiveAssignments), c.inactive);
  for (const auto *list : {&doc->activeAssignments, &doc->inactiveAssignments})
    for (const auto &r : *list) {
      // A new record waits for the next positioning click; a kept one keeps
      // its measured position.
      if (letter[r.get()] == 'N') {
        EXPECT_EQ(r->positioned, 0);
      }
      if (letter[r.get()] == 'O') {
        EXPECT_EQ(r->measuredFrequency, 22600.5);
      }
    }
}

// Reading the rows: a new pair is appended to its target list; the same pair already in that list
// is replaced in its slot; an inactive O is removed when the pair is added as active, N going to
// the end (12N, 34); an inactive add never touches an active O, so N is dropped and O stays (1O2).
INSTANTIATE_TEST_SUITE_P(
    Rules, AddAssignmentTable,
    ::testing::Values(
        AddCase{"ActiveNew", false, AssignmentList::None, "12N", "34"},
        AddCase{"ActiveReplacesInPlace", false, AssignmentList::Active, "1N2", "34"},
        AddCase{"ActivePromotesFromInactive", false, AssignmentList::Inactive, "12N", "34"},
        AddCase{"InactiveNew", true, AssignmentList::None, "12", "34N"},
        AddCase{"InactiveReplacesInPlace", true, AssignmentList::Inactive, "12", "3N4"},
        AddCase{"InactiveNeverDemotesActive", true, AssignmentList::Active, "1O2", "34"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Pick and positioning ---------------------------------------------------

TEST_F(AssignTest, RecordsPickedTogetherShareOneMeasuredFrequency) {
  // Lines near 99 and 100 (ground block 0 to excited block 0 rank 0).
  const AssignmentDialogLists lists = doc->PickNear(99.5, 1.2);
  // Both sticks, near 99 and near 100, lie within 1.2 of 99.5, so each yields a candidate; nothing
  // is offered for removal because no record exists yet.
  ASSERT_EQ(lists.assigned.size(), 2u);
  EXPECT_TRUE(lists.removed.empty());
  // The document keeps the same candidate pointers it hands to the dialog.
  EXPECT_EQ(doc->candidateLines, lists.assigned);
  EXPECT_GT(redraws, 0);
  // Candidates keep the stick-list order and carry the lines' frequencies.
  EXPECT_LT(std::fabs(lists.assigned[0]->calcFrequency - 99.5), 1.2);
  // A candidate starts unpositioned; only a later positioning click gives it a measured frequency.
  EXPECT_EQ(lists.assigned[0]->positioned, 0);

  // Accepting moves both candidates into the active list, empties the candidate lists and sets
  // assignPending.
  ASSERT_TRUE(doc->ApplyPick(true, lists));
  EXPECT_EQ(doc->assignPending, 1);
  EXPECT_TRUE(doc->candidateLines.empty());
  EXPECT_TRUE(doc->pickCandidates.empty());
  ASSERT_EQ(doc->activeAssignments.size(), 2u);

  doc->assignPending = 0;
  // One click positions every waiting record at once: each gets 99.75 plus Te and is marked
  // positioned, so both share one measured frequency.
  doc->SetMeasuredFrequency(99.75);
  for (const auto &r : doc->activeAssignments) {
    EXPECT_EQ(r->positioned, 1);
    EXPECT_EQ(r->measuredFrequency, 99.75 + doc->Te);
  }
  // A later click positions nothing that is already positioned.
  doc->SetMeasuredFrequency(50.0);
  // Still 99.75 + Te: the click at 50 finds no unpositioned record to change.
  EXPECT_EQ(doc->activeAssignments[1]->measuredFrequency, 99.75 + doc->Te);
}

TEST_F(AssignTest, PositioningAddsTeOnlyInElectronicMode) {
  struct Case {
    int microwave;
    double x;
    double expected;
  };
  // Worked cases with Te = 22500: microwave 0 stores 1.25 + 22500 = 22501.25, microwave 1 stores
  // 1.25 unchanged.
  for (const Case &c : {Case{0, 1.25, 1.25 + 22500.0}, Case{1, 1.25, 1.25}}) {
    doc->microwave = c.microwave;
    doc->Te = 22500.0;
    doc->inactiveAssignments.clear();
    // The waiting record sits in the inactive list, so positioning also reaches inactive records.
    doc->inactiveAssignments.push_back(Record(0, 0, 0, 0));
    doc->SetMeasuredFrequency(c.x);
    EXPECT_EQ(doc->inactiveAssignments[0]->measuredFrequency, c.expected) << c.microwave;
    EXPECT_EQ(doc->inactiveAssignments[0]->positioned, 1);
  }
}

TEST_F(AssignTest, PickWithoutNearbyLineOpensNothing) {
  // A positioned record lies at 300 but no stick does; a nearby record alone opens no dialog, so
  // the lists stay empty and no redraw is requested.
  auto positioned = Record(0, 0, 0, 0);
  positioned->positioned = 1;
  positioned->calcFrequency = 300.0;  // as if the constants had moved it there
  doc->activeAssignments.push_back(std::move(positioned));
  const AssignmentDialogLists lists = doc->PickNear(300.0, 0.5);
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(doc->nearbyAssignments.empty());
  EXPECT_TRUE(doc->candidateLines.empty());
  EXPECT_EQ(redraws, 0);
}

TEST_F(AssignTest, NearbyListsOnlyPositionedActiveRecordsStrictlyInside) {
  const CTransition *line = Line(0, 0, 0, 0);  // near 100
  ASSERT_NE(line, nullptr);
  const double x = line->frequency;
  auto positioned = Record(0, 0, 0, 0);
  positioned->positioned = 1;
  auto waiting = Record(0, 1, 0, 0);
  waiting->calcFrequency = x;  // unpositioned: not offered as nearby
  auto atEdge = Record(1, 0, 0, 0);
  atEdge->positioned = 1;
  atEdge->calcFrequency = x + 0.3;
  // Built by the same subtraction as a distance from x, so the record lies exactly at the
  // tolerance rather than inside it by rounding.
  const double tolerance = atEdge->calcFrequency - x;  // exactly at the edge
  const CAssignment *expected = positioned.get();
  doc->activeAssignments.push_back(std::move(positioned));
  doc->activeAssignments.push_back(std::move(waiting));
  doc->activeAssignments.push_back(std::move(atEdge));
  // Only the stick at x lies within 0.3, giving one candidate; of the three records only the
  // positioned one at distance 0 counts as nearby.
  EXPECT_EQ(doc->PickNear(x, tolerance).assigned.size(), 1u);
  ASSERT_EQ(doc->nearbyAssignments.size(), 1u);
  EXPECT_EQ(doc->nearbyAssignments[0], expected);
  // Cancelling, even with empty lists, also empties the nearby list.
  doc->ApplyPick(false, {});
  EXPECT_TRUE(doc->nearbyAssignments.empty());
}

TEST_F(AssignTest, CancelledPickAddsNothing) {
  const AssignmentDialogLists lists = doc->PickNear(99.5, 1.2);
  ASSERT_FALSE(lists.empty());
  // Cancel returns false, leaves both assignment lists untouched and still drops the candidates.
  EXPECT_FALSE(doc->ApplyPick(false, lists));
  EXPECT_TRUE(doc->activeAssignments.empty());
  EXPECT_TRUE(doc->inactiveAssignments.empty());
  EXPECT_EQ(doc->assignPending, 0);
  EXPECT_TRUE(doc->candidateLines.empty());
  EXPECT_TRUE(doc->pickCandidates.empty());
}

TEST_F(AssignTest, PickSplitBetweenAssignedAndRemovedFillsBothLists) {
  AssignmentDialogLists lists = doc->PickNear(99.5, 1.2);
  ASSERT_EQ(lists.assigned.size(), 2u);
  // Moving the first candidate to the removed side before accepting sends it to the inactive list
  // while the other goes active.
  CAssignment *moved = lists.assigned[0];
  lists.removed.push_back(moved);
  lists.assigned.erase(lists.assigned.begin());
  ASSERT_TRUE(doc->ApplyPick(true, lists));
  ASSERT_EQ(doc->activeAssignments.size(), 1u);
  ASSERT_EQ(doc->inactiveAssignments.size(), 1u);
  EXPECT_EQ(doc->inactiveAssignments[0].get(), moved);
}

TEST_F(AssignTest, PickListsNamingForeignRecordsAreRefused) {
  // Owned by the test and never by the document, so naming it in the lists must be refused.
  auto foreign = Record(1, 1, 1, 1);
  enum Fault { kTwice, kStranger };
  for (Fault fault : {kTwice, kStranger}) {
    host.messages.Clear();
    AssignmentDialogLists lists = doc->PickNear(99.5, 1.2);
    ASSERT_EQ(lists.assigned.size(), 2u);
    // kTwice names one candidate in both lists; kStranger adds a record that was not among the
    // candidates.
    if (fault == kTwice)
      lists.removed.push_back(lists.assigned[0]);
    else
      lists.assigned.push_back(foreign.get());
    // A refused pick posts one message, adds nothing, leaves assignPending at 0 and still drops
    // the candidates.
    EXPECT_FALSE(doc->ApplyPick(true, lists));
    EXPECT_EQ(host.messages.messages.size(), 1u);
    EXPECT_TRUE(doc->activeAssignments.empty());
    EXPECT_TRUE(doc->inactiveAssignments.empty());
    EXPECT_EQ(doc->assignPending, 0);
    EXPECT_TRUE(doc->pickCandidates.empty());
  }
}

TEST_F(AssignTest, NoPickWhilePositionsArePending) {
  // While positions are pending, a pick returns empty lists and marks no candidates.
  doc->assignPending = 1;
  EXPECT_TRUE(doc->PickNear(99.5, 1.2).empty());
  EXPECT_TRUE(doc->candidateLines.empty());
}

// ---- Edit ----------------------------------------------------------------------

TEST_F(AssignTest, EditOpensSortedByResidualAndAppliesOnlyOnOk) {
  // Ordered by absolute value these are 0.1, 0.2, 0.3, which differs from insertion order, so the
  // sort is visible.
  const double residuals[] = {0.3, -0.1, 0.2};
  const int blocks[][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}};
  std::vector<const CAssignment *> byInsertion;
  for (int i = 0; i < 3; ++i) {
    auto r = Record(blocks[i][0], blocks[i][1], blocks[i][2], blocks[i][3]);
    r->positioned = 1;
    // Setting measured = calc + Te - residual makes AssignmentResidual report residuals[i], as
    // checked for -0.1 below.
    r->measuredFrequency = r->calcFrequency + doc->Te - residuals[i];
    byInsertion.push_back(r.get());
    doc->activeAssignments.push_back(std::move(r));
  }
  auto inactive = Record(1, 1, 1, 1);
  const CAssignment *inactivePtr = inactive.get();
  doc->inactiveAssignments.push_back(std::move(inactive));

  AssignmentDialogLists lists = doc->EditAssignment();
  // Only the three active records appear on the assigned side, ordered by absolute residual.
  ASSERT_EQ(lists.assigned.size(), 3u);
  EXPECT_EQ(lists.assigned[0], byInsertion[1]);  // |-0.1|
  EXPECT_EQ(lists.assigned[1], byInsertion[2]);  // 0.2
  EXPECT_EQ(lists.assigned[2], byInsertion[0]);  // 0.3
  // Measured positions near 22600 carry rounding of a few 1e-12.
  EXPECT_NEAR(doc->AssignmentResidual(*lists.assigned[0]), -0.1, 1e-9);

  // Cancel returns false and keeps the insertion order.
  EXPECT_FALSE(doc->ApplyEditAssignment(false, lists));
  EXPECT_EQ(doc->activeAssignments[0].get(), byInsertion[0]);

  // Move the worst line to "Removed" and accept.
  lists.removed.push_back(lists.assigned.back());
  lists.assigned.pop_back();
  // Accepting rewrites the active list in the dialog's sorted order and appends the removed record
  // after the existing inactive one.
  ASSERT_TRUE(doc->ApplyEditAssignment(true, lists));
  ASSERT_EQ(doc->activeAssignments.size(), 2u);
  EXPECT_EQ(doc->activeAssignments[0].get(), byInsertion[1]);
  EXPECT_EQ(doc->activeAssignments[1].get(), byInsertion[2]);
  ASSERT_EQ(doc->inactiveAssignments.size(), 2u);
  EXPECT_EQ(doc->inactiveAssignments[0].get(), inactivePtr);
  EXPECT_EQ(doc->inactiveAssignments[1].get(), byInsertion[0]);

  // Lists that lose a record are refused; the document keeps its own.
  AssignmentDialogLists lossy = doc->EditAssignment();
  // Dropping the last removed entry leaves the lists one record short of the document's four.
  lossy.removed.pop_back();
  EXPECT_FALSE(doc->ApplyEditAssignment(true, lossy));
  // Messages were never cleared in this test, so this single message is the refusal's.
  EXPECT_EQ(host.messages.messages.size(), 1u);
  EXPECT_EQ(doc->activeAssignments.size() + doc->inactiveAssignments.size(), 4u);
}

// ---- Re-tracking ----------------------------------------------------------------

TEST_F(AssignTest, RetrackFollowsAConstantChangeIntoCalcFrequencyAndEnergies) {
  // One record per list, so re-tracking is shown for inactive records as well as active ones.
  doc->activeAssignments.push_back(Record(1, 1, 0, 0));
  doc->inactiveAssignments.push_back(Record(0, 0, 1, 1));
  // Shifts every excited level by 0.5 and sets the ground block step to 5.25, which moves only
  // block-1 ground levels.
  doc->excitedConst[0] += 0.5;
  doc->groundConst[3] = 5.25;
  ASSERT_TRUE(doc->Calculate());
  struct Expect {
    const CAssignment *r;
    int bg, rg, bx, rx;
  };
  for (const Expect &e : {Expect{doc->activeAssignments[0].get(), 1, 1, 0, 0},
                          Expect{doc->inactiveAssignments[0].get(), 0, 0, 1, 1}}) {
    const double lower = CrossingEnergy(doc->groundConst, e.bg, e.rg);
    const double upper = CrossingEnergy(doc->excitedConst, e.bx, e.rx);
    EXPECT_NEAR(e.r->lower.energy, lower, kRounding);
    EXPECT_NEAR(e.r->upper.energy, upper, kRounding);
    EXPECT_NEAR(e.r->calcFrequency, upper - lower, kRounding);
    // Intensity is p[8] whenever the upper energy exceeds the lower, and p[8] is still at its
    // starting value here.
    EXPECT_EQ(e.r->intensity, 1.0);
  }
}

// A ground level of basis-0 character in block 0 (rank 0 while the splitting
// c1 is +1) after c1 has turned to -1, which makes the two levels cross.
struct CrossCase {
  const char *name;
  CaptureMode mode;
  int rank;
  int label;  // basis function that dominates the captured eigenvector
};
void PrintTo(const CrossCase &c, std::ostream *os) { *os << c.name; }

class CaptureOnCrossing : public CrossingDocTest,
                          public ::testing::WithParamInterface<CrossCase> {};

TEST_P(CaptureOnCrossing, RecordFindsItsLevelByMode) {
  const CrossCase &c = GetParam();
  doc->activeAssignments.push_back(Record(0, 0, 0, 0));
  // Copy of the lower level before the change, for the column check in Default mode.
  const CState before = doc->activeAssignments[0]->lower;
  ASSERT_EQ(before.qn[1], 0);
  doc->captureMode = static_cast<int>(c.mode);
  // With the split at -1 the basis-1 diagonal falls below the basis-0 one, so the two block-0
  // levels trade order.
  doc->groundConst[1] = -1.0;
  ASSERT_TRUE(doc->Calculate());

  const CAssignment &r = *doc->activeAssignments[0];
  const CState &level = r.lower;
  EXPECT_EQ(level.rank, c.rank);
  EXPECT_EQ(level.qn[1], c.label);
  // The captured pair (energy, vector) is an eigenpair of the new block,
  // whichever column it came from: H v = E v.
  const std::vector<double> &k = doc->groundConst;
  // The plug-in's block-0 matrix; the block-step term vanishes for b = 0.
  const double h[2][2] = {{k[0], k[2]}, {k[2], k[0] + k[1]}};
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(h[i][0] * level.vector[0] + h[i][1] * level.vector[1],
                level.energy * level.vector[i], kRounding);
  const int energyRank = c.label == 1 ? 0 : 1;  // basis 1 is now the lower level
  EXPECT_NEAR(level.energy, CrossingEnergy(k, 0, energyRank), kRounding);
  if (c.mode == CaptureMode::Default) {
    EXPECT_EQ(level.column, before.column);
  }
  // The record's line frequency follows the recaptured lower energy.
  EXPECT_NEAR(r.calcFrequency, r.upper.energy - level.energy, kRounding);
}

INSTANTIATE_TEST_SUITE_P(Modes, CaptureOnCrossing,
                         ::testing::Values(
                             // Keeps rank 0 and so moves to the other eigenvector.
                             CrossCase{"EnergyOrdered", CaptureMode::EnergyOrdered, 0, 1},
                             // Follows its eigenvector up; the rank follows.
                             CrossCase{"WavefunctionSquare", CaptureMode::WavefunctionSquare, 1, 0},
                             // Follows its eigenvector up, the old rank stays.
                             CrossCase{"WavefunctionLinear", CaptureMode::WavefunctionLinear, 0,
                                       0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AssignTest, DefaultCaptureKeepsTheColumnThroughACrossing) {
  doc->activeAssignments.push_back(Record(0, 0, 0, 0));
  const int column = doc->activeAssignments[0]->lower.column;
  doc->captureMode = static_cast<int>(CaptureMode::Default);
  doc->groundConst[1] = -1.0;
  ASSERT_TRUE(doc->Calculate());
  const CState &level = doc->activeAssignments[0]->lower;
  EXPECT_EQ(level.column, column);
  // Rank and labels describe whatever eigenpair the solver put there.
  const double lowest = CrossingEnergy(doc->groundConst, 0, 0);
  // The two eigenvalues lie about 1 apart, so 1e-9 tells them apart safely.
  EXPECT_EQ(level.rank, std::fabs(level.energy - lowest) < 1e-9 ? 0 : 1);
  // The label is the basis index of the larger absolute component.
  EXPECT_EQ(level.qn[1], std::fabs(level.vector[1]) > std::fabs(level.vector[0]) ? 1 : 0);
}

TEST_F(AssignTest, ZeroIntensityRecordsStayUntilDeletedFromTheActiveListOnly) {
  doc->activeAssignments.push_back(Record(0, 0, 0, 0));
  doc->activeAssignments.push_back(Record(0, 1, 0, 0));
  doc->inactiveAssignments.push_back(Record(1, 0, 0, 0));
  // Both records still have intensity 1, so nothing is removed.
  doc->DeleteZeroIntensities();  // nothing is zero yet
  EXPECT_EQ(doc->activeAssignments.size(), 2u);

  doc->params[8] = 0.0;  // every strength 0
  ASSERT_TRUE(doc->Calculate());
  // Calculate keeps zero-intensity records; only DeleteZeroIntensities drops them, and only from
  // the active list.
  EXPECT_EQ(doc->activeAssignments.size(), 2u);
  EXPECT_EQ(doc->activeAssignments[0]->intensity, 0.0);
  doc->DeleteZeroIntensities();
  EXPECT_TRUE(doc->activeAssignments.empty());
  EXPECT_EQ(doc->inactiveAssignments.size(), 1u);
}

TEST_F(AssignTest, RecordsThatDoNotFitTheModelAreLeftAlone) {
  auto damaged = Record(0, 0, 0, 0);
  damaged->upper.size = 40;  // the plug-in would fill a 40 x 40 matrix
  damaged->upper.vector.assign(40, 0.0);
  damaged->calcFrequency = 123.0;
  doc->activeAssignments.push_back(std::move(damaged));
  // Calculate still succeeds, but the mismatched record keeps its stale calcFrequency instead of
  // being re-tracked.
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->activeAssignments[0]->calcFrequency, 123.0);
}

// ---- Clear, status, labels ---------------------------------------------------------

TEST_F(AssignTest, ClearAssignmentAsksAndObeys) {
  struct Case {
    bool ask;
    bool answer;
    bool cleared;
  };
  // Cases: asked and refused keeps both lists and returns false; asked and confirmed clears; not
  // asked clears without any question.
  for (const Case &c :
       {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
    doc->activeAssignments.push_back(Record(0, 0, 0, 0));
    doc->inactiveAssignments.push_back(Record(0, 1, 0, 0));
    host.messages.Clear();
    // The recording host answers the next question with c.answer.
    host.messages.answers = {c.answer};
    EXPECT_EQ(doc->ClearAssignment(c.ask), c.cleared);
    EXPECT_EQ(doc->activeAssignments.empty(), c.cleared);
    EXPECT_EQ(doc->inactiveAssignments.empty(), c.cleared);
    ASSERT_EQ(host.messages.questions.size(), c.ask ? 1u : 0u);
    if (c.ask) {
      EXPECT_EQ(host.messages.questions[0].text, "Do you really want to remove all assignments?");
      EXPECT_EQ(host.messages.questions[0].caption, "WARNING: CLEAR ASSIGNMENT");
      EXPECT_EQ(host.messages.questions[0].icon, MessageIcon::Error);
    }
    // Empties whatever a refused clear left, so each case starts from one record per list.
    doc->activeAssignments.clear();
    doc->inactiveAssignments.clear();
  }
}

TEST_F(AssignTest, AssignmentStatusNamesTheListHoldingTheSameLevels) {
  const CTransition *active = Line(0, 0, 0, 0);
  const CTransition *inactive = Line(0, 1, 0, 0);
  const CTransition *free = Line(1, 0, 0, 0);
  ASSERT_TRUE(active && inactive && free);
  auto a = doc->BuildAssignment(*active);
  // Status prints the measured frequency with five decimals: 22600.123456 becomes 22600.12346.
  a->measuredFrequency = 22600.123456;
  auto r = doc->BuildAssignment(*inactive);
  r->measuredFrequency = 22599.5;
  doc->activeAssignments.push_back(std::move(a));
  doc->inactiveAssignments.push_back(std::move(r));
  // Looks up the two levels a stick joins and asks which list, if any, holds a record of that
  // level pair.
  auto status = [&](const CTransition *t) {
    return doc->AssignmentStatus(*doc->groundLevels[static_cast<std::size_t>(t->groundIndex)],
                                 *doc->excitedLevels[static_cast<std::size_t>(t->excitedIndex)]);
  };
  EXPECT_EQ(status(active), " a 22600.12346");
  EXPECT_EQ(status(inactive), " r 22599.50000");
  // No record names the free stick's levels, so the status is empty.
  EXPECT_EQ(status(free), "");
  // Same level means the same eigenvector too: a record whose snapshot has
  // drifted no longer names the level.
  doc->activeAssignments[0]->lower.vector[0] += 1e-12;  // any change at all
  EXPECT_EQ(status(active), "");
}

TEST_F(AssignTest, DominantLabelsTakeTheFirstLargestComponent) {
  // Label rows: basis function k carries label 10 + k in its first slot.
  int row0[] = {10};
  int row1[] = {11};
  int row2[] = {12};
  int *rows[] = {row0, row1, row2};
  struct Case {
    std::vector<double> vector;
    int label;
  };
  // The largest absolute component picks the label and the first wins a tie: index 1 gives 11, 0.6
  // against -0.6 gives 10, all zeros give 10, 0.5 against -0.5 gives 11.
  for (const Case &c : {Case{{0.1, -0.9, 0.3}, 11}, Case{{0.6, -0.6, 0.5}, 10},
                        Case{{0.0, 0.0, 0.0}, 10}, Case{{0.2, 0.5, -0.5}, 11}}) {
    CState level(2, 3);
    level.vector = c.vector;
    // qn[0] = 4 must survive; only qn[1] receives the label.
    level.qn = {4, -1};
    doc->DominantLabels(level, 0, rows);
    EXPECT_EQ(level.qn, (std::vector<int>{4, c.label}));
  }
}

}  // namespace
}  // namespace kestrel::test
