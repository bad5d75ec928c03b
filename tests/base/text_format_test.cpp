#include "base/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/comma_locale.h"

namespace kestrel {
namespace {

struct FormatCase {
  const char *name;
  std::string got;
  const char *expected;
};

TEST(TextFormat, ExponentHasAtLeastThreeDigitsAndWidthCountsThem) {
  // Held in a variable so the compiler does not reject the cut-off directive.
  const char *unfinished = "%d and %";
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {"small", Format("%e", 2.5e-3), "2.500000e-003"},
      {"zero", Format("%e", 0.0), "0.000000e+000"},
      {"negative", Format("%e", -1234.5), "-1.234500e+003"},
      {"three digits kept", Format("%e", 1.5e100), "1.500000e+100"},
      {"tiny", Format("%e", 1e-300), "1.000000e-300"},
      {"capital", Format("%E", 12345.0), "1.234500E+004"},
      {"precision", Format("%.2e", 0.000123), "1.23e-004"},
      {"width pads left", Format("[%15e]", 2.5), "[  2.500000e+000]"},
      {"width exactly met", Format("[%13e]", 2.5), "[2.500000e+000]"},
      {"left justified", Format("[%-15e]", 2.5), "[2.500000e+000  ]"},
      {"zero padded after sign", Format("[%016e]", -2.5), "[-002.500000e+000]"},
      {"star width", Format("[%*e]", 15, 2.5), "[  2.500000e+000]"},
      {"plus flag", Format("%+e", 2.5), "+2.500000e+000"},
      {"infinity untouched", Format("%e", inf), "inf"},
      {"infinity padded with blanks", Format("[%06e]", -inf), "[  -inf]"},
      {"g left as the C library writes it", Format("%g", 1e-5), "1e-05"},
      {"f", Format("%f\t%f", 100.0, 0.0), "100.000000\t0.000000"},
      {"mixed", Format("%s = %e\t\t\t%d%%", "B", 1.0, 7), "B = 1.000000e+000\t\t\t7%"},
      {"integers", Format("%5d|%-3d|%x|%lld|%zu", 42, 7, 255, -5LL, static_cast<size_t>(9)),
       "   42|7  |ff|-5|9"},
      {"literal e in text", Format("exp e-03 %e", 1e-3), "exp e-03 1.000000e-003"},
      {"unfinished directive", Format(unfinished, 3), "3 and %"},
  };
  for (const FormatCase &c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(TextFormat, NumbersIgnoreTheUsersLocale) {
  test::CommaLocaleScope comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  // The C library itself now writes a comma: the check below is meaningful.
  char raw[32];
  std::snprintf(raw, sizeof raw, "%f", 2.5);
  ASSERT_EQ(std::string(raw), "2,500000");
  EXPECT_EQ(Format("%f %e %g", 2.5, 2.5e-3, 0.5), "2.500000 2.500000e-003 0.5");
  EXPECT_EQ(FormatE(-0.125), "-1.250000e-001");
}

TEST(TextFormat, LineEndsBecomeCrLfOnce) {
  EXPECT_EQ(ToCrlf("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
  EXPECT_EQ(ToCrlf("\n"), "\r\n");
  EXPECT_EQ(ToCrlf("no end"), "no end");
  EXPECT_EQ(ToCrlf("lone\rcr"), "lone\rcr");
}

TEST(TextFormat, WriterTranslatesLineEndsAcrossCalls) {
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  TextWriter out(f);
  out.Write("one\n");
  out.Printf("%d\r", 2);  // CR here, LF in the next call: still one line end
  out.Write("\nthree\r\n");
  out.Printf("%e\n", 2.5e-3);
  EXPECT_TRUE(out.ok());
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  EXPECT_EQ(text, "one\r\n2\r\nthree\r\n2.500000e-003\r\n");
}

// A sink sees the translated text in as few pieces as the line ends allow:
// text that already has CR LF ends goes out whole, and a line feed after a
// carriage return at the end of the previous call gets no second one.
TEST(TextFormat, WriterHandsASinkWholeRuns) {
  struct Pieces : ByteSink {
    std::vector<std::string> got;
    bool Put(std::string_view bytes) override {
      got.emplace_back(bytes);
      return true;
    }
  };
  struct Case {
    std::vector<std::string> writes;
    std::string text;
    std::size_t pieces;
  };
  const std::vector<Case> cases = {
      {{"a\r\nb\r\nc\r\n"}, "a\r\nb\r\nc\r\n", 1},
      {{"a\nb\n"}, "a\r\nb\r\n", 5},  // a, CR, LF b, CR, LF
      {{"\n\n"}, "\r\n\r\n", 4},
      {{"x\r", "\ny\n"}, "x\r\ny\r\n", 4},
      {{"x", "\n"}, "x\r\n", 3},
      {{"", "lone\rcr"}, "lone\rcr", 1},
  };
  for (const Case &c : cases) {
    Pieces sink;
    TextWriter out(sink);
    for (const std::string &w : c.writes) out.Write(w);
    std::string text;
    for (const std::string &piece : sink.got) text += piece;
    EXPECT_EQ(text, c.text) << c.writes.front();
    EXPECT_EQ(sink.got.size(), c.pieces) << c.writes.front();
    EXPECT_TRUE(out.ok());
  }

  // A sink that refuses stops the writer.
  struct Refusing : ByteSink {
    int calls = 0;
    bool Put(std::string_view) override {
      ++calls;
      return false;
    }
  } refusing;
  TextWriter out(refusing);
  out.Write("one\n");
  out.Write("two\n");
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(refusing.calls, 1);
}

TEST(TextFormat, WriterReportsAFailedWrite) {
  std::FILE *f = std::fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "/dev/full is not available";
  std::setvbuf(f, nullptr, _IONBF, 0);  // so the error shows at the write, not at fclose
  TextWriter out(f);
  out.Write("anything\n");
  EXPECT_FALSE(out.ok());
  std::fclose(f);
}

}  // namespace
}  // namespace kestrel
