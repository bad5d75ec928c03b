// Energy levels: ordering, labels, 1 x 1 blocks and the microwave copy.
#include <ostream>
#include <utility>
#include <vector>

#include "toy_fixture.h"

namespace kestrel::test {
namespace {

// The eigen-solver reproduces a 2 x 2 eigenvalue to a few ulps of the
// matrix norm (about 10 here); 1e-12 leaves a wide margin and still catches
// any wrong level.
constexpr double kEnergyTolerance = 1e-12;

struct OrderCase {
  const char *name;
  double slope;  // c1: how block b shifts the two-level pair down
  // Expected (block, rank) at each index, worked out by hand from the closed
  // form with c0 = 10, c2 = 0.5, c3 = 2 and blocks 0, 1, 2.
  std::vector<std::pair<int, int>> expected;
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class GroundOrder : public ToyDocTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(GroundOrder, LowestLevelKeptAtIndexZero) {
  const OrderCase &c = GetParam();
  doc->groundConst[1] = c.slope;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->nGroundLevels, 6);
  ASSERT_EQ(doc->groundLevels.size(), 6u);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const CState &level = *doc->groundLevels[i];
    SCOPED_TRACE("index " + std::to_string(i));
    EXPECT_EQ(level.qn[0], c.expected[i].first);
    EXPECT_EQ(level.rank, c.expected[i].second);
    EXPECT_NEAR(level.energy, ToyTwoLevel(doc->groundConst, level.qn[0], level.rank),
                kEnergyTolerance);
  }
  for (const auto &level : doc->groundLevels)
    EXPECT_GE(level->energy, doc->groundLevels[0]->energy);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GroundOrder,
    ::testing::Values(
        // Each later block lies lower: block 1 displaces block 0's lower
        // level to index 2, then block 2 displaces block 1's to index 4.
        OrderCase{"LaterBlockLowest", 1.0, {{2, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}}},
        OrderCase{"FirstBlockLowest", -1.0, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        // Equal energies in every block: an equal level never displaces index 0.
        OrderCase{
            "EqualEnergiesKeepBuildOrder", 0.0, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToyDocTest, LevelsCarryEigenvectorsAndDominantLabels) {
  ASSERT_TRUE(doc->Calculate());
  const auto &c = doc->groundConst;
  for (const auto &level : doc->groundLevels) {
    const int b = level->qn[0];
    ASSERT_EQ(level->size, 2);
    ASSERT_EQ(level->vector.size(), 2u);
    ASSERT_EQ(level->qn.size(), 2u);
    // H v = E v, checked with the matrix written out independently.
    const double h00 = c[0] - c[1] * b, h11 = h00 + c[3], h01 = c[2];
    const double *v = level->vector.data();
    EXPECT_NEAR(h00 * v[0] + h01 * v[1], level->energy * v[0], 1e-12);
    EXPECT_NEAR(h01 * v[0] + h11 * v[1], level->energy * v[1], 1e-12);
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1], 1.0, 1e-12);
    // With the gap above the coupling, the lower level is mostly basis
    // function 0 (label 1 = 1/2), the upper mostly function 1 (3 = 3/2).
    EXPECT_EQ(level->qn[1], level->rank == 0 ? 1 : 3);
  }
}

TEST_F(ToyDocTest, OneByOneBlocksGiveUnitVectors) {
  SetTypes(1, 1);
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->nGroundLevels, 3);
  for (int b = 0; b < 3; ++b) {
    const CState &level = *doc->groundLevels[b];
    EXPECT_EQ(level.qn, std::vector<int>{b});  // no label quantum numbers
    EXPECT_EQ(level.rank, 0);
    EXPECT_EQ(level.column, 0);
    EXPECT_EQ(level.vector, std::vector<double>{1.0});
    EXPECT_EQ(level.energy, 100.0 + 3.0 * b);
  }
}

TEST_F(ToyDocTest, ExcitedLevelsStayInBuildOrder) {
  SetTypes(0, 0);
  doc->excitedConst[1] = 1.0;  // later blocks lower, which must not reorder them
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->nExcitedLevels, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(doc->excitedLevels[i]->qn[0], i / 2);
    EXPECT_EQ(doc->excitedLevels[i]->rank, i % 2);
  }
}

TEST_F(ToyDocTest, FirstBlockCountsEvenWhenLimitExcludesIt) {
  doc->params[7] = 0.0;  // ContQN is false from the start
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nGroundLevels, 2);
  EXPECT_EQ(doc->groundLevels[0]->qn[0], 0);
}

TEST_F(ToyDocTest, MicrowaveCopiesGroundLevelsFieldByField) {
  SetTypes(0, 1);
  doc->microwave = 1;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->nExcitedLevels, doc->nGroundLevels);
  ASSERT_EQ(doc->excitedLevels.size(), doc->groundLevels.size());
  auto snapshot = [this] {
    std::vector<CState> copy;
    for (const auto &level : doc->excitedLevels) copy.push_back(*level);
    return copy;
  };
  for (int i = 0; i < doc->nGroundLevels; ++i) {
    const CState &g = *doc->groundLevels[i];
    const CState &x = *doc->excitedLevels[i];
    EXPECT_NE(&g, &x);
    EXPECT_EQ(x.energy, g.energy);
    EXPECT_EQ(x.vector, g.vector);
    EXPECT_EQ(x.qn, g.qn);
    EXPECT_EQ(x.rank, g.rank);
    EXPECT_EQ(x.column, g.column);
    EXPECT_EQ(x.size, g.size);
  }
  // The excited state's constants, its type and Te take no part.
  const auto before = snapshot();
  doc->excitedConst[0] = -500.0;
  doc->Te = 0.0;
  ASSERT_TRUE(doc->Calculate());
  const auto after = snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].energy, before[i].energy);
    EXPECT_EQ(after[i].qn, before[i].qn);
  }
}

TEST(CStateEquality, ComparesSizeVectorColumnAndLeadingQuantumNumbers) {
  CState a(3, 2);
  a.vector = {0.6, 0.8};
  a.qn = {5, 1, 2};
  a.column = 1;
  CState b = a;
  EXPECT_TRUE(a.SameLevel(b, 3));
  b.qn[2] = 9;
  EXPECT_FALSE(a.SameLevel(b, 3));
  EXPECT_TRUE(a.SameLevel(b, 1));  // only the block values compared
  b = a;
  b.vector[1] = std::nextafter(0.8, 1.0);
  EXPECT_FALSE(a.SameLevel(b, 1));
  b = a;
  b.column = 0;
  EXPECT_FALSE(a.SameLevel(b, 1));
  b = a;
  b.energy = 99.0;  // energy is not part of the comparison
  EXPECT_TRUE(a.SameLevel(b, 3));
}

}  // namespace
}  // namespace kestrel::test
