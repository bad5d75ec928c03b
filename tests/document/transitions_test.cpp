// The stick list: pairing, the strength test, Te and the buffer bound.
#include <set>
#include <utility>
#include <vector>

#include "toy_fixture.h"

namespace kestrel::test {
namespace {

// What the toy's Inten returns for a pair, computed independently.
float ToyStrength(double scale, double lowerEnergy, double upperEnergyWithTe) {
  return static_cast<float>(scale * (1.0 + 0.01 * (upperEnergyWithTe - lowerEnergy)));
}

TEST_F(ToyDocTest, ElectronicPairsEveryLevelInGroundMajorOrder) {
  using FirstEnergyFn = double (*)();
  using CountFn = int (*)();
  ASSERT_TRUE(doc->Calculate());
  // Te puts every excited level above every ground level: all 6 x 6 pairs are lines.
  ASSERT_EQ(doc->nTransitions, 36);
  ASSERT_EQ(doc->transitions.size(), 36u);
  int i = 0;
  for (int g = 0; g < 6; ++g) {
    for (int x = 0; x < 6; ++x, ++i) {
      const CTransition &t = doc->transitions[i];
      const CState &lo = *doc->groundLevels[g];
      const CState &up = *doc->excitedLevels[x];
      EXPECT_EQ(t.groundIndex, g);
      EXPECT_EQ(t.excitedIndex, x);
      EXPECT_EQ(t.frequency, up.energy - lo.energy);  // Te never stored
      EXPECT_EQ(t.intensity, static_cast<double>(ToyStrength(1.0, lo.energy, up.energy + 22500.0)));
    }
  }
  // Only the first call saw the flag at 0, and it carried the lowest ground level.
  EXPECT_EQ(ToyHook<CountFn>("ToyFlagZeroCalls")(), 1);
  EXPECT_EQ(ToyHook<CountFn>("ToyIntenCalls")(), 36);
  EXPECT_EQ(ToyHook<FirstEnergyFn>("ToyFirstEnergy")(), doc->groundLevels[0]->energy);
  EXPECT_EQ(doc->intenInitialised, 1);
  // A second calculation starts the flag at 0 again and replaces the list.
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(ToyHook<CountFn>("ToyFlagZeroCalls")(), 2);
  EXPECT_EQ(doc->nTransitions, 36);
}

TEST_F(ToyDocTest, ThresholdAboveEveryLineLeavesNone) {
  ASSERT_TRUE(doc->Calculate());
  ASSERT_GT(doc->nTransitions, 0);
  double strongest = 0.0;
  for (const auto &t : doc->transitions) strongest = std::max(strongest, t.intensity);
  doc->params[3] = strongest * 2.0;
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nTransitions, 0);
  EXPECT_TRUE(doc->transitions.empty());
}

class RejectedStrength : public ToyDocTest, public ::testing::WithParamInterface<int> {};

TEST_P(RejectedStrength, NeverMakesALine) {
  doc->params[9] = GetParam();
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nTransitions, 0);
  EXPECT_EQ(doc->droppedTransitions, 0);
}

std::string BadStrengthName(const ::testing::TestParamInfo<int> &info) {
  switch (info.param) {
    case 1:
      return "Negative";
    case 2:
      return "NotANumber";
    default:
      return "ExactlyZero";
  }
}

INSTANTIATE_TEST_SUITE_P(Transitions, RejectedStrength, ::testing::Values(1, 2, 3),
                         BadStrengthName);

TEST_F(ToyDocTest, MicrowaveListsEachLineOnceWithPositiveFrequency) {
  doc->microwave = 1;
  ASSERT_TRUE(doc->Calculate());
  // Six distinct ground levels: each of the 15 unordered pairs once, upward.
  ASSERT_EQ(doc->nTransitions, 15);
  std::set<std::pair<int, int>> pairs;
  for (const auto &t : doc->transitions) {
    EXPECT_GT(t.frequency, 0.0);
    const double lo = doc->groundLevels[t.groundIndex]->energy;
    const double up = doc->excitedLevels[t.excitedIndex]->energy;
    // No Te in the upper energy that the plug-in saw.
    EXPECT_EQ(t.intensity, static_cast<double>(ToyStrength(1.0, lo, up)));
    pairs.insert(std::minmax(t.groundIndex, t.excitedIndex));
  }
  EXPECT_EQ(pairs.size(), 15u);

  // Te, the excited type and constants change nothing in microwave mode.
  const auto before = doc->transitions;
  doc->Te = -1000.0;
  doc->excitedConst[0] = 1e6;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->transitions.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(doc->transitions[i].frequency, before[i].frequency);
    EXPECT_EQ(doc->transitions[i].intensity, before[i].intensity);
  }
}

TEST_F(ToyDocTest, TeChangesIntensitiesButNoStoredFrequency) {
  ASSERT_TRUE(doc->Calculate());
  const auto before = doc->transitions;
  doc->Te = 30000.0;
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->transitions.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(doc->transitions[i].frequency, before[i].frequency);
    // The toy's strength grows with E_up, which includes Te.
    EXPECT_GT(doc->transitions[i].intensity, before[i].intensity);
  }
}

TEST_F(ToyDocTest, MoreLinesThanMemorySizeAreCountedAndReported) {
  ASSERT_TRUE(doc->Calculate());
  const auto full = doc->transitions;
  ASSERT_EQ(full.size(), 36u);
  host.messages.Clear();

  doc->memorySize = 10;
  ToyHook<void (*)()>("ToyResetCounts")();
  ASSERT_TRUE(doc->Calculate());
  ASSERT_EQ(doc->nTransitions, 10);
  ASSERT_EQ(doc->transitions.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(doc->transitions[i].groundIndex, full[i].groundIndex);
    EXPECT_EQ(doc->transitions[i].excitedIndex, full[i].excitedIndex);
  }
  EXPECT_EQ(doc->droppedTransitions, 26);
  // Every pair was still offered.
  EXPECT_EQ(ToyHook<int (*)()>("ToyIntenCalls")(), 36);
  ASSERT_EQ(host.messages.messages.size(), 1u);
  const RecordedMessage &m = host.messages.messages[0];
  EXPECT_EQ(m.icon, MessageIcon::Warning);
  EXPECT_NE(m.text.find("26 lines"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("\"Allocate memory\""), std::string::npos) << m.text;

  // Exactly at the bound: nothing dropped, nothing said.
  host.messages.Clear();
  doc->memorySize = 36;
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nTransitions, 36);
  EXPECT_EQ(doc->droppedTransitions, 0);
  EXPECT_TRUE(host.messages.messages.empty());

  // A bound of zero or below keeps nothing and never writes anywhere.
  doc->memorySize = -5;
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nTransitions, 0);
  EXPECT_EQ(doc->droppedTransitions, 36);
}

TEST_F(ToyDocTest, EveryLineAddressesExistingLevels) {
  SetTypes(1, 0);
  ASSERT_TRUE(doc->Calculate());
  EXPECT_EQ(doc->nGroundLevels, 3);
  EXPECT_EQ(doc->nExcitedLevels, 6);
  for (const auto &t : doc->transitions) {
    EXPECT_LT(t.groundIndex, doc->nGroundLevels);
    EXPECT_LT(t.excitedIndex, doc->nExcitedLevels);
    EXPECT_GT(t.intensity, 0.0);
  }
}

// A plug-in whose Inten refuses every pair of two different blocks, and
// says so through its pair window. The lowest ground level (made the first)
// lies in the last block and the first excited level in the first, so the
// pair that must carry the set-up lies outside the window: it is offered
// first all the same, then only the pairs inside, and the stick list and
// the counter are those of offering every pair.
TEST(PairWindow, OffersTheFirstPairThenOnlyThePairsInside) {
  using EnergyFn = double (*)();
  using CountFn = int (*)();
  struct Run {
    std::vector<CTransition> lines;
    int counter = 0, calls = 0, flagZeroCalls = 0;
  };
  auto run = [](bool window) {
    RecordingPlatform host;
    CKestrelDoc doc(host.platform(), KESTREL_TOY_WINDOW_INI);
    doc.modelIndex = 1;
    EXPECT_EQ(doc.ReloadModel(), 1);
    doc.pairWindow = window;
    EXPECT_TRUE(doc.Calculate());
    auto hook = [&](const char *name) { return dlsym(doc.model.library().handle, name); };
    const double firstLower = reinterpret_cast<EnergyFn>(hook("ToyFirstEnergy"))();
    const double firstUpper = reinterpret_cast<EnergyFn>(hook("ToyFirstUpperEnergy"))();
    EXPECT_EQ(doc.groundLevels[0]->qn[0], 2);
    EXPECT_EQ(doc.excitedLevels[0]->qn[0], 0);
    EXPECT_EQ(firstLower, doc.groundLevels[0]->energy);
    EXPECT_EQ(firstUpper, doc.excitedLevels[0]->energy + doc.Te);
    return Run{doc.transitions, doc.intenCounter,
               reinterpret_cast<CountFn>(hook("ToyIntenCalls"))(),
               reinterpret_cast<CountFn>(hook("ToyFlagZeroCalls"))()};
  };
  const Run all = run(false);
  const Run inside = run(true);
  // Three blocks of two levels on each side: 36 pairs, 12 of them within a block.
  EXPECT_EQ(all.calls, 36);
  EXPECT_EQ(inside.calls, 1 + 12);
  EXPECT_EQ(inside.flagZeroCalls, 1);
  EXPECT_EQ(inside.counter, all.counter);
  ASSERT_EQ(all.lines.size(), 12u);
  ASSERT_EQ(inside.lines.size(), all.lines.size());
  for (std::size_t i = 0; i < all.lines.size(); ++i) {
    EXPECT_EQ(inside.lines[i].groundIndex, all.lines[i].groundIndex) << i;
    EXPECT_EQ(inside.lines[i].excitedIndex, all.lines[i].excitedIndex) << i;
    EXPECT_EQ(inside.lines[i].frequency, all.lines[i].frequency) << i;
    EXPECT_EQ(inside.lines[i].intensity, all.lines[i].intensity) << i;
  }
}

// A window on a quantum number the levels do not have is no window: every
// pair is offered, and nothing is read beyond a level's quantum numbers.
TEST(PairWindow, OnAQuantumNumberBeyondTheLevelsOffersEveryPair) {
  RecordingPlatform host;
  CKestrelDoc doc(host.platform(), KESTREL_TOY_WINDOW_INI);
  doc.modelIndex = 2;
  ASSERT_EQ(doc.ReloadModel(), 1);
  EXPECT_FALSE(doc.model.PairWindow(0).declared());
  ASSERT_TRUE(doc.Calculate());
  const auto calls =
      reinterpret_cast<int (*)()>(dlsym(doc.model.library().handle, "ToyIntenCalls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(), 36);
  EXPECT_EQ(doc.nTransitions, 12);
}

}  // namespace
}  // namespace kestrel::test
