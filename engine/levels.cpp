// Energy levels: every block of a state diagonalised, one record per eigenvector.
#include <algorithm>
#include <cstddef>

#include "engine/block_solver.h"
#include "engine/document.h"

namespace kestrel {

void CKestrelDoc::DiscardLevels(std::vector<std::unique_ptr<CState>> &levels, int &count) {
  levels.clear();
  levels.shrink_to_fit();
  count = 0;
}

void CKestrelDoc::BuildLevels(int type, std::vector<double> &constants,
                              std::vector<std::unique_ptr<CState>> &levels, int &count,
                              bool lowestFirst) {
  const int nBlockQN = std::max(model.QNnumG(type), 0);
  const int nLabelQN = std::max(model.QNnumB(type), 0);
  // One spare entry so that a model without block quantum numbers still gets
  // a valid pointer.
  std::vector<int> blk(static_cast<std::size_t>(nBlockQN) + 1, 0);

  // Counting pass. The first block always counts, whatever ContQN says of it.
  model.StartQN(type, blk.data());
  long long total = 0;
  long long blocks = 0;
  do {
    total += std::max(model.HamSize(type, blk.data()), 0);
    model.NextQN(type, blk.data(), params.data());
    ++blocks;
  } while (model.ContQN(type, blk.data(), params.data()) != 0);

  DiscardLevels(levels, count);
  levels.resize(static_cast<std::size_t>(total));
  count = static_cast<int>(total);

  // Building pass over the same blocks. It also stops after as many blocks
  // as were counted: a model whose two passes disagree (outside the
  // contract) must not make the host loop for ever or write past the array.
  model.StartQN(type, blk.data());
  long long built = 0;
  BlockSolver w;
  for (long long b = 0; b < blocks && built < total; ++b) {
    const int n = model.HamSize(type, blk.data());
    if (n > 0) {
      w.Solve(model, type, constants.data(), blk.data(), n, nLabelQN);
      for (int r = 0; r < n && built < total; ++r) {
        const int k = w.order[r];
        auto level = std::make_unique<CState>(nBlockQN + nLabelQN, n);
        level->size = n;
        level->column = k;
        level->rank = r;
        level->energy = w.d[k];
        std::copy(blk.begin(), blk.begin() + nBlockQN, level->qn.begin());
        for (int i = 0; i < n; ++i) level->vector[i] = w.matrix[i][k];
        // Labels of the dominant basis function, found as re-tracking finds them.
        DominantLabels(*level, type, w.labels.data());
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
    model.NextQN(type, blk.data(), params.data());
  }
  // Only reachable when the passes disagreed: never leave empty slots.
  if (built < total) {
    levels.resize(static_cast<std::size_t>(built));
    count = static_cast<int>(built);
  }
}

void CKestrelDoc::CalculateGroundLevels() {
  BuildLevels(groundType, groundConst, groundLevels, nGroundLevels, true);
}

void CKestrelDoc::CalculateExcitedLevels() {
  if (microwave == 0) {
    BuildLevels(excitedType, excitedConst, excitedLevels, nExcitedLevels, false);
    return;
  }
  // Microwave: the upper levels are field-by-field copies of the ground
  // levels; no plug-in call, and excitedType, excitedConst and Te play no part.
  DiscardLevels(excitedLevels, nExcitedLevels);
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
  nExcitedLevels = static_cast<int>(excitedLevels.size());
}

}  // namespace kestrel
