// The line catalogue, the line-list reader and writer and the assignment of
// a line list, driven directly on documents of the line-list test model.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "app/assign_lines.h"
#include "app/catalogue.h"
#include "app/line_list.h"
#include "app/quantum_numbers.h"
#include "document/document.h"
#include "base/recording_platform.h"
#include "line_list_doc.h"

namespace {

using namespace kestrel;
using namespace kestrel::app;

// Stored values are the number times base. For example, 5 with base 2 is "5/2" and 6 with base 2
// reduces to "3". Each text must parse back to the same stored value.
TEST(QuantumNumberText, ValuesReadBackAsStored) {
  struct Case {
    int stored, base;
    const char *text;
  } cases[] = {{5, 2, "5/2"}, {6, 2, "3"}, {0, 2, "0"},   {-3, 2, "-3/2"},
               {-4, 2, "-2"}, {7, 1, "7"}, {-1, 1, "-1"}, {1, 2, "1/2"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuantumNumberValueText(c.stored, c.base), c.text);
    // The 99 sentinel shows that a successful parse really writes the result.
    int stored = 99;
    ASSERT_EQ(ParseQuantumNumber(c.text, c.base, stored), QuantumNumberParse::Ok);
    EXPECT_EQ(stored, c.stored);
  }
}

// A value is accepted only when number × base is whole. "2.5" with base 2 gives 5. "2.25" gives
// 4.5, so it is refused as NotAValue. Malformed text is NotANumber instead.
TEST(QuantumNumberText, AcceptsFractionsAndDecimalsAndRefusesTheRest) {
  struct Case {
    const char *text;
    int base;
    QuantumNumberParse result;
    int stored;
  } cases[] = {
      {"2.5", 2, QuantumNumberParse::Ok, 5},
      {"2.50", 2, QuantumNumberParse::Ok, 5},
      {"4/2", 2, QuantumNumberParse::Ok, 4},
      {"+3", 1, QuantumNumberParse::Ok, 3},
      {"-0.5", 2, QuantumNumberParse::Ok, -1},
      {"2.0", 1, QuantumNumberParse::Ok, 2},
      {"1.5", 1, QuantumNumberParse::NotAValue, 0},
      {"1/2", 1, QuantumNumberParse::NotAValue, 0},
      {"1/3", 2, QuantumNumberParse::NotAValue, 0},
      {"2.25", 2, QuantumNumberParse::NotAValue, 0},
      {"x", 1, QuantumNumberParse::NotANumber, 0},
      {"", 1, QuantumNumberParse::NotANumber, 0},
      {"1/0", 2, QuantumNumberParse::NotANumber, 0},
      {"1/-2", 2, QuantumNumberParse::NotANumber, 0},
      {"3a", 1, QuantumNumberParse::NotANumber, 0},
      {"nan", 1, QuantumNumberParse::NotANumber, 0},
      {"1e12", 1, QuantumNumberParse::NotANumber, 0},
      {"5//2", 2, QuantumNumberParse::NotANumber, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int stored = 0;
    EXPECT_EQ(ParseQuantumNumber(c.text, c.base, stored), c.result);
    // The stored value is compared only for Ok results. On refusal nothing about it is promised.
    if (c.result == QuantumNumberParse::Ok) {
      EXPECT_EQ(stored, c.stored);
    }
  }
}

TEST(QuantumNumberText, FrequenciesRoundTripExactly) {
  for (double f : {22512.123456, 0.1, 1.0 / 3.0, 123456.78901234567, -5.25, 0.0, 1e-9}) {
    // The text must carry no exponent and must parse back to the identical double. 22512.123456
    // shows that no surplus digits are written.
    const std::string text = RoundTripText(f);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    double back = 0.0;
    ASSERT_TRUE(ParseFrequency(text, back)) << text;
    EXPECT_EQ(back, f) << text;
  }
  EXPECT_EQ(RoundTripText(22512.123456), "22512.123456");
  double unused = 0.0;
  // The cases cover empty text, non-finite words, a comma decimal, trailing letters, hex and a
  // value that overflows.
  for (const char *bad : {"", "inf", "nan", "1,5", "12.5x", "0x10", "1e999"})
    EXPECT_FALSE(ParseFrequency(bad, unused)) << bad;
}

// Two levels' schemes as the doublet model gives them: N (whole), J (half).
QuantumNumberScheme DoubletScheme() { return {{"N", "J"}, {1, 2}}; }

TEST(LineListReader, ReadsEntriesCommentsAndBothLineEnds) {
  const std::string text =
      "# N' J' N\" J\" frequency\r\n"
      "\n"
      "1 3/2 0 1/2 2.05\r\n"
      "   \t  # only a comment\n"
      "2\t2.5\t1\t1.5\t4.1   blended with 3  # and a remark\n"
      "1 1/2 1 3/2 +0.5e1";
  const LineListParse parsed = ParseLineList(text, DoubletScheme(), DoubletScheme());
  EXPECT_TRUE(parsed.problems.empty());
  ASSERT_EQ(parsed.entries.size(), 3u);
  EXPECT_EQ(parsed.entries[0].lineNumber, 3);
  EXPECT_EQ(parsed.entries[0].upper, (std::vector<int>{1, 3}));
  EXPECT_EQ(parsed.entries[0].lower, (std::vector<int>{0, 1}));
  // Quantum numbers come from "3/2" and "1/2", stored doubled as 3 and 1. The frequency is read
  // exactly.
  EXPECT_EQ(parsed.entries[0].measured, 2.05);
  EXPECT_EQ(parsed.entries[1].lineNumber, 5);
  EXPECT_EQ(parsed.entries[1].upper, (std::vector<int>{2, 5}));
  EXPECT_EQ(parsed.entries[1].lower, (std::vector<int>{1, 3}));
  // Free text after the frequency becomes the comment. The part after '#' is dropped and the
  // surrounding spaces are trimmed.
  EXPECT_EQ(parsed.entries[1].comment, "blended with 3");
  EXPECT_EQ(parsed.entries[2].lineNumber, 6);
  // Unlike quantum numbers, a frequency may have a sign and an exponent.
  EXPECT_EQ(parsed.entries[2].measured, 5.0);
}

TEST(LineListReader, NamesTheLineAndTheReasonOfEveryUnusableEntry) {
  struct Case {
    const char *line;
    const char *reason;
  } cases[] = {
      {"1 3/2 0 1/2", "wrong number of fields: 4, expected 5"},
      {"1 3/2 0 1/2 2.05 7 8", "wrong number of fields: 7, expected 5 or 6"},
      {"1 3/2 0 1/2 2.05 1e-3 blend=2 9", "wrong number of fields: 8, expected 5 or 6"},
      {"1 3/2 0 1/2 2.05 1/2", "'1/2' is not a number (uncertainty)"},
      {"1 3/2 0 1/2 2.05 0", "the uncertainty '0' is not a positive number"},
      {"1 3/2 0 1/2 2.05 -1e-3", "the uncertainty '-1e-3' is not a positive number"},
      {"1 3/2 0 1/2 2.05 blend=x", "'blend=x' does not name a blend"},
      {"1 3/2 0 1/2 2.05 1e-3 blend=0", "'blend=0' does not name a blend"},
      {"1 3/2 0 1/2 2.05 blend=1.5", "'blend=1.5' does not name a blend"},
      {"1 x 0 1/2 2.05", "'x' is not a number (J')"},
      {"1 3/2 0 1/2 2,05", "'2,05' is not a number (frequency)"},
      {"1 3/2 0 1/2 inf", "'inf' is not a number (frequency)"},
      {"1.5 3/2 0 1/2 2.05", "'1.5' is not a whole number, as N' must be"},
      {"1 3/2 0 1/3 2.05", "'1/3' is not a multiple of 1/2, as J\" must be"},
  };
  // A valid first line comes before all the bad ones. This shows that a good entry survives next
  // to problems, and that problem i sits on line i + 2.
  std::string text = "1 3/2 0 1/2 2.05\n";
  for (const Case &c : cases) text += std::string(c.line) + "\n";
  const LineListParse parsed = ParseLineList(text, DoubletScheme(), DoubletScheme());
  ASSERT_EQ(parsed.entries.size(), 1u);
  ASSERT_EQ(parsed.problems.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(parsed.problems[i].lineNumber, static_cast<int>(i) + 2);
    // A starts-with check, so the reasons may carry more text after the part each case gives.
    EXPECT_EQ(parsed.problems[i].reason.rfind(cases[i].reason, 0), 0u) << parsed.problems[i].reason;
  }
}

TEST(LineListReader, ReadsUncertaintiesAndBlendMarks) {
  const std::string text =
      "1 3/2 0 1/2 2.05 0.002 # sigma only\n"
      "2 5/2 1 3/2 4.1 blend=3 blended, weak\n"
      "2 3/2 1 1/2 4.1 1e-3 blend=3\n"
      "1 1/2 1 3/2 5.0 also a comment\n"
      "3 7/2 2 5/2 6.5 blend=4\n"
      "3 5/2 2 3/2 6.6 blend=4\n"
      "4 9/2 3 7/2 8.5 0.01 blend=5\n"
      "4 7/2 3 5/2 8.5 0.02 blend=5\n";
  const LineListParse parsed = ParseLineList(text, DoubletScheme(), DoubletScheme());
  ASSERT_EQ(parsed.entries.size(), 6u);
  EXPECT_EQ(parsed.entries[0].sigma, 0.002);
  EXPECT_EQ(parsed.entries[0].blend, 0);
  // A blend's uncertainty, given by one entry, holds for all of them.
  EXPECT_EQ(parsed.entries[1].sigma, 1e-3);
  EXPECT_EQ(parsed.entries[1].blend, 3);
  EXPECT_EQ(parsed.entries[1].comment, "blended, weak");
  EXPECT_EQ(parsed.entries[2].sigma, 1e-3);
  EXPECT_EQ(parsed.entries[2].blend, 3);
  // An entry with neither a sigma nor a blend keeps 0. The document's default is not applied at
  // this stage.
  EXPECT_EQ(parsed.entries[3].sigma, 0.0);
  EXPECT_EQ(parsed.entries[3].comment, "also a comment");
  // One measured line: a second frequency or uncertainty is refused.
  ASSERT_EQ(parsed.problems.size(), 2u);
  EXPECT_EQ(parsed.problems[0].lineNumber, 6);
  EXPECT_NE(parsed.problems[0].reason.find("blend=4: the measured frequency differs from that of "
                                           "line 5"),
            std::string::npos)
      << parsed.problems[0].reason;
  EXPECT_EQ(parsed.problems[1].lineNumber, 8);
  EXPECT_NE(parsed.problems[1].reason.find("blend=5: the uncertainty differs"), std::string::npos);
}

using test::LineListDoc;

TEST_F(LineListDoc, CatalogueOfTheOneLineModelWhole) {
  // A Singlet ground with Nmax 0 and T 0.25 has one level at 0.25. The doublet N = 0 has one
  // level, at 0 + Te = 100, so the single line is 99.75. The lower side has no J, so the header
  // has no J" column.
  doc.groundType = 2;
  doc.excitedType = 0;
  ASSERT_EQ(doc.ReloadModel(), 1);
  doc.params[7] = 0;
  doc.groundConst[0] = 0.25;
  doc.Te = 100.0;
  ASSERT_TRUE(doc.Calculate());
  ASSERT_EQ(doc.nTransitions, 1);
  EXPECT_EQ(CatalogueText(doc),
            "N'\tJ'\tN\"\tfrequency\tstrength\tE_lower\tE_upper\n"
            "0\t1/2\t0\t99.750000\t1.000000e-008\t0.250000\t100.000000\n");
}

TEST_F(LineListDoc, CatalogueListsEveryLineAscendingWithFrequencyTheDifferenceOfTheEnergies) {
  Setup(0, 0, 3);
  // Making the upper B differ keeps upper and lower energies apart, so the frequencies vary from
  // line to line.
  doc.excitedConst[0] = 1.1;  // upper levels differ from the lower ones
  ASSERT_TRUE(doc.Calculate());
  const std::string text = CatalogueText(doc);
  // The catalogue uses LF only, unlike the CR LF stick file.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "every row ends with LF";
    rows.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(doc.nTransitions) + 1);
  EXPECT_EQ(rows[0], "N'\tJ'\tN\"\tJ\"\tfrequency\tstrength\tE_lower\tE_upper");
  double previous = -1e300;
  bool sawHalf = false, sawThreeHalves = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    char n1[16], j1[16], n2[16], j2[16];
    double f = 0, s = 0, lo = 0, up = 0;
    ASSERT_EQ(std::sscanf(rows[i].c_str(), "%15s\t%15s\t%15s\t%15s\t%lf\t%le\t%lf\t%lf", n1, j1, n2,
                          j2, &f, &s, &lo, &up),
              8)
        << rows[i];
    EXPECT_GE(f, previous);
    previous = f;
    // Each energy is rounded to six decimals, so their difference may be off by up to about 2e-6.
    EXPECT_NEAR(f, up - lo, 2e-6) << rows[i];
    EXPECT_GT(f, 90.0) << "Te is included";
    // 1e-8 would print as 0.000000 in fixed form. The exponent form keeps its value.
    EXPECT_EQ(s, 1e-8) << "weak lines keep their value";
    sawHalf |= std::string(j1) == "1/2";
    sawThreeHalves |= std::string(j2) == "3/2";
  }
  EXPECT_TRUE(sawHalf && sawThreeHalves);
}

TEST_F(LineListDoc, AssignedRecordIsTheOneAPickAndAClickMake) {
  Setup(0, 0, 2);
  const CTransition *t = Find({1, 3}, {0, 1});
  ASSERT_NE(t, nullptr);
  // The measured value is absolute, Te included, and lies 0.0123 above the calculated line.
  const double measured = t->frequency + doc.Te + 0.0123;

  // The desktop way: double click at the line, OK, click at the measured position.
  const auto lists = doc.PickNear(t->frequency, 1e-6);
  AssignmentDialogLists kept;
  for (CAssignment *c : lists.assigned)
    if (c->upper.qn == std::vector<int>{1, 3} && c->lower.qn == std::vector<int>{0, 1})
      kept.assigned.push_back(c);
  ASSERT_EQ(kept.assigned.size(), 1u);
  ASSERT_TRUE(doc.ApplyPick(true, kept));
  doc.assignPending = 0;
  doc.SetMeasuredFrequency(measured - doc.Te);
  ASSERT_EQ(doc.activeAssignments.size(), 1u);
  const CAssignment byHand = *doc.activeAssignments[0];
  // The hand-made record is copied out before the document is cleared, so the list path starts
  // from the same empty state.
  doc.ClearAssignment(false);

  // J" is written as "0.5" rather than "1/2" to exercise the decimal form. Every field of the
  // result must match the hand-made record.
  const auto result = AssignLineList(doc, "1 3/2 0 0.5 " + RoundTripText(measured), {});
  ASSERT_TRUE(result.applied);
  ASSERT_EQ(doc.activeAssignments.size(), 1u);
  const CAssignment &r = *doc.activeAssignments[0];
  EXPECT_EQ(r.positioned, 1);
  EXPECT_EQ(r.measuredFrequency, byHand.measuredFrequency);
  EXPECT_EQ(r.calcFrequency, byHand.calcFrequency);
  EXPECT_EQ(r.intensity, byHand.intensity);
  EXPECT_EQ(r.lowerQNCount, byHand.lowerQNCount);
  EXPECT_EQ(r.upperQNCount, byHand.upperQNCount);
  for (const auto &[a, b] :
       {std::pair{&r.lower, &byHand.lower}, std::pair{&r.upper, &byHand.upper}}) {
    EXPECT_EQ(a->vector, b->vector);
    EXPECT_EQ(a->energy, b->energy);
    EXPECT_EQ(a->qn, b->qn);
    EXPECT_EQ(a->rank, b->rank);
    EXPECT_EQ(a->column, b->column);
    EXPECT_EQ(a->size, b->size);
  }
  // The residual is calculated (with Te) minus measured, here -0.0123.
  EXPECT_NEAR(doc.AssignmentResidual(r), -0.0123, 1e-9);
  EXPECT_EQ(doc.assignPending, 0);
  EXPECT_TRUE(doc.candidateLines.empty());
}

TEST_F(LineListDoc, MeasuredFrequenciesAreAbsoluteInBothModes) {
  for (bool microwave : {false, true}) {
    SCOPED_TRACE(microwave ? "microwave" : "electronic");
    // Clears the records of the previous mode's round before setting up again.
    doc.ClearAssignment(false);
    Setup(0, 0, 2, microwave);
    ASSERT_TRUE(AssignLineList(doc, "2 5/2 1 3/2 150.25\n", {}).applied);
    ASSERT_EQ(doc.activeAssignments.size(), 1u);
    EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, 150.25);
    const CTransition *t = Find({2, 5}, {1, 3});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(doc.activeAssignments[0]->calcFrequency, t->frequency);
    // The list's frequency is absolute in both modes, so Te is added to the calculated value only
    // in electronic mode.
    EXPECT_DOUBLE_EQ(doc.AssignmentResidual(*doc.activeAssignments[0]),
                     t->frequency + (microwave ? 0.0 : 100.0) - 150.25);
  }
}

TEST_F(LineListDoc, AnyUnusableEntryAssignsNothingUnlessSkipping) {
  // Entries have four fields because the Singlet lower level has only N. A first assignment gives
  // the refusals below a record that must stay untouched.
  Setup(2, 0, 2);  // Singlet ground: upper N J, lower N
  ASSERT_TRUE(AssignLineList(doc, "0 1/2 0 99.0\n", {}).applied);
  const std::size_t before = doc.activeAssignments.size();
  const double kept = doc.activeAssignments[0]->measuredFrequency;

  struct Case {
    const char *line;
    const char *reason;
  } cases[] = {
      {"2 5/2 0 101", "no transition has these quantum numbers"},   // |dN| = 2 is forbidden
      {"7 13/2 6 101", "no transition has these quantum numbers"},  // beyond Nmax
      {"1 3/2 101", "wrong number of fields: 3, expected 4"},
      {"1 3/2 a 101", "'a' is not a number (N\")"},
      {"1 3/2 0 10x1", "'10x1' is not a number (frequency)"},
      {"1 3/2 0 1", "the same transition as line 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = "1 3/2 0 102.5\n" + std::string(c.line) + "\n2 5/2 1 103.5\n";
    const AssignLinesResult refused = AssignLineList(doc, text, {});
    EXPECT_FALSE(refused.applied);
    ASSERT_EQ(refused.match.problems.size(), 1u);
    EXPECT_EQ(refused.match.problems[0].lineNumber, 2);
    EXPECT_EQ(refused.match.problems[0].reason.rfind(c.reason, 0), 0u)
        << refused.match.problems[0].reason;
    EXPECT_EQ(refused.match.matched.size(), 2u);
    EXPECT_EQ(doc.activeAssignments.size(), before);
    EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, kept);
  }
  // With skipUnusable set, the bad middle line is dropped and the two good lines are added.
  AssignLinesOptions skip;
  skip.skipUnusable = true;
  const AssignLinesResult partial =
      AssignLineList(doc, "1 3/2 0 102.5\n2 5/2 0 101\n2 5/2 1 103.5\n", skip);
  EXPECT_TRUE(partial.applied);
  EXPECT_EQ(partial.match.problems.size(), 1u);
  EXPECT_EQ(doc.activeAssignments.size(), before + 2);
}

TEST_F(LineListDoc, TwoTransitionsWithTheSameLabelsAreRefused) {
  // Every Pair block has two levels with the same label. The entry therefore matches two
  // transitions and is refused as ambiguous.
  Setup(1, 0, 2);  // ground "Pair"
  const AssignLinesResult r = AssignLineList(doc, "1 3/2 0 100.5\n", {});
  EXPECT_FALSE(r.applied);
  ASSERT_EQ(r.match.problems.size(), 1u);
  EXPECT_EQ(r.match.problems[0].reason.rfind("2 transitions have these quantum numbers", 0), 0u)
      << r.match.problems[0].reason;
  EXPECT_TRUE(doc.activeAssignments.empty());
}

TEST_F(LineListDoc, RecordsFollowTheAddOrReplaceRule) {
  Setup(0, 0, 2);
  const std::string list = "1 3/2 0 1/2 102\n2 5/2 1 3/2 104\n";
  AssignLinesOptions inactive;
  inactive.toInactive = true;
  // toInactive sends new records to the inactive list.
  AssignLinesResult r = AssignLineList(doc, list, inactive);
  ASSERT_TRUE(r.applied);
  EXPECT_EQ(r.match.matched[0].effect, AssignEffect::Added);
  EXPECT_EQ(doc.inactiveAssignments.size(), 2u);

  // Assigning the same pair without toInactive moves its record to the active list and takes the
  // new frequency.
  r = AssignLineList(doc, "2 5/2 1 3/2 104.5\n", {});  // inactive pair made active
  EXPECT_EQ(r.match.matched[0].effect, AssignEffect::MovedToActive);
  ASSERT_EQ(doc.activeAssignments.size(), 1u);
  EXPECT_EQ(doc.inactiveAssignments.size(), 1u);
  EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, 104.5);

  // toInactive does not demote a pair that is already active, and the old frequency stays.
  r = AssignLineList(doc, "2 5/2 1 3/2 104.75\n", inactive);  // active pair stays active
  EXPECT_EQ(r.match.matched[0].effect, AssignEffect::LeftActive);
  EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, 104.5);
  EXPECT_EQ(doc.inactiveAssignments.size(), 1u);

  // An active pair assigned again is replaced where it stands, and the new record is positioned.
  r = AssignLineList(doc, "2 5/2 1 3/2 104.8\n", {});  // replaced in place
  EXPECT_EQ(r.match.matched[0].effect, AssignEffect::Replaced);
  ASSERT_EQ(doc.activeAssignments.size(), 1u);
  EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, 104.8);
  EXPECT_EQ(doc.activeAssignments[0]->positioned, 1);
}

TEST_F(LineListDoc, RecordsWaitingForTheirPositionKeepWaiting) {
  Setup(0, 0, 2);
  const CTransition *t = Find({1, 1}, {1, 3});
  ASSERT_NE(t, nullptr);
  // Added without a position, as a pick that was never clicked. The list assignment must append
  // after it without touching it.
  doc.AddAssignment(doc.BuildAssignment(*t), false);  // picked, never clicked
  ASSERT_TRUE(AssignLineList(doc, "1 3/2 0 1/2 102\n", {}).applied);
  ASSERT_EQ(doc.activeAssignments.size(), 2u);
  EXPECT_EQ(doc.activeAssignments[0]->positioned, 0);
  EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, 0.0);
  EXPECT_EQ(doc.activeAssignments[1]->measuredFrequency, 102.0);
  // And the list export leaves the waiting one out.
  int waiting = 0;
  // The export leaves out records with no position and reports how many it left out. The number is
  // written in short form ("102"), followed by a "# calc=" comment.
  const std::string text = LineListText(doc, &waiting);
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(text.rfind("# N'\tJ'\tN\"\tJ\"\tfrequency\n1\t3/2\t0\t1/2\t102\t# calc=", 0), 0u)
      << text;
}

TEST_F(LineListDoc, ExportedListAssignedToAFreshDocumentGivesTheSameRecords) {
  for (bool microwave : {false, true}) {
    SCOPED_TRACE(microwave ? "microwave" : "electronic");
    doc.ClearAssignment(false);
    Setup(0, 0, 3, microwave);
    // Every line, at measured positions with many digits.
    std::string list;
    // J is stored doubled, so a stored 3 is written "3/2". Adding 1/7 gives frequencies with many
    // digits to round-trip.
    for (const CTransition &t : doc.transitions) {
      const auto &up = doc.excitedLevels[t.excitedIndex]->qn;
      const auto &lo = doc.groundLevels[t.groundIndex]->qn;
      list += std::to_string(up[0]) + " " + std::to_string(up[1]) + "/2 " + std::to_string(lo[0]) +
              " " + std::to_string(lo[1]) + "/2 " +
              RoundTripText(t.frequency + (microwave ? 0.0 : 100.0) + 1.0 / 7.0) + "\n";
    }
    ASSERT_TRUE(AssignLineList(doc, list, {}).applied);
    ASSERT_EQ(doc.activeAssignments.size(), doc.transitions.size());
    const std::string exported = LineListText(doc);

    RecordingPlatform freshHost;
    // The fresh document gets only the same parameters, mode and Te before its calculation.
    // Assigning the exported text must then rebuild the same records and the same export text.
    CKestrelDoc fresh(freshHost.platform(), KESTREL_LINE_LIST_INI);
    fresh.params = doc.params;
    fresh.microwave = doc.microwave;
    fresh.Te = doc.Te;
    ASSERT_TRUE(fresh.Calculate());
    const AssignLinesResult again = AssignLineList(fresh, exported, {});
    ASSERT_TRUE(again.applied);
    EXPECT_TRUE(again.match.problems.empty());
    ASSERT_EQ(fresh.activeAssignments.size(), doc.activeAssignments.size());
    for (std::size_t i = 0; i < doc.activeAssignments.size(); ++i) {
      const CAssignment &a = *doc.activeAssignments[i], &b = *fresh.activeAssignments[i];
      EXPECT_EQ(a.measuredFrequency, b.measuredFrequency);
      EXPECT_EQ(a.calcFrequency, b.calcFrequency);
      EXPECT_EQ(a.upper.qn, b.upper.qn);
      EXPECT_EQ(a.lower.qn, b.lower.qn);
      EXPECT_EQ(a.upper.vector, b.upper.vector);
      EXPECT_EQ(a.lower.column, b.lower.column);
      EXPECT_EQ(a.positioned, b.positioned);
    }
    EXPECT_EQ(LineListText(fresh), exported);
  }
}


TEST_F(LineListDoc, UncertaintiesAndBlendsSurviveTheExportIntoAFreshDocument) {
  Setup(0, 0, 3);
  // A blend group the project already has: the list's marks must not join it.
  const CTransition *t = nullptr;
  for (const CTransition &c : doc.transitions)
    if (doc.excitedLevels[c.excitedIndex]->qn[0] == 0) t = &c;
  ASSERT_NE(t, nullptr);
  // This record goes to the inactive list and sits in blend group 1. The list's own "blend=1" must
  // then get a new group rather than join it.
  doc.AddAssignment(doc.BuildAssignment(*t), true);
  doc.SetMeasuredFrequency(t->frequency);
  doc.inactiveAssignments[0]->blend = 1;
  doc.defaultSigma = 0.05;
  const std::string list =
      "1 3/2 0 1/2 102.5 0.001\n"
      "2 5/2 1 3/2 104.25 blend=1\n"
      "2 3/2 1 1/2 104.25 0.002 blend=1\n"
      "1 1/2 1 3/2 99.5\n"
      "3 7/2 2 5/2 110.75 blend=9\n"
      "3 5/2 2 3/2 110.75 blend=9\n";
  ASSERT_TRUE(AssignLineList(doc, list, {}).applied);
  ASSERT_EQ(doc.activeAssignments.size(), 6u);
  const auto &act = doc.activeAssignments;
  EXPECT_EQ(act[0]->sigma, 0.001);
  EXPECT_EQ(act[0]->blend, 0);
  EXPECT_EQ(act[1]->sigma, 0.002);
  EXPECT_EQ(act[2]->sigma, 0.002);
  // Group 1 is taken, so the list's groups are renumbered to 2 and 3. The group's one sigma,
  // 0.002, applies to both of its entries.
  EXPECT_EQ(act[1]->blend, 2);  // group 1 was taken
  EXPECT_EQ(act[2]->blend, 2);
  // An entry with no uncertainty takes the document's defaultSigma here, when it is assigned.
  EXPECT_EQ(act[3]->sigma, 0.05);  // the document's default
  EXPECT_EQ(act[4]->blend, 3);
  EXPECT_EQ(act[5]->blend, 3);

  const std::string exported = LineListText(doc);
  // Once records carry a sigma or blend, the header gains the optional columns [sigma] and
  // [blend=K].
  EXPECT_EQ(exported.rfind("# N'\tJ'\tN\"\tJ\"\tfrequency\t[sigma]\t[blend=K]\n"
                           "1\t3/2\t0\t1/2\t102.5\t0.001\t# calc=",
                           0),
            0u)
      << exported;
  RecordingPlatform freshHost;
  CKestrelDoc fresh(freshHost.platform(), KESTREL_LINE_LIST_INI);
  fresh.params = doc.params;
  fresh.Te = doc.Te;
  ASSERT_TRUE(fresh.Calculate());
  ASSERT_TRUE(AssignLineList(fresh, exported, {}).applied);
  ASSERT_EQ(fresh.activeAssignments.size(), act.size());
  for (std::size_t i = 0; i < act.size(); ++i) {
    EXPECT_EQ(fresh.activeAssignments[i]->sigma, act[i]->sigma) << i;
    // Only being blended is compared here. Group numbers are the fresh document's own.
    EXPECT_EQ(fresh.activeAssignments[i]->blend != 0, act[i]->blend != 0) << i;
  }
  // Blend numbers are the fresh document's own, the grouping the same.
  EXPECT_EQ(fresh.activeAssignments[1]->blend, fresh.activeAssignments[2]->blend);
  EXPECT_EQ(fresh.activeAssignments[4]->blend, fresh.activeAssignments[5]->blend);
  EXPECT_NE(fresh.activeAssignments[1]->blend, fresh.activeAssignments[4]->blend);
}


TEST_F(LineListDoc, BlendingInTheDialogsJoinsOneMeasuredLineAndUndoes) {
  Setup(0, 0, 3);
  ASSERT_TRUE(AssignLineList(doc, "1 3/2 0 1/2 102.5\n2 5/2 1 3/2 104.25\n2 3/2 1 1/2 104.25\n"
                                  "1 1/2 1 3/2 99.5 blend=1\n3 7/2 2 5/2 99.5 blend=1\n",
                             {})
                  .applied);
  auto &act = doc.activeAssignments;
  ASSERT_EQ(act.size(), 5u);
  ASSERT_EQ(act[3]->blend, 1);
  std::vector<CAssignment *> all;
  for (auto &r : act) all.push_back(r.get());
  // Two lines of one measured position: a group no record uses.
  EXPECT_EQ(ToggleBlend(doc, {act[1].get(), act[2].get()}, all), "");
  EXPECT_EQ(act[1]->blend, 2);
  EXPECT_EQ(act[2]->blend, 2);
  // The same lines again: single lines once more.
  EXPECT_EQ(ToggleBlend(doc, {act[1].get(), act[2].get()}, all), "");
  EXPECT_EQ(act[1]->blend, 0);
  EXPECT_EQ(act[2]->blend, 0);
  // Refused, nothing changed: one line, or two measured positions.
  EXPECT_NE(ToggleBlend(doc, {act[0].get()}, all), "");
  EXPECT_NE(ToggleBlend(doc, {act[0].get(), act[1].get()}, all).find("different measured"),
            std::string::npos);
  EXPECT_EQ(act[0]->blend, 0);
  EXPECT_EQ(act[1]->blend, 0);

  double sigma = -1.0;
  EXPECT_TRUE(ParseUncertainty(" 2.5e-3 ", sigma));
  EXPECT_EQ(sigma, 2.5e-3);
  // Blank text is accepted as no uncertainty, 0. Zero, negative, non-numeric, overflowing and nan
  // values are refused.
  EXPECT_TRUE(ParseUncertainty("  ", sigma));
  EXPECT_EQ(sigma, 0.0);
  for (const char *bad : {"0", "-1", "x", "1e999", "nan"}) EXPECT_FALSE(ParseUncertainty(bad, sigma)) << bad;
}

}  // namespace
