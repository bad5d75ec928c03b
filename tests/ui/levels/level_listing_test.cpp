// The browser's selection, listing, pages, diagram, exports and closing
// rule, without any widget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "app/level_browser.h"
#include "app/level_diagram.h"
#include "app/level_listing.h"
#include "io/exports.h"
#include "tests/ui/levels/levels_fixture.h"

namespace kestrel::test {
namespace {

using app::LevelBrowser;
using app::ShowMode;

// " b, v/2," of a toy level (block value, then the label with its base).
std::string ToyQuantumNumbers(const CState &level) {
  // Builds the quantum-number part of a toy listing line: the block value as an integer, then, if
  // there is a second number, that number over 2; qn {1, 3} gives " 1, 3/2,".
  std::string s = " " + std::to_string(level.qn[0]) + ",";
  if (level.qn.size() > 1) s += " " + std::to_string(level.qn[1]) + "/2,";
  return s;
}

// The composition of a toy level: basis function 0 is labelled v = 1/2,
// function 1 v = 3/2, whatever the constants.
std::string ToyComposition(const CState &level, bool twoLevel) {
  // Writes one term per basis function up to level.size: the coefficient in %f, the block value,
  // then, in two-level form, a label chosen by position alone. A block-0 level with vector {0.6,
  // 0.8} gives " 0.600000*| 0, 1/2,> 0.800000*| 0, 3/2,>".
  std::string s;
  for (int b = 0; b < level.size; ++b) {
    s += Printf(" %f*", level.vector[b]) + "| " + std::to_string(level.qn[0]) + ",";
    if (twoLevel) s += b == 0 ? " 1/2," : " 3/2,";
    s += ">";
  }
  return s;
}

// Builds the expected listing line of a toy transition: upper level first, then lower, the
// frequency to four places and the intensity to two, then both compositions.
std::string ToyTransitionLine(const CKestrelDoc &doc, const CTransition &t) {
  const CState &up = *doc.excitedLevels[t.excitedIndex];
  const CState &lo = *doc.groundLevels[t.groundIndex];
  // Microwave frequencies are listed as they are; otherwise Te is added, so the line shows the
  // position and not the offset from Te.
  const double te = doc.microwave ? 0.0 : doc.Te;
  return "|" + ToyQuantumNumbers(up) + "> --> |" + ToyQuantumNumbers(lo) + ">" +
         Printf("  %.4f", t.frequency + te) + Printf("  %.2f", t.intensity) + " # " +
         ToyComposition(up, true) + " # " + ToyComposition(lo, true);
}

// The process id keeps two test runs going at once from sharing one file.
std::string TempPath(const std::string &name) {
  return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
      .string();
}

// Adds nothing to LevelsDocTest, whose doc, ToyDoc and RealDoc these tests use.
class LevelListingTest : public LevelsDocTest {};

// ---- Selection ---------------------------------------------------------------

TEST_F(LevelListingTest, NoConstraintInUseSelectsEverythingInIndexOrder) {
  ToyDoc(2);
  // A filter built from the two counts alone has no constraint in use, so each mode must return
  // every index.
  const LevelFilter query(doc->QNCount(doc->UpperType()), doc->QNCount(doc->groundType));
  struct Case {
    ShowMode mode;
    std::size_t count;
  } cases[] = {{ShowMode::Transitions, doc->transitions.size()},
               {ShowMode::ExcitedStates, doc->excitedLevels.size()},
               {ShowMode::GroundStates, doc->groundLevels.size()}};
  // ToyDoc(2) gives sixteen transitions; checking the count keeps the loop below from passing on
  // an empty list.
  ASSERT_EQ(doc->transitions.size(), 16u);
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const std::vector<int> selection = app::SelectEntries(*doc, query, c.mode);
    ASSERT_EQ(selection.size(), c.count);
    // Indices come back ascending, with none skipped.
    for (std::size_t i = 0; i < selection.size(); ++i) EXPECT_EQ(selection[i], static_cast<int>(i));
  }
}

TEST_F(LevelListingTest, OrOnUpperJSelectsItsRangeAndAFailingAndDoesNotRemoveIt) {
  if (!RealDoc(1, 0, 0)) GTEST_SKIP() << "spinrot did not load";
  ASSERT_EQ(std::string(doc->model.QNName(0, 0)), "J");
  // Base 2 means J is stored doubled, as the comments below show: 6 stands for J = 3.
  ASSERT_EQ(doc->model.QNBase(0, 0), 2);
  LevelFilter query(doc->QNCount(0), doc->QNCount(0));
  // With only an OR in use, an entry is selected exactly when the 2J of its upper level lies in
  // [min, max].
  query.upperLogic[0] = kLogicOr;
  query.upperMax[0] = 6;  // J = 3
  query.upperMin[0] = 2;  // J = 1
  const std::vector<int> orOnly = app::SelectEntries(*doc, query, ShowMode::Transitions);

  std::vector<int> expected;
  for (std::size_t i = 0; i < doc->transitions.size(); ++i) {
    const int twoJ = doc->excitedLevels[doc->transitions[i].excitedIndex]->qn[0];
    if (twoJ >= 2 && twoJ <= 6) expected.push_back(static_cast<int>(i));
  }
  ASSERT_FALSE(expected.empty());
  // The range must keep some entries and drop others; otherwise the comparison could not tell a
  // working filter from one that selects all or none.
  ASSERT_LT(expected.size(), doc->transitions.size());
  EXPECT_EQ(orOnly, expected);

  // J'' = 1/2 only: fails for most of the entries the OR keeps.
  query.groundLogic[0] = kLogicAnd;
  query.groundMax[0] = 1;
  query.groundMin[0] = 1;
  const std::vector<int> withAnd = app::SelectEntries(*doc, query, ShowMode::Transitions);
  int andFailsButKept = 0;
  // withAnd is ascending, as binary_search needs; every entry the OR kept must still be in it.
  for (int i : orOnly) {
    EXPECT_TRUE(std::binary_search(withAnd.begin(), withAnd.end(), i));
    if (doc->groundLevels[doc->transitions[i].groundIndex]->qn[0] != 1) ++andFailsButKept;
  }
  // A positive count shows that the AND failed for some entries the OR kept, and those entries
  // stayed selected.
  EXPECT_GT(andFailsButKept, 0);

  // An OR alone that no entry satisfies selects nothing.
  LevelFilter none(doc->QNCount(0), doc->QNCount(0));
  none.upperLogic[0] = kLogicOr;
  // No upper level has 2J = -5, so an OR alone that matches nothing gives an empty result, not
  // everything.
  none.upperMax[0] = -5;
  none.upperMin[0] = -5;
  EXPECT_TRUE(app::SelectEntries(*doc, none, ShowMode::Transitions).empty());
  EXPECT_TRUE(app::SelectEntries(*doc, none, ShowMode::ExcitedStates).empty());
}

TEST_F(LevelListingTest, EnergyWindowAddsTeToTransitionsButNotToLevels) {
  ToyDoc(2);
  LevelFilter query(doc->QNCount(0), doc->QNCount(0));
  // Turns the window on; for transitions, energyMin and energyMax are then compared with frequency
  // + Te.
  query.energyLimited = 1;
  query.energyMin = doc->Te - 0.5;
  query.energyMax = doc->Te + 2.5;
  std::vector<int> expected;
  for (std::size_t i = 0; i < doc->transitions.size(); ++i) {
    const double f = doc->transitions[i].frequency + doc->Te;
    if (f >= query.energyMin && f <= query.energyMax) expected.push_back(static_cast<int>(i));
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), doc->transitions.size());
  EXPECT_EQ(app::SelectEntries(*doc, query, ShowMode::Transitions), expected);
  // Levels lie near 10, far below a window around Te.
  EXPECT_TRUE(app::SelectEntries(*doc, query, ShowMode::ExcitedStates).empty());

  // Levels: 11 - b -+ 1.118; [9, 12] holds b = 0 lower and b = 1 upper.
  query.energyMin = 9.0;
  query.energyMax = 12.0;
  for (ShowMode mode : {ShowMode::ExcitedStates, ShowMode::GroundStates}) {
    const auto &levels = mode == ShowMode::ExcitedStates ? doc->excitedLevels : doc->groundLevels;
    const std::vector<int> selection = app::SelectEntries(*doc, query, mode);
    ASSERT_EQ(selection.size(), 2u);
    for (int k : selection) {
      EXPECT_GE(levels[k]->energy, 9.0);
      EXPECT_LE(levels[k]->energy, 12.0);
    }
  }
  // Transitions are compared with Te added, which puts them far above 12, so none lie in this
  // window.
  EXPECT_TRUE(app::SelectEntries(*doc, query, ShowMode::Transitions).empty());

  // In microwave mode the window is on the frequency itself.
  ToyDoc(2, true);
  LevelFilter mw(doc->QNCount(0), doc->QNCount(0));
  mw.energyLimited = 1;
  mw.energyMin = 0.5;
  mw.energyMax = 1.5;
  const std::vector<int> lines = app::SelectEntries(*doc, mw, ShowMode::Transitions);
  ASSERT_FALSE(lines.empty());
  for (int i : lines) {
    EXPECT_GE(doc->transitions[i].frequency, 0.5);
    EXPECT_LE(doc->transitions[i].frequency, 1.5);
  }
}

// ---- Listing text ------------------------------------------------------------

TEST_F(LevelListingTest, TransitionLinesCarryBothLevelsAndTheirCompositions) {
  ToyDoc(2);
  std::vector<int> all(doc->transitions.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  // Each entry of the listing is an index into doc->transitions, with one CRLF-ended line per
  // entry.
  const app::Listing listing = app::BuildListing(*doc, ShowMode::Transitions, all);
  const std::vector<std::string> lines = CrlfLines(listing.Text());
  ASSERT_EQ(lines.size(), doc->transitions.size());
  ASSERT_EQ(listing.entries.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CTransition &t = doc->transitions[listing.entries[i]];
    EXPECT_EQ(lines[i], ToyTransitionLine(*doc, t));
    if (i > 0) {
      // Lines come out in ascending frequency, whatever the order of the selection.
      EXPECT_LE(doc->transitions[listing.entries[i - 1]].frequency, t.frequency);
    }
  }
  // The multiset shows that sorting reorders the indices but neither drops nor repeats any of
  // them.
  std::multiset<int> listed(listing.entries.begin(), listing.entries.end());
  EXPECT_EQ(listed, std::multiset<int>(all.begin(), all.end()));
  // A listing this short fits on one page, whose text is all of it; size() is the text length in
  // characters.
  EXPECT_EQ(listing.PageCount(), 1);
  EXPECT_EQ(listing.Page(1), listing.Text());
  EXPECT_EQ(listing.size(), listing.Text().size());
}

TEST_F(LevelListingTest, LevelLinesHaveEnergyWithoutTeAndAscend) {
  ToyDoc(2);
  for (ShowMode mode : {ShowMode::ExcitedStates, ShowMode::GroundStates}) {
    const auto &levels = mode == ShowMode::ExcitedStates ? doc->excitedLevels : doc->groundLevels;
    // Selection in reverse: the listing sorts by energy on its own.
    std::vector<int> selection;
    // The indices run from last to first, so an ascending result proves that the listing sorted
    // them itself.
    for (int k = static_cast<int>(levels.size()) - 1; k >= 0; --k) selection.push_back(k);
    const app::Listing listing = app::BuildListing(*doc, mode, selection);
    const std::vector<std::string> lines = CrlfLines(listing.Text());
    ASSERT_EQ(lines.size(), levels.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const CState &level = *levels[listing.entries[i]];
      // A level line is its quantum numbers, its energy to four places with no Te, then its
      // composition.
      EXPECT_EQ(lines[i], "|" + ToyQuantumNumbers(level) + ">" + Printf("  %.4f", level.energy) +
                              " # " + ToyComposition(level, true));
      if (i > 0) {
        EXPECT_LE(levels[listing.entries[i - 1]]->energy, level.energy);
      }
    }
  }
}

TEST_F(LevelListingTest, MicrowaveListingUsesTheGroundTypeAndNoTe) {
  ToyDoc(1, true);
  std::vector<int> all(doc->transitions.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  ASSERT_FALSE(all.empty());
  const app::Listing listing = app::BuildListing(*doc, ShowMode::Transitions, all);
  const std::vector<std::string> lines = CrlfLines(listing.Text());
  ASSERT_EQ(lines.size(), all.size());
  // ToyTransitionLine leaves Te out for a microwave document, so each line must carry the bare
  // frequency.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], ToyTransitionLine(*doc, doc->transitions[listing.entries[i]]));
}

// A model with several quantum numbers and blocks of many sizes: every
// composition names each basis function of its own block once.
TEST_F(LevelListingTest, RealModelCompositionsFollowTheirBlocks) {
  if (!RealDoc(1, 0, 0)) GTEST_SKIP() << "spinrot did not load";
  std::vector<int> all(doc->groundLevels.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  const app::Listing listing = app::BuildListing(*doc, ShowMode::GroundStates, all);
  const std::vector<std::string> lines = CrlfLines(listing.Text());
  ASSERT_EQ(lines.size(), all.size());
  // The first ng quantum numbers, each printed over 2, form the block label that every term after
  // a '*' must repeat.
  const int ng = doc->model.QNnumG(0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CState &level = *doc->groundLevels[listing.entries[i]];
    std::string block = "|";
    for (int q = 0; q < ng; ++q) block += " " + std::to_string(level.qn[q]) + "/2,";
    const std::string &line = lines[i];
    // The composition begins after the first " # "; if there is none, the assertion stops this
    // line's checks.
    const std::size_t hash = line.find(" # ");
    ASSERT_NE(hash, std::string::npos);
    std::size_t terms = 0;
    // Each '*' ends a coefficient and starts one term; the text after it must be the level's own
    // block label.
    for (std::size_t at = line.find('*', hash); at != std::string::npos;
         at = line.find('*', at + 1)) {
      EXPECT_EQ(line.compare(at + 1, block.size(), block), 0) << line;
      ++terms;
    }
    // There is one term per basis function of the block, and the line closes with the last term's
    // '>'.
    EXPECT_EQ(terms, static_cast<std::size_t>(level.size));
    EXPECT_EQ(line.back(), '>');
  }
}

// ---- Pages ---------------------------------------------------------------------

TEST(PageBreakerTest, NewPageStartsAtTheLineThatWouldOverflow) {
  // Each case feeds lines of the given lengths, end to end, into a breaker with a 10-character
  // page and lists the offsets where new pages begin. In these cases the first page's start at 0
  // is never listed, and a line longer than a page that opens a page stays whole on it.
  struct Case {
    const char *name;
    std::vector<std::size_t> lineLengths;
    std::vector<std::size_t> starts;
  } cases[] = {
      {"fits exactly", {5, 5}, {}},
      {"third line overflows", {4, 4, 4}, {8}},
      {"long first line stays", {15}, {}},
      {"line after a long one", {15, 3}, {15}},
      {"every line its own page", {11, 11, 11}, {11, 22}},
      {"page refills after a break", {6, 6, 4, 6}, {6, 16}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    app::PageBreaker pages(10);
    std::size_t end = 0;
    for (std::size_t len : c.lineLengths) {
      // LineAppended gets each line's start and end offsets. In the last case the ends are 6, 12,
      // 16 and 22: 12 overflows the page from 0, so a page starts at 6; 16 - 6 = 10 fits exactly;
      // 22 - 6 overflows, so the next page starts at 16.
      pages.LineAppended(end, end + len);
      end += len;
    }
    EXPECT_EQ(pages.starts(), c.starts);
  }
}

TEST_F(LevelListingTest, FortyThousandCharactersMakeTwoPagesCutAtLines) {
  // ToyDoc(9) makes the default listing long enough for two pages, between 38000 and 45000
  // characters.
  ToyDoc(9);
  LevelBrowser browser(*doc);
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  const app::Listing &listing = browser.listing();
  const std::string text = listing.Text();
  ASSERT_EQ(listing.size(), text.size());
  ASSERT_GT(text.size(), 38000u);
  ASSERT_LT(text.size(), 45000u);
  ASSERT_EQ(listing.PageCount(), 2);
  EXPECT_EQ(listing.Page(1) + listing.Page(2), text);
  // pageStarts[0] is the offset where page 2 begins, so it equals the length of page 1.
  EXPECT_EQ(listing.Page(1).size(), listing.pageStarts[0]);
  EXPECT_LE(listing.Page(1).size(), app::kMaxPageChars);
  // The cut falls just after a newline, on the '|' that starts the next line.
  EXPECT_EQ(text[listing.pageStarts[0] - 1], '\n');
  EXPECT_EQ(text[listing.pageStarts[0]], '|');
  // Line keeps its line ending: the last line is taken from just after the newline that precedes
  // the final one.
  EXPECT_EQ(listing.Line(listing.LineCount() - 1),
            text.substr(text.rfind('\n', text.size() - 2) + 1));
  // The page is as full as whole lines allow.
  const std::size_t nextLineEnd = text.find('\n', listing.pageStarts[0]) + 1;
  EXPECT_GT(nextLineEnd, app::kMaxPageChars);

  EXPECT_EQ(browser.currentPage(), 1);
  EXPECT_TRUE(browser.CanGoNext());
  EXPECT_FALSE(browser.CanGoPrev());
  browser.NextPage();
  EXPECT_EQ(browser.currentPage(), 2);
  EXPECT_FALSE(browser.CanGoNext());
  EXPECT_TRUE(browser.CanGoPrev());
  EXPECT_EQ(browser.PageText(), listing.Page(2));
  // NextPage on the last page leaves the browser there.
  browser.NextPage();
  EXPECT_EQ(browser.currentPage(), 2);
  browser.PrevPage();
  EXPECT_EQ(browser.currentPage(), 1);
}

// ---- Diagram -------------------------------------------------------------------

TEST(LevelDiagramTest, GeometryOfSticksAndBars) {
  // The rectangle is given as left, top, right, bottom. Sticks run up from bottom - 1 and bars run
  // from right - 1 to the middle column. For a single stick, x = (10 + 210) / 2 = 110 and its top
  // is 120 - 90 = 30; in the three-stick case the weaker line gets half of 90, so it reaches 120 -
  // 45 = 75.
  const app::DiagramRect frame{10, 20, 210, 120};  // w = 200, h = 100
  // One transition: at the horizontal centre, 90 % of the height.
  EXPECT_EQ(app::TransitionSticks({5.0}, {0.3}, frame),
            (std::vector<app::DiagramLine>{{110, 119, 110, 30}}));
  // Three: spread over the middle 80 % of the width, heights by intensity.
  EXPECT_EQ(
      app::TransitionSticks({1.0, 2.0, 3.0}, {2.0, 1.0, 2.0}, frame),
      (std::vector<app::DiagramLine>{{30, 119, 30, 30}, {110, 119, 110, 75}, {190, 119, 190, 30}}));
  // Levels: from the right edge to the middle, 5 % margins at both ends.
  EXPECT_EQ(app::LevelBars({0.0, 10.0, 5.0}, frame),
            (std::vector<app::DiagramLine>{
                {209, 115, 110, 115}, {209, 25, 110, 25}, {209, 70, 110, 70}}));
  // One level: halfway down.
  EXPECT_EQ(app::LevelBars({4.0}, frame), (std::vector<app::DiagramLine>{{209, 70, 110, 70}}));
  EXPECT_TRUE(app::TransitionSticks({}, {}, frame).empty());
  EXPECT_TRUE(app::LevelBars({}, frame).empty());
}

TEST(LevelDiagramTest, OwnColourTable) {
  struct Case {
    int index;
    std::uint32_t colour;
  } cases[] = {{1, 0xFF0000}, {2, 0x000000}, {3, 0x00FF00}, {4, 0x0000FF}, {7, 0xFF0000}};
  for (const Case &c : cases) EXPECT_EQ(app::DiagramPenColor(c.index), c.colour) << c.index;
}

TEST_F(LevelListingTest, DiagramOfTheDocumentUsesViewColourAndSelection) {
  ToyDoc(1);
  // viewColor becomes the picture's background, and colorIndex picks the pen from DiagramPenColor,
  // so 3 gives 0x00FF00.
  doc->viewColor = 0x123456;
  doc->colorIndex = 3;
  const app::DiagramRect frame{0, 0, 100, 50};
  app::DiagramPicture empty = app::BuildDiagram(*doc, ShowMode::Transitions, {}, frame);
  EXPECT_EQ(empty.background, 0x123456u);
  EXPECT_TRUE(empty.lines.empty());
  app::DiagramPicture one = app::BuildDiagram(*doc, ShowMode::Transitions, {2}, frame);
  EXPECT_EQ(one.pen, 0x00FF00u);
  // In a 100 by 50 frame a lone stick stands at x = 50, from y = 49 up to 50 - 45 = 5.
  EXPECT_EQ(one.lines, (std::vector<app::DiagramLine>{{50, 49, 50, 5}}));
  app::DiagramPicture levels = app::BuildDiagram(*doc, ShowMode::GroundStates, {0, 1}, frame);
  ASSERT_EQ(levels.lines.size(), 2u);
  // Ground level 0 is the lowest: bottom bar.
  EXPECT_EQ(levels.lines[0].y0, 47);
  // The 5 % margins of a height of 50 put the bars at 47 and 2.
  EXPECT_EQ(levels.lines[1].y0, 2);
}

// ---- Browser session -----------------------------------------------------------

TEST_F(LevelListingTest, BrowserStartsFromDefaultsOrFromTheKeptSelection) {
  ToyDoc(1);
  {
    LevelBrowser browser(*doc);
    // The ToyDoc(1) model has two upper and two ground quantum numbers, b and v.
    EXPECT_EQ(browser.upperCount(), 2);
    EXPECT_EQ(browser.groundCount(), 2);
    // The defaults are pen colour 0xFFFF00, the window off and Transitions shown; nothing is
    // selected or listed until Show.
    EXPECT_EQ(browser.query.color, 0xFFFF00u);
    EXPECT_EQ(browser.query.energyLimited, 0);
    EXPECT_EQ(browser.showMode, ShowMode::Transitions);
    EXPECT_EQ(browser.UpperHeader(), "Ex:| b, v,");
    EXPECT_EQ(browser.GroundHeader(), "Gr:| b, v,");
    // Each constraint line gives the name, logic, maximum and minimum; v has base 2, so its bounds
    // are printed over 2.
    EXPECT_EQ(browser.UpperLines(),
              (std::vector<std::string>{"b  not used  0  0", "v  not used  0/2  0/2"}));
    EXPECT_TRUE(browser.selection().empty());
    EXPECT_TRUE(browser.listing().Text().empty());
  }
  // A kept record with fewer upper and more ground constraints than the
  // model has: the common indices are copied, the rest stay unused.
  doc->levelSelection = std::make_unique<LevelFilter>(1, 3);
  LevelFilter &kept = *doc->levelSelection;
  kept.upperLogic = {kLogicOr};
  kept.upperMax = {4};
  kept.upperMin = {2};
  kept.groundLogic = {kLogicAnd, kLogicOr, kLogicOr};
  kept.groundMax = {1, 3, 9};
  kept.groundMin = {0, 1, 9};
  kept.energyLimited = 1;
  kept.energyMax = 30.0;
  kept.energyMin = -3.0;
  kept.color = 0x0000FF;
  kept.project = 1;
  LevelBrowser browser(*doc);
  // The missing second upper constraint is added as unused with zero bounds.
  EXPECT_EQ(browser.query.upperLogic, (std::vector<int>{kLogicOr, kLogicUnused}));
  EXPECT_EQ(browser.query.upperMax, (std::vector<int>{4, 0}));
  // The third ground constraint has no quantum number to go with, so it is dropped.
  EXPECT_EQ(browser.query.groundLogic, (std::vector<int>{kLogicAnd, kLogicOr}));
  EXPECT_EQ(browser.query.groundMin, (std::vector<int>{0, 1}));
  EXPECT_EQ(browser.query.energyLimited, 1);
  EXPECT_EQ(browser.query.energyMax, 30.0);
  EXPECT_EQ(browser.query.energyMin, -3.0);
  EXPECT_EQ(browser.query.color, 0x0000FFu);
  EXPECT_EQ(browser.query.project, 1);
  // groundMax 3 and groundMin 1 on v appear as 3/2 and 1/2.
  EXPECT_EQ(browser.GroundLines(), (std::vector<std::string>{"b  AND  1  0", "v  OR  3/2  1/2"}));
}

TEST_F(LevelListingTest, RefusedWindowKeepsTheListingEvenWithTheWindowOff) {
  ToyDoc(1);
  LevelBrowser browser(*doc);
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  const std::string before = browser.listing().Text();
  const std::vector<int> selected = browser.selection();
  ASSERT_FALSE(before.empty());
  // Even with the window off, a maximum below the minimum is still refused.
  browser.query.energyLimited = 0;
  browser.query.energyMax = 10.0;
  browser.query.energyMin = 20.0;
  browser.showMode = ShowMode::GroundStates;
  EXPECT_EQ(browser.Show(), app::ShowResult::BadEnergyWindow);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Check energy constrains"}));
  // A refused Show leaves the previous listing, selection and listed mode as they were, though
  // showMode now says GroundStates.
  EXPECT_EQ(browser.listing().Text(), before);
  EXPECT_EQ(browser.selection(), selected);
  EXPECT_EQ(browser.listing().mode, ShowMode::Transitions);
}

TEST_F(LevelListingTest, ClosingInTransitionsKeepsTheFilterThatSelectsTheSameLines) {
  ToyDoc(3);
  int redraws = 0;
  doc->AddUpdateListener([&redraws] { ++redraws; });
  LevelBrowser browser(*doc);
  // SetConstraint takes upper-or-ground, the quantum-number index, the logic, then the maximum and
  // minimum.
  browser.SetConstraint(true, 0, kLogicOr, 2, 1);    // upper b in 1..2
  browser.SetConstraint(false, 1, kLogicAnd, 1, 1);  // lower v = 1/2
  // An index past the model's two numbers gives no message; the kept filter still has two per
  // state.
  browser.SetConstraint(false, 7, kLogicAnd, 1, 1);  // no such quantum number
  browser.query.energyLimited = 1;
  browser.query.energyMax = doc->Te + 3.0;
  browser.query.energyMin = doc->Te - 3.0;
  browser.query.project = 1;
  browser.query.color = 0x00AA00;
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  ASSERT_FALSE(browser.selection().empty());
  ASSERT_LT(browser.selection().size(), doc->transitions.size());

  // Close in Transitions mode succeeds, stores the filter in doc->levelSelection and redraws once
  // through the update listeners.
  EXPECT_TRUE(browser.Close());
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(redraws, 1);
  ASSERT_TRUE(doc->levelSelection);
  const LevelFilter &kept = *doc->levelSelection;
  EXPECT_EQ(kept.nUpperQN, 2);
  EXPECT_EQ(kept.nGroundQN, 2);
  EXPECT_EQ(kept.project, 1);
  EXPECT_EQ(kept.color, 0x00AA00u);
  // What the plot will highlight is what the browser listed.
  std::vector<int> highlighted;
  // MatchesTransition with the kept filter must pick out exactly the indices the browser listed,
  // in the same ascending order.
  for (std::size_t i = 0; i < doc->transitions.size(); ++i)
    if (MatchesTransition(kept, doc->transitions[i], *doc))
      highlighted.push_back(static_cast<int>(i));
  EXPECT_EQ(highlighted, browser.selection());
}

TEST_F(LevelListingTest, ClosingInLevelModesKeepsThePreviousFilter) {
  ToyDoc(1);
  // This earlier record must not be reached by the browser's edits below.
  doc->levelSelection = std::make_unique<LevelFilter>(2, 2);
  doc->levelSelection->upperLogic[0] = kLogicOr;
  doc->levelSelection->upperMax[0] = 5;
  doc->levelSelection->energyMax = 7.0;
  const LevelFilter *record = doc->levelSelection.get();
  for (ShowMode mode : {ShowMode::ExcitedStates, ShowMode::GroundStates}) {
    // The messages are cleared each round, so the check sees only this Close.
    host.messages.Clear();
    LevelBrowser browser(*doc);
    browser.SetConstraint(true, 0, kLogicAnd, 1, 0);
    browser.query.energyMax = 99.0;
    browser.showMode = mode;
    EXPECT_FALSE(browser.Close());
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string>{"Selection is not accepted, check \"Transitions\" radio-box"}));
    // The record is the same object with the same values: a refused Close neither replaces nor
    // edits it.
    ASSERT_EQ(doc->levelSelection.get(), record);
    EXPECT_EQ(record->upperLogic[0], kLogicOr);
    EXPECT_EQ(record->upperMax[0], 5);
    EXPECT_EQ(record->energyMax, 7.0);
  }
  // Without a previous filter nothing is created.
  doc->levelSelection.reset();
  LevelBrowser browser(*doc);
  browser.showMode = ShowMode::ExcitedStates;
  EXPECT_FALSE(browser.Close());
  EXPECT_FALSE(doc->levelSelection);
}

// ---- Exports -------------------------------------------------------------------

TEST_F(LevelListingTest, StickFileHasThreeLinesPerListedEntry) {
  ToyDoc(1);
  LevelBrowser browser(*doc);
  const std::string path = TempPath("levels_sticks.dat");
  // Before any "Show" the file is empty.
  ASSERT_TRUE(browser.ExportSticks(path));
  EXPECT_EQ(ReadFile(path), "");

  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  ASSERT_TRUE(browser.ExportSticks(path));
  std::vector<std::string> lines = CrlfLines(ReadFile(path));
  const std::vector<int> &entries = browser.listing().entries;
  // Each entry becomes a stick of three points at one x: zero, then its height, then zero again.
  ASSERT_EQ(lines.size(), 3 * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CTransition &t = doc->transitions[entries[i]];
    // x is frequency + Te in %f, like the heights, and the sticks follow the listing's ascending
    // order.
    const std::string x = Printf("%f", t.frequency + doc->Te);
    EXPECT_EQ(lines[3 * i], x + "\t0.000000");
    EXPECT_EQ(lines[3 * i + 1], x + "\t" + Printf("%f", t.intensity));
    EXPECT_EQ(lines[3 * i + 2], x + "\t0.000000");
    if (i > 0) {
      EXPECT_LE(doc->transitions[entries[i - 1]].frequency, t.frequency);
    }
  }

  // In a level mode, x is the level energy without Te and every stick has height 1; the two ground
  // levels come lowest first.
  browser.showMode = ShowMode::GroundStates;
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  ASSERT_TRUE(browser.ExportSticks(path));
  lines = CrlfLines(ReadFile(path));
  ASSERT_EQ(lines.size(), 6u);
  const std::string lower = Printf("%f", doc->groundLevels[0]->energy);
  const std::string upper = Printf("%f", doc->groundLevels[1]->energy);
  EXPECT_EQ(lines, (std::vector<std::string>{lower + "\t0.000000", lower + "\t1.000000",
                                             lower + "\t0.000000", upper + "\t0.000000",
                                             upper + "\t1.000000", upper + "\t0.000000"}));
  std::remove(path.c_str());
}

TEST_F(LevelListingTest, InfoFileIsTheReportThenTheBrowserSections) {
  ToyDoc(1);
  LevelBrowser browser(*doc);
  // Upper v with AND between 1/2 and 3/2, plus a window of Te ± 10, lets four transitions pass.
  browser.SetConstraint(true, 1, kLogicAnd, 3, 1);
  browser.query.energyLimited = 1;
  browser.query.energyMax = doc->Te + 10.0;
  browser.query.energyMin = doc->Te - 10.0;
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  ASSERT_EQ(browser.listedLines(), 4);

  const std::string reportPath = TempPath("levels_report.asn");
  // The info file must begin with exactly what ExportReport writes for the same document.
  ASSERT_TRUE(ExportReport(*doc, reportPath));
  const std::string report = ReadFile(reportPath);
  std::remove(reportPath.c_str());
  ASSERT_FALSE(report.empty());

  const std::string path = TempPath("levels_info.sti");
  ASSERT_TRUE(browser.ExportInfo(path));
  const std::string info = ReadFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(info.compare(0, report.size(), report), 0);
  const std::vector<std::string> lines = CrlfLines(info.substr(report.size()));
  // With Te = 22500 the window prints as 22510.0000 and 22490.0000: first a blank line, then the
  // title and the constraint sections, then the mode line and one line per listed entry.
  std::vector<std::string> expected = {
      "",
      "Energy Levels Info",
      "Energy constrains:",
      "Maximum: 22510.0000   Minimum: 22490.0000",
      "Quantum number constrains:",
      "Excited state:",
      "b  not used  0  0",
      "v  AND  3/2  1/2",
      "Ground state:",
      "b  not used  0  0",
      "v  not used  0/2  0/2",
      "You are recording info about Transitions",
  };
  for (int i : browser.listing().entries)
    expected.push_back(ToyTransitionLine(*doc, doc->transitions[i]));
  EXPECT_EQ(lines, expected);

  // Window off, levels listed.
  browser.query.energyLimited = 0;
  browser.showMode = ShowMode::ExcitedStates;
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  ASSERT_TRUE(browser.ExportInfo(path));
  const std::vector<std::string> levelLines = CrlfLines(ReadFile(path).substr(report.size()));
  std::remove(path.c_str());
  // With the window off, "Not imposed" takes the place of the limits line, the mode line names the
  // excited state, and the four transition lines become two level lines.
  ASSERT_EQ(levelLines.size(), expected.size() - 4 + 2);
  EXPECT_EQ(levelLines[3], "Not imposed");
  EXPECT_EQ(levelLines[11], "You are recording info about Excited state");
}

TEST_F(LevelListingTest, UnwritableFileIsReported) {
  ToyDoc(1);
  LevelBrowser browser(*doc);
  ASSERT_EQ(browser.Show(), app::ShowResult::Listed);
  // The folder does not exist, so opening the file fails in both exports.
  const std::string path = TempPath("no_such_folder") + "/file.sti";
  EXPECT_FALSE(browser.ExportInfo(path));
  EXPECT_FALSE(browser.ExportSticks(path));
  // Each failed export reports the fixed text, a newline, then the path and the system's reason.
  const std::string message = "Cannot write in a file\n" + path + ": No such file or directory";
  EXPECT_EQ(Messages(), (std::vector<std::string>{message, message}));
  // The first message carries the error icon.
  EXPECT_EQ(host.messages.messages[0].icon, MessageIcon::Error);
}

}  // namespace
}  // namespace kestrel::test
