// Energy levels: every block of a state diagonalised, one record per eigenvector.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>

#include "document/calculation.h"
#include "document/document.h"
#include "host/block_solver.h"

namespace kestrel {
namespace {

// Blocks are handed out one at a time from a shared counter, so that two
// threads share the work whatever the spread of block sizes; each block's
// levels go to their own slots, which keeps the result in block order.
struct BlockQueue {
  std::atomic<std::size_t> next{0};
  std::atomic<long long> levelsDone{0};
  std::atomic<bool> stop{false};
};

// The second thread of a level stage, joined (after being told to stop) on
// every way out, including an exception on the first thread.
class Helper {
 public:
  Helper(BlockQueue &queue) : queue_(queue) {}
  ~Helper() {
    if (thread_.joinable()) {
      queue_.stop = true;
      thread_.join();
    }
  }
  Helper(const Helper &) = delete;
  Helper &operator=(const Helper &) = delete;

  // Without a thread to be had (a process at its thread or memory limit)
  // the first thread does all the work.
  template <typename F>
  void Start(F work) {
    try {
      thread_ = std::thread([this, work]() mutable {
        try {
          work();
        } catch (...) {
          error_ = std::current_exception();
          queue_.stop = true;
        }
      });
    } catch (const std::system_error &) {
    }
  }
  // Waits for the thread; rethrows what it threw.
  void Finish() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  BlockQueue &queue_;
  std::thread thread_;
  std::exception_ptr error_;
};

}  // namespace

void CKestrelDoc::DiscardLevels(std::vector<std::unique_ptr<CState>> &levels) {
  levels.clear();
  levels.shrink_to_fit();
}

bool CKestrelDoc::BuildLevels(int type, std::vector<double> &constants,
                              const ModelHost::BlockSequence &blocks,
                              std::vector<std::unique_ptr<CState>> &levels, bool lowestFirst,
                              Progress &progress, LevelCount &count) {
  const int nBlockQN = model.QNnumG(type);
  const int nLabelQN = model.QNnumB(type);
  const std::size_t nBlocks = blocks.count();
  // Where each block's levels start: the levels of a block are its slots
  // whichever thread solves it.
  std::vector<std::size_t> first(nBlocks + 1, 0);
  for (std::size_t b = 0; b < nBlocks; ++b)
    first[b + 1] = first[b] + static_cast<std::size_t>(std::max(blocks.sizes[b], 0));
  levels.clear();
  levels.resize(first[nBlocks]);

  // Every solver's matrix is sized for the largest block once; the job
  // estimate has already bounded it.
  int largest = 0;
  for (std::size_t b = 0; b < nBlocks; ++b) largest = std::max(largest, blocks.sizes[b]);

  BlockQueue queue;
  // Solves blocks from the queue until it is empty or told to stop.
  auto work = [&](BlockSolver &w, std::vector<int> &blk, bool reporter) {
    w.matrix.Reserve(largest);
    const long long reportEvery = std::max<long long>(1, count.total / 200);
    long long reported = 0;
    while (!queue.stop.load(std::memory_order_relaxed)) {
      const std::size_t b = queue.next.fetch_add(1);
      if (b >= nBlocks) break;
      const int n = blocks.sizes[b];
      if (n <= 0) continue;
      // Hamilt gets a copy: a plug-in may write into the block vector.
      std::copy(blocks.block(b), blocks.block(b) + nBlockQN, blk.begin());
      model.SolveBlock(type, constants.data(), blk.data(), n, w);
      double **z = w.matrix.get();
      for (int r = 0; r < n; ++r) {
        const int k = w.order[static_cast<std::size_t>(r)];
        auto level = std::make_unique<CState>(nBlockQN + nLabelQN, n);
        level->size = n;
        level->column = k;
        level->rank = r;
        level->energy = w.d[static_cast<std::size_t>(k)];
        std::copy(blocks.block(b), blocks.block(b) + nBlockQN, level->qn.begin());
        for (int i = 0; i < n; ++i) level->vector[static_cast<std::size_t>(i)] = z[i][k];
        // Labels of the dominant basis function, found as re-tracking finds them.
        DominantLabels(*level, type, w);
        model.Assign(type, level->vector.data(), level->qn.data(), r);
        levels[first[b] + static_cast<std::size_t>(r)] = std::move(level);
      }
      const long long done = queue.levelsDone.fetch_add(n) + n;
      if (reporter && done - reported >= reportEvery) {
        reported = done;
        if (!progress.Step(count.done + done)) queue.stop = true;
      }
    }
  };

  // A second thread only for a plug-in that allows it and a job worth it.
  const bool parallel = parallelBlocks && nBlocks > 1 && model.ReentrantBlocks() &&
                        std::thread::hardware_concurrency() > 1;
  {
    Helper helper(queue);
    if (parallel) {
      helper.Start([&]() {
        BlockSolver w;
        std::vector<int> blk(static_cast<std::size_t>(nBlockQN) + 1, 0);
        work(w, blk, false);
      });
    }
    BlockSolver w;
    std::vector<int> blk(static_cast<std::size_t>(nBlockQN) + 1, 0);
    work(w, blk, true);
    helper.Finish();
  }
  if (queue.stop) return false;
  count.done += queue.levelsDone;
  if (!progress.Step(count.done)) return false;

  // The lowest ground level so far stays at index 0 and the one it displaces
  // takes the new record's place (equal energy does not displace); applied
  // in build order, this gives what placing each record as it was built gives.
  if (lowestFirst) {
    for (std::size_t built = 1; built < levels.size(); ++built)
      if (levels[built]->energy < levels[0]->energy) std::swap(levels[built], levels[0]);
  }
  return true;
}

void CKestrelDoc::CopyLevels(const std::vector<std::unique_ptr<CState>> &ground,
                             std::vector<std::unique_ptr<CState>> &copy) {
  // No plug-in call: excitedType, excitedConst and Te play no part.
  copy.clear();
  copy.reserve(ground.size());
  for (const auto &level : ground) copy.push_back(std::make_unique<CState>(*level));
}

}  // namespace kestrel
