// The Loomis-Wood series: reading a series, finding its members, and the
// click rules that assign, move and remove them, on a synthetic asymmetric-
// top band whose measured trace was made with other constants.
#include "app/loomis_wood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/assign_lines.h"
#include "fit/fit.h"
#include "loomis_wood_support.h"

namespace kestrel::test {
namespace {

constexpr const char *kSeries = "branch R; J'' runs from 1 to 12; Ex: Ka AND 0 0; Gr: Ka AND 0 0";

class LoomisWoodTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
  app::LoomisWoodSeries series;

  void SetUp() override {
    doc = MakeBand(host, {});
    ASSERT_TRUE(doc) << "the multi-state model did not calculate";
    std::string error;
    ASSERT_TRUE(app::ParseSeries(*doc, kSeries, series, error)) << error;
  }

  // J, Ka, Kc of one level of a member (after the band number).
  static std::vector<int> JKaKc(const std::vector<int> &qn) {
    return {qn.begin() + 1, qn.begin() + 4};
  }
};

TEST_F(LoomisWoodTest, SeriesTextsAreReadOrRefusedWithTheReason) {
  struct Case {
    const char *text;
    const char *error;  // empty: accepted
  } cases[] = {
      {kSeries, ""},
      {"branch P; J\" runs from 2 to 5; Gr: Band No. OR 1 1; half-width 0.02", ""},
      {"branch Q; J'' runs from 1 to 3; Ex: Kc not used 0 0", ""},
      {"branch R", "the series needs its range"},
      {"J'' runs from 1 to 3", "the series needs its branch"},
      {"branch S; J'' runs from 1 to 3", "the branch is P, Q or R"},
      {"branch R; J'' runs from 5 to 3", "J'' runs from a value to a larger one"},
      {"branch R; J'' runs from 1.5 to 3", "with values J'' can take"},
      {"branch R; J'' runs from 1 to 3; Ex: Kx AND 0 0", "the upper level has no quantum number"},
      {"branch R; J'' runs from 1 to 3; Gr: Ka XOR 0 0", "the logic of a constraint"},
      {"branch R; J'' runs from 1 to 3; Gr: Ka AND 0", "name logic max min"},
      {"branch R; J'' runs from 1 to 3; half-width -1", "the half-width is a positive number"},
      {"branch R; J'' runs from 1 to 3; colour red", "not a part of a series"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    app::LoomisWoodSeries s;
    std::string error;
    const bool ok = app::ParseSeries(*doc, c.text, s, error);
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << error;
      // The text written back reads back to the same series.
      app::LoomisWoodSeries again;
      ASSERT_TRUE(app::ParseSeries(*doc, app::SeriesText(*doc, s), again, error)) << error;
      EXPECT_EQ(app::SeriesText(*doc, again), app::SeriesText(*doc, s));
      EXPECT_EQ(again.deltaJ, s.deltaJ);
      EXPECT_EQ(again.jFrom, s.jFrom);
      EXPECT_EQ(again.jTo, s.jTo);
      EXPECT_EQ(again.constraints.upperLogic, s.constraints.upperLogic);
      EXPECT_EQ(again.constraints.groundMax, s.constraints.groundMax);
      EXPECT_EQ(again.halfWidth, s.halfWidth);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST_F(LoomisWoodTest, MembersAreTheSeriesLinesInJOrderAtTheirCalculatedPositions) {
  const auto members = app::FindMembers(*doc, series);
  ASSERT_EQ(members.size(), 12u);
  for (std::size_t k = 0; k < members.size(); ++k) {
    const app::LoomisWoodMember &m = members[k];
    SCOPED_TRACE(k);
    const int j = static_cast<int>(k) + 1;
    EXPECT_EQ(m.jLower, j);
    // R branch of Ka = 0: J' = J'' + 1, Kc = J on both levels.
    EXPECT_EQ(JKaKc(m.lowerQN), (std::vector<int>{j, 0, j}));
    EXPECT_EQ(JKaKc(m.upperQN), (std::vector<int>{j + 1, 0, j + 1}));
    const CTransition &t = doc->transitions[static_cast<std::size_t>(m.transition)];
    EXPECT_DOUBLE_EQ(m.calculated, t.frequency + doc->Te);
    // Near the symmetric-top limit an R line lies at about
    // Te + 2 B'(J + 1) + (B' - B'') J (J + 1), with B the mean of B and C.
    const double bu = (0.0302 + 0.0288) / 2, bl = (0.031 + 0.029) / 2;
    const double approx = 22480.0 + 2 * bu * (j + 1) + (bu - bl) * j * (j + 1);
    EXPECT_NEAR(m.calculated, approx, 0.002 * (j + 1));
  }
  EXPECT_EQ(app::MemberLabel(*doc, members[7]), "1 9 0 9 - 1 8 0 8");

  // The P branch of the same sub-band starts at J'' = 1 as well (J' = 0).
  app::LoomisWoodSeries p = series;
  p.deltaJ = -1;
  const auto pMembers = app::FindMembers(*doc, p);
  ASSERT_FALSE(pMembers.empty());
  for (const auto &m : pMembers) EXPECT_EQ(m.upperQN[1], m.lowerQN[1] - 1);
  EXPECT_LT(pMembers.back().calculated, 22480.0);
}

TEST_F(LoomisWoodTest, MembersFollowTheConstantsAndTheHalfWidthFollowsTheDopplerWidth) {
  const auto before = app::FindMembers(*doc, series);
  doc->excitedConst[kConstB] += 0.0001;
  doc->excitedConst[kConstC] += 0.0001;
  ASSERT_TRUE(doc->Calculate());
  const auto after = app::FindMembers(*doc, series);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    const int j = after[k].jLower;
    // Raising B' and C' by d moves R(J) by about d (J + 1)(J + 2).
    EXPECT_NEAR(after[k].calculated - before[k].calculated, 0.0001 * (j + 1) * (j + 2),
                0.00002 * (j + 1) * (j + 2));
  }
  EXPECT_DOUBLE_EQ(app::HalfWidthOf(*doc, series), 20 * kLineWidth);
  doc->params[1] = 0.0;
  doc->params[2] = 0.003;
  EXPECT_DOUBLE_EQ(app::HalfWidthOf(*doc, series), 20 * 0.003);
  series.halfWidth = 0.25;
  EXPECT_DOUBLE_EQ(app::HalfWidthOf(*doc, series), 0.25);
}

// The record a double click on the line, the pick dialog's OK with that line
// kept and a plain click at the measured position make, written out with
// the document's own operations.
std::unique_ptr<CAssignment> PickDialogRecord(CKestrelDoc &doc, int transition, double measured) {
  const CTransition t = doc.transitions[static_cast<std::size_t>(transition)];
  AssignmentDialogLists offered = doc.PickNear(t.frequency, 1e-9);
  AssignmentDialogLists kept;
  for (CAssignment *r : offered.assigned)
    if (r->calcFrequency == t.frequency) kept.assigned.push_back(r);
  EXPECT_EQ(kept.assigned.size(), 1u);
  EXPECT_TRUE(doc.ApplyPick(true, kept));
  doc.SetMeasuredFrequency(measured - doc.Te);
  EXPECT_EQ(doc.activeAssignments.size(), 1u);
  auto record = std::move(doc.activeAssignments.back());
  doc.activeAssignments.clear();
  return record;
}

TEST_F(LoomisWoodTest, AClickMakesExactlyThePickDialogsRecordThenMovesAndDeletesIt) {
  doc->defaultSigma = 0.0007;  // taken by every new record, whichever way it is made
  const auto members = app::FindMembers(*doc, series);
  const app::LoomisWoodMember &m = members[4];
  const double measured = m.calculated + 0.0031;

  const auto expected = PickDialogRecord(*doc, m.transition, measured);
  ASSERT_EQ(app::AssignMember(*doc, m, measured), app::MemberEdit::Assigned);
  ASSERT_EQ(doc->activeAssignments.size(), 1u);
  const CAssignment &made = *doc->activeAssignments.front();
  EXPECT_EQ(made.positioned, 1);
  EXPECT_EQ(made.measuredFrequency, expected->measuredFrequency);
  EXPECT_EQ(made.measuredFrequency, measured);
  EXPECT_EQ(made.calcFrequency, expected->calcFrequency);
  EXPECT_EQ(made.intensity, expected->intensity);
  EXPECT_EQ(made.sigma, 0.0007);
  EXPECT_EQ(made.sigma, expected->sigma);
  EXPECT_EQ(made.blend, expected->blend);
  EXPECT_EQ(made.lowerQNCount, expected->lowerQNCount);
  EXPECT_EQ(made.upperQNCount, expected->upperQNCount);
  EXPECT_TRUE(made.lower.SameLevel(expected->lower, made.lowerQNCount));
  EXPECT_TRUE(made.upper.SameLevel(expected->upper, made.upperQNCount));
  EXPECT_EQ(made.lower.energy, expected->lower.energy);
  EXPECT_EQ(made.upper.rank, expected->upper.rank);
  EXPECT_EQ(doc->assignPending, 0);
  EXPECT_TRUE(doc->pickCandidates.empty());

  // The member now shows its position; a second click moves it and keeps
  // what the user set on the record.
  auto now = app::FindMembers(*doc, series);
  EXPECT_EQ(now[4].list, AssignmentList::Active);
  EXPECT_TRUE(now[4].positioned);
  EXPECT_EQ(now[4].measured, measured);
  EXPECT_FALSE(now[3].positioned);
  doc->activeAssignments.front()->sigma = 0.002;
  doc->activeAssignments.front()->blend = 3;
  ASSERT_EQ(app::AssignMember(*doc, now[4], measured - 0.001), app::MemberEdit::Moved);
  ASSERT_EQ(doc->activeAssignments.size(), 1u);
  EXPECT_EQ(doc->activeAssignments.front()->measuredFrequency, measured - 0.001);
  EXPECT_EQ(doc->activeAssignments.front()->sigma, 0.002);
  EXPECT_EQ(doc->activeAssignments.front()->blend, 3);

  // A record of another pair is left alone by Delete; the member's goes,
  // from whichever list holds it.
  ASSERT_EQ(app::AssignMember(*doc, now[6], now[6].calculated), app::MemberEdit::Assigned);
  ASSERT_EQ(doc->activeAssignments.size(), 2u);
  doc->inactiveAssignments.push_back(std::move(doc->activeAssignments.front()));
  doc->activeAssignments.erase(doc->activeAssignments.begin());
  now = app::FindMembers(*doc, series);
  EXPECT_EQ(now[4].list, AssignmentList::Inactive);
  EXPECT_EQ(app::RemoveMember(*doc, now[4]), app::MemberEdit::Removed);
  EXPECT_TRUE(doc->inactiveAssignments.empty());
  ASSERT_EQ(doc->activeAssignments.size(), 1u);
  EXPECT_EQ(app::RemoveMember(*doc, now[4]), app::MemberEdit::Nothing);
  EXPECT_EQ(doc->activeAssignments.size(), 1u);
}

TEST_F(LoomisWoodTest, RecordsWaitingForAPositionKeepWaitingThroughAClick) {
  // A double click in the spectrum view left a record waiting.
  const auto members = app::FindMembers(*doc, series);
  doc->AddAssignment(doc->BuildAssignment(doc->transitions[static_cast<std::size_t>(
                         members[0].transition)]),
                     false);
  doc->assignPending = 1;
  ASSERT_EQ(app::AssignMember(*doc, members[2], members[2].calculated + 0.001),
            app::MemberEdit::Assigned);
  ASSERT_EQ(doc->activeAssignments.size(), 2u);
  EXPECT_EQ(doc->activeAssignments[0]->positioned, 0);
  EXPECT_EQ(doc->activeAssignments[1]->measuredFrequency, members[2].calculated + 0.001);
}

TEST_F(LoomisWoodTest, SixClickedMembersAndAFitBringEveryStripsLineToTheCentre) {
  // The measured band: B' and C' larger, the origin higher, than assumed.
  auto truth = MakeBand(host, MeasuredBand());
  ASSERT_TRUE(truth);
  doc->traces.push_back(SyntheticTrace(*truth, 22479.0, 22481.5, kLineWidth / 8));
  const auto trueMembers = app::FindMembers(*truth, series);
  const auto members = app::FindMembers(*doc, series);
  ASSERT_EQ(members.size(), trueMembers.size());
  // Off by several line widths before the fit.
  EXPECT_GT(std::fabs(members.back().calculated - trueMembers.back().calculated), 5 * kLineWidth);

  // A user clicks within a few pixels of six lines; snapping puts each on
  // its peak. A strip is 800 pixels wide here.
  const double halfWidth = app::HalfWidthOf(*doc, series);
  const double pixel = 2 * halfWidth / 800;
  for (int k : {0, 2, 4, 6, 8, 10}) {
    const double click = trueMembers[static_cast<std::size_t>(k)].calculated + 2 * pixel;
    const double at = app::ClickPosition(*doc, click, 5 * pixel, true);
    // A neighbour blended into the line's flank moves its top a little.
    EXPECT_NEAR(at, trueMembers[static_cast<std::size_t>(k)].calculated, kLineWidth / 5);
    ASSERT_EQ(app::AssignMember(*doc, members[static_cast<std::size_t>(k)], at),
              app::MemberEdit::Assigned);
  }
  // Without snapping the click stays where it was.
  EXPECT_EQ(app::ClickPosition(*doc, 22480.1234, 5 * pixel, false), 22480.1234);

  std::fill(doc->fitFlags.begin(), doc->fitFlags.end(), 0);
  const std::size_t nG = doc->groundConst.size();
  doc->fitFlags[nG + kConstB] = 1;
  doc->fitFlags[nG + kConstC] = 1;
  doc->fitFlags.back() = 1;  // Te
  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  ASSERT_TRUE(AcceptFit(*doc, run));

  const auto fitted = app::FindMembers(*doc, series);
  ASSERT_EQ(fitted.size(), trueMembers.size());
  for (std::size_t k = 0; k < fitted.size(); ++k) {
    SCOPED_TRACE(fitted[k].jLower);
    // The strip is centred on the calculated line; the measured line now
    // sits at its centre, assigned or not.
    EXPECT_LT(std::fabs(fitted[k].calculated - trueMembers[k].calculated), kLineWidth);
    const auto peak = app::NearestPeak(*doc, fitted[k], halfWidth);
    ASSERT_TRUE(peak);
    EXPECT_LT(std::fabs(*peak - fitted[k].calculated), kLineWidth);
  }
}

TEST_F(LoomisWoodTest, UndoTakesBackAnAssignmentAndAFit) {
  const auto members = app::FindMembers(*doc, series);
  app::AssignmentUndo undo;
  EXPECT_FALSE(undo.Undo(*doc));
  for (int k : {1, 3, 5, 7}) {
    undo.Push(*doc, false);
    ASSERT_EQ(app::AssignMember(*doc, members[static_cast<std::size_t>(k)],
                                members[static_cast<std::size_t>(k)].calculated + 0.001 * k),
              app::MemberEdit::Assigned);
  }
  ASSERT_EQ(doc->activeAssignments.size(), 4u);
  EXPECT_TRUE(undo.Undo(*doc));
  ASSERT_EQ(doc->activeAssignments.size(), 3u);
  EXPECT_EQ(doc->activeAssignments.back()->measuredFrequency, members[5].calculated + 0.005);

  const double b = doc->excitedConst[kConstB];
  std::fill(doc->fitFlags.begin(), doc->fitFlags.end(), 0);
  doc->fitFlags[doc->groundConst.size() + kConstB] = 1;
  undo.Push(*doc, true);
  FitRun run = RunFit(*doc);
  ASSERT_TRUE(run.ok) << run.reason;
  ASSERT_TRUE(AcceptFit(*doc, run));
  ASSERT_NE(doc->excitedConst[kConstB], b);
  EXPECT_TRUE(undo.LastWasFit());
  EXPECT_TRUE(undo.Undo(*doc));
  EXPECT_EQ(doc->excitedConst[kConstB], b);
  ASSERT_EQ(doc->activeAssignments.size(), 3u);
  // The records are those of before the fit, at the restored constants.
  const auto again = app::FindMembers(*doc, series);
  EXPECT_TRUE(again[5].positioned);
  EXPECT_EQ(again[5].calculated, members[5].calculated);
  EXPECT_EQ(doc->activeAssignments.back()->calcFrequency + doc->Te, members[5].calculated);
}

}  // namespace
}  // namespace kestrel::test

namespace kestrel::test {
namespace {

// A model whose J is half-integer (stored doubled): the branch compares J'
// and J'' as values, and the range and labels read and write halves.
TEST(LoomisWoodHalfIntegerTest, BranchesAndRangesCountJInItsOwnValues) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  ASSERT_TRUE(doc.HasModel()) << doc.LastLoadError();
  doc.params[0] = 10.0;
  doc.params[3] = 0.0;
  doc.params[7] = 6.0;  // MaxJ
  ASSERT_TRUE(doc.Calculate());
  struct Case {
    const char *text;
    int deltaStored;  // J' - J'' in stored (doubled) values
  } cases[] = {{"branch R; J'' runs from 1/2 to 9/2", 2},
               {"branch Q; J'' runs from 1.5 to 4.5", 0},
               {"branch P; J'' runs from 3/2 to 9/2", -2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    app::LoomisWoodSeries series;
    std::string error;
    ASSERT_TRUE(app::ParseSeries(doc, c.text, series, error)) << error;
    const auto members = app::FindMembers(doc, series);
    ASSERT_EQ(members.size(), static_cast<std::size_t>((series.jTo - series.jFrom) / 2 + 1));
    for (const auto &m : members) {
      EXPECT_EQ(m.upperQN[0] - m.lowerQN[0], c.deltaStored);
      EXPECT_EQ(m.lowerQN[0], m.jLower);
    }
    EXPECT_EQ(members.front().jLower, series.jFrom);
    // The text written back keeps the halves.
    EXPECT_NE(app::SeriesText(doc, series).find("/2 to 9/2"), std::string::npos)
        << app::SeriesText(doc, series);
  }
  // Whole ends are values the scheme can write; the range takes the J''
  // between them that the levels have.
  app::LoomisWoodSeries series;
  std::string error;
  ASSERT_TRUE(app::ParseSeries(doc, "branch R; J'' runs from 1 to 3", series, error)) << error;
  std::vector<int> js;
  for (const auto &m : app::FindMembers(doc, series)) js.push_back(m.jLower);
  EXPECT_EQ(js, (std::vector<int>{3, 5}));
}

}  // namespace
}  // namespace kestrel::test
