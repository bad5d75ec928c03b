// The field's fixed-column files: the .cat line catalogue and the .lin line
// file, read and written to the column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/cat_format.h"
#include "io/lin_format.h"
#include "test_support.h"

namespace kestrel {
namespace {

// ---- .cat ------------------------------------------------------------------

TEST(CatQuantumNumbers, LetterEncodingBothWays) {
  struct Case {
    const char *field;
    int value;
  } cases[] = {{" 0", 0},    {" 9", 9},     {"99", 99},    {"A0", 100}, {"A9", 109},
               {"B3", 113},  {"Z9", 359},   {"-1", -1},    {"-9", -9},  {"a0", -10},
               {"a9", -19},  {"b0", -20},   {"z9", -269},  {"12", 12}};
  for (const Case &c : cases) {
    int value = -1000;
    bool blank = true;
    EXPECT_TRUE(ParseCatQuantumNumber(c.field, value, blank)) << c.field;
    EXPECT_FALSE(blank) << c.field;
    EXPECT_EQ(value, c.value) << c.field;
    EXPECT_EQ(CatQuantumNumberText(c.value), c.field) << c.value;
  }
  int value = 0;
  bool blank = false;
  EXPECT_TRUE(ParseCatQuantumNumber("  ", value, blank));
  EXPECT_TRUE(blank);
  for (const char *bad : {"A ", "+-", " x", "0A", "?1", "1"})
    EXPECT_FALSE(ParseCatQuantumNumber(bad, value, blank)) << bad;
  EXPECT_EQ(CatQuantumNumberText(360), "");
  EXPECT_EQ(CatQuantumNumberText(-270), "");
}

// An independent reading of one catalogue line: the columns cut out and
// converted with the C library, the letters decoded by a table.
struct Independent {
  double freq, err, lgint, elo;
  int dr, gup, tag, qnfmt;
  int qn[12];
  bool set[12];
};
int DecodeByTable(const std::string &f, bool &set) {
  static const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", lower = "abcdefghijklmnopqrstuvwxyz";
  set = f != "  ";
  if (!set) return 0;
  const auto u = upper.find(f[0]), l = lower.find(f[0]);
  if (u != std::string::npos) return 100 + static_cast<int>(u) * 10 + (f[1] - '0');
  if (l != std::string::npos) return -(10 + static_cast<int>(l) * 10 + (f[1] - '0'));
  return std::atoi(f.c_str());
}
Independent ReadIndependently(std::string line) {
  line.resize(79, ' ');
  Independent r{};
  r.freq = std::atof(line.substr(0, 13).c_str());
  r.err = std::atof(line.substr(13, 8).c_str());
  r.lgint = std::atof(line.substr(21, 8).c_str());
  r.dr = std::atoi(line.substr(29, 2).c_str());
  r.elo = std::atof(line.substr(31, 10).c_str());
  r.gup = std::atoi(line.substr(41, 3).c_str());
  r.tag = std::atoi(line.substr(44, 7).c_str());
  r.qnfmt = std::atoi(line.substr(51, 4).c_str());
  for (int k = 0; k < 12; ++k) r.qn[k] = DecodeByTable(line.substr(55 + 2 * k, 2), r.set[k]);
  return r;
}

TEST(CatFile, ACatalogueOfHundredsOfLinesReadsAsAnIndependentParseReadsIt) {
  // A rotor's lines with J up to 220 (upper J beyond 99 in letters) and a
  // band with signed K down to -25 (lower-case letters).
  const std::string text =
      test::ReadFile(std::string(KESTREL_TEST_DATA_DIR) + "/io/catalogue/linear_rotor.cat");
  const CatParse parsed = ParseCatalogue(text);
  ASSERT_TRUE(parsed.ok()) << parsed.errorLine << ": " << parsed.error;
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(text.substr(at, end - at));
  ASSERT_EQ(parsed.lines.size(), rows.size());
  ASSERT_GT(rows.size(), 250u);
  int measured = 0, letters = 0, negative = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CatLine &c = parsed.lines[i];
    const Independent r = ReadIndependently(rows[i]);
    SCOPED_TRACE(rows[i]);
    EXPECT_EQ(c.frequency, r.freq);
    EXPECT_EQ(c.error, r.err);
    EXPECT_EQ(c.lgint, r.lgint);
    EXPECT_EQ(c.dr, r.dr);
    EXPECT_EQ(c.elo, r.elo);
    EXPECT_EQ(c.gup, r.gup);
    EXPECT_EQ(c.tag, r.tag);
    EXPECT_EQ(c.qnfmt, r.qnfmt);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(c.upperSet[k], r.set[k]) << k;
      EXPECT_EQ(c.lowerSet[k], r.set[6 + k]) << k;
      if (r.set[k]) {
        EXPECT_EQ(c.upper[k], r.qn[k]) << k;
      }
      if (r.set[6 + k]) {
        EXPECT_EQ(c.lower[k], r.qn[6 + k]) << k;
      }
    }
    if (c.tag < 0) ++measured;
    if (c.upper[0] >= 100) ++letters;
    if (c.upperSet[1] && c.upper[1] <= -10) ++negative;
    // Written back, the line is the same 79 columns.
    EXPECT_EQ(CatLineText(c), rows[i]);
    EXPECT_EQ(CatLineFits(c), "");
  }
  EXPECT_GT(measured, 0);
  EXPECT_GT(letters, 100);
  EXPECT_GT(negative, 10);
}

TEST(CatFile, ADamagedLineIsNamedAndNothingIsHalfRead) {
  const std::string good =
      "  115271.2020  0.0001 -3.5000 2    0.0000  3 -28001 101 1           0          ";
  struct Case {
    const char *name;
    std::string bad;
    const char *reason;
  } cases[] = {
      {"cut before the quantum numbers", good.substr(0, 50), "line 3 is cut short: 50 characters"},
      {"letter in the frequency", "  115271.2O20" + good.substr(13),
       "line 3: FREQ (columns 1-13) holds '  115271.2O20'"},
      {"blank uncertainty", good.substr(0, 13) + "        " + good.substr(21),
       "line 3: ERR (columns 14-21)"},
      {"bad quantum number", good.substr(0, 55) + "?1" + good.substr(57),
       "line 3: quantum number 1 of the upper level (columns 56-57) holds '?1'"},
      {"text after column 79", good + " 17", "line 3 has 2 characters after column 79"},
  };
  for (const Case &c : cases) {
    const CatParse parsed = ParseCatalogue(good + "\r\n\r\n" + c.bad + "\n" + good + "\n");
    EXPECT_FALSE(parsed.ok()) << c.name;
    EXPECT_EQ(parsed.errorLine, 3) << c.name;
    EXPECT_TRUE(parsed.lines.empty()) << c.name;
    EXPECT_EQ(parsed.error.rfind(c.reason, 0), 0u) << c.name << ": " << parsed.error;
  }
  // Trailing blanks cut off by an editor leave the last fields blank.
  const CatParse trimmed = ParseCatalogue(good.substr(0, 69) + "\n");
  ASSERT_TRUE(trimmed.ok()) << trimmed.error;
  EXPECT_TRUE(trimmed.lines[0].upperSet[0]);
  EXPECT_TRUE(trimmed.lines[0].lowerSet[0]);
  EXPECT_FALSE(trimmed.lines[0].lowerSet[1]);
}

TEST(CatFile, GupBeyondThreeDigitsTakesALetter) {
  CatLine c;
  c.frequency = 1234.5;
  c.gup = 1207;
  c.upperSet[0] = c.lowerSet[0] = true;
  c.upper[0] = 603;  // beyond the letters
  EXPECT_NE(CatLineFits(c), "");
  c.upper[0] = 301;
  c.lower[0] = 300;
  EXPECT_EQ(CatLineFits(c), "");
  const std::string text = CatLineText(c);
  ASSERT_EQ(text.size(), 79u);
  EXPECT_EQ(text.substr(41, 3), "C07");
  const CatParse back = ParseCatalogue(text);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.lines[0].gup, 1207);
  EXPECT_EQ(back.lines[0].upper[0], 301);
}

// ---- .lin ------------------------------------------------------------------

TEST(LinFile, FieldsFrequencyUncertaintyAndWeightReadBack) {
  const std::string text =
      "  3  1  3  2  1  2                   22235.0798  0.002  0.6\r\n"
      "\n"
      "  3  0  3  2  0  2                   22235.0798  0.002  0.4 ! blended\n"
      " 10 -1 11  9 -2  9                   183310.117 0.05\n";
  const LinParse parsed = ParseLinFile(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  ASSERT_EQ(parsed.lines.size(), 3u);
  EXPECT_EQ(parsed.lines[0].lineNumber, 1);
  EXPECT_EQ(parsed.lines[1].lineNumber, 3);
  EXPECT_EQ(parsed.lines[2].qn[1], -1);
  EXPECT_EQ(parsed.lines[2].qn[4], -2);
  EXPECT_TRUE(parsed.lines[2].set[5]);
  EXPECT_FALSE(parsed.lines[2].set[6]);
  EXPECT_EQ(parsed.lines[1].frequency, 22235.0798);
  EXPECT_EQ(parsed.lines[1].weight, 0.4);
  EXPECT_EQ(parsed.lines[2].error, 0.05);
  EXPECT_EQ(parsed.lines[2].weight, 1.0);
  // Written with six fields in use and read again: the same line.
  const std::string again = LinLineText(parsed.lines[2], 6);
  EXPECT_EQ(again.substr(0, 36), " 10 -1 11  9 -2  9                  ");
  const LinParse back = ParseLinFile(again);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.lines[0].qn, parsed.lines[2].qn);
  EXPECT_EQ(back.lines[0].frequency, parsed.lines[2].frequency);
  EXPECT_EQ(back.lines[0].error, parsed.lines[2].error);
  LinLine wide = parsed.lines[2];
  wide.qn[0] = 1000;
  EXPECT_EQ(LinLineText(wide, 6), "");
}

TEST(LinFile, ABadLineRefusesTheFileByItsNumber) {
  const std::string good = "  3  1  3  2  1  2                   22235.0798  0.002\n";
  struct Case {
    const char *name;
    const char *bad;
    const char *reason;
  } cases[] = {
      {"cut in the quantum numbers", "  3  1  3  2", "line 2 ends within the quantum-number"},
      {"letter in a field", "  3  x  3  2  1  2                   22235.0798  0.002",
       "line 2: quantum-number field 2 (columns 4-6) holds 'x'"},
      {"no uncertainty", "  3  1  3  2  1  2                   22235.0798",
       "line 2 holds 1 numbers after the quantum numbers"},
      {"four numbers", "  3  1  3  2  1  2                   22235.0798  0.002 1 1",
       "line 2 holds 4 numbers"},
      {"frequency not a number", "  3  1  3  2  1  2                   22235,0798  0.002",
       "line 2: the frequency '22235,0798' is not a number"},
  };
  for (const Case &c : cases) {
    const LinParse parsed = ParseLinFile(good + c.bad + "\n" + good);
    EXPECT_FALSE(parsed.ok()) << c.name;
    EXPECT_TRUE(parsed.lines.empty()) << c.name;
    EXPECT_EQ(parsed.errorLine, 2) << c.name;
    EXPECT_EQ(parsed.error.rfind(c.reason, 0), 0u) << c.name << ": " << parsed.error;
  }
}

}  // namespace
}  // namespace kestrel
