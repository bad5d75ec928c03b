// Shared set-up of the least-squares tests: spinrot documents with
// assignments taken from their own simulation, and an independent line
// position built straight from the plug-in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "fit/fit.h"
#include "numerics/eigen.h"

namespace kestrel::test {

// Spinrot constant indices used by the tests.
inline constexpr int kBC = 0;    // "(B+C)/2"
inline constexpr int kA = 1;     // "A-(B+C)/2"
inline constexpr int kBmC = 2;   // "(B-C)/2"
inline constexpr int kEaa = 11;  // "Eaa"

// Deterministic noise of the given RMS: uniform in [-sqrt(3), sqrt(3)] sigma,
// drawn from the Mersenne Twister, whose output sequence the C++ standard fixes.
inline std::vector<double> Noise(int n, double sigma, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<double> out(static_cast<std::size_t>(n));
  for (double &x : out) {
    const double u = static_cast<double>(gen()) / 4294967295.0;
    x = (2.0 * u - 1.0) * std::sqrt(3.0) * sigma;
  }
  return out;
}

inline double Rms(const std::vector<double> &v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s / static_cast<double>(v.size()));
}

// Energy of the level with `level`'s block and rank, diagonalised here with
// the plug-in's Hamilt and the host's solver: an identification by energy
// order that does not go through the fit's capture code.
inline double LevelEnergyByRank(CKestrelDoc &doc, int type, std::vector<double> c,
                                const CState &level) {
  const int n = level.size;
  std::vector<double> storage(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<double *> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rows[i] = storage.data() + static_cast<std::size_t>(i) * n;
  const int width = std::max(doc.model.QNnumB(type), 1);
  std::vector<int> labelStorage(static_cast<std::size_t>(n) * width, 0);
  std::vector<int *> labels(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) labels[i] = labelStorage.data() + static_cast<std::size_t>(i) * width;
  std::vector<int> blk(level.qn.begin(), level.qn.end());
  c.push_back(0.0);
  doc.model.Hamilt(type, c.data(), blk.data(), rows.data(), labels.data());
  std::vector<double> d(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
  std::vector<int> order(static_cast<std::size_t>(n));
  tred2(rows.data(), n, d.data(), e.data());
  tqli(d.data(), e.data(), n, rows.data());
  indexx(n, d.data(), order.data());
  return d[order[level.rank]];
}

// A spinrot document with a cheap basis (J up to 11/2) and a- and b-type
// lines, so that every rotational constant shows in the spectrum.
class SpinrotFitTest : public ::testing::Test {
 public:
  RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;

  void SetUp() override {
    doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
    ASSERT_TRUE(doc->HasModel()) << doc->LastLoadError();
    ASSERT_EQ(doc->model.ConNum(0), 15);
    doc->params[0] = 10.0;  // K: populates enough levels for 40 and more strong lines
    doc->params[3] = 0.0;   // every allowed line is kept
    doc->params[7] = 6.0;   // MaxJ: blocks up to 24 x 24 keep the suite quick
    doc->params[9] = 1.0;   // a-type
    doc->params[10] = 0.6;  // b-type: ties the A constant to the spectrum
    doc->groundConst[kEaa] = 0.012;
    doc->excitedConst[kBC] = 1.0213;
    doc->excitedConst[kA] = 0.1301;
    doc->excitedConst[kBmC] = 0.1087;
    doc->excitedConst[kEaa] = 0.021;
    doc->groundConstBackup = doc->groundConst;
    doc->excitedConstBackup = doc->excitedConst;
  }

  // Calculates, then assigns the `count` strongest lines at their simulated
  // positions plus offsets[k], through the pick-and-click operations.
  void AssignStrongest(int count, const std::vector<double> &offsets) {
    ASSERT_TRUE(doc->Calculate());
    std::vector<int> idx(doc->transitions.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) {
      return doc->transitions[x].intensity > doc->transitions[y].intensity;
    });
    ASSERT_GE(static_cast<int>(idx.size()), count);
    int taken = 0;
    for (std::size_t k = 0; k < idx.size() && taken < count; ++k) {
      const CTransition &t = doc->transitions[idx[k]];
      const std::size_t before = doc->activeAssignments.size();
      doc->AddAssignment(doc->BuildAssignment(t), false);
      if (doc->activeAssignments.size() == before) continue;  // same pair as an earlier line
      doc->SetMeasuredFrequency(t.frequency + offsets[static_cast<std::size_t>(taken)]);
      ++taken;
    }
    ASSERT_EQ(taken, count);
  }

  void SetFlags(const std::vector<int> &indices) {
    std::fill(doc->fitFlags.begin(), doc->fitFlags.end(), 0);
    for (int i : indices) doc->fitFlags[static_cast<std::size_t>(i)] = 1;
  }
  int TeFlag() const { return static_cast<int>(doc->fitFlags.size()) - 1; }
  int nG() const { return static_cast<int>(doc->groundConst.size()); }

  // Line k's position at the given constants (Te excluded), with each level
  // found by its rank; independent of the fit's own evaluation.
  double IndependentPosition(const CAssignment &r, const std::vector<double> &g,
                             const std::vector<double> &e) {
    const bool mw = doc->microwave != 0;
    const double lower = LevelEnergyByRank(*doc, doc->groundType, g, r.lower);
    const double upper =
        LevelEnergyByRank(*doc, mw ? doc->groundType : doc->excitedType, mw ? g : e, r.upper);
    return upper - lower;
  }
};

}  // namespace kestrel::test
