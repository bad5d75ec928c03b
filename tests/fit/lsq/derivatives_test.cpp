// Line positions and derivatives of the fit's model function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "fit/derivatives.h"
#include "tests/fit/lsq/fit_support.h"

namespace kestrel::test {
namespace {

// The trial vector the fit starts from: the document's constants, then a Te
// correction of 0 in electronic mode.
std::vector<double> StartVector(const CKestrelDoc &doc) {
  std::vector<double> a(doc.groundConst);
  if (doc.microwave == 0) {
    a.insert(a.end(), doc.excitedConst.begin(), doc.excitedConst.end());
    a.push_back(0.0);
  }
  return a;
}

std::vector<std::unique_ptr<CAssignment>> CopyActive(const CKestrelDoc &doc) {
  std::vector<std::unique_ptr<CAssignment>> lines;
  for (const auto &r : doc.activeAssignments) lines.push_back(std::make_unique<CAssignment>(*r));
  return lines;
}

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

class LinePositionTest : public SpinrotFitTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SpinrotFitTest::SetUp();
    doc->microwave = GetParam() ? 1 : 0;
    AssignStrongest(25, std::vector<double>(25, 0.0));
  }
};

// At the document's own constants the rebuilt blocks are the calculation's
// blocks, so the position is the stick's frequency to the last bit and the
// levels stay where they are.
TEST_P(LinePositionTest, AtTheDocumentConstantsReproducesTheCalculation) {
  auto lines = CopyActive(*doc);
  const std::vector<double> a = StartVector(*doc);
  LinePositionModel model(*doc);
  std::vector<double> dyda(a.size(), -99.0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    double y = 0.0;
    model.Evaluate(*lines[k], a.data(), y, dyda.data());
    const CAssignment &r = *doc->activeAssignments[k];
    EXPECT_TRUE(SameBits(y, r.calcFrequency)) << k << ": " << y << " vs " << r.calcFrequency;
    EXPECT_EQ(lines[k]->lower.column, r.lower.column);
    EXPECT_EQ(lines[k]->upper.rank, r.upper.rank);
    for (double d : dyda) EXPECT_NE(d, -99.0) << "every entry is written";
    if (doc->microwave == 0) {
      EXPECT_EQ(dyda.back(), 1.0) << "d/dTe is exactly 1";
    }
  }
}

// Analytic derivatives against central differences of energies found by
// rank with the plug-in directly (not through the fit's code), and against
// the fit's own forward differences.
//
// Compared for the rotational constants and Eaa, the ones these tests fit.
// Every level of a half-integral J block has an exactly degenerate partner,
// and near this default rotor (A close to B) other levels come close too;
// constants that couple such partners (the distortion and off-diagonal
// spin-rotation terms) have a slope that depends on which vector of the
// degenerate pair the solver returned, so no difference quotient can match
// an expectation value there.
TEST_P(LinePositionTest, AnalyticDerivativesMatchDifferences) {
  doc->constIncrement = 1e-6;
  const std::vector<double> a = StartVector(*doc);
  const int nGround = nG();
  std::vector<int> compared = {kBC, kA, kBmC, kEaa};
  if (doc->microwave == 0)
    for (int i : {kBC, kA, kBmC, kEaa}) compared.push_back(nGround + i);
  std::vector<double> analytic(a.size()), numerical(a.size());
  for (std::size_t k = 0; k < doc->activeAssignments.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k));
    const CAssignment &r = *doc->activeAssignments[k];
    CAssignment lineA = r, lineN = r;
    double y = 0.0;
    doc->numericalDerivatives = 0;
    LinePositionModel(*doc).Evaluate(lineA, a.data(), y, analytic.data());
    doc->numericalDerivatives = 1;
    LinePositionModel(*doc).Evaluate(lineN, a.data(), y, numerical.data());
    for (int i : compared) {
      const double scale = std::max(1.0, std::fabs(analytic[i]));
      // Forward difference with h = 1e-6: truncation h f''/2 plus rounding
      // eps |E| / h, both well below 1e-4 for these constants.
      EXPECT_NEAR(numerical[i], analytic[i], 1e-4 * scale) << "quantity " << i;
      std::vector<double> g(doc->groundConst), e(doc->excitedConst);
      const double h = 1e-5;
      auto &target = (i < nGround) ? g : e;
      const int j = i < nGround ? i : i - nGround;
      target[j] += h;
      const double up = IndependentPosition(r, g, e);
      target[j] -= 2 * h;
      const double down = IndependentPosition(r, g, e);
      // Central difference: truncation h^2 f'''/6, rounding eps |E| / h ~ 1e-9.
      EXPECT_NEAR(analytic[i], (up - down) / (2 * h), 1e-6 * scale) << "quantity " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LinePositionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Microwave" : "Electronic");
                         });

TEST_F(SpinrotFitTest, ElectronicSignsAndMicrowaveDifference) {
  AssignStrongest(5, std::vector<double>(5, 0.0));
  const CAssignment &r = *doc->activeAssignments[0];
  // (B+C)/2 raises every level with N(N+1); both kinds of level therefore
  // have a positive expectation value of its derivative.
  std::vector<double> a = StartVector(*doc);
  std::vector<double> dyda(a.size());
  double y = 0.0;
  CAssignment line = r;
  LinePositionModel(*doc).Evaluate(line, a.data(), y, dyda.data());
  const double lowerBC = -dyda[kBC];
  const double upperBC = dyda[nG() + kBC];
  EXPECT_GT(lowerBC, 0.0) << "a ground constant enters with a minus sign";
  EXPECT_GT(upperBC, 0.0) << "an excited constant with a plus sign";

  // The same pair of levels in microwave mode: one set of constants moves
  // both, and the line moves by the difference.
  doc->microwave = 1;
  CAssignment mw = r;
  mw.upper = r.lower;  // a pair within the ground state: lower level twice
  std::vector<double> g(doc->groundConst);
  std::vector<double> d(g.size());
  LinePositionModel(*doc).Evaluate(mw, g.data(), y, d.data());
  EXPECT_EQ(y, 0.0);
  for (double x : d) EXPECT_EQ(x, 0.0) << "equal shifts of both levels cancel exactly";
}

// Sharing the block work among lines must not change a single bit of what
// each line would get on its own: positions, derivatives and the followed
// snapshots, in every capture mode, at a trial away from the calculation.
class SharedEvaluationTest : public SpinrotFitTest,
                             public ::testing::WithParamInterface<std::tuple<int, bool, bool>> {};

TEST_P(SharedEvaluationTest, GivesWhatEachLineGetsOnItsOwn) {
  const auto [mode, numerical, microwave] = GetParam();
  doc->microwave = microwave ? 1 : 0;
  AssignStrongest(30, std::vector<double>(30, 0.0));
  doc->captureMode = mode;
  doc->numericalDerivatives = numerical ? 1 : 0;
  std::vector<double> a = StartVector(*doc);
  a[kBC] *= 1.01;
  a[kA] *= 0.98;
  if (!microwave) a[nG() + kBmC] *= 1.02;

  auto shared = CopyActive(*doc);
  LinePositionModel model(*doc);
  std::vector<double> ys(shared.size());
  std::vector<std::vector<double>> ds(shared.size(), std::vector<double>(a.size()));
  for (int pass = 0; pass < 2; ++pass) {  // a second trial follows the first
    if (pass == 1) a[kBC] *= 1.001;
    for (std::size_t k = 0; k < shared.size(); ++k)
      model.Evaluate(*shared[k], a.data(), ys[k], ds[k].data());
  }
  // Fewer diagonalisations than the two per line that the plain form needs.
  EXPECT_LT(model.CachedBlocks(), 2 * shared.size());

  doc->fitAssignments = CopyActive(*doc);
  std::vector<double> first = a;
  first[kBC] /= 1.001;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < shared.size(); ++k) {
      double y = 0.0;
      std::vector<double> d(a.size());
      EvaluateLine(*doc, static_cast<int>(k), pass == 0 ? first.data() : a.data(), y, d.data());
      if (pass == 0) continue;
      SCOPED_TRACE("line " + std::to_string(k));
      const CAssignment &own = *doc->fitAssignments[k];
      EXPECT_TRUE(SameBits(y, ys[k]));
      for (std::size_t i = 0; i < d.size(); ++i) EXPECT_TRUE(SameBits(d[i], ds[k][i])) << i;
      for (const auto *pair : {&own.lower, &own.upper}) {
        const CState &mine = *pair;
        const CState &theirs = pair == &own.lower ? shared[k]->lower : shared[k]->upper;
        EXPECT_EQ(mine.column, theirs.column);
        EXPECT_EQ(mine.rank, theirs.rank);
        EXPECT_TRUE(SameBits(mine.energy, theirs.energy));
        EXPECT_EQ(std::memcmp(mine.vector.data(), theirs.vector.data(),
                              mine.vector.size() * sizeof(double)),
                  0);
      }
    }
  }
  doc->fitAssignments.clear();
}

using SharedCase = std::tuple<int, bool, bool>;

std::string SharedCaseName(const ::testing::TestParamInfo<SharedCase> &info) {
  static const char *modes[] = {"EnergyOrdered", "Default", "WavefunctionLinear",
                                "WavefunctionSquare"};
  return std::string(modes[std::get<0>(info.param)]) +
         (std::get<1>(info.param) ? "Numerical" : "Analytic") +
         (std::get<2>(info.param) ? "Microwave" : "Electronic");
}

INSTANTIATE_TEST_SUITE_P(CaptureModes, SharedEvaluationTest,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Bool(),
                                            ::testing::Bool()),
                         SharedCaseName);

}  // namespace
}  // namespace kestrel::test
