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
      // Decimal commas are read as the user meant them...
      {"22400,0000 0,3972", 22400.0, 0.3972, 0},
      {"22400,5\t-3", 22400.5, 3.0, 0},
      {"1,5e3;2,5", 1500.0, 2.5, 0},
      // ...but a comma between two numbers, or beside decimal points, separates them.
      {"100,3", 100.0, 3.0, 0},
      {"100.5,0.3 x", 100.5, 0.3, 0},
      {"100, 3", 100.0, 3.0, 0},
      {"1,2,3 4", 1.0, 2.0, 0},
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

TEST(DataLine, LinesEndAtAnyLineEndAndAreTakenWhole) {
  const std::string digits85 = std::string(40, '1') + " " + std::string(44, '2');  // 85 chars
  struct SplitCase {
    const char *name;
    std::string content;
    std::vector<std::string> expected;
  };
  const SplitCase cases[] = {
      {"LF", "1 2\n3 4\n", {"1 2", "3 4"}},
      {"CRLF", "1 2\r\n3 4\r\n", {"1 2", "3 4"}},
      {"CR alone", "1 2\r3 4\r", {"1 2", "3 4"}},
      {"mixed", "1 2\r3 4\n5 6\r\n7 8", {"1 2", "3 4", "5 6", "7 8"}},
      {"last line without line end", "1 2\n3 4", {"1 2", "3 4"}},
      {"empty lines skipped", "\n1 2\n\n\r\n\r\r3 4\n\n", {"1 2", "3 4"}},
      {"blank line is a data line", "1 2\n   \n", {"1 2", "   "}},
      {"a long line stays one line", digits85 + "\n", {digits85}},
      {"nothing", "", {}},
  };
  for (const SplitCase &c : cases) EXPECT_EQ(Lines(c.content), c.expected) << c.name;
}

TEST(DataLine, HundredLinesWithCarriageReturnsGiveHundredPoints) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += std::to_string(22400 + i) + " 0." + std::to_string(i) + "\r";
  const DataTrace t = ParseDataText(content);
  ASSERT_EQ(t.x.size(), 100u);
  EXPECT_DOUBLE_EQ(t.x[99], 22499.0);
  EXPECT_DOUBLE_EQ(t.y[99], 0.99);
  EXPECT_EQ(t.missing, 0);
}

TEST(DataLine, LongLineKeepsItsColumnsApart) {
  // Once the tail of a long line became a point of its own.
  const std::string comment(100, 'c');
  const DataTrace t = ParseDataText("22400.125 0.5 " + comment + " 17\n22401.5 0.25\n");
  ASSERT_EQ(t.x.size(), 2u);
  EXPECT_DOUBLE_EQ(t.x[0], 22400.125);
  EXPECT_DOUBLE_EQ(t.y[0], 0.5);
  EXPECT_EQ(t.missing, 0);
}

TEST(DataLine, ProblemsCarryTheirLineNumbers) {
  const DataTrace t = ParseDataText("1 2\n\nheader\r\n5\r7 8\n");
  ASSERT_EQ(t.x.size(), 4u);
  EXPECT_EQ(t.badLines, 2);
  ASSERT_EQ(t.problems.size(), 2u);
  EXPECT_EQ(t.problems[0].line, 3u);
  EXPECT_TRUE(t.problems[0].xMissing && t.problems[0].yMissing);
  EXPECT_EQ(t.problems[1].line, 4u);
  EXPECT_FALSE(t.problems[1].xMissing);
  EXPECT_TRUE(t.problems[1].yMissing);
}

TEST(DataLine, MostlyNotNumbers) {
  struct Case {
    const char *name;
    std::string content;
    bool refused;
  };
  const Case cases[] = {
      {"data", "1 2\n3 4\n", false},
      {"a header line", "freq int\n1 2\n3 4\n", false},
      {"a few bad lines in a small file", "1 2\n   \n7\n", false},
      {"no pair anywhere", "5\n7\n", true},
      {"text", std::string(20, 'x') + "\n" + std::string(20, 'y') + "\n", true},
      {"mostly text", "1 2\n" + std::string(12, 'a') + "\n" + [] {
         std::string t;
         for (int i = 0; i < 12; ++i) t += "word\n";
         return t;
       }(),
       true},
      {"empty", "", false},
  };
  for (const Case &c : cases) EXPECT_EQ(MostlyNotNumbers(ParseDataText(c.content)), c.refused) << c.name;
}

// The document operation on a document of the toy model (any model does:
// traces do not depend on it).
class ReadDataFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingPlatform platform;
  CKestrelDoc document{platform.platform(), KESTREL_TOY_INI};
  CKestrelDoc &d() { return document; }
  void SetUp() override { ASSERT_TRUE(d().HasModel()) << d().LastLoadError(); }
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

TEST_F(ReadDataFilesTest, EachMissingNumberIsReportedOnceWithItsLine) {
  const std::string path = Data("bad.dat", "1 2\n   \n7\n");
  d().dataFiles = {path};
  ReadDataFiles(d());
  ASSERT_EQ(d().pointCounts, (std::vector<int>{3}));
  EXPECT_EQ(d().traces[0].x, (std::vector<double>{1, 0, 7}));
  EXPECT_EQ(d().traces[0].y, (std::vector<double>{2, 0, 0}));
  const std::string head = "Data file corrupted\nLine ";
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{head + "2 of '" + path + "' has no first number.",
                                      head + "2 of '" + path + "' has no second number.",
                                      head + "3 of '" + path + "' has no second number."}));
}

TEST_F(ReadDataFilesTest, AFileOfTextIsRefusedOnceAndLeftOut) {
  const std::string good = Data("good.dat", "10 1\n20 2\n");
  const std::string noise = Data("noise.dat", std::string(500, '\n') + std::string(1000, 'x'));
  d().dataFiles = {noise, good};
  ReadDataFiles(d());
  const auto texts = MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Data file corrupted\n'" + noise +
                          "' is not a data file: 1 of its 1 lines hold no pair of numbers. It was "
                          "left out.");
  EXPECT_EQ(d().dataFiles, std::vector<std::string>{good});
  EXPECT_EQ(d().traceCount, 1);
  EXPECT_EQ(d().pointCounts, std::vector<int>{2});

  // Many bad numbers in a file that is mostly data are reported up to the
  // limit, then summed up.
  std::string mostlyData;
  for (int i = 0; i < 40; ++i) mostlyData += std::to_string(100 + i) + " 1\n";
  for (int i = 0; i < 15; ++i) mostlyData += "7\n";
  d().dataFiles = {Data("gaps.dat", mostlyData)};
  platform.messages.Clear();
  ReadDataFiles(d());
  const auto gaps = MessageTexts();
  ASSERT_EQ(gaps.size(), static_cast<size_t>(kMaxCorruptMessagesPerFile) + 1);
  EXPECT_NE(gaps.back().find("5 more numbers are missing"), std::string::npos) << gaps.back();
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
  EXPECT_EQ(DataFileUnreadableReason(Data("b.dat", "10 1\n")), "");
  EXPECT_FALSE(DataFileReadable(dir.path()));
  EXPECT_EQ(DataFileUnreadableReason(dir.path()), "it is a folder");
  EXPECT_FALSE(DataFileReadable(dir.File("gone.dat")));
  EXPECT_EQ(DataFileUnreadableReason(dir.File("gone.dat")), "it does not exist");
  EXPECT_EQ(DataFileUnreadableReason("/dev/null"), "it is not a regular file");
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
