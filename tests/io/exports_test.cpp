#include "io/exports.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "document/document.h"
#include "test_support.h"

namespace kestrel {
namespace {

using test::ReadFile;
using test::SplitCrlf;
using test::TempDir;
using test::WriteFile;

class ExportTest : public ::testing::Test {
 protected:
  TempDir dir;
  test::TestDocument t{test::WriteTestIni(dir)};
  CKestrelDoc &doc = *t.doc;
  std::string out = dir.File("out.dat");

  void SetUp() override { ASSERT_TRUE(doc.HasModel()) << doc.LastLoadError(); }

  void SetSticks(const std::vector<CTransition> &sticks) { doc.transitions = sticks; }
  // Doppler width w, natural width 0, resolution r.
  void SetShape(double w, double r) {
    doc.params[1] = w;
    doc.params[2] = 0.0;
    doc.params[5] = r;
  }
};

TEST_F(ExportTest, SingleLineSampledAtAQuarterWidth) {
  doc.microwave = 1;
  SetSticks({{100.0, 2.0, 0, 0}});
  SetShape(1.0, 0.25);
  ASSERT_TRUE(ExportSpectrum(doc, out));
  EXPECT_TRUE(t.MessageTexts().empty());  // 3 r = 0.75 < w: no warning
  const std::string text = ReadFile(out);
  const auto lines = SplitCrlf(text);
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines.front().substr(0, 10), "96.000000\t");
  EXPECT_EQ(lines.back().substr(0, 11), "103.750000\t");
  EXPECT_EQ(lines[16], "100.000000\t2.000000e+000");
  // exp(-1) and exp(-16) times the intensity, computed by hand.
  EXPECT_EQ(lines[12], "99.000000\t7.357589e-001");
  EXPECT_EQ(lines[0], "96.000000\t2.250703e-007");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST_F(ExportTest, SpectrumAddsTeInElectronicModeAndCutsLinesAtTenWidths) {
  doc.microwave = 0;
  doc.Te = 1000.0;
  SetSticks({{130.0, 1.0, 0, 0}, {100.0, 1.0, 0, 0}});  // not in frequency order
  SetShape(1.0, 0.5);
  ASSERT_TRUE(ExportSpectrum(doc, out));
  const auto lines = SplitCrlf(ReadFile(out));
  // 96 .. 133.5 in steps of 0.5.
  ASSERT_EQ(lines.size(), 76u);
  EXPECT_EQ(lines[0].substr(0, 12), "1096.000000\t");
  // At 115 both lines are 15 widths away: 2 exp(-225) = 3.8e-98 without the
  // cut-off, exactly 0 with it. At 109.5 the line at 100 is 9.5 widths away
  // and still counts: exp(-90.25).
  EXPECT_EQ(lines[38], "1115.000000\t0.000000e+000");
  EXPECT_EQ(lines[27], "1109.500000\t" + Format("%e", std::exp(-90.25)));
}

TEST_F(ExportTest, CoarseResolutionWarnsAndStillWrites) {
  doc.microwave = 1;
  SetSticks({{10.0, 1.0, 0, 0}});
  SetShape(0.05, 0.01);
  ASSERT_TRUE(ExportSpectrum(doc, out));
  EXPECT_TRUE(t.MessageTexts().empty());
  SetShape(0.05, 0.02);  // 3 r = 0.06 > w = 0.05
  ASSERT_TRUE(ExportSpectrum(doc, out));
  EXPECT_EQ(t.MessageTexts(),
            std::vector<std::string>{"WARNING!\r\nTheor. Plot Resolution parameter is too "
                                     "large\r\nThe exported file may not reflect the simulation"});
  EXPECT_EQ(t.platform.messages.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(SplitCrlf(ReadFile(out)).size(), 20u);  // 9.8 .. 10.18
}

TEST_F(ExportTest, RefusedSpectraLeaveTheFileThatWasThere) {
  struct Case {
    const char *name;
    std::vector<CTransition> sticks;
    double w, r;
    const char *message;
  };
  const Case cases[] = {
      {"a million lines",
       {{0.0, 1.0, 0, 0}, {1000.0, 1.0, 0, 0}},
       0.01,
       0.0005,
       "The exported file is too large,\r\nIncrease Theor. Plot Resolution parameter"},
      {"zero resolution",
       {{0.0, 1.0, 0, 0}},
       0.01,
       0.0,
       "The spectrum cannot be exported:\r\nTheor. Plot Res. parameter must be greater than 0"},
      {"negative resolution",
       {{0.0, 1.0, 0, 0}},
       0.01,
       -0.1,
       "The spectrum cannot be exported:\r\nTheor. Plot Res. parameter must be greater than 0"},
      {"no width",
       {{5.0, 1.0, 0, 0}, {5.0, 2.0, 0, 0}},
       0.0,
       0.01,
       "The spectrum cannot be exported:\r\nthe line width (Doppler and natural width) is 0"},
      {"no lines", {}, 0.01, 0.001, "The simulation has no lines to export"},
  };
  for (const Case &c : cases) {
    test::WriteFile(out, "previous");
    t.platform.messages.Clear();
    SetSticks(c.sticks);
    SetShape(c.w, c.r);
    EXPECT_FALSE(ExportSpectrum(doc, out)) << c.name;
    EXPECT_EQ(t.MessageTexts(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(ReadFile(out), "previous") << c.name;
  }
}

TEST_F(ExportTest, StickPlotIsThreeLinesPerStickByAscendingFrequency) {
  doc.microwave = 0;
  doc.Te = 100.0;
  SetSticks({{3.0, 0.5, 0, 0}, {-1.0, 2.0, 0, 0}, {1.5, 0.25, 0, 0}});
  ASSERT_TRUE(ExportStickPlot(doc, out));
  EXPECT_EQ(ReadFile(out),
            "99.000000\t0.000000\r\n99.000000\t2.000000\r\n99.000000\t0.000000\r\n"
            "101.500000\t0.000000\r\n101.500000\t0.250000\r\n101.500000\t0.000000\r\n"
            "103.000000\t0.000000\r\n103.000000\t0.500000\r\n103.000000\t0.000000\r\n");
}

// A catalogue-size list: the order is that of a stable sort by frequency
// (equal frequencies, both zeros among them, keep their list order), and the
// file, written in pieces while it is formatted, holds every row.
TEST_F(ExportTest, LargeStickPlotKeepsTheStableFrequencyOrder) {
  doc.microwave = 1;
  std::mt19937_64 gen(1216);
  std::vector<CTransition> sticks;
  for (int i = 0; i < 120000; ++i) {
    const double magnitude = std::ldexp(1.0, static_cast<int>(gen() % 40) - 20);
    double f = magnitude * static_cast<double>(gen() % 1000) / 7.0;
    if (gen() % 2 == 0) f = -f;
    if (i % 10 == 0) f = static_cast<double>(i % 5);  // many ties
    if (i % 97 == 0) f = i % 2 == 0 ? 0.0 : -0.0;
    sticks.push_back({f, static_cast<double>(i), 0, 0});
  }
  SetSticks(sticks);
  ASSERT_TRUE(ExportStickPlot(doc, out));

  std::stable_sort(sticks.begin(), sticks.end(), [](const CTransition &a, const CTransition &b) {
    return a.frequency < b.frequency;
  });
  std::string expected;
  for (const CTransition &s : sticks) {
    // The export adds the band origin, 0 in microwave mode, which turns -0
    // into 0.
    const std::string f = Format("%f", s.frequency + 0.0);
    expected += f + "\t0.000000\r\n" + f + Format("\t%f\r\n", s.intensity) + f + "\t0.000000\r\n";
  }
  const std::string written = ReadFile(out);
  EXPECT_EQ(written.size(), expected.size());
  std::size_t at = 0;
  while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
  EXPECT_EQ(at, expected.size()) << "first difference: "
                                 << written.substr(at > 40 ? at - 40 : 0, 80)
                                 << "\nexpected: " << expected.substr(at > 40 ? at - 40 : 0, 80);
}

// A regular file that runs out of room in the middle of a large export (a
// file-size limit stands in for a full disk): the export says so, the
// earlier file keeps its bytes and no temporary file is left beside it.
TEST_F(ExportTest, AWriteThatFailsHalfWayKeepsTheEarlierFile) {
  doc.microwave = 1;
  std::vector<CTransition> sticks;
  for (int i = 0; i < 100000; ++i) sticks.push_back({1000.0 + i * 1e-3, 1.0, 0, 0});
  SetSticks(sticks);  // about 2.5 MB of rows
  WriteFile(out, "earlier contents\n");
  const auto names = [this] {
    std::set<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
      found.insert(entry.path().filename().string());
    return found;
  };
  const std::set<std::string> before = names();
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit small = limit;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = ExportStickPlot(doc, out);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(t.MessageTexts(),
            std::vector<std::string>{"Cannot write in a file\n" + out + ": File too large"});
  EXPECT_EQ(ReadFile(out), "earlier contents\n");
  EXPECT_EQ(names(), before) << "no temporary file is left";
}

TEST_F(ExportTest, UnwritableFileIsReported) {
  const std::string bad = dir.File("no/such/folder/x.dat");
  SetSticks({{1.0, 1.0, 0, 0}});
  EXPECT_FALSE(ExportStickPlot(doc, bad));
  EXPECT_FALSE(ExportSpectrum(doc, bad));
  EXPECT_FALSE(ExportReport(doc, bad));
  // The message names the file and the system's reason.
  EXPECT_EQ(t.MessageTexts(), std::vector<std::string>(3, "Cannot write in a file\n" + bad +
                                                              ": No such file or directory"));
  EXPECT_EQ(t.platform.messages.messages[0].icon, MessageIcon::Error);
  // A device that refuses every byte: the open succeeds, the writes fail.
  if (FILE *probe = std::fopen("/dev/full", "wb")) {
    std::fclose(probe);
    t.platform.messages.Clear();
    EXPECT_FALSE(ExportReport(doc, "/dev/full"));
    EXPECT_EQ(t.MessageTexts(), std::vector<std::string>{
                                    "Cannot write in a file\n/dev/full: No space left on device"});
  }
}

// A file without write permission is refused by every export, for root
// too, and keeps its bytes and its mode.
TEST_F(ExportTest, ReadOnlyFileIsRefusedAndKept) {
  SetSticks({{1.0, 1.0, 0, 0}});
  SetShape(1.0, 0.25);
  WriteFile(out, "previous");
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  EXPECT_FALSE(ExportStickPlot(doc, out));
  EXPECT_FALSE(ExportSpectrum(doc, out));
  EXPECT_FALSE(ExportReport(doc, out));
  EXPECT_EQ(t.MessageTexts(),
            std::vector<std::string>(3, "Cannot write in a file\n" + out + ": Permission denied"));
  EXPECT_EQ(ReadFile(out), "previous");
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

std::unique_ptr<CAssignment> Record(std::vector<int> upperQn, std::vector<double> upperVector,
                                    std::vector<int> lowerQn, std::vector<double> lowerVector,
                                    double calc, double measured) {
  auto a = std::make_unique<CAssignment>();
  a->upper.qn = upperQn;
  a->upper.vector = upperVector;
  a->upper.size = static_cast<int>(upperVector.size());
  a->lower.qn = lowerQn;
  a->lower.vector = lowerVector;
  a->lower.size = static_cast<int>(lowerVector.size());
  a->upperQNCount = static_cast<int>(upperQn.size());
  a->lowerQNCount = static_cast<int>(lowerQn.size());
  a->calcFrequency = calc;
  a->measuredFrequency = measured;
  a->positioned = 1;
  return a;
}

std::string Report(const CKestrelDoc &doc) {
  std::FILE *f = std::tmpfile();
  TextWriter out(f);
  WriteReport(doc, out);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST_F(ExportTest, MicrowaveReportToTheLetter) {
  doc.microwave = 1;
  doc.plotTitle = "Band A";
  doc.excitedConst = {9.0, 9.0, 9.0};  // not used in microwave mode
  // The upper level is a strong mixture (0.6 and 0.55 differ by less than
  // 0.06); the lower one is pure.
  doc.activeAssignments.push_back(Record({2, 1}, {0.6, 0.55}, {1, 0}, {1.0, 0.0}, 6.0, 6.25));
  EXPECT_EQ(Report(doc),
            "Model: IO test model A, J-K\r\n"
            "Tag: Band A\r\n"
            "Microwave transitions\r\n"
            "\r\n"
            "Constants:\r\n"
            "Excited State:Lower\t\t\tGround State:Lower\r\n"
            "B = 1.500000e+000\t\t\tB = 1.500000e+000\r\n"
            "DK = 1.750000e+000\t\t\tDK = 1.750000e+000\r\n"
            "H = 2.000000e+000\t\t\tH = 2.000000e+000\r\n"
            "\r\n"
            "Parameters:\r\n"
            "Temperature = 3.000000e+002\r\n"
            "Doppler width = 5.000000e-002\r\n"
            "Natural width = 1.000000e-002\r\n"
            "Min. Intensity = 1.000000e-004\r\n"
            "Space to skip = 0.000000e+000\r\n"
            "Theor. Plot Res. = 1.000000e-002\r\n"
            "Units = cm-1\r\n"
            "Jmax = 3.000000e+000\r\n"
            "Gamma = 5.000000e-001\r\n"
            "\r\n"
            "Assignment\r\n"
            "| J, K,> -> | J, K,>    Sim. frequency    Assigned frequency    Residual\r\n"
            "\r\n"
            "Active:\r\n"
            "1. %|2,1,> -> |1,0,>      6.000000      6.250000      -2.500000e-001\r\n"
            "\r\n"
            "\r\n"
            "Inactive:\r\n");
}

TEST_F(ExportTest, ElectronicReportNumbersOnIntoTheInactiveList) {
  doc.excitedType = 1;  // four constants, J stored doubled
  ASSERT_EQ(doc.ReloadModel(), 1);
  doc.Te = 20000.0;
  doc.params[6] = 2.7;  // truncated to 2: GHz
  for (int i = 0; i < 3; ++i)
    doc.activeAssignments.push_back(
        Record({4, 1}, {0.1, 1.0}, {2, 0}, {1.0, 0.95, 0.0}, 5.0 + i, 20005.5));
  for (int i = 0; i < 2; ++i)
    doc.inactiveAssignments.push_back(
        Record({6, 0}, {1.0}, {3, 2}, {0.2, 0.3, 0.1, 0.9}, 7.0, 0.0));
  doc.fitReport = "chisq = 1.000000e+000\r\nlast line\n";
  const std::string text = Report(doc);
  const auto lines = SplitCrlf(text);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "Model: IO test model A, J-K", "Tag: ", "Electronic transitions",
                      "Constants:", "Origin Te = 20000.000000",
                      "Excited State:Upper\t\t\tGround State:Lower",
                      "B' = 3.000000e+000\t\t\tB = 1.500000e+000",
                      "DK' = 3.250000e+000\t\t\tDK = 1.750000e+000",
                      "H' = 3.500000e+000\t\t\tH = 2.000000e+000", "L' = 3.750000e+000"}));
  EXPECT_NE(text.find("Units = GHz\r\n"), std::string::npos);
  // The lower levels of the active records are mixed ("@"), the upper ones not.
  EXPECT_NE(text.find("\r\nActive:\r\n"
                      "1. @|4/2,1,> -> |2,0,>      20005.000000      20005.500000      "
                      "-5.000000e-001\r\n"
                      "2. @|4/2,1,> -> |2,0,>      20006.000000      20005.500000      "
                      "5.000000e-001\r\n"
                      "3. @|4/2,1,> -> |2,0,>      20007.000000      20005.500000      "
                      "1.500000e+000\r\n"
                      "\r\n\r\nInactive:\r\n"
                      "4.|6/2,0,> -> |3,2,>      20007.000000      0.000000      2.000700e+004\r\n"
                      "5.|6/2,0,> -> |3,2,>"),
            std::string::npos)
      << text;
  const std::string tail =
      "\r\n\r\nResults of the last fit:\r\nchisq = 1.000000e+000\r\nlast line\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ExportTest, MoreGroundThanUpperConstantsGoToTheRightColumn) {
  doc.groundType = 1;
  doc.excitedType = 0;
  ASSERT_EQ(doc.ReloadModel(), 1);
  const std::string text = Report(doc);
  EXPECT_NE(text.find("H = 2.000000e+000\t\t\tH' = 3.500000e+000\r\n"
                      "\t\t\t\t\tL' = 3.750000e+000\r\n\r\nParameters:"),
            std::string::npos)
      << text;
}

// A document whose model did not load (kestrel.ini names a library that is
// not there), and one whose model loaded but which has no lines yet: the
// exports and the quick steps refuse with a message or do nothing; none
// reads a vector the model never filled. (The fit's side is in the fit tests.)
TEST(DocumentWithoutModelOrLines, EveryCommandRefusesOrDoesNothing) {
  TempDir dir;
  const std::string noModelIni = test::WriteTestIni(
      dir, "[Models]\nlib1=IO test model A, J-K\n[DllLibs]\nlib1=missing/io_test_model_a.so\n");
  struct Case {
    const char *name;
    std::string ini;
    bool hasModel;
  };
  TempDir other;
  const Case cases[] = {{"no model", noModelIni, false},
                        {"no lines", test::WriteTestIni(other), true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::TestDocument t(c.ini);
    CKestrelDoc &doc = *t.doc;
    ASSERT_EQ(doc.HasModel(), c.hasModel) << doc.LastLoadError();
    t.platform.messages.Clear();

    const std::string out = dir.File(std::string(c.name) + ".dat");
    EXPECT_FALSE(ExportSpectrum(doc, out));
    EXPECT_EQ(t.MessageTexts(), std::vector<std::string>{"The simulation has no lines to export"});
    t.platform.messages.Clear();
    EXPECT_TRUE(ExportStickPlot(doc, out));  // an empty stick plot is still a valid file
    EXPECT_TRUE(ExportReport(doc, out));
    EXPECT_FALSE(ReadFile(out).empty());

    // Wheel steps in quick mode and the Page keys shift nothing that is not
    // there; Undo constants recalculates, which only a model can do.
    doc.QuickShift(1.0);
    doc.StepWithDerivatives(1.0);
    EXPECT_TRUE(doc.transitions.empty());
    doc.UndoConstants();
    if (!c.hasModel) {
      EXPECT_TRUE(doc.transitions.empty());
      EXPECT_TRUE(doc.groundConst.empty());
      EXPECT_EQ(doc.DynamicConstant(), nullptr);
      EXPECT_EQ(doc.DynamicConstantStatus(), "");
    }
  }
}

}  // namespace
}  // namespace kestrel
