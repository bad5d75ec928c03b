// Labels of the levels of the two spin-rotation rotors, as a full
// calculation leaves them: what line lists, catalogues and re-tracked
// records name levels by. Their eigenvectors are +K/-K combinations whose two
// components are equal up to rounding, so a label that rounding decides
// would be shared by both members of a pair, or change sign between two
// calculations with constants a hair apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"

namespace kestrel::test {
namespace {

using Overrides = std::vector<std::pair<int, double>>;

struct LabelCase {
  const char *name;
  int model;  // 1 spinrot, 2 spinrot_caseb
  Overrides constants;
  double maxJ;
};
void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.name; }

std::unique_ptr<CKestrelDoc> Calculated(RecordingPlatform &host, const LabelCase &c) {
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  doc->modelIndex = c.model;
  EXPECT_EQ(doc->ReloadModel(), 1) << doc->LastLoadError();
  if (!doc->HasModel()) return doc;
  for (auto [i, v] : c.constants) doc->groundConst[static_cast<std::size_t>(i)] = v;
  doc->params[7] = c.maxJ;
  doc->params[0] = 30.0;  // K: many lines
  doc->params[3] = 0.0;   // no threshold
  doc->params[10] = 1.0;  // b-type lines too
  doc->microwave = 1;
  EXPECT_TRUE(doc->Calculate());
  return doc;
}

// Constants of both models: the defaults; a rotor far from both symmetric
// limits (every level strongly mixed); terms odd in K ("Dz") and the
// spin-rotation tensor, which break the +K/-K symmetry or mix N.
const LabelCase kCases[] = {
    {"spinrot_defaults", 1, {}, 11},
    {"spinrot_other_B", 1, {{0, 1.3}, {2, 0.05}}, 11},
    {"spinrot_far_from_symmetric", 1, {{0, 1.0}, {1, 0.5}, {2, 0.25}}, 9},
    {"spinrot_dz_and_spin_rotation",
     1,
     {{3, 0.003}, {4, 0.01}, {11, 0.05}, {12, 0.02}, {13, 0.01}, {14, 0.004}},
     9},
    {"caseb_defaults", 2, {}, 11},
    {"caseb_spinrot_like", 2, {{0, 1.0513}, {1, 0.11762}, {2, 0.11512}}, 11},
    {"caseb_far_from_symmetric", 2, {{0, 1.0}, {1, 0.5}, {2, 0.25}}, 9},
    {"caseb_dz_and_spin_rotation",
     2,
     {{3, 0.003}, {4, 0.01}, {11, 0.3}, {12, 0.2}, {13, 0.1}, {14, 0.05}},
     9},
};

class BlockLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(BlockLabels, NoTwoLevelsOfABlockShareTheirLabels) {
  RecordingPlatform host;
  const auto doc = Calculated(host, GetParam());
  ASSERT_TRUE(doc->HasModel());
  ASSERT_GT(doc->groundLevels.size(), 100u);
  std::map<std::vector<int>, int> seen;  // whole qn: block, then labels
  int shared = 0;
  for (const auto &level : doc->groundLevels) {
    if (seen[level->qn]++ == 0) continue;
    if (++shared <= 5) {
      std::string qn;
      for (int v : level->qn) qn += std::to_string(v) + " ";
      ADD_FAILURE() << "labels " << qn << "name two levels (rank " << level->rank << ")";
    }
  }
  EXPECT_EQ(shared, 0);
  // And so no two lines of the stick list carry the same two label sets.
  std::map<std::pair<std::vector<int>, std::vector<int>>, int> lines;
  for (const CTransition &t : doc->transitions) {
    const auto key =
        std::make_pair(doc->excitedLevels[static_cast<std::size_t>(t.excitedIndex)]->qn,
                       doc->groundLevels[static_cast<std::size_t>(t.groundIndex)]->qn);
    EXPECT_EQ(lines[key]++, 0) << "two lines with the same labels";
  }
  EXPECT_GT(lines.size(), 10u);
}

// The labels of each block, grouped by level: levels in ascending energy,
// where levels closer than rounding can resolve (the K doublets of a
// near-symmetric rotor at high K) form one group. The eigenvectors of such a
// group are any rotation of each other, which the solver picks by rounding,
// so no rule can give each of them a lasting label; they only have to stay
// apart (above) and must not move the labels of any other level.
std::map<std::pair<int, int>, std::multiset<std::vector<int>>> LabelGroups(const CKestrelDoc &doc) {
  std::map<int, std::vector<const CState *>> blocks;
  for (const auto &level : doc.groundLevels) blocks[level->qn[0]].push_back(level.get());
  std::map<std::pair<int, int>, std::multiset<std::vector<int>>> groups;
  for (auto &[twoJ, levels] : blocks) {
    std::sort(levels.begin(), levels.end(),
              [](const CState *a, const CState *b) { return a->rank < b->rank; });
    int group = 0;
    for (std::size_t r = 0; r < levels.size(); ++r) {
      if (r > 0 && levels[r]->energy - levels[r - 1]->energy >
                       1e-9 * std::max(1.0, std::fabs(levels[r]->energy)))
        ++group;
      groups[{twoJ, group}].insert(levels[r]->qn);
    }
  }
  return groups;
}

// B one part in 1e9 or 1e6 apart: every level that rounding can tell from
// its neighbours (block and rank; no level crosses another for so small a
// step) keeps its labels.
TEST_P(BlockLabels, LabelsStayWhenBChangesALittle) {
  RecordingPlatform host;
  const LabelCase &c = GetParam();
  const auto before = Calculated(host, c);
  ASSERT_TRUE(before->HasModel());
  const auto was = LabelGroups(*before);
  for (double step : {1e-9, 1e-6}) {
    LabelCase moved = c;
    double b = c.model == 1 ? 1.0513 : 1.3;
    for (auto [i, v] : c.constants)
      if (i == 0) b = v;
    moved.constants.push_back({0, b * (1.0 + step)});
    const auto now = LabelGroups(*Calculated(host, moved));
    ASSERT_EQ(now.size(), was.size()) << "step " << step;
    int flipped = 0;
    for (const auto &[key, labels] : now) {
      if (labels.size() > 1) continue;
      const auto old = was.find(key);
      if (old != was.end() && old->second == labels) continue;
      if (++flipped <= 5) {
        std::string text;
        for (const auto &qn : labels)
          text += std::to_string(qn[1]) + " " + std::to_string(qn[2]) + " " +
                  std::to_string(qn[3]) + "; ";
        ADD_FAILURE() << "step " << step << ": 2J " << key.first << " level group " << key.second
                      << " now labelled " << text;
      }
    }
    EXPECT_EQ(flipped, 0) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Rotors, BlockLabels, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A level that is not a +K/-K combination (its mirror component at most half
// its largest) and whose largest component no other level of its block
// claims keeps the labels of that basis function, as it always had: stored
// line lists of such levels still name them. A large "Dz" makes most levels
// of a near-prolate spinrot pure in signed K.
TEST(PureLevels, KeepTheLabelsOfTheirLargestComponent) {
  RecordingPlatform host;
  const LabelCase c{"spinrot_pure", 1, {{0, 1.0}, {1, 3.0}, {2, 0.02}, {3, 0.5}}, 7};
  const auto doc = Calculated(host, c);
  ASSERT_TRUE(doc->HasModel());
  int pure = 0;
  for (const auto &level : doc->groundLevels) {
    const int twoJ = level->qn[0];
    const int n = twoJ + 1;
    int d = 0;
    for (int i = 1; i < 2 * n; ++i)
      if (std::fabs(level->vector[i]) > std::fabs(level->vector[d])) d = i;
    const int i = d < n ? d : d - n;
    const int mirror = d < n ? twoJ - i + n : twoJ - i;
    if (std::fabs(level->vector[mirror]) > 0.5 * std::fabs(level->vector[d])) continue;
    ++pure;
    const int twoP = 2 * i - twoJ;
    const int twoSigma = d < n ? 1 : -1;
    EXPECT_EQ(level->qn, (std::vector<int>{twoJ, twoP, twoP - twoSigma, twoSigma}))
        << "rank " << level->rank;
  }
  EXPECT_GT(pure, 50);
}

}  // namespace
}  // namespace kestrel::test
