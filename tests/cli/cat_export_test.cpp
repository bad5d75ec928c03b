// The calculated lines written in the databases' fixed-column catalogue
// (.cat) and read back by the catalogue reader: the one-line model to the
// column, spinrot's half-integers line by line, the uncertainty from a fit
// against its closed form, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "base/recording_platform.h"
#include "document/document.h"
#include "io/cat_format.h"
#include "line_list_doc.h"

namespace {

using namespace kestrel;
using namespace kestrel::app;

constexpr double kMHzPerWavenumber = 29979.2458;

class CatExport : public test::LineListDoc {};

TEST_F(CatExport, TheOneLineModelToTheColumn) {
  // Singlet N = 0 (E = 0.25 cm-1) to doublet N = 0, J = 1/2 (Te = 100):
  // 99.75 cm-1, strength 1e-8, J written 1/2 + 1/2 = 1, 2J + 1 = 2.
  SetUpModel(2, 0, 0, false);
  doc.groundConst[0] = 0.25;
  ASSERT_TRUE(doc.Calculate());
  std::string refusal;
  const std::string text = CatFileText(doc, -28001, refusal);
  ASSERT_TRUE(refusal.empty()) << refusal;
  EXPECT_EQ(text,
            //     FREQ        ERR    LGINT  DR  ELO     GUP  TAG  QNFMT QN'  QN"
            " 2990429.7686  0.0000 -8.0000 0    0.2500  2 -28001  12 0 1         0          \n");
  const CatParse back = ParseCatalogue(text);
  ASSERT_TRUE(back.ok()) << back.error;
  ASSERT_EQ(back.lines.size(), 1u);
  EXPECT_NEAR(back.lines[0].frequency, 99.75 * kMHzPerWavenumber, 5e-5);
  EXPECT_EQ(back.lines[0].qnfmt, 12);
  EXPECT_EQ(back.lines[0].upper[1], 1);
  EXPECT_FALSE(back.lines[0].lowerSet[1]);

  // In GHz the frequency is the same line in MHz; the energy stays cm-1.
  doc.params[6] = 2;
  doc.Te = 100.0;
  doc.groundConst[0] = 0.25;
  ASSERT_TRUE(doc.Calculate());
  const CatParse ghz = ParseCatalogue(CatFileText(doc, 0, refusal));
  ASSERT_EQ(ghz.lines.size(), 1u);
  EXPECT_NEAR(ghz.lines[0].frequency, 99750.0, 5e-5);
  EXPECT_NEAR(ghz.lines[0].elo, 250.0 / kMHzPerWavenumber, 5e-5);
  EXPECT_EQ(ghz.lines[0].tag, 0);
}

TEST(CatExportSpinrot, EveryLineReadsBackWithItsHalfIntegersAsTheFieldWritesThem) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  ASSERT_TRUE(doc.HasModel()) << "spinrot is not built";
  doc.params[7] = 4;
  doc.params[0] = 30;
  doc.params[3] = 0;
  // Lines within the ground state: an optical band lies beyond FREQ's column.
  doc.microwave = 1;
  ASSERT_TRUE(doc.Calculate());
  std::string refusal;
  const std::string text = CatFileText(doc, 0, refusal);
  ASSERT_TRUE(refusal.empty()) << refusal;
  const CatParse back = ParseCatalogue(text);
  ASSERT_TRUE(back.ok()) << back.error;
  const std::vector<std::size_t> rows = CatalogueRows(doc);
  ASSERT_EQ(back.lines.size(), rows.size());
  ASSERT_GT(rows.size(), 50u);
  const double te = doc.microwave ? 0.0 : doc.Te;
  const double perUnit = doc.params[6] == 1 ? 1.0 : doc.params[6] == 2 ? 1000.0 : kMHzPerWavenumber;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const CTransition &t = doc.transitions[rows[i]];
    const CState &up = *doc.excitedLevels[static_cast<std::size_t>(t.excitedIndex)];
    const CState &lo = *doc.groundLevels[static_cast<std::size_t>(t.groundIndex)];
    const CatLine &c = back.lines[i];
    EXPECT_NEAR(c.frequency, (t.frequency + te) * perUnit, 5.1e-5);
    EXPECT_NEAR(c.lgint, std::log10(t.intensity), 5.1e-5);
    EXPECT_NEAR(c.elo, lo.energy * perUnit / kMHzPerWavenumber, 5.1e-5);
    // spinrot stores every label doubled. A half-integer (odd) value X is
    // written X + 1/2, a whole one as itself: J = 5/2 is 3, Ka = -5/2 is -2.
    for (std::size_t q = 0; q < 4; ++q) {
      const int upField = c.upper[q], loField = c.lower[q];
      EXPECT_EQ(up.qn[q] % 2 != 0 ? 2 * upField - 1 : 2 * upField, up.qn[q]) << "upper " << q;
      EXPECT_EQ(lo.qn[q] % 2 != 0 ? 2 * loField - 1 : 2 * loField, lo.qn[q]) << "lower " << q;
    }
    EXPECT_NE(up.qn[0] % 2, 0);  // J is half-integer
    // The degeneracy of J is 2J + 1, which the J + 1/2 convention makes
    // twice the field.
    EXPECT_EQ(c.gup, 2 * c.upper[0]);
    EXPECT_EQ(c.qnfmt % 10, 4);
    EXPECT_TRUE(c.upperSet[3] && !c.upperSet[4]);
  }
}

TEST_F(CatExport, UncertaintiesComeFromTheFitsCovarianceAsTheClosedFormGivesThem) {
  // Microwave singlet: nu(N+1 <- N) = 2 B (N + 1), one fitted constant B.
  // Two lines measured off by +e and -e; least squares over d = (2, 4):
  // B^ = (2 m1 + 4 m2) / 20, var(B) = sd^2 / 20, sd = sqrt(chisq / 2), and
  // a line of derivative d has the uncertainty |d| sqrt(var(B)).
  SetUpModel(2, 2, 3, true);
  doc.params[6] = 1;  // MHz: the catalogue's unit, no conversion to hide a factor
  const double B = 2.0, e = 0.01;
  doc.groundConst[1] = B;
  ASSERT_TRUE(doc.Calculate());
  std::string refusal;
  // Nothing assigned: no fit, every ERR 0.
  for (const CatLine &c : ParseCatalogue(CatFileText(doc, 0, refusal)).lines)
    EXPECT_EQ(c.error, 0.0);

  const double measured[2] = {2 * B + e, 4 * B - e};
  for (int k = 0; k < 2; ++k) {
    const double f = 2 * B * (k + 1);
    ASSERT_TRUE(doc.ApplyPick(true, doc.PickNear(f, 1e-9)));
    doc.assignPending = 0;
    doc.SetMeasuredFrequency(measured[k]);
  }
  ASSERT_EQ(doc.activeAssignments.size(), 2u);
  doc.fitFlags.assign(doc.fitFlags.size(), 0);
  doc.fitFlags[1] = 1;
  const double bHat = (2 * measured[0] + 4 * measured[1]) / 20.0;
  const double r1 = measured[0] - 2 * bHat, r2 = measured[1] - 4 * bHat;
  const double sd = std::sqrt((r1 * r1 + r2 * r2) / 2.0);
  const double sigmaB = sd / std::sqrt(20.0);

  const CatParse back = ParseCatalogue(CatFileText(doc, 0, refusal));
  ASSERT_TRUE(refusal.empty()) << refusal;
  ASSERT_EQ(back.lines.size(), 3u);  // N = 1 <- 0, 2 <- 1, 3 <- 2
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(back.lines[static_cast<std::size_t>(k)].frequency, 2 * B * (k + 1), 5e-5);
    EXPECT_NEAR(back.lines[static_cast<std::size_t>(k)].error, 2.0 * (k + 1) * sigmaB, 5.1e-5);
  }
  EXPECT_GT(back.lines[2].error, 1e-3);  // not a column of zeros
  // The fit that gave them left the document as it was.
  EXPECT_EQ(doc.groundConst[1], B);
  EXPECT_TRUE(doc.fitReport.empty());
}

TEST_F(CatExport, ValuesBeyondTheirColumnsRefuseTheWholeFileNamingTheLine) {
  SetUpModel(2, 0, 1, false);
  struct Case {
    const char *name;
    double lowest, te;  // cm-1
    const char *reason;
  } cases[] = {
      {"frequency beyond F13.4", 0.0, 1e4, "does not fit the columns: the frequency"},
      {"lower energy beyond F10.4", 2e6, 2e6 + 100.0,
       "does not fit the columns: the lower energy"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    doc.groundConst[0] = c.lowest;
    doc.Te = c.te;
    ASSERT_TRUE(doc.Calculate());
    std::string refusal;
    EXPECT_EQ(CatFileText(doc, 0, refusal), "");
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(" MHz ("), std::string::npos) << refusal;
  }
}

}  // namespace
