// kestrel-cli's export catalogue, export lines and assign run as a program:
// exit statuses, what they print, the files they write and leave alone, and
// a fit from a line list that recovers the constants it was made with.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/quantum_numbers.h"
#include "base/recording_platform.h"
#include "cli_support.h"
#include "document/document.h"
#include "io/project_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::cli_test;

// Splits on sep with getline, so an empty part between two separators is kept but a trailing
// separator adds no empty last part; "a\nb\n" gives {"a", "b"}, and the row counts below rely on
// this.
std::vector<std::string> Split(const std::string &text, char sep) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, sep);) parts.push_back(part);
  return parts;
}

class CliLineListTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"kestrel-cli-lines"};
  // dir is initialised from scratch, so scratch must stay declared above it, because members are
  // built in declaration order.
  const fs::path dir = scratch.path();
  fs::path P(const std::string &name) const { return dir / name; }

  // Sets KESTREL_INI to ini in single quotes for this one command and appends args to the program
  // as they stand. The shell therefore splits them, which is why callers pass paths through Q.
  // Tests on the spinrot model pass KESTREL_BUILD_INI instead of the line-list default.
  Result Run(const std::string &args, const char *ini = KESTREL_LINE_LIST_INI) {
    return RunShell(
        std::string("KESTREL_INI='") + ini + "' '" KESTREL_BIN_DIR "/kestrel-cli' " + args, dir);
  }

  // A project of the test model: ground "Singlet" (N), excited "Doublet"
  // (N, J), Te 100, blocks N = 0 .. nMax.
  fs::path TestProject(const std::string &name, int nMax, const std::string &more = "") {
    const fs::path p = P(name);
    // EXPECT rather than ASSERT here: gtest's ASSERT macros return from the function and so cannot
    // be used in a helper that returns a path; a failure is still recorded.
    EXPECT_EQ(Run("new -o " + Q(p)).status, 0);
    // more goes on the same set command after the fixed options, so a caller's --ground or other
    // options apply to the freshly made project in one step.
    const Result set = Run("set " + Q(p) + " --ground-type 2 --excited-type 0 --te 100 --param 7=" +
                           std::to_string(nMax) + " " + more);
    EXPECT_EQ(set.status, 0) << set.err;
    return p;
  }
};

TEST_F(CliLineListTest, CatalogueOfTheOneLineModel) {
  // With param 7 at 0 and ground level 0 at 0.25, the catalogue holds one row. Its frequency is Te
  // minus E_lower: 100 − 0.25 = 99.75, with E_upper 100.
  const fs::path project = TestProject("one.kst", 0, "--ground 0=0.25");
  const fs::path catalogue = P("one.cat");
  const Result r = Run("export catalogue " + Q(project) + " -o " + Q(catalogue));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(catalogue),
            "N'\tJ'\tN\"\tfrequency\tstrength\tE_lower\tE_upper\n"
            "0\t1/2\t0\t99.750000\t1.000000e-008\t0.250000\t100.000000\n");
}

TEST_F(CliLineListTest, CatalogueInTheDatabasesColumnsAndItsRefusals) {
  const fs::path project = TestProject("one.kst", 0, "--ground 0=0.25");
  // -o - sends the row to standard output, which is why it is read from r.out. 99.75 times
  // 29979.2458 (the factor the lin test checks) gives 2990429.7686. −8.0000 is log10 of the 1e-8
  // strength, and 0.2500 is E_lower.
  const Result r = Run("export catalogue " + Q(project) + " --format cat --tag 28001 -o -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, " 2990429.7686  0.0000 -8.0000 0    0.2500  2  28001  12 0 1         0    "
                   "      \n");
  // Option misuse exits 2 and must not create x.cat; a non-number tag is only checked for naming
  // --tag.
  const struct {
    std::string args;
    int status;
    const char *says;
  } cases[] = {
      {"export lines " + Q(project) + " --format cat -o x.cat", 2,
       "--format cat is a format of 'export catalogue' only"},
      {"export catalogue " + Q(project) + " --tag 5 -o x.cat", 2,
       "--tag is an option of 'export catalogue --format cat' only"},
      {"export catalogue " + Q(project) + " --format cat --tag 12345678 -o x.cat", 2,
       "--tag 12345678 does not fit the seven columns of TAG"},
      {"export catalogue " + Q(project) + " --format cat --tag many -o x.cat", 2, "--tag"},
  };
  // x.cat is checked after every case, so any case that wrote it would also show up under every
  // later case.
  for (const auto &c : cases) {
    const Result refused = Run(c.args);
    EXPECT_EQ(refused.status, c.status) << c.args;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << c.args << ": " << refused.err;
    EXPECT_FALSE(fs::exists(P("x.cat"))) << c.args;
  }
  // The band origin puts the line beyond FREQ's thirteen columns.
  ASSERT_EQ(Run("set " + Q(project) + " --te 10000").status, 0);
  const Result wide = Run("export catalogue " + Q(project) + " --format cat -o x.cat");
  // Data that cannot be written exits 1, while the bad options above exit 2.
  EXPECT_EQ(wide.status, 1);
  EXPECT_NE(wide.err.find("the frequency does not fit F13.4"), std::string::npos) << wide.err;
  EXPECT_FALSE(fs::exists(P("x.cat")));
}

TEST_F(CliLineListTest, RefusedListLeavesTheProjectByteIdenticalAndNamesEveryLine) {
  const fs::path project = TestProject("p.kst", 2);
  const fs::path lines = P("lines.txt");
  WriteBytes(lines,
             "# N' J' N\" frequency\n"
             "1 3/2 0 102.5\n"
             "2 5/2 0 101     # dN = 2: no such line\n"
             "1 3/2\n"
             "1 x 0 101\n"
             "2 5/2 1 103.5   blended\n");
  // Kept as bytes so that any rewrite of the project, even an identical save, would show.
  const std::string before = Slurp(project);
  const Result refused = Run("assign " + Q(project) + " --lines " + Q(lines));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(Slurp(project), before);
  EXPECT_TRUE(Contains(refused.err, "3 of 5 lines cannot be used; nothing was assigned"))
      << refused.err;
  for (const char *part :
       {"line 3: no transition has these quantum numbers",
        "line 4: wrong number of fields: 2, expected 4", "line 5: 'x' is not a number (J')"})
    EXPECT_TRUE(Contains(refused.out, part)) << part << "\n" << refused.out;

  // The others go in with --skip-unmatched, which still lists the skipped.
  const fs::path out = P("out.kst");
  // -o writes the result elsewhere; the assigned records are then read from out, not from the
  // project.
  const Result partial =
      Run("assign " + Q(project) + " --lines " + Q(lines) + " --skip-unmatched -o " + Q(out));
  ASSERT_EQ(partial.status, 0) << partial.err;
  EXPECT_EQ(Slurp(project), before) << "-o leaves the project alone";
  EXPECT_TRUE(Contains(partial.out, "Skipped:\n  line 3: ")) << partial.out;
  EXPECT_TRUE(Contains(partial.out, "Assigned 2 of 5 lines as active records.")) << partial.out;
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_LINE_LIST_INI);
  ASSERT_TRUE(LoadProject(doc, out.string()));
  ASSERT_EQ(doc.activeAssignments.size(), 2u);
  EXPECT_EQ(doc.activeAssignments[0]->measuredFrequency, 102.5);
  EXPECT_EQ(doc.activeAssignments[1]->measuredFrequency, 103.5);
  EXPECT_EQ(doc.activeAssignments[1]->upper.qn, (std::vector<int>{2, 5}));

  // Nothing usable at all, or nothing in the file: refused even when skipping.
  WriteBytes(lines, "2 5/2 0 101\n");
  const Result none = Run("assign " + Q(project) + " --lines " + Q(lines) + " --skip-unmatched");
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(Contains(none.err, "none of the 1 lines can be used")) << none.err;
  // A file with only a comment and a blank line gets its own message, different from one whose
  // lines are all unusable.
  WriteBytes(lines, "# nothing but a comment\n\n");
  const Result empty = Run("assign " + Q(project) + " --lines " + Q(lines));
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(Contains(empty.err, "holds no lines")) << empty.err;
  EXPECT_EQ(Slurp(project), before);
}

TEST_F(CliLineListTest, BadArgumentsExitTwo) {
  const fs::path project = TestProject("p.kst", 2);
  const std::string p = Q(project);
  // The third case passes the project itself as the line list yet still exits 2, so the --capture
  // check comes before the check that the list is the project.
  const std::string cases[] = {
      "assign " + p,                                     // --lines missing
      "assign " + p + " --lines " + Q(P("absent.txt")),  // no such file
      "assign " + p + " --lines " + p + " --capture 4",  // modes 0..3
      "assign --lines " + p,                             // project missing
      "export catalog " + p + " -o " + Q(P("x")),        // the name is catalogue
  };
  const std::string before = Slurp(project);
  for (const std::string &args : cases) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 only matches at the start, so this checks that stderr begins with the
    // prefix.
    EXPECT_EQ(r.err.rfind("kestrel-cli: error:", 0), 0u) << r.err;
  }
  EXPECT_EQ(Slurp(project), before);
  // Naming the project as its own line list is refused with 1, not 2: the arguments are valid, and
  // the refusal comes from what they name.
  const Result self = Run("assign " + p + " --lines " + p);
  EXPECT_EQ(self.status, 1);
  EXPECT_TRUE(Contains(self.err, "is the project itself")) << self.err;
  EXPECT_EQ(Slurp(project), before);
}

TEST_F(CliLineListTest, ExportedLinesAssignedToAFreshCopyGiveTheSameRecords) {
  const fs::path project = TestProject("p.kst", 3);
  const fs::path fresh = P("fresh.kst");
  // Copied before assign, so fresh has the same constants and no assignments.
  fs::copy_file(project, fresh);
  const fs::path lines = P("in.txt"), exported = P("out.txt"), again = P("again.txt");
  // Mixes J written as 3/2 and as 2.5, plus a trailing comment, to show that both forms and
  // comments are read.
  WriteBytes(lines, "1 3/2 0 102.123456789\n2 2.5 1 103.5\n3 5/2 2 110.25 # J = N - 1/2\n");
  ASSERT_EQ(Run("assign " + Q(project) + " --lines " + Q(lines)).status, 0);
  const Result ex = Run("export lines " + Q(project) + " -o " + Q(exported));
  ASSERT_EQ(ex.status, 0) << ex.err;
  // Four rows: the heading and three lines, since Split drops the final newline.
  const auto rows = Split(Slurp(exported), '\n');
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "# N'\tJ'\tN\"\tfrequency");
  // The measured frequency is exported with all nine decimals given, and 2.5 comes out as 5/2.
  // Each row then carries a "# calc=" comment.
  EXPECT_EQ(rows[1].rfind("1\t3/2\t0\t102.123456789\t# calc=", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind("2\t5/2\t1\t103.5\t# calc=", 0), 0u) << rows[2];
  EXPECT_TRUE(Contains(rows[3], " resid=")) << rows[3];

  // The exported file, calc and resid comments included, is read back as an ordinary line list.
  const Result assigned = Run("assign " + Q(fresh) + " --lines " + Q(exported));
  ASSERT_EQ(assigned.status, 0) << assigned.err;
  ASSERT_EQ(Run("export lines " + Q(fresh) + " -o " + Q(again)).status, 0);
  EXPECT_EQ(Slurp(again), Slurp(exported));
  // Each document has its own platform, so the two loads share no state.
  RecordingPlatform h1, h2;
  CKestrelDoc a(h1.platform(), KESTREL_LINE_LIST_INI), b(h2.platform(), KESTREL_LINE_LIST_INI);
  ASSERT_TRUE(LoadProject(a, project.string()));
  ASSERT_TRUE(LoadProject(b, fresh.string()));
  ASSERT_EQ(a.activeAssignments.size(), 3u);
  ASSERT_EQ(b.activeAssignments.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const CAssignment &x = *a.activeAssignments[i], &y = *b.activeAssignments[i];
    EXPECT_EQ(x.measuredFrequency, y.measuredFrequency);
    EXPECT_EQ(x.calcFrequency, y.calcFrequency);
    EXPECT_EQ(x.intensity, y.intensity);
    EXPECT_EQ(x.upper.qn, y.upper.qn);
    EXPECT_EQ(x.lower.qn, y.lower.qn);
    EXPECT_EQ(x.upper.vector, y.upper.vector);
    EXPECT_EQ(x.upper.column, y.upper.column);
    EXPECT_EQ(x.positioned, y.positioned);
  }
  // Exact equality: the stored value is the double that the text 102.123456789 parses to.
  EXPECT_EQ(a.activeAssignments[0]->measuredFrequency, 102.123456789);
}

// A line list made from the catalogue of one set of constants.
// rows: the catalogue's rows; nLabels: quantum-number columns per row.
// Labels that name more than one line are left out; every other line has
// its half-integers written as decimals (2.5), so both forms are read.
std::string ListFromCatalogue(const std::vector<std::string> &rows, int nLabels, int *nLines) {
  // Counts each label key, so a key that names two catalogue rows can be dropped below; i starts
  // at 1 to skip the heading.
  std::multiset<std::string> labels;
  std::vector<std::vector<std::string>> fields;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    auto f = Split(rows[i], '\t');
    // A row with the wrong number of fields fails the test but is left out, so the list can still
    // be built.
    EXPECT_EQ(f.size(), static_cast<std::size_t>(nLabels) + 4) << rows[i];
    if (f.size() != static_cast<std::size_t>(nLabels) + 4) continue;
    std::string key;
    // Labels joined with a trailing space each, e.g. "1 3/2 0 ", so the keys of different rows
    // cannot run together.
    for (int k = 0; k < nLabels; ++k) key += f[k] + " ";
    labels.insert(key);
    fields.push_back(f);
  }
  // The heading comment makes line k of the list land at index k after a Split on newlines, which
  // the weighted-fit test relies on.
  std::string list = "# measured lines\n";
  *nLines = 0;
  // Keeps file order, skipping every row whose key occurs more than once.
  for (const auto &f : fields) {
    std::string key;
    for (int k = 0; k < nLabels; ++k) key += f[k] + " ";
    if (labels.count(key) != 1) continue;
    for (int k = 0; k < nLabels; ++k) {
      std::string qn = f[k];
      const auto slash = qn.find('/');
      // nLines is still the count before this line, so the 2nd, 4th, … kept lines get decimals.
      // "5/2" becomes stoi("5") / 2.0 = 2.5, written as "2.500000". Whole values and the other
      // lines keep their text.
      if (slash != std::string::npos && *nLines % 2 == 1)
        qn = std::to_string(std::stoi(qn.substr(0, slash)) / 2.0);
      // Labels are separated by spaces and the last is followed by a tab, then only the frequency
      // column f[nLabels]. Strength and energies are dropped.
      list += qn + (k + 1 == nLabels ? "\t" : " ");
    }
    list += f[nLabels] + "\n";
    ++*nLines;
  }
  return list;
}

TEST_F(CliLineListTest, FitFromALineListRecoversTheConstantsItWasMadeWith) {
  // Doublet to doublet; the "true" constants B" 1, gamma" 0.1, B' 1.1,
  // gamma' 0.12, Te 100.
  const fs::path project = P("band.kst");
  ASSERT_EQ(Run("new -o " + Q(project)).status, 0);
  ASSERT_EQ(
      Run("set " + Q(project) + " --param 7=4 --excited 0=1.1 --excited 1=0.12 --te 100").status,
      0);
  const fs::path catalogue = P("band.cat");
  // The catalogue of the true constants is the source of the measured lines.
  ASSERT_EQ(Run("export catalogue " + Q(project) + " -o " + Q(catalogue)).status, 0);
  int nLines = 0;
  const fs::path lines = P("measured.txt");
  WriteBytes(lines, ListFromCatalogue(Split(Slurp(catalogue), '\n'), 4, &nLines));
  // At least 20 uniquely labelled lines, so the five freed constants are well determined.
  ASSERT_GE(nLines, 20);

  // Other constants, every one of them flagged; assign, fit, accept.
  ASSERT_EQ(Run("set " + Q(project) +
                " --ground 0=1.01 --ground 1=0.09 --excited 0=1.105 --excited 1=0.13 --te 100.2 "
                "--flag ground:0=1 --flag ground:1=1 --flag excited:0=1 --flag excited:1=1 "
                "--flag te=1")
                .status,
            0);
  // Assigned after the constants are moved away, so each line still finds its transition by labels
  // alone, whatever the calculated frequency.
  const Result assigned = Run("assign " + Q(project) + " --lines " + Q(lines));
  ASSERT_EQ(assigned.status, 0) << assigned.out << assigned.err;
  EXPECT_TRUE(Contains(assigned.out, "Assigned " + std::to_string(nLines) + " of " +
                                         std::to_string(nLines) + " lines as active records."))
      << assigned.out;
  // --accept stores the fitted constants in the project, which is what the loaded document is
  // checked against.
  const Result fit = Run("fit " + Q(project) + " --accept");
  ASSERT_EQ(fit.status, 0) << fit.err;

  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_LINE_LIST_INI);
  ASSERT_TRUE(LoadProject(doc, project.string()));
  // The catalogue's six decimals bound how well the constants come back.
  EXPECT_NEAR(doc.groundConst[0], 1.0, 1e-6);
  EXPECT_NEAR(doc.groundConst[1], 0.1, 1e-6);
  EXPECT_NEAR(doc.excitedConst[0], 1.1, 1e-6);
  EXPECT_NEAR(doc.excitedConst[1], 0.12, 1e-6);
  EXPECT_NEAR(doc.Te, 100.0, 1e-5);
  EXPECT_EQ(static_cast<int>(doc.activeAssignments.size()), nLines);
  EXPECT_LT(doc.RmsResidual(), 1e-5);
}

TEST_F(CliLineListTest, WeightedFitWithABlendAndAnOutlierExcluded) {
  // The band of the fit above, measured to 1e-6 (the catalogue's six
  // decimals), two lines blended at their mean (the test model gives every
  // line the same strength), one line misplaced by 0.01.
  const fs::path project = P("band.kst");
  ASSERT_EQ(Run("new -o " + Q(project)).status, 0);
  ASSERT_EQ(
      Run("set " + Q(project) + " --param 7=4 --excited 0=1.1 --excited 1=0.12 --te 100").status,
      0);
  const fs::path catalogue = P("band.cat");
  ASSERT_EQ(Run("export catalogue " + Q(project) + " -o " + Q(catalogue)).status, 0);
  int nLines = 0;
  std::vector<std::string> rows =
      Split(ListFromCatalogue(Split(Slurp(catalogue), '\n'), 4, &nLines), '\n');
  ASSERT_GE(nLines, 20);
  // rows[0] is the heading; rows[k] is line k of the list.
  const auto frequencyOf = [&](int k) { return std::stod(Split(rows[k], '\t').back()); };
  const auto labelsOf = [&](int k) { return Split(rows[k], '\t').front(); };
  const std::string mean = app::RoundTripText(0.5 * (frequencyOf(3) + frequencyOf(4)));
  rows[3] = labelsOf(3) + "\t" + mean + " 1e-6 blend=1";
  rows[4] = labelsOf(4) + "\t" + mean + " blend=1";
  // Off by 0.01 with sigma 1e-6: 0.01 / 1e-6 = 10000 sigma, far beyond the 3 sigma cut used below.
  rows[7] = labelsOf(7) + "\t" + app::RoundTripText(frequencyOf(7) + 0.01) + " 1e-6 # misassigned";
  // Every other line leaves its uncertainty to the project's default.
  std::string list;
  // Index 0 is the heading comment and gets nothing; the other even lines rely on the default
  // sigma.
  for (std::size_t k = 0; k < rows.size(); ++k)
    list += rows[k] + (k % 2 == 0 || k == 3 || k == 4 || k == 7 ? "" : " 1e-6") + "\n";
  const fs::path lines = P("measured.txt");
  WriteBytes(lines, list);

  // The default is set before assign, and every record, even those written without a sigma, is
  // later expected at 1e-6.
  ASSERT_EQ(Run("set " + Q(project) +
                " --ground 0=1.01 --excited 0=1.105 --excited 1=0.13 --te 100.2 "
                "--flag ground:0=1 --flag excited:0=1 --flag excited:1=1 --flag te=1 "
                "--default-sigma 1e-6")
                .status,
            0);
  // A negative default uncertainty is refused as a bad argument.
  EXPECT_EQ(Run("set " + Q(project) + " --default-sigma -1").status, 2);
  const Result assigned = Run("assign " + Q(project) + " --lines " + Q(lines));
  ASSERT_EQ(assigned.status, 0) << assigned.out << assigned.err;
  EXPECT_TRUE(Contains(assigned.out, "sigma 1e-06  blend=1")) << assigned.out;
  const Result info = Run("info " + Q(project));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(Contains(info.out, "\tsigma 1e-06\tblend 1\n")) << info.out;
  EXPECT_TRUE(Contains(info.out, "Default uncertainty of new lines: 1e-06")) << info.out;

  // The two blended transitions count as one measured line, hence nLines − 1 measured lines
  // against nLines assigned transitions.
  const Result plain = Run("fit " + Q(project));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(Contains(plain.out, "Weighted fit of " + std::to_string(nLines - 1) +
                                      " measured lines (" + std::to_string(nLines) +
                                      " assigned transitions, 1 blends)"))
      << plain.out;
  EXPECT_TRUE(Contains(plain.out, "blend 1 (2 lines)")) << plain.out;

  // The misplaced line's residual, about 10000 sigma, puts it past 3. It is moved to the inactive
  // records, and the refit without it is accepted.
  const Result fit = Run("fit " + Q(project) + " --exclude-beyond 3 --accept");
  ASSERT_EQ(fit.status, 0) << fit.err;
  EXPECT_TRUE(Contains(fit.out, "Excluded beyond 3 sigma: 1 line(s):\n  line 6: obs")) << fit.out;
  EXPECT_TRUE(Contains(fit.out, "records are now inactive")) << fit.out;

  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_LINE_LIST_INI);
  ASSERT_TRUE(LoadProject(doc, project.string()));
  EXPECT_NEAR(doc.groundConst[0], 1.0, 1e-6);
  EXPECT_NEAR(doc.excitedConst[0], 1.1, 1e-6);
  EXPECT_NEAR(doc.excitedConst[1], 0.12, 1e-6);
  EXPECT_NEAR(doc.Te, 100.0, 1e-5);
  // Only the misplaced line leaves; the blend, whose members sit at their mean, stays active.
  ASSERT_EQ(doc.inactiveAssignments.size(), 1u);
  EXPECT_EQ(doc.inactiveAssignments[0]->sigma, 1e-6);
  for (const auto &r : doc.activeAssignments) EXPECT_EQ(r->sigma, 1e-6);
  EXPECT_EQ(static_cast<int>(doc.activeAssignments.size()), nLines - 1);
  EXPECT_NE(doc.activeAssignments[2]->blend, 0);
  EXPECT_EQ(doc.activeAssignments[2]->blend, doc.activeAssignments[3]->blend);
}

TEST_F(CliLineListTest, ExcludeBeyondTakesOnlyAPositiveNumber) {
  const fs::path project = TestProject("one.kst", 2);
  // Zero, a negative number and a non-number are each bad arguments, exiting 2.
  for (const char *k : {"0", "-1", "x"}) {
    const Result r = Run("fit " + Q(project) + " --exclude-beyond " + k);
    EXPECT_EQ(r.status, 2) << k << ": " << r.err;
  }
}

// A fit without any uncertainty or blend: what assign and fit print, the
// exported list and the saved project stay byte for byte what they were
// before uncertainties existed (stored outputs).
TEST_F(CliLineListTest, WithoutUncertaintiesOutputsAndFilesAreTheStoredOnes) {
  // Expected outputs and files are stored as plain files next to the test data.
  const fs::path stored = fs::path(KESTREL_TEST_DATA_DIR) / "cli" / "unit_weight";
  WriteBytes(P("measured.txt"), Slurp(stored / "measured.txt"));
  // In the scratch folder, so that the outputs name the files as stored.
  const auto InDir = [&](const std::string &args) {
    // Runs from the scratch folder with relative names, so paths printed in output and saved in
    // the project match the stored text.
    return RunShell("cd " + Q(dir) + " && KESTREL_INI='" KESTREL_LINE_LIST_INI "' '" KESTREL_BIN_DIR
                    "/kestrel-cli' " + args,
                    dir);
  };
  ASSERT_EQ(InDir("new -o band.kst").status, 0);
  ASSERT_EQ(InDir("set band.kst --param 7=3 --excited 0=1.1 --excited 1=0.12 --te 100.2 "
                "--flag excited:0=1 --flag excited:1=1 --flag te=1")
                .status,
            0);
  const Result assigned = InDir("assign band.kst --lines measured.txt");
  ASSERT_EQ(assigned.status, 0) << assigned.err;
  const Result fit = InDir("fit band.kst --accept");
  ASSERT_EQ(fit.status, 0) << fit.err;
  ASSERT_EQ(InDir("export lines band.kst -o lines.txt").status, 0);
  EXPECT_EQ(assigned.out, Slurp(stored / "assign.out"));
  EXPECT_EQ(fit.out, Slurp(stored / "fit.out"));
  EXPECT_EQ(Slurp(P("lines.txt")), Slurp(stored / "lines.txt"));
  // The saved project is compared byte for byte too, so any change in what a fit saves shows here.
  EXPECT_EQ(Slurp(P("band.kst")), Slurp(stored / "band.kst"));
}

// ---- The fitting programs' line file -----------------------------------------

TEST_F(CliLineListTest, LinFileWrittenAndReadBackGivesTheSameRecordsAndKeepsABlend) {
  // Doublet to doublet: labels N and J (J in halves, written J + 1/2).
  const fs::path project = P("band.kst");
  ASSERT_EQ(Run("new -o " + Q(project)).status, 0);
  ASSERT_EQ(Run("set " + Q(project) + " --param 7=3 --te 100").status, 0);
  const fs::path lines = P("measured.txt");
  WriteBytes(lines,
             "1 3/2 0 1/2 102.0625 0.001\n"
             "2 5/2 1 3/2 104.125 blend=1\n"
             "2 3/2 1 1/2 104.125 0.002 blend=1\n"
             "3 7/2 2 5/2 106.5\n");
  const Result assigned = Run("assign " + Q(project) + " --lines " + Q(lines));
  ASSERT_EQ(assigned.status, 0) << assigned.out << assigned.err;
  const fs::path lin = P("band.lin");
  // --format lin writes the fitting programs' line file, with each label in a three-column field.
  const Result exported = Run("export lines " + Q(project) + " --format lin -o " + Q(lin));
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::vector<std::string> rows = Split(Slurp(lin), '\n');
  ASSERT_EQ(rows.size(), 4u) << Slurp(lin);
  // N' J'+1/2 N" J"+1/2 in the first four fields, the rest blank; MHz.
  EXPECT_EQ(rows[0].substr(0, 37), "  1  2  0  1                         ") << rows[0];
  // After column 37 come three numbers separated by single spaces: frequency, uncertainty and
  // weight.
  const std::vector<std::string> numbers = Split(rows[0].substr(37), ' ');
  ASSERT_EQ(numbers.size(), 3u) << rows[0];
  // 102.0625 × 29979.2458 ≈ 3059756.774, the frequency converted to MHz; the uncertainty is
  // converted by the same factor.
  EXPECT_NEAR(std::stod(numbers[0]), 102.0625 * 29979.2458, 1e-6);
  EXPECT_NEAR(std::stod(numbers[1]), 0.001 * 29979.2458, 1e-9);
  // The blend: two lines of one frequency, weights summing to 1.
  EXPECT_EQ(Split(rows[1].substr(37), ' ')[0], Split(rows[2].substr(37), ' ')[0]);
  // The third number is the weight; the two blended rows share a frequency and split a weight of 1
  // between them.
  EXPECT_NEAR(std::stod(Split(rows[1].substr(37), ' ')[2]) +
                  std::stod(Split(rows[2].substr(37), ' ')[2]),
              1.0, 1e-12);

  const fs::path fresh = P("fresh.kst");
  ASSERT_EQ(Run("new -o " + Q(fresh)).status, 0);
  ASSERT_EQ(Run("set " + Q(fresh) + " --param 7=3 --te 100").status, 0);
  // --lin reads the same file back into a fresh project that has identical settings.
  const Result again = Run("assign " + Q(fresh) + " --lin " + Q(lin));
  ASSERT_EQ(again.status, 0) << again.out << again.err;

  RecordingPlatform host;
  // Both documents share one host here; each is loaded from its own file.
  CKestrelDoc a(host.platform(), KESTREL_LINE_LIST_INI), b(host.platform(), KESTREL_LINE_LIST_INI);
  ASSERT_TRUE(LoadProject(a, project.string()));
  ASSERT_TRUE(LoadProject(b, fresh.string()));
  ASSERT_EQ(b.activeAssignments.size(), a.activeAssignments.size());
  for (std::size_t i = 0; i < a.activeAssignments.size(); ++i) {
    const CAssignment &x = *a.activeAssignments[i], &y = *b.activeAssignments[i];
    EXPECT_EQ(x.upper.qn, y.upper.qn) << i;
    EXPECT_EQ(x.lower.qn, y.lower.qn) << i;
    // The MHz conversion there and back may change the last bits, so the tolerance is relative to
    // the value.
    EXPECT_NEAR(x.measuredFrequency, y.measuredFrequency, 1e-12 * x.measuredFrequency) << i;
    EXPECT_NEAR(x.sigma, y.sigma, 1e-15) << i;
    EXPECT_EQ(x.blend != 0, y.blend != 0) << i;
  }
  EXPECT_EQ(b.activeAssignments[1]->blend, b.activeAssignments[2]->blend);
  // A line without a sigma is written and read back with sigma 0, not the default.
  EXPECT_EQ(b.activeAssignments[3]->sigma, 0.0);  // none given, none read
}

TEST_F(CliLineListTest, LinFileRefusalsLeaveTheProjectAsItWas) {
  // The three cases check content, length and number format of the fixed-column fields.
  const fs::path project = TestProject("band.kst", 3);  // singlet ground: N"; doublet upper: N', J'
  const std::string before = Slurp(project);
  struct Case {
    const char *name;
    std::string lin;
    const char *message;
  } cases[] = {
      {"a field the model does not use",
       "  1  2  0  0                          3000000.0 0.1\n"
       "  2  3  1  0  0  7                   3100000.0 0.1\n",
       "line 2: quantum-number field 6 holds 7, but the model's levels have 2 labels each"},
      {"a cut line", "  1  2  0  0                          3000000.0 0.1\n  2  3  1\n",
       "line 2 ends within the quantum-number columns"},
      {"a field that is no number", "  1  2  0  x                          3000000.0 0.1\n",
       "line 1: quantum-number field 4 (columns 10-12) holds 'x'"},
  };
  // Each refusal exits 1, and its message may be on either output, so both are searched.
  for (const Case &c : cases) {
    const fs::path lin = P("bad.lin");
    WriteBytes(lin, c.lin);
    const Result r = Run("assign " + Q(project) + " --lin " + Q(lin));
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(Contains(r.out + r.err, c.message)) << c.name << ":\n" << r.out << r.err;
    EXPECT_EQ(Slurp(project), before) << c.name;
  }
  // Giving both --lin and --lines, or neither, is an argument error, exiting 2.
  const Result both = Run("assign " + Q(project) + " --lin " + Q(P("bad.lin")) + " --lines " +
                          Q(P("bad.lin")));
  EXPECT_EQ(both.status, 2);
  const Result neither = Run("assign " + Q(project));
  EXPECT_EQ(neither.status, 2);
  // The lin format belongs to export lines only.
  const Result catalogueAsLin = Run("export catalogue " + Q(project) + " --format lin -o x.lin");
  EXPECT_EQ(catalogueAsLin.status, 2);
}

// spinrot: four labels stored doubled (J, P, K, Sigma), written 5/2 or 3.
TEST_F(CliLineListTest, SpinrotHalfIntegerLabelsRoundTrip) {
  // A missing plugin fails the test instead of skipping it, so it cannot pass unnoticed.
  if (!fs::exists(KESTREL_PLUGIN_DIR "/spinrot.so"))
    FAIL() << "spinrot.so is not built in " KESTREL_PLUGIN_DIR;
  const fs::path project = P("spin.kst");
  ASSERT_EQ(Run("new --model 1 -o " + Q(project), KESTREL_BUILD_INI).status, 0);
  ASSERT_EQ(Run("set " + Q(project) + " --param 7=4 --excited 0=1.03", KESTREL_BUILD_INI).status,
            0);
  const fs::path catalogue = P("spin.cat");
  ASSERT_EQ(Run("export catalogue " + Q(project) + " -o " + Q(catalogue), KESTREL_BUILD_INI).status,
            0);
  const auto rows = Split(Slurp(catalogue), '\n');
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0],
            "J'\tKa'\tKc'\tSa'\tJ\"\tKa\"\tKc\"\tSa\"\tfrequency\tstrength\tE_lower\tE_upper");
  // sawStored catches doubled values written as fractions, e.g. "2/2" for 1. sawWhole leaves out
  // "0" because it would show up even without whole values.
  bool sawHalf = false, sawWhole = false, sawStored = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto f = Split(rows[i], '\t');
    ASSERT_EQ(f.size(), 12u);
    for (int k = 0; k < 8; ++k) {
      sawHalf |= f[k].find("/2") != std::string::npos;
      sawWhole |= f[k].find('/') == std::string::npos && f[k] != "0";
      sawStored |= f[k].find("/1") != std::string::npos || f[k] == "2/2" || f[k] == "4/2";
    }
  }
  EXPECT_TRUE(sawHalf && sawWhole);
  EXPECT_FALSE(sawStored) << "whole values show as 1, not 2/2";

  int nLines = 0;
  const fs::path lines = P("spin.txt");
  // Eight labels per row. ListFromCatalogue turns every other line's halves into decimals, so both
  // forms go through spinrot's reader.
  WriteBytes(lines, ListFromCatalogue(rows, 8, &nLines));
  ASSERT_GE(nLines, 5);
  const Result assigned = Run("assign " + Q(project) + " --lines " + Q(lines), KESTREL_BUILD_INI);
  ASSERT_EQ(assigned.status, 0) << assigned.out << assigned.err;
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  ASSERT_TRUE(LoadProject(doc, project.string()));
  ASSERT_EQ(static_cast<int>(doc.activeAssignments.size()), nLines);
  // Measured at the catalogue's six decimals: every residual below that.
  for (const auto &r : doc.activeAssignments)
    EXPECT_LT(std::fabs(doc.AssignmentResidual(*r)), 1e-6);
}

// spinrot's levels are +K/-K combinations whose two largest components are
// equal up to rounding; the labels still name every line of the catalogue
// once, so a list of all of them assigns, exports and assigns again to a
// fresh copy with the same records.
TEST_F(CliLineListTest, EverySpinrotLineHasItsOwnLabelsAndRoundTrips) {
  if (!fs::exists(KESTREL_PLUGIN_DIR "/spinrot.so"))
    FAIL() << "spinrot.so is not built in " KESTREL_PLUGIN_DIR;
  const fs::path project = P("all.kst"), fresh = P("fresh.kst");
  ASSERT_EQ(Run("new --model 1 -o " + Q(project), KESTREL_BUILD_INI).status, 0);
  // Every line of a- and b-type at 30 K up to J = 7/2.
  ASSERT_EQ(Run("set " + Q(project) + " --param 7=4 --param 0=30 --param 3=0 --param 10=1",
                KESTREL_BUILD_INI)
                .status,
            0);
  // Copied after set and before any assign, so fresh has the same parameters and no records.
  fs::copy_file(project, fresh);
  const fs::path catalogue = P("all.cat");
  ASSERT_EQ(Run("export catalogue " + Q(project) + " -o " + Q(catalogue), KESTREL_BUILD_INI).status,
            0);
  const auto rows = Split(Slurp(catalogue), '\n');
  std::set<std::string> labels;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto f = Split(rows[i], '\t');
    ASSERT_EQ(f.size(), 12u) << rows[i];
    std::string key;
    for (int k = 0; k < 8; ++k) key += f[k] + " ";
    // insert returns false for a key already present, i.e. two catalogue lines with the same eight
    // labels.
    EXPECT_TRUE(labels.insert(key).second) << "two lines labelled " << key;
  }
  int nLines = 0;
  const fs::path lines = P("all.txt");
  WriteBytes(lines, ListFromCatalogue(rows, 8, &nLines));
  // With every key unique, ListFromCatalogue drops nothing, so each catalogue row becomes a list
  // line.
  ASSERT_EQ(nLines, static_cast<int>(rows.size()) - 1);
  ASSERT_GT(nLines, 100);

  const Result assigned = Run("assign " + Q(project) + " --lines " + Q(lines), KESTREL_BUILD_INI);
  ASSERT_EQ(assigned.status, 0) << assigned.out << assigned.err;
  const fs::path exported = P("exported.txt"), again = P("again.txt");
  ASSERT_EQ(Run("export lines " + Q(project) + " -o " + Q(exported), KESTREL_BUILD_INI).status, 0);
  // The exported list, with its comments, is assigned to the fresh copy; it must then export to
  // the same text.
  const Result second = Run("assign " + Q(fresh) + " --lines " + Q(exported), KESTREL_BUILD_INI);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  ASSERT_EQ(Run("export lines " + Q(fresh) + " -o " + Q(again), KESTREL_BUILD_INI).status, 0);
  EXPECT_EQ(Slurp(again), Slurp(exported));

  RecordingPlatform h1, h2;
  CKestrelDoc a(h1.platform(), KESTREL_BUILD_INI), b(h2.platform(), KESTREL_BUILD_INI);
  ASSERT_TRUE(LoadProject(a, project.string()));
  ASSERT_TRUE(LoadProject(b, fresh.string()));
  ASSERT_EQ(static_cast<int>(a.activeAssignments.size()), nLines);
  ASSERT_EQ(b.activeAssignments.size(), a.activeAssignments.size());
  // Columns are compared too, so both runs must pick the same eigenvector for each level, not only
  // the same labels.
  for (std::size_t i = 0; i < a.activeAssignments.size(); ++i) {
    const CAssignment &x = *a.activeAssignments[i], &y = *b.activeAssignments[i];
    EXPECT_EQ(x.measuredFrequency, y.measuredFrequency) << i;
    EXPECT_EQ(x.calcFrequency, y.calcFrequency) << i;
    EXPECT_EQ(x.upper.qn, y.upper.qn) << i;
    EXPECT_EQ(x.lower.qn, y.lower.qn) << i;
    EXPECT_EQ(x.upper.column, y.upper.column) << i;
    EXPECT_EQ(x.lower.column, y.lower.column) << i;
  }
}

}  // namespace
