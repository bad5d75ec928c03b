// Interactive re-simulation: steps of the dynamic constant, first-order
// shifts checked against closed forms and against full calculations, the
// undo point and the status texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "crossing_fixture.h"
#include "document/resimulate.h"

namespace kestrel::test {
namespace {

using ResimTest = CrossingDocTest;

TEST_F(ResimTest, StepOfTheDynamicConstantByMode) {
  struct Case {
    int mode;
    double start, up, down;
  };
  for (const Case &c :
       {Case{1, 2.0, 2.0 * 1.001, 2.0 * 0.999}, Case{2, 2.0, 2.0 * 1.005, 2.0 * 0.995},
        Case{3, 2.0, 2.0 * 1.01, 2.0 * 0.99}, Case{4, 2.0, 2.0 * 1.05, 2.0 * 0.95},
        Case{5, 2.0, 2.0 + 0.01, 2.0 - 0.01}, Case{6, 2.0, 2.0 + 0.1, 2.0 - 0.1},
        Case{3, 0.0, 0.0, 0.0}, Case{3, -4.0, -4.0 * 1.01, -4.0 * 0.99}}) {
    doc->incrementMode = c.mode;
    doc->groundConst[1] = c.start;
    doc->StepDynamicConstant(+1);
    EXPECT_EQ(doc->groundConst[1], c.start) << "index 0 is the dynamic constant";
    doc->dynConstIndex = 1;
    doc->StepDynamicConstant(+1);
    EXPECT_EQ(doc->groundConst[1], c.up) << c.mode;
    doc->groundConst[1] = c.start;
    doc->StepDynamicConstant(-1);
    EXPECT_EQ(doc->groundConst[1], c.down) << c.mode;
    doc->StepDynamicConstant(0);
    EXPECT_EQ(doc->groundConst[1], c.down) << c.mode;
    doc->dynConstIndex = 0;
  }
  // A relative step up and down does not come back to the start.
  doc->incrementMode = 4;
  doc->dynConstIndex = 1;
  doc->groundConst[1] = 3.0;
  doc->StepDynamicConstant(+1);
  doc->StepDynamicConstant(-1);
  EXPECT_DOUBLE_EQ(doc->groundConst[1], 3.0 * 1.05 * 0.95);
  EXPECT_NE(doc->groundConst[1], 3.0);
}

// Closed forms on the crossing model. E0 (constant 0) raises every level of
// its state by the step; "Block step" (constant 3) raises block b by b times
// the step. A line therefore moves by step * (dE_upper - dE_lower) per unit.
struct ShiftCase {
  const char *name;
  int microwave;
  int excited;
  int constant;
  // Line shift per unit step for a line from ground block bg to upper block bx.
  double (*perUnit)(int bg, int bx);
};
void PrintTo(const ShiftCase &c, std::ostream *os) { *os << c.name; }

class QuickShiftClosedForm : public CrossingDocTest,
                             public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(QuickShiftClosedForm, MovesEveryLineByTheEnergyChangeOfBothLevels) {
  const ShiftCase &c = GetParam();
  doc->microwave = c.microwave;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_FALSE(doc->transitions.empty());
  doc->dynConstExcited = c.excited;
  doc->dynConstIndex = c.constant;
  doc->incrementMode = 6;  // absolute 0.1
  const std::vector<CTransition> before = doc->transitions;
  doc->StepDynamicConstant(-1);
  doc->QuickShift(-1);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const CTransition &t = doc->transitions[i];
    const int bg = doc->groundLevels[static_cast<std::size_t>(t.groundIndex)]->qn[0];
    const int bx = doc->excitedLevels[static_cast<std::size_t>(t.excitedIndex)]->qn[0];
    EXPECT_NEAR(t.frequency - before[i].frequency, -0.1 * c.perUnit(bg, bx), kRounding) << i;
  }
  // A full calculation at the new constant agrees exactly: these constants
  // shift whole blocks and change no eigenvector.
  const std::vector<CTransition> quick = doc->transitions;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->transitions.size(), quick.size());
  for (std::size_t i = 0; i < quick.size(); ++i)
    EXPECT_NEAR(doc->transitions[i].frequency, quick[i].frequency, kRounding) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Sides, QuickShiftClosedForm,
    ::testing::Values(ShiftCase{"ElectronicGroundOffset", 0, 0, 0, [](int, int) { return -1.0; }},
                      ShiftCase{"ElectronicExcitedOffset", 0, 1, 0, [](int, int) { return 1.0; }},
                      ShiftCase{"ElectronicGroundBlockStep", 0, 0, 3,
                                [](int bg, int) { return -static_cast<double>(bg); }},
                      // Both levels of a microwave line are ground levels: an offset moves
                      // neither line, a block step moves a line by the blocks' difference.
                      ShiftCase{"MicrowaveGroundOffset", 1, 0, 0, [](int, int) { return 0.0; }},
                      ShiftCase{"MicrowaveGroundBlockStep", 1, 0, 3,
                                [](int bg, int bx) { return static_cast<double>(bx - bg); }},
                      // Excited constants enter no microwave level.
                      ShiftCase{"MicrowaveExcitedConstant", 1, 1, 3, [](int, int) { return 0.0; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResimTest, StepWithDerivativesUsesTheStepBeforeTheChange) {
  doc->dynConstIndex = 3;  // block step, 5.0
  for (int mode = 1; mode <= 6; ++mode) {
    ASSERT_TRUE(doc->Calculate());
    doc->incrementMode = mode;
    const double c0 = doc->groundConst[3];
    const std::vector<CTransition> start = doc->transitions;
    doc->StepWithDerivatives(+1);
    const double c1 = doc->groundConst[3];
    const std::vector<CTransition> derivative = doc->transitions;
    // The same change by a plain step and QuickShift, whose step is taken
    // from the changed value.
    doc->groundConst[3] = c0;
    doc->transitions = start;
    doc->StepDynamicConstant(+1);
    EXPECT_EQ(doc->groundConst[3], c1);
    doc->QuickShift(+1);
    const IncrementMode &m = IncrementModeOf(mode);
    const double ratio = m.relative ? 1.0 + m.amount : 1.0;
    for (std::size_t i = 0; i < start.size(); ++i) {
      const double byDerivative = derivative[i].frequency - start[i].frequency;
      const double byQuick = doc->transitions[i].frequency - start[i].frequency;
      EXPECT_NEAR(byDerivative * ratio, byQuick, kRounding) << mode << " line " << i;
    }
    doc->groundConst[3] = c0;
  }
  // No direction: neither the constant nor the lines move.
  ASSERT_TRUE(doc->Calculate());
  const std::vector<CTransition> start = doc->transitions;
  doc->StepWithDerivatives(0.0);
  EXPECT_EQ(doc->groundConst[3], 5.0);
  for (std::size_t i = 0; i < start.size(); ++i)
    EXPECT_EQ(doc->transitions[i].frequency, start[i].frequency);
}

// ---- Quick steps against full calculations on spinrot ---------------------------

enum class Method { Quick, WithDerivatives };

struct SpinrotCase {
  const char *name;
  int microwave;
  int excited;
  Method method;
};
void PrintTo(const SpinrotCase &c, std::ostream *os) { *os << c.name; }

class QuickAgainstFull : public ::testing::TestWithParam<SpinrotCase> {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;

  void SetUp() override {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
    ASSERT_TRUE(doc->HasModel()) << doc->LastLoadError();
    doc->params[7] = 6;     // MaxJ: small blocks keep the test quick
    doc->params[10] = 0.5;  // b-type lines too, so more level pairs are compared
    doc->params[0] = 50.0;
    doc->groundConst[12] = 0.01;  // some spin-rotation mixing
    doc->excitedConst[1] = 0.2;
  }

  static std::map<std::pair<int, int>, double> ByPair(const std::vector<CTransition> &ts) {
    std::map<std::pair<int, int>, double> out;
    for (const CTransition &t : ts) out[{t.groundIndex, t.excitedIndex}] = t.frequency;
    return out;
  }

  // Largest difference between one step of mode `mode` done to first order
  // and a full calculation at the stepped constant; also the largest shift.
  std::pair<double, double> StepError(int mode) {
    const SpinrotCase &c = GetParam();
    doc->microwave = c.microwave;
    doc->dynConstExcited = c.excited;
    doc->dynConstIndex = 1;  // A-(B+C)/2: competes with the asymmetry, so levels mix
    doc->incrementMode = mode;
    std::vector<double> &constants = c.excited ? doc->excitedConst : doc->groundConst;
    const double start = constants[1];
    EXPECT_TRUE(doc->Calculate());
    const auto before = ByPair(doc->transitions);
    if (c.method == Method::Quick) {
      doc->StepDynamicConstant(+1);
      doc->QuickShift(+1);
    } else {
      doc->StepWithDerivatives(+1);
    }
    const auto quick = ByPair(doc->transitions);
    EXPECT_TRUE(doc->Calculate());
    const auto full = ByPair(doc->transitions);
    constants[1] = start;
    double error = 0.0, shift = 0.0;
    std::size_t matched = 0;
    for (const auto &[pair, f] : full) {
      auto q = quick.find(pair);
      if (q == quick.end()) continue;  // a line that crossed the intensity threshold
      ++matched;
      error = std::max(error, std::fabs(q->second - f));
      shift = std::max(shift, std::fabs(f - before.at(pair)));
    }
    EXPECT_GT(matched, 50u);
    return {error, shift};
  }
};

TEST_P(QuickAgainstFull, ErrorIsSecondOrderInTheStep) {
  const auto [errorFull, shiftFull] = StepError(3);  // 1 %
  const auto [errorHalf, shiftHalf] = StepError(2);  // 0.5 %
  // The steps really move the lines, well beyond what the first-order rule
  // misses (near-degenerate K doublets make that a few per cent of the shift).
  EXPECT_GT(shiftFull, 20.0 * errorFull);
  // The shift itself is first order: half the step, half the shift (up to
  // the same second-order part).
  EXPECT_NEAR(shiftHalf / shiftFull, 0.5, 0.05);
  EXPECT_GT(errorHalf, 0.0);
  // Halving the step quarters the error; third-order terms of a 1 % step
  // move the ratio by a few per cent at most.
  EXPECT_NEAR(errorFull / errorHalf, 4.0, 0.4) << errorFull << " " << errorHalf;
}

INSTANTIATE_TEST_SUITE_P(
    Sides, QuickAgainstFull,
    ::testing::Values(SpinrotCase{"ElectronicGround", 0, 0, Method::Quick},
                      SpinrotCase{"ElectronicExcited", 0, 1, Method::Quick},
                      SpinrotCase{"MicrowaveGround", 1, 0, Method::Quick},
                      SpinrotCase{"ElectronicGroundHalfSteps", 0, 0, Method::WithDerivatives},
                      SpinrotCase{"MicrowaveGroundHalfSteps", 1, 0, Method::WithDerivatives}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Undo ---------------------------------------------------------------------------

TEST_F(ResimTest, UndoAfterQuickStepsRestoresConstantsAndRecalculates) {
  const std::vector<double> ground = doc->groundConst;
  const std::vector<CTransition> original = doc->transitions;
  EXPECT_FALSE(doc->CanUndoConstants());
  doc->dynConstIndex = 1;
  for (int i = 0; i < 5; ++i) {
    doc->StepDynamicConstant(+1);
    doc->QuickShift(+1);
  }
  doc->Te += 3.0;
  ASSERT_TRUE(doc->CanUndoConstants());
  doc->UndoConstants();
  EXPECT_EQ(doc->groundConst, ground);
  EXPECT_EQ(doc->Te, 22500.0);
  ASSERT_EQ(doc->transitions.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i)
    EXPECT_EQ(doc->transitions[i].frequency, original[i].frequency) << i;
  EXPECT_FALSE(doc->CanUndoConstants());
}

TEST_F(ResimTest, UndoIsEnabledByWhatTheModeRestores) {
  struct Case {
    int microwave;
    int change;  // 0 ground constant, 1 excited constant, 2 Te
    bool enabled;
  };
  for (const Case &c : {Case{0, 0, true}, Case{0, 1, true}, Case{0, 2, true}, Case{1, 0, true},
                        Case{1, 1, false}, Case{1, 2, false}}) {
    doc->SetConstantsUndoPoint();
    doc->microwave = c.microwave;
    doc->SetConstantsUndoPoint();
    if (c.change == 0) doc->groundConst[2] += 0.5;
    if (c.change == 1) doc->excitedConst[2] += 0.5;
    if (c.change == 2) doc->Te += 0.5;
    EXPECT_EQ(doc->CanUndoConstants(), c.enabled) << c.microwave << " " << c.change;
    // Microwave undo leaves excited constants and Te as they are.
    const double te = doc->Te;
    doc->UndoConstants();
    if (c.microwave) {
      EXPECT_EQ(doc->Te, te);
    }
    doc->microwave = 0;
    doc->groundConst = doc->groundConstBackup;
    doc->excitedConst = doc->excitedConstBackup;
    doc->Te = doc->TeBackup;
  }
}

// ---- Status texts -------------------------------------------------------------------

TEST_F(ResimTest, StatusTexts) {
  doc->groundConst[1] = 0.0125;
  doc->dynConstIndex = 1;
  EXPECT_EQ(doc->DynamicConstantStatus(), "Const Split = 0.0125 Ground state");
  EXPECT_TRUE(doc->SelectDynamicState(1));
  EXPECT_EQ(doc->dynConstIndex, 0);
  EXPECT_EQ(doc->DynamicConstantStatus(), "Const E0 = 100 Excited state");
  EXPECT_FALSE(doc->SelectDynamicState(1));
  doc->dynConstIndex = 17;  // out of the constant vector: blank, no crash
  EXPECT_EQ(doc->DynamicConstantStatus(), "");

  const char *increments[] = {"0.1%", "0.5%", "1%", "5%", "0.01", "0.1"};
  for (int mode = 1; mode <= 6; ++mode) {
    doc->incrementMode = mode;
    EXPECT_EQ(doc->IncrementStatus(), std::string("Increment = ") + increments[mode - 1]);
  }

  EXPECT_EQ(doc->AssignedStatus(), "");
  EXPECT_EQ(doc->ResidualStatus(), "");
  const double residuals[] = {0.003, -0.004};
  for (double r : residuals) {
    auto a = Record(0, 0, 0, 0);
    a->calcFrequency = 100.0;
    a->measuredFrequency = 100.0 + doc->Te - r;
    a->positioned = 1;
    doc->activeAssignments.push_back(std::move(a));
  }
  doc->inactiveAssignments.push_back(Record(0, 1, 0, 0));  // not counted
  EXPECT_EQ(doc->AssignedStatus(), "Assigned: 2");
  // sqrt((0.003^2 + 0.004^2) / 2), with a three-digit exponent.
  EXPECT_EQ(doc->ResidualStatus(), "si=3.535534e-003");
  doc->assignPending = 1;
  EXPECT_EQ(doc->ResidualStatus(), "");
  doc->assignPending = 0;
  // In microwave mode Te takes no part in the residual.
  doc->microwave = 1;
  for (auto &a : doc->activeAssignments) a->measuredFrequency -= doc->Te;
  EXPECT_EQ(doc->ResidualStatus(), "si=3.535534e-003");
}

// A model switch (the constants dialog reloads at once, even when it is then
// cancelled) leaves the old model's levels until the next calculation. A
// quick step on them must not hand the new plug-in blocks it sizes
// differently: that made DHamilt write past the matrix.
TEST(QuickShiftAfterModelSwitch, LevelsOfTheOldModelAreNotSteppedThroughTheNewOne) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  doc.modelIndex = 3;  // introt: blocks of 2J + 1 functions
  ASSERT_EQ(doc.ReloadModel(), 1) << doc.LastLoadError();
  ASSERT_TRUE(doc.Calculate());
  ASSERT_GT(doc.nTransitions, 0);
  const std::vector<CTransition> before = doc.transitions;

  doc.modelIndex = 1;  // spinrot: blocks of 2(2J + 1) functions for the same first number
  doc.groundType = doc.excitedType = 0;
  ASSERT_EQ(doc.ReloadModel(), 1);
  doc.dynConstIndex = 0;
  doc.StepDynamicConstant(+1);
  doc.QuickShift(+1);
  doc.StepWithDerivatives(+1);
  ASSERT_EQ(doc.transitions.size(), before.size());
  for (std::size_t t = 0; t < before.size(); ++t)
    EXPECT_EQ(doc.transitions[t].frequency, before[t].frequency) << "line " << t;
}

}  // namespace
}  // namespace kestrel::test
