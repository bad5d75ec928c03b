// Energy levels: every block of a state diagonalised, one record per eigenvector.
#include <algorithm>
#include <cstddef>

#include "document/document.h"
#include "host/block_solver.h"

namespace kestrel {

void CKestrelDoc::DiscardLevels(std::vector<std::unique_ptr<CState>> &levels) {
  levels.clear();
  levels.shrink_to_fit();
}

void CKestrelDoc::BuildLevels(int type, std::vector<double> &constants,
                              std::vector<std::unique_ptr<CState>> &levels, bool lowestFirst) {
  const int nBlockQN = model.QNnumG(type);
  const int nLabelQN = model.QNnumB(type);
  // The block sequence is walked once; sizing and building then go over the
  // same list, so a plug-in cannot make them disagree.
  const std::vector<std::vector<int>> blocks = model.Blocks(type, params.data());
  std::vector<int> blk(static_cast<std::size_t>(nBlockQN) + 1, 0);
  std::vector<int> sizes(blocks.size(), 0);
  long long total = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    std::copy(blocks[b].begin(), blocks[b].end(), blk.begin());
    sizes[b] = model.HamSize(type, blk.data());
    total += sizes[b];
  }

  DiscardLevels(levels);
  levels.resize(static_cast<std::size_t>(total));

  long long built = 0;
  BlockSolver w;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const int n = sizes[b];
    if (n <= 0) continue;
    std::copy(blocks[b].begin(), blocks[b].end(), blk.begin());
    model.SolveBlock(type, constants.data(), blk.data(), n, w);
    double **z = w.matrix.get();
    for (int r = 0; r < n; ++r) {
      const int k = w.order[r];
      auto level = std::make_unique<CState>(nBlockQN + nLabelQN, n);
      level->size = n;
      level->column = k;
      level->rank = r;
      level->energy = w.d[k];
      std::copy(blk.begin(), blk.begin() + nBlockQN, level->qn.begin());
      for (int i = 0; i < n; ++i) level->vector[i] = z[i][k];
      // Labels of the dominant basis function, found as re-tracking finds them.
      DominantLabels(*level, type, w);
      model.Assign(type, level->vector.data(), level->qn.data(), r);

      // The lowest ground level so far stays at index 0; the one it
      // displaces takes the new record's place. Equal energy does not displace.
      const auto slot = static_cast<std::size_t>(built);
      if (lowestFirst && built > 0 && level->energy < levels[0]->energy) {
        levels[slot] = std::move(levels[0]);
        levels[0] = std::move(level);
      } else {
        levels[slot] = std::move(level);
      }
      ++built;
    }
  }
}

void CKestrelDoc::CalculateGroundLevels() {
  BuildLevels(groundType, groundConst, groundLevels, true);
}

void CKestrelDoc::CalculateExcitedLevels() {
  if (microwave == 0) {
    BuildLevels(excitedType, excitedConst, excitedLevels, false);
    return;
  }
  // Microwave: the upper levels are field-by-field copies of the ground
  // levels; no plug-in call, and excitedType, excitedConst and Te play no part.
  DiscardLevels(excitedLevels);
  excitedLevels.reserve(groundLevels.size());
  for (const auto &ground : groundLevels) {
    auto copy = std::make_unique<CState>(static_cast<int>(ground->qn.size()), ground->size);
    copy->energy = ground->energy;
    copy->size = ground->size;
    copy->column = ground->column;
    copy->rank = ground->rank;
    copy->vector = ground->vector;
    copy->qn = ground->qn;
    excitedLevels.push_back(std::move(copy));
  }
}

}  // namespace kestrel
