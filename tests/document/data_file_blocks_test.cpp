// Large data files: read in pieces on several cores, with the same points,
// the same line numbers and the same messages as one pass through the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "base/text_format.h"
#include "document/data_file.h"
#include "document/document.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using test::TempDir;
using test::WriteFile;

// A file of generated points in every layout the reader meets (blanks,
// tabs, commas, LF and CRLF, comment and empty lines), with lines missing
// their second number at chosen places. The values are whole numbers of
// thousandths (x) and millionths (y), so that their sums are an exact
// checksum known without reading the text back.
struct Generated {
  std::string content;
  std::size_t points = 0;
  long long sumX = 0;                 // sum of x in thousandths
  long long sumY = 0;                 // sum of y in millionths
  std::vector<std::size_t> badLines;  // 1-based numbers of the lines without y
};

Generated Generate(std::size_t points, const std::vector<std::size_t> &badAt) {
  Generated g;
  std::mt19937_64 random(7);
  std::size_t line = 0;
  auto end = [&](bool crlf) { g.content += crlf ? "\r\n" : "\n"; };
  std::size_t nextBad = 0;
  for (std::size_t i = 0; i < points; ++i) {
    if (i % 997 == 0) {
      g.content += i % 2 ? "# sweep settings 12 3\n" : "  \t# comment\r\n";
      ++line;
    }
    if (i % 1499 == 0) {
      end(i % 3 == 0);  // an empty line
      ++line;
    }
    const long long x = 100000000 + static_cast<long long>(i) * 7;  // 100000.000 + 0.007 i
    ++line;
    if (nextBad < badAt.size() && i == badAt[nextBad]) {
      g.content += Format("%lld.%03lld", x / 1000, x % 1000);
      end(true);
      g.sumX += x;
      g.badLines.push_back(line);
      ++nextBad;
      continue;
    }
    const long long y = static_cast<long long>(random() % 5000000000ULL);
    const std::string xs = Format("%lld.%03lld", x / 1000, x % 1000);
    const std::string ys = Format("%lld.%06lld", y / 1000000, y % 1000000);
    switch (i % 4) {
      case 0:
        g.content += xs + " " + ys;
        break;
      case 1:
        g.content += xs + "\t" + ys;
        break;
      case 2:
        g.content += "  " + xs + " \t -" + ys + "  ";
        break;
      default:
        g.content += xs + "," + ys;
        break;
    }
    end(i % 5 < 2);
    g.sumX += x;
    g.sumY += y;
  }
  g.points = points;
  return g;
}

// The reference: the data lines in order, one after the other.
DataTrace OnePass(std::string_view content) {
  DataTrace t;
  DataLineCursor cursor(content);
  std::string_view line;
  bool header = StartsWithHeader(content);
  while (cursor.Next(line)) {
    if (header) {
      header = false;
      continue;
    }
    const DataPoint p = ParseDataLine(line);
    t.x.push_back(p.x);
    t.y.push_back(p.y);
    t.missing += p.missing;
    if (p.missing == 0) continue;
    ++t.badLines;
    if (t.problems.size() < static_cast<std::size_t>(kMaxCorruptMessagesPerFile))
      t.problems.push_back({cursor.lineNumber(), p.xMissing, p.yMissing});
  }
  return t;
}

TEST(LargeDataFile, PiecesGiveTheFileWholeWithItsChecksumAndLineNumbers) {
  // About 7 MB: cut into pieces. The bad lines lie on both sides of the
  // middle, so that their numbers depend on the lines counted in the
  // pieces before theirs.
  const std::vector<std::size_t> badAt = {5, 149999, 150000, 200001, 299990};
  const Generated g = Generate(300000, badAt);
  ASSERT_GT(g.content.size(), std::size_t{6} << 20);
  const DataTrace t = ParseDataText(g.content);
  ASSERT_EQ(t.x.size(), g.points);
  ASSERT_EQ(t.y.size(), g.points);
  long long sumX = 0, sumY = 0;
  for (std::size_t i = 0; i < t.x.size(); ++i) {
    sumX += std::llround(t.x[i] * 1000.0);
    sumY += std::llround(t.y[i] * 1000000.0);
  }
  EXPECT_EQ(sumX, g.sumX);
  EXPECT_EQ(sumY, g.sumY);
  EXPECT_EQ(t.badLines, static_cast<long long>(badAt.size()));
  EXPECT_EQ(t.missing, static_cast<long long>(badAt.size()));
  ASSERT_EQ(t.problems.size(), badAt.size());
  for (std::size_t i = 0; i < badAt.size(); ++i) {
    EXPECT_EQ(t.problems[i].line, g.badLines[i]) << i;
    EXPECT_FALSE(t.problems[i].xMissing);
    EXPECT_TRUE(t.problems[i].yMissing);
  }
  // Point for point what one pass gives.
  const DataTrace reference = OnePass(g.content);
  EXPECT_EQ(t.x, reference.x);
  EXPECT_EQ(t.y, reference.y);
}

TEST(LargeDataFile, OnlyTheFirstProblemsOfTheWholeFileAreKept) {
  // More bad lines than are reported, all in the second half: the ones
  // kept are the first of the file, numbered in the file.
  std::vector<std::size_t> badAt;
  for (std::size_t i = 0; i < 30; ++i) badAt.push_back(250000 + 3 * i);
  const Generated g = Generate(300000, badAt);
  const DataTrace t = ParseDataText(g.content);
  EXPECT_EQ(t.badLines, 30);
  ASSERT_EQ(t.problems.size(), static_cast<std::size_t>(kMaxCorruptMessagesPerFile));
  for (std::size_t i = 0; i < t.problems.size(); ++i) EXPECT_EQ(t.problems[i].line, g.badLines[i]);
}

TEST(DataText, HeadersCommentsAndLineEnds) {
  struct Case {
    const char *name;
    std::string content;
    std::vector<double> x, y;
    long long missing;
  };
  const Case cases[] = {
      {"comma-separated with a header",
       "frequency,intensity\r\n100.5,0.3\r\n101,0.7\r\n",
       {100.5, 101},
       {0.3, 0.7},
       0},
      {"quoted header, tabs", "\"f (MHz)\"\t\"I\"\n1e3\t2\n", {1000}, {2}, 0},
      {"header after comments", "# instrument 7\n\n  Freq  Int\n5 6\n", {5}, {6}, 0},
      {"CR line ends and a header", "f;i\r1;2\r3;4", {1, 3}, {2, 4}, 0},
      {"comments anywhere count no point", "1 2\n# 3 4\n\t#\n5 6\n", {1, 5}, {2, 6}, 0},
      {"every line starting with text is data", "x=3;y=4\nx=5;y=6\n", {3, 5}, {4, 6}, 0},
      {"a lone text line is a data line", "intensity\n", {0}, {0}, 2},
      {"only the first line can be a header", "1 2\nfreq int\n3 4\n", {1, 0, 3}, {2, 0, 4}, 2},
  };
  for (const Case &c : cases) {
    const DataTrace t = ParseDataText(c.content);
    EXPECT_EQ(t.x, c.x) << c.name;
    EXPECT_EQ(t.y, c.y) << c.name;
    EXPECT_EQ(t.missing, c.missing) << c.name;
  }
  // The header and the comments keep their place in the line numbering.
  const DataTrace t = ParseDataText("# a\nf,i\n1,2\n# b\n3\n");
  ASSERT_EQ(t.problems.size(), 1u);
  EXPECT_EQ(t.problems[0].line, 5u);
}

class LargeImportTest : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingPlatform platform;
  CKestrelDoc doc{platform.platform(), KESTREL_TOY_INI};
  std::string Data(const std::string &name, const std::string &content) {
    const std::string path = dir.File(name);
    WriteFile(path, content);
    return path;
  }
};

TEST_F(LargeImportTest, ACancelledImportLeavesTheDocumentAsItWas) {
  const std::string small = Data("small.dat", "10 1\n20 2\n");
  const std::string big = Data("big.dat", Generate(300000, {}).content);
  doc.dataFiles = {small};
  ASSERT_TRUE(doc.ReadDataFiles());
  platform.progress.cancelAtStep = 1;
  doc.dataFiles = {small, big};
  EXPECT_FALSE(doc.ReadDataFiles());
  ASSERT_EQ(doc.traceCount, 1);
  EXPECT_EQ(doc.traces[0].x, (std::vector<double>{10, 20}));
  EXPECT_DOUBLE_EQ(doc.expXMax, 20);
  EXPECT_TRUE(platform.messages.messages.empty());

  // Uncancelled, the import reports its bytes, never beyond its total.
  platform.progress = RecordingProgress();
  ASSERT_TRUE(doc.ReadDataFiles());
  ASSERT_EQ(doc.traceCount, 2);
  EXPECT_EQ(doc.pointCounts[1], 300000);
  EXPECT_TRUE(doc.traces[1].summary.BuiltFor(doc.traces[1].x, doc.traces[1].y));
  ASSERT_FALSE(platform.progress.stages.empty());
  for (const auto &stage : platform.progress.stages) {
    EXPECT_NE(stage.text.find("Reading the data file"), std::string::npos);
    for (std::size_t i = 0; i < stage.steps.size(); ++i) {
      EXPECT_LE(stage.steps[i], stage.total);
      if (i > 0) {
        EXPECT_GE(stage.steps[i], stage.steps[i - 1]);
      }
    }
  }
  EXPECT_GE(platform.progress.ends, 1);
}

TEST_F(LargeImportTest, ABinaryFileIsRefusedWholeAndTheOtherTracesStay) {
  std::string binary(1 << 16, '\0');
  std::mt19937 random(3);
  for (char &c : binary)
    c = static_cast<char>(random() % 256 < 200 ? random() % 32 : 'A' + random() % 20);
  const std::string good = Data("good.dat", "10 1\n20 2\n");
  const std::string bad = Data("bad.bin", binary);
  doc.dataFiles = {good, bad};
  ASSERT_TRUE(doc.ReadDataFiles());
  EXPECT_EQ(doc.dataFiles, std::vector<std::string>{good});
  ASSERT_EQ(doc.traceCount, 1);
  EXPECT_EQ(doc.traces[0].y, (std::vector<double>{1, 2}));
  ASSERT_EQ(platform.messages.messages.size(), 1u);
  EXPECT_NE(platform.messages.messages[0].text.find("is not a data file"), std::string::npos);
}

}  // namespace
}  // namespace kestrel
