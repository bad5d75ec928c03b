#include "document/data_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using test::TempDir;
using test::WriteFile;

struct LineCase {
  const char *line;
  double x;
  double y;
  int missing;
};

TEST(DataLine, NumbersAreReadWithoutSignsAfterAnySeparator) {
  const LineCase cases[] = {
      {"100.5 0.3", 100.5, 0.3, 0},
      {"100.5,-0.3", 100.5, 0.3, 0},    // both signs passed over
      {"-100.5 0.3", 100.5, 0.3, 0},    // the sign of x as well
      {"1.5e3 2E-2", 1500.0, 0.02, 0},  // exponents, either case, signed
      {"12 .5", 12.0, 0.5, 0},          // y may start at its decimal point
      {".5 7", 5.0, 7.0, 0},            // x may not: it starts at the digit
      {"1 2 3", 1.0, 2.0, 0},           // a third column is ignored
      {"x=3;y=4", 3.0, 4.0, 0},         // text and semicolons as separators
      {"\t7\t\t8\t", 7.0, 8.0, 0},      // tabs
      {"1.5e3-2 7", 1500.0, 7.0, 0},    // "-2" is passed over as text of x
      {"5e 6", 5.0, 6.0, 0},            // an unfinished exponent is not read
      {"0x10 3", 0.0, 10.0, 0},         // no hexadecimal: x is the 0 before the x
      {"12 . 5", 12.0, 0.0, 0},         // a lone point reads as 0 without complaint
      {"42", 42.0, 0.0, 1},             // no second number
      {"42 abc", 42.0, 0.0, 1},
      {"   ", 0.0, 0.0, 2},  // blanks only: a point with two messages
      {"no numbers here", 0.0, 0.0, 2},
      {"1e999 3", 0.0, 3.0, 1},   // beyond a double: missing, not infinite
      {"1e-999 3", 0.0, 3.0, 0},  // below the smallest double: simply 0
  };
  for (const LineCase &c : cases) {
    const DataPoint p = ParseDataLine(c.line);
    EXPECT_DOUBLE_EQ(p.x, c.x) << '"' << c.line << '"';
    EXPECT_DOUBLE_EQ(p.y, c.y) << '"' << c.line << '"';
    EXPECT_EQ(p.missing, c.missing) << '"' << c.line << '"';
  }
}

TEST(DataLine, DecimalPointWhateverTheLocale) {
  test::CommaLocaleScope comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  const DataPoint p = ParseDataLine("100.5 0.25");
  EXPECT_DOUBLE_EQ(p.x, 100.5);
  EXPECT_DOUBLE_EQ(p.y, 0.25);
}

std::vector<std::string> Lines(const std::string &content) {
  std::vector<std::string> lines;
  DataLineCursor cursor(content);
  std::string_view line;
  while (cursor.Next(line)) lines.emplace_back(line);
  return lines;
}

TEST(DataLine, LinesAreSplitAsAnEightyCharacterBufferReadsThem) {
  const std::string digits85 = std::string(40, '1') + " " + std::string(44, '2');  // 85 chars
  const std::string line79 = std::string(78, '3') + "4";
  struct SplitCase {
    const char *name;
    std::string content;
    std::vector<std::string> expected;
  };
  const SplitCase cases[] = {
      {"LF", "1 2\n3 4\n", {"1 2", "3 4"}},
      {"CRLF", "1 2\r\n3 4\r\n", {"1 2", "3 4"}},
      {"last line without line feed", "1 2\n3 4", {"1 2", "3 4"}},
      {"empty lines skipped", "\n1 2\n\n\r\n3 4\n\n", {"1 2", "3 4"}},
      {"blank line is a data line", "1 2\n   \n", {"1 2", "   "}},
      {"85 characters are two lines",
       digits85 + "\n",
       {digits85.substr(0, 79), digits85.substr(79)}},
      {"79 characters then CRLF", line79 + "\r\n5 6\r\n", {line79, "5 6"}},
      {"lone CR is part of the line", "1\r2\n", {"1\r2"}},
      {"nothing", "", {}},
  };
  for (const SplitCase &c : cases) EXPECT_EQ(Lines(c.content), c.expected) << c.name;
  EXPECT_EQ(digits85.substr(79).size(), 6u);
}

TEST(DataLine, LongLineGivesTwoPointsFromItsPieces) {
  // First piece "1111...1 222...2" (79 chars), second "222222".
  const DataTrace t = ParseDataText(std::string(40, '1') + " " + std::string(44, '2') + "\n");
  ASSERT_EQ(t.x.size(), 2u);
  EXPECT_DOUBLE_EQ(t.x[1], 222222.0);
  EXPECT_DOUBLE_EQ(t.y[1], 0.0);
  EXPECT_EQ(t.missing, 1);  // the second piece lacks its y
}

// The document operation on a document of the toy model (any model does:
// traces do not depend on it).
class ReadDataFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingPlatform platform;
  CKestrelDoc document{platform.platform(), KESTREL_TOY_INI};
  CKestrelDoc &d() { return document; }
  std::string Data(const std::string &name, const std::string &content) {
    const std::string path = dir.File(name);
    WriteFile(path, content);
    return path;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto &m : platform.messages.messages) texts.push_back(m.text);
    return texts;
  }
};

TEST_F(ReadDataFilesTest, ReadsEveryFileWithExtentsOverAllTraces) {
  d().dataFiles = {Data("a.dat", "10 0.3\n20 0.7\n"), Data("b.dat", "15 5\r\n30 -2\r\n25 1")};
  d().ReadDataFiles();  // the document operation the import command calls
  ASSERT_EQ(d().traceCount, 2);
  EXPECT_EQ(d().pointCounts, (std::vector<int>{2, 3}));
  EXPECT_EQ(d().traces[0].x, (std::vector<double>{10, 20}));
  EXPECT_EQ(d().traces[1].x, (std::vector<double>{15, 30, 25}));  // file order, unsorted
  EXPECT_EQ(d().traces[1].y, (std::vector<double>{5, 2, 1}));
  EXPECT_DOUBLE_EQ(d().expXMin, 10);
  EXPECT_DOUBLE_EQ(d().expXMax, 30);
  EXPECT_DOUBLE_EQ(d().expYMin, 0.3);
  EXPECT_DOUBLE_EQ(d().expYMax, 5);
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_FALSE(d().IsModified());
}

TEST_F(ReadDataFilesTest, EachMissingNumberIsReportedOnce) {
  d().dataFiles = {Data("bad.dat", "1 2\n   \n7\n")};
  ReadDataFiles(d());
  ASSERT_EQ(d().pointCounts, (std::vector<int>{3}));
  EXPECT_EQ(d().traces[0].x, (std::vector<double>{1, 0, 7}));
  EXPECT_EQ(d().traces[0].y, (std::vector<double>{2, 0, 0}));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>(3, "Data file corrupted"));
}

TEST_F(ReadDataFilesTest, ABinaryFileDoesNotBuryTheUserInMessages) {
  d().dataFiles = {Data("noise.dat", std::string(500, '\n') + std::string(1000, 'x'))};
  ReadDataFiles(d());
  const auto texts = MessageTexts();
  ASSERT_EQ(texts.size(), static_cast<size_t>(kMaxCorruptMessagesPerFile) + 1);
  // 1000 characters give 13 pieces of at most 79, each missing both numbers:
  // 26 missing, 10 shown one by one.
  EXPECT_NE(texts.back().find("16 more numbers are missing"), std::string::npos) << texts.back();
}

TEST_F(ReadDataFilesTest, UnreadableFilesGiveEmptyTracesAndAUsableRange) {
  d().dataFiles = {dir.File("gone.dat"), dir.path()};  // missing, and a folder
  ReadDataFiles(d());
  EXPECT_EQ(d().traceCount, 2);
  EXPECT_EQ(d().pointCounts, (std::vector<int>{0, 0}));
  EXPECT_TRUE(d().traces[0].x.empty());
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_LT(d().expXMin, d().expXMax);
  EXPECT_LT(d().expYMin, d().expYMax);
}

TEST_F(ReadDataFilesTest, OnlyARegularFileCountsAsFound) {
  // What the project reader and the "&Add" button ask: a folder opens for
  // reading on POSIX, yet it holds no data and must be reported as missing.
  EXPECT_TRUE(DataFileReadable(Data("a.dat", "10 1\n")));
  EXPECT_FALSE(DataFileReadable(dir.path()));
  EXPECT_FALSE(DataFileReadable(dir.File("gone.dat")));
}

TEST_F(ReadDataFilesTest, AnEmptyListLeavesNoTracesAndKeepsTheExtents) {
  d().dataFiles = {Data("a.dat", "10 1\n20 2\n")};
  ReadDataFiles(d());
  d().dataFiles.clear();
  ReadDataFiles(d());
  EXPECT_EQ(d().traceCount, 0);
  EXPECT_TRUE(d().traces.empty());
  EXPECT_DOUBLE_EQ(d().expXMin, 10);
  EXPECT_DOUBLE_EQ(d().expXMax, 20);
}

TEST_F(ReadDataFilesTest, ReadingAgainReplacesTheTraces) {
  const std::string path = Data("a.dat", "10 1\n20 2\n");
  d().dataFiles = {path, path};  // duplicates give two identical traces
  ReadDataFiles(d());
  EXPECT_EQ(d().traces[0].x, d().traces[1].x);
  WriteFile(path, "5 1\n");
  d().dataFiles = {path};
  ReadDataFiles(d());
  ASSERT_EQ(d().traceCount, 1);
  EXPECT_EQ(d().traces.size(), 1u);
  EXPECT_EQ(d().traces[0].x, (std::vector<double>{5}));
  EXPECT_DOUBLE_EQ(d().expXMin, 5);
  EXPECT_DOUBLE_EQ(d().expXMax, 5);
}

}  // namespace
}  // namespace kestrel
