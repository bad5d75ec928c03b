// A document bound to the crossing_pair test plug-in (crossing_model.c),
// whose two-level blocks the tests know in closed form.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::test {

// Energies and frequencies of order 100 reached by two routes (solver against
// closed form, quick step against full calculation of a shift-only change)
// differ by a few units in the last place; 1e-12 allows that and no real error.
inline constexpr double kRounding = 1e-12;

// Eigenvalues of block b of the crossing plug-in, rank 0 (lower) or 1.
inline double CrossingEnergy(const std::vector<double> &c, int b, int rank) {
  const double centre = c[0] + c[3] * b + c[1] / 2.0;
  const double half = std::sqrt(c[1] * c[1] / 4.0 + c[2] * c[2]);
  return rank == 0 ? centre - half : centre + half;
}

class CrossingDocTest : public ::testing::Test {
 protected:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
  int redraws = 0;

  void SetUp() override {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_ASSIGN_INI);
    ASSERT_TRUE(doc->HasModel()) << doc->LastLoadError();
    doc->AddUpdateListener([this] { ++redraws; });
    // An excited state unlike the ground state, so that the electronic
    // lines of different level pairs lie apart.
    doc->excitedConst = {100.0, 2.0, 0.01, 7.0};
    doc->SetConstantsUndoPoint();  // as an applied constants dialog leaves it
    ASSERT_TRUE(doc->Calculate());
  }

  // Index of the level of block b and rank r in levels, or -1.
  static int LevelIndex(const std::vector<std::unique_ptr<CState>> &levels, int b, int r) {
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (levels[i]->qn[0] == b && levels[i]->rank == r) return static_cast<int>(i);
    return -1;
  }

  // The stick between ground level (bg, rg) and excited level (bx, rx).
  const CTransition *Line(int bg, int rg, int bx, int rx) const {
    const int g = LevelIndex(doc->groundLevels, bg, rg);
    const int x = LevelIndex(doc->excitedLevels, bx, rx);
    for (const CTransition &t : doc->transitions)
      if (t.groundIndex == g && t.excitedIndex == x) return &t;
    return nullptr;
  }

  std::unique_ptr<CAssignment> Record(int bg, int rg, int bx, int rx) const {
    const CTransition *t = Line(bg, rg, bx, rx);
    EXPECT_NE(t, nullptr);
    return t ? doc->BuildAssignment(*t) : nullptr;
  }
};

}  // namespace kestrel::test
