// Whole export files compared byte for byte with files written by an
// earlier, printf-based version of the writers: the stick plot, the
// spectrum and the report (with a fit report of formatted numbers) of a
// fixed set-up whose values reach every corner of "%f" and "%e": exact
// rounding ties, negative zero, subnormal, huge, infinite and NaN values.
//
// Setting KESTREL_WRITE_GOLDEN=1 rewrites the reference files instead of
// comparing; do that only with writers known to be right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "io/exports.h"
#include "test_support.h"

namespace kestrel {
namespace {

using test::ReadFile;
using test::TempDir;

const std::string kGoldenDir = KESTREL_TEST_DATA_DIR "/io/exports";

// Values printf rounds in every interesting way. Ties: k/128 has exactly
// seven decimals ending in 5 (a "%f" tie), 12345675 and 1.2578125 have
// eight significant digits ending in 5 (a "%e" tie).
std::vector<double> EdgeValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           0.0078125,
                           -0.0078125,
                           0.0234375,
                           1.2578125,
                           12345675.0,
                           12345665.0,
                           -12345685.0,
                           9.9999995,
                           0.0000005,
                           0.0000015,
                           0.00000049999999999999999,
                           999999.9999995,
                           9999999.5,
                           99999.95,
                           0.1,
                           0.3,
                           2.5e-3,
                           1e-99,
                           1e-100,
                           9.9999999e-100,
                           1e99,
                           1e100,
                           1e300,
                           -1.7976931348623157e308,
                           2.2250738585072014e-308,
                           4.9406564584124654e-324,
                           1e-310,
                           9007199254740993.0,
                           123456789012345678901234567890.0,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
  for (int k = -9; k <= 9; k += 2) v.push_back(1000.0 + k / 128.0);
  return v;
}

// A double from a fixed-seed generator whose sequence the C++ standard
// fixes, so the set is the same with every standard library: a random
// mantissa and sign, and a decimal magnitude between 10^lo and 10^hi.
double RandomValue(std::mt19937_64 &gen, int lo, int hi) {
  const std::uint64_t bits = gen();
  const double mantissa = 1.0 + static_cast<double>(bits >> 12) / 4503599627370496.0;
  const int span = hi - lo + 1;
  const int exponent = lo + static_cast<int>((bits & 0x7ff) % static_cast<unsigned>(span));
  const double value = mantissa * std::pow(10.0, exponent);
  return (gen() & 1) ? -value : value;
}

std::unique_ptr<CAssignment> Record(int number, double calc, double measured) {
  auto a = std::make_unique<CAssignment>();
  a->upper.qn = {number, number % 3};
  a->upper.vector = {0.6, number % 2 ? 0.55 : 0.1};
  a->upper.size = 2;
  a->lower.qn = {number + 1, 0};
  a->lower.vector = {1.0};
  a->lower.size = 1;
  a->upperQNCount = a->lowerQNCount = 2;
  a->calcFrequency = calc;
  a->measuredFrequency = measured;
  a->positioned = 1;
  return a;
}

class ExportGoldenTest : public ::testing::Test {
 protected:
  TempDir dir;
  test::TestDocument t{test::WriteTestIni(dir)};
  CKestrelDoc &doc = *t.doc;

  void SetUp() override { ASSERT_TRUE(doc.HasModel()) << doc.LastLoadError(); }

  // Writes with the export command and compares with (or stores as) the
  // reference file of that name.
  void Check(bool (*exporter)(CKestrelDoc &, const std::string &), const std::string &name) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(exporter(doc, path)) << name;
    const std::string written = ReadFile(path);
    const std::string golden = kGoldenDir + "/" + name;
    const char *rewrite = std::getenv("KESTREL_WRITE_GOLDEN");
    if (rewrite != nullptr && std::string(rewrite) == "1") {
      test::WriteFile(golden, written);
      return;
    }
    const std::string expected = ReadFile(golden);
    ASSERT_FALSE(expected.empty()) << golden << " is missing";
    EXPECT_EQ(written.size(), expected.size()) << name;
    // The first differing line tells more than two megabyte-long strings.
    std::size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    if (at != written.size() || at != expected.size()) {
      const std::size_t from = expected.rfind('\n', at == 0 ? 0 : at - 1);
      const std::size_t start = from == std::string::npos ? 0 : from + 1;
      ADD_FAILURE() << name << " differs at byte " << at << ": expected line\n"
                    << expected.substr(start, 80) << "\nwritten\n"
                    << written.substr(start, 80);
    }
  }
};

TEST_F(ExportGoldenTest, StickPlotOfEdgeAndRandomValues) {
  doc.microwave = 0;
  doc.Te = 20000.0078125;
  std::vector<CTransition> sticks;
  for (const double v : EdgeValues())
    if (!std::isnan(v)) sticks.push_back({std::isinf(v) ? 0.0 : v / 1e280, v, 0, 0});
  for (const double v : EdgeValues()) sticks.push_back({1.0 / 128.0, v, 0, 0});
  std::mt19937_64 gen(20261216);
  for (int i = 0; i < 1500; ++i) {
    const double f = RandomValue(gen, -3, 4);
    sticks.push_back({f, RandomValue(gen, -40, 6), 0, 0});
  }
  for (int k = -300; k < 300; ++k) sticks.push_back({k / 128.0 - 20000.0, k / 128.0, 0, 0});
  doc.transitions = sticks;
  Check(ExportStickPlot, "sticks.dat");
}

TEST_F(ExportGoldenTest, SpectrumOfLinesOverManyMagnitudes) {
  doc.microwave = 0;
  doc.Te = 25000.0;
  std::vector<CTransition> sticks;
  std::mt19937_64 gen(7);
  for (int i = 0; i < 40; ++i)
    sticks.push_back({10.0 + 30.0 * static_cast<double>(gen() >> 11) / 9007199254740992.0,
                      std::fabs(RandomValue(gen, -12, 8)), 0, 0});
  doc.transitions = sticks;
  doc.params[1] = 0.05;
  doc.params[2] = 0.01;
  doc.params[5] = 0.015625;
  Check(ExportSpectrum, "spectrum.dat");
}

TEST_F(ExportGoldenTest, ReportWithEdgeValuesAndAFitReport) {
  doc.excitedType = 1;
  ASSERT_EQ(doc.ReloadModel(), 1);
  const std::vector<double> edge = EdgeValues();
  doc.Te = 22512.0078125;
  doc.plotTitle = "golden";
  for (std::size_t i = 0; i < doc.groundConst.size(); ++i) doc.groundConst[i] = edge[i + 1];
  for (std::size_t i = 0; i < doc.excitedConst.size(); ++i) doc.excitedConst[i] = edge[i + 8];
  for (std::size_t i = 0; i < doc.params.size(); ++i)
    if (i != 6) doc.params[i] = edge[(i * 5) % edge.size()];
  for (int i = 0; i < 12; ++i)
    doc.activeAssignments.push_back(Record(i, edge[static_cast<std::size_t>(i) + 2] * 0.5,
                                           edge[static_cast<std::size_t>(i) + 20]));
  for (int i = 0; i < 5; ++i)
    doc.inactiveAssignments.push_back(Record(i, 100.0 + i / 128.0, 100.0));
  // The fit report is kept as text; what matters is the text its number
  // formatting made.
  std::string fit = "chisq = " + FormatE(1.967516e-3) + "\r\n";
  for (const double v : edge) {
    fit += FormatE(v) + "\t";
    AppendFormat(fit, "%f|%e|%g|%.3f|%.0e|%14e|%-14e|%+e|%012e|% e|%E|%.10g\r\n", v, v, v, v, v, v,
                 v, v, v, v, v, v);
  }
  std::mt19937_64 gen(42);
  for (int i = 0; i < 2000; ++i) {
    const double v = RandomValue(gen, -320, 308);
    AppendFormat(fit, "%e\t%f\t%g\r\n", v, v / 1e290, v);
  }
  doc.fitReport = fit;
  Check(ExportReport, "report.asn");
}

}  // namespace
}  // namespace kestrel
