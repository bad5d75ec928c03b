// The level browser's filter: AND/OR logic and the energy window.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "document/level_filter.h"

namespace kestrel {
namespace {

// Quantum numbers in the toy layout: index 0 = J (stored doubled), 1 = K.
CState Level(int twiceJ, int k) {
  CState s(2, 1);
  s.qn = {twiceJ, k};
  s.vector = {1.0};
  return s;
}

struct Constraint {
  int index;
  int logic;
  int minimum;
  int maximum;
};

LevelFilter MakeFilter(const std::vector<Constraint> &upper,
                       const std::vector<Constraint> &ground) {
  LevelFilter f(2, 2);
  for (const auto &c : upper) {
    f.upperLogic[c.index] = c.logic;
    f.upperMin[c.index] = c.minimum;
    f.upperMax[c.index] = c.maximum;
  }
  for (const auto &c : ground) {
    f.groundLogic[c.index] = c.logic;
    f.groundMin[c.index] = c.minimum;
    f.groundMax[c.index] = c.maximum;
  }
  return f;
}

struct LogicCase {
  const char *name;
  std::vector<Constraint> upper;
  std::vector<Constraint> ground;
  // Upper level (2J, K) and ground level (2J, K).
  int upperJ, upperK, groundJ, groundK;
  bool selected;
};
void PrintTo(const LogicCase &c, std::ostream *os) { *os << c.name; }

class FilterLogic : public ::testing::TestWithParam<LogicCase> {};

TEST_P(FilterLogic, SelectsByConstraints) {
  const LogicCase &c = GetParam();
  const LevelFilter f = MakeFilter(c.upper, c.ground);
  const CState up = Level(c.upperJ, c.upperK);
  const CState lo = Level(c.groundJ, c.groundK);
  EXPECT_EQ(MatchesTransition(f, 10.0, up, lo, 0.0, false), c.selected);
}

constexpr int kAnd = kLogicAnd;
constexpr int kOr = kLogicOr;

INSTANTIATE_TEST_SUITE_P(
    LevelFilter, FilterLogic,
    ::testing::Values(
        LogicCase{"NothingUsedSelectsAll", {}, {}, 7, 0, 5, 1, true},
        // OR on upper J (stored 2..6, i.e. J 1..3), both ends inclusive.
        LogicCase{"OrInsideAtLowerEnd", {{0, kOr, 2, 6}}, {}, 2, 0, 4, 0, true},
        LogicCase{"OrInsideAtUpperEnd", {{0, kOr, 2, 6}}, {}, 6, 0, 4, 0, true},
        LogicCase{"OrOutside", {{0, kOr, 2, 6}}, {}, 8, 0, 4, 0, false},
        LogicCase{
            "SatisfiedOrBeatsFailedAnd", {{0, kOr, 2, 6}}, {{1, kAnd, 3, 3}}, 4, 0, 2, 0, true},
        LogicCase{"AllAndsHold", {{1, kAnd, 0, 1}}, {{0, kAnd, 1, 5}}, 9, 1, 5, 0, true},
        LogicCase{"OneAndFails", {{1, kAnd, 0, 1}}, {{0, kAnd, 1, 5}}, 9, 1, 7, 0, false},
        LogicCase{"OrsNoneHolds", {{0, kOr, 0, 1}}, {{1, kOr, 4, 4}}, 9, 0, 3, 2, false},
        LogicCase{"OrsOneHoldsInGround", {{0, kOr, 0, 1}}, {{1, kOr, 4, 4}}, 9, 0, 3, 4, true},
        // An unsatisfied OR does not veto ANDs that all hold.
        LogicCase{"FailedOrWithHoldingAnd", {{0, kOr, 0, 1}}, {{0, kAnd, 3, 3}}, 9, 0, 3, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LevelFilter, LevelTestUsesOneSet) {
  LevelFilter f = MakeFilter({{0, kOr, 2, 6}}, {{1, kAnd, 2, 2}});
  EXPECT_TRUE(LevelPasses(UpperConstraints(f), Level(4, 99)));
  EXPECT_FALSE(LevelPasses(UpperConstraints(f), Level(8, 99)));
  EXPECT_TRUE(LevelPasses(GroundConstraints(f), Level(99, 2)));
  EXPECT_FALSE(LevelPasses(GroundConstraints(f), Level(99, 3)));
  // A constraint index beyond the level's quantum numbers is ignored.
  CState shortLevel(1, 1);
  shortLevel.qn = {99};
  EXPECT_TRUE(LevelPasses(GroundConstraints(f), shortLevel));
}

TEST(LevelFilter, EnergyWindowIsAbsolute) {
  LevelFilter f(2, 2);
  f.energyLimited = 1;
  f.energyMin = 22510.0;
  f.energyMax = 22520.0;
  const CState up = Level(1, 0), lo = Level(1, 0);
  // Electronic: stored frequency + Te must lie in the window, ends included.
  for (double frequency : {10.0, 15.0, 20.0})
    EXPECT_TRUE(MatchesTransition(f, frequency, up, lo, 22500.0, false)) << frequency;
  for (double frequency : {9.999, 20.001})
    EXPECT_FALSE(MatchesTransition(f, frequency, up, lo, 22500.0, false)) << frequency;
  // Microwave: the stored frequency itself, whatever Te holds.
  EXPECT_FALSE(MatchesTransition(f, 15.0, up, lo, 22500.0, true));
  EXPECT_TRUE(MatchesTransition(f, 22515.0, up, lo, 22500.0, true));
  // Window off: everything passes.
  f.energyLimited = 0;
  EXPECT_TRUE(MatchesTransition(f, -1e9, up, lo, 22500.0, false));
  // A constraint that fails still rejects a transition inside the window.
  f.energyLimited = 1;
  f.upperLogic[0] = kAnd;
  f.upperMin[0] = f.upperMax[0] = 5;
  EXPECT_FALSE(MatchesTransition(f, 15.0, up, lo, 22500.0, false));
}

}  // namespace
}  // namespace kestrel
