// kestrel-cli run as a separate program: exit statuses, output and the
// stick-plot file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel::cli_test;

// Fixture for running kestrel-cli as its own process. Each test gets a fresh scratch folder, and
// Run's standard output and error files are written there. The folder and its files are removed
// when the test ends.
class CliTest : public ::testing::Test {
 protected:
  // Must stay declared before dir: members are initialised in declaration order, so dir copies the
  // path only after mkdtemp has run. If the folder could not be made, dir is empty.
  ScratchDir scratch{"kestrel-cli"};
  const fs::path dir = scratch.path();

  // Runs kestrel-cli with args (already shell-quoted) and KESTREL_INI = ini.
  Result Run(const std::string &args, const std::string &ini = KESTREL_TOY_INI) {
    // KESTREL_BIN_DIR is a string literal joined to its neighbours at compile time. The shell's
    // VAR=value prefix sets KESTREL_INI for this one command only. args is pasted as it is, so
    // callers quote any paths they put in it.
    return RunShell("KESTREL_INI='" + ini + "' '" KESTREL_BIN_DIR "/kestrel-cli' " + args, dir);
  }
};

// Counts LF characters. A single error message ending in a newline gives 1, and a message with no
// final newline gives 0.
int CountLines(const std::string &text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Checks the stick-plot format and returns (frequency, intensity) per line.
std::vector<std::pair<double, double>> ReadSticks(const std::string &text) {
  // Each stick is three lines at one frequency: height 0, the intensity, then 0 again. Only the
  // middle value is returned.
  std::vector<std::pair<double, double>> sticks;
  const std::vector<std::string> lines = CrlfLines(text);
  EXPECT_EQ(lines.size() % 3, 0u);
  // The bound i + 2 < size skips a trailing group of one or two lines. The size check above has
  // already reported that case.
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
    double f[3], y[3];
    for (int k = 0; k < 3; ++k) {
      const std::string &line = lines[i + k];
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
      EXPECT_EQ(std::sscanf(line.c_str(), "%lf\t%lf", &f[k], &y[k]), 2) << line;
      // "%f": exactly six decimals in both columns.
      const auto tab = line.find('\t');
      // With the first dot at index 2 and the tab at 9, as in "12.345678\t...", 9 - 2 = 7, which
      // means six digits after the dot. The next check does the same for the second column,
      // measured from the end.
      EXPECT_EQ(tab - line.find('.'), 7u) << line;
      EXPECT_EQ(line.size() - line.rfind('.'), 7u) << line;
    }
    EXPECT_EQ(f[0], f[1]);
    EXPECT_EQ(f[1], f[2]);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[2], 0.0);
    EXPECT_GT(y[1], 0.0);
    if (!sticks.empty()) {
      // Compared with the previous stick, so equal frequencies still pass. The file only has to be
      // non-decreasing.
      EXPECT_GE(f[0], sticks.back().first) << "ascending frequency";
    }
    sticks.emplace_back(f[1], y[1]);
  }
  return sticks;
}

// The top-level help must name the subcommand, and the subcommand's help must name its own
// options.
TEST_F(CliTest, HelpSucceeds) {
  const Result top = Run("--help");
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("simulate"), std::string::npos);
  const Result sub = Run("simulate --help");
  EXPECT_EQ(sub.status, 0);
  EXPECT_NE(sub.out.find("--sticks"), std::string::npos);
}

// Every usage error must exit with 2 and write exactly one line to standard error. rfind(prefix,
// 0) == 0 is a starts-with test, so the prefix must open that line.
TEST_F(CliTest, BadOptionsAndValuesGiveOneLineAndStatusTwo) {
  const char *cases[] = {
      "",                                       // no subcommand
      "nosuch",                                 // unknown subcommand
      "simulate --bogus",                       // unknown option
      "simulate --param 7",                     // no '='
      "simulate --param x=1",                   // index not a number
      "simulate --ground 1=abc",                // value not a number
      "simulate --excited 1=inf",               // value not finite
      "simulate --te abc",                      // not a number
      "simulate --model 0",                     // models count from 1
      "simulate --model",                       // value missing
      "simulate --param 10=1",                  // the toy has parameters 0..9
      "simulate --ground 4=1",                  // type 0 has constants 0..3
      "simulate --param 6=3",                   // units are 0, 1 and 2
      "simulate --ground-type 1 --ground 2=1",  // type 1 has constants 0..1
      "simulate --ground-type 2",               // the toy has state types 0 and 1
      "simulate --ini /no/such/kestrel.ini",
  };
  for (const char *args : cases) {
    // Tags any failure with the argument string, because all cases share the same assertions.
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kestrel-cli: error:", 0), 0u) << r.err;
  }
}

// Models that fail to load must exit with 1, report the loader's message and print nothing to
// standard output. The case list ties each model number to its expected message.
TEST_F(CliTest, ModelThatFailsToLoadGivesItsMessageAndStatusOne) {
  struct Case {
    const char *args;
    const char *message;
  } cases[] = {
      {"simulate --model 4", "Loading Model: LoadLibrary failed"},
      {"simulate --model 3", "does not export 'Inten'."},
      {"simulate --model 5", "Kestrel.ini file failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // A missing file named through KESTREL_INI exits with 1. By contrast, the same fault given
  // through --ini is a usage error with status 2, as in the test above.
  const Result missing = Run("simulate", (dir / "absent.ini").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Kestrel.ini file failed"), std::string::npos);
}

// Eigenvalues of the toy's two-level blocks with its default constants
// (c0 10, slope 1, coupling 0.5, gap 2), from the closed form.
std::vector<double> ToyLevels(int blocks) {
  std::vector<double> e;
  for (int b = 0; b < blocks; ++b) {
    // Each block is [[a, v], [v, a + gap]]. Its eigenvalues are a + gap/2 ± sqrt((gap/2)² + v²).
    // Block 0 has centre 11 and half ≈ 1.1180, which gives 9.8820 and 12.1180. Each later block
    // sits 1 lower.
    const double centre = 10.0 - b + 1.0, half = std::sqrt(1.0 + 0.25);
    e.push_back(centre - half);
    e.push_back(centre + half);
  }
  return e;
}

TEST_F(CliTest, ToyModelSticksMatchClosedForm) {
  const fs::path sticks = dir / "sticks.dat";
  // Te 100 is written into every frequency because the run is in electronic mode. Three blocks
  // give 6 levels on each side, so 6 × 6 = 36 lines with no selection rule.
  const Result r = Run("simulate --te 100 --sticks '" + sticks.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_NE(r.out.find("Model: Toy two-level (A)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ground levels: 6 (Two-level)\n"), std::string::npos);
  EXPECT_NE(r.out.find("Lines: 36\n"), std::string::npos);
  // Rows as the assignment dialogs print them: upper, then lower.
  EXPECT_NE(r.out.find("| b, v,> -> | b, v,>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|0,3/2,> -> |2,1/2,>"), std::string::npos) << r.out;

  const auto lines = ReadSticks(Slurp(sticks));
  std::vector<std::pair<double, double>> expected;
  // Every lower/upper pair is a line at up + Te - lo, with the toy's strength 1 + 0.01 ×
  // frequency. Sorting then puts them in the file's ascending order.
  for (double lo : ToyLevels(3))
    for (double up : ToyLevels(3))
      expected.emplace_back(up + 100.0 - lo, 1.0 + 0.01 * (up + 100.0 - lo));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The file has six decimals; the toy's strength passes through a float.
    EXPECT_NEAR(lines[i].first, expected[i].first, 1e-6);
    EXPECT_NEAR(lines[i].second, expected[i].second, 1e-5);
  }
}

TEST_F(CliTest, StrongestLinesAreTheTopOfTheWholeListInOrder) {
  const Result r = Run("simulate --te 100 --top 5");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto at = r.out.find("Strongest 5 lines:\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Parsing starts at the caption. It stops at the first empty line or at the end of the output.
  std::istringstream listing(r.out.substr(at));
  std::string line;
  std::getline(listing, line);  // the caption
  std::getline(listing, line);  // the column names
  std::vector<double> strengths;
  while (std::getline(listing, line) && !line.empty()) {
    const std::string last = line.substr(line.rfind('\t') + 1);
    // Exponents as every file of the program writes them: three digits.
    EXPECT_NE(last.find("e+000"), std::string::npos) << line;
    strengths.push_back(std::stod(last));
  }
  std::vector<double> expected;
  for (double lo : ToyLevels(3))
    for (double up : ToyLevels(3)) expected.push_back(1.0 + 0.01 * (up + 100.0 - lo));
  // The reverse iterators sort in descending order, matching the listing's strongest-first order.
  // Because strength rises with frequency, these are also the five highest frequencies.
  std::sort(expected.rbegin(), expected.rend());
  ASSERT_EQ(strengths.size(), 5u) << r.out;
  for (std::size_t i = 0; i < strengths.size(); ++i)
    EXPECT_NEAR(strengths[i], expected[i], 1e-5) << i;
}

TEST_F(CliTest, MicrowaveParametersAndTypes) {
  const fs::path sticks = dir / "mw.dat";
  const Result mw = Run("simulate --microwave --te 5000 --sticks '" + sticks.string() + "'");
  ASSERT_EQ(mw.status, 0) << mw.err;
  EXPECT_NE(mw.out.find("Lines: 15\n"), std::string::npos) << mw.out;
  for (const auto &[f, y] : ReadSticks(Slurp(sticks))) {
    EXPECT_GT(f, 0.0);
    // In microwave mode a frequency is only a difference of levels, so it stays within the toy's
    // level spread.
    EXPECT_LT(f, 10.0);  // level spread of the toy; no Te added
  }
  // One block: two levels each side.
  const Result small = Run("simulate --param 7=1");
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_NE(small.out.find("Lines: 4\n"), std::string::npos) << small.out;
  // 1 x 1 ground blocks, constants set by index.
  const Result typed = Run("simulate --ground-type 1 --ground 0=50 --top 0");
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_NE(typed.out.find("Ground levels: 3 (Single)\n"), std::string::npos) << typed.out;
  EXPECT_EQ(typed.out.find("Strongest"), std::string::npos);
  // Model 2 by number.
  const Result second = Run("simulate --model 2");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("Model: Toy&Crossing(A-E,I=1/2)\n"), std::string::npos);
}

TEST_F(CliTest, UnwritableSticksFileFails) {
  // The parent folders do not exist, so opening the output fails and the run exits with 1.
  const Result r = Run("simulate --sticks '" + (dir / "no/such/dir/s.dat").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write in a file"), std::string::npos) << r.err;
}

TEST_F(CliTest, DefaultModelEndToEnd) {
  // FAIL rather than skip, so an unbuilt plug-in counts as a failed test.
  if (!fs::exists(KESTREL_PLUGIN_DIR "/spinrot.so"))
    FAIL() << "spinrot.so is not built in " KESTREL_PLUGIN_DIR;
  const fs::path sticks = dir / "sticks.dat";
  const Result r = Run("simulate --model 1 --sticks '" + sticks.string() + "'", KESTREL_BUILD_INI);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Model: Asym.Rotor(&spin-rot.)\n"), std::string::npos) << r.out;
  const auto at = r.out.find("Lines: ");
  ASSERT_NE(at, std::string::npos);
  // Skips the 7 characters of "Lines: " and reads the count that follows.
  const int nLines = std::atoi(r.out.c_str() + at + 7);
  EXPECT_GT(nLines, 0);
  const auto lines = ReadSticks(Slurp(sticks));
  EXPECT_EQ(static_cast<int>(lines.size()), nLines);
  // Electronic mode: Te = 22500 is included in every written frequency; the
  // default rotational constants keep lines within a few hundred units of it.
  for (const auto &[f, y] : lines) EXPECT_NEAR(f, 22500.0, 500.0);
}

// The peak finder must place two Gaussian lines to within 0.002. Their centres fall between the
// 0.01 sample points, so the positions have to be interpolated.
TEST_F(CliTest, PeaksOfAProjectsTraceAsATabSeparatedList) {
  // Two Gaussian lines on a baseline with a fixed pseudo-random ripple.
  std::string data = "frequency,intensity\n";
  unsigned state = 12345;
  for (int k = 0; k < 4000; ++k) {
    const double x = 30000.0 + 0.01 * k;
    // The unsigned arithmetic wraps as defined. With a fixed seed, every run gets the same ripple,
    // between 0 and 0.0999 above the baseline of 5.
    state = state * 1103515245u + 12345u;
    double y = 5.0 + 0.1 * ((state >> 16) % 1000) / 1000.0;
    for (const double centre : {30010.0033, 30025.0071}) {
      const double d = (x - centre) / 0.02;
      y += 20.0 * std::exp(-0.5 * d * d);
    }
    char line[64];
    // Written as CSV with CR LF line ends. x runs from 30000.00 to 30039.99.
    std::snprintf(line, sizeof line, "%.2f,%.6f\r\n", x, y);
    data += line;
  }
  WriteBytes(dir / "trace.csv", data);
  const std::string project = "'" + (dir / "p.kst").string() + "'";
  // A project with no measured trace must make peaks fail with status 1 before any data is
  // attached.
  ASSERT_EQ(Run("new --model 1 -o " + project).status, 0);
  const Result bare = Run("peaks " + project + " -o -");
  EXPECT_EQ(bare.status, 1);
  EXPECT_TRUE(Contains(bare.err, "has no measured traces")) << bare.err;
  ASSERT_EQ(
      Run("set " + project + " --microwave 1 --data '" + (dir / "trace.csv").string() + "'").status,
      0);

  const Result r =
      Run("peaks " + project + " --min-snr 10 -o '" + (dir / "peaks.tsv").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(Slurp(dir / "peaks.tsv"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "trace\tposition\theight\tsnr");
  std::vector<double> positions;
  while (std::getline(lines, line)) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    int trace = 0;
    double position = 0, height = 0, snr = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%lf\t%lf\t%lf", &trace, &position, &height, &snr), 4)
        << line;
    EXPECT_EQ(trace, 1);
    // The expected height of about 25 is the Gaussian's 20 plus the baseline of 5.
    EXPECT_NEAR(height, 25.0, 1.0);
    EXPECT_GT(snr, 10.0);
    positions.push_back(position);
  }
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_NEAR(positions[0], 30010.0033, 0.002);
  EXPECT_NEAR(positions[1], 30025.0071, 0.002);

  // The project has only trace 1, so asking for trace 2 is a usage error with status 2.
  const Result badTrace = Run("peaks " + project + " --trace 2 -o -");
  EXPECT_EQ(badTrace.status, 2);
  EXPECT_TRUE(Contains(badTrace.err, "has traces 1 to 1")) << badTrace.err;
}

}  // namespace
