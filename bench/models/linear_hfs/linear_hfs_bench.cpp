// Cost of the linear_hfs plug-in in the host's hot loops: Inten over every
// ground x excited pair of a default simulation, and one Hamiltonian block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace {

using kestrel::test::LabelRows;
using kestrel::test::LoadedPlugin;
using kestrel::test::PluginPath;
using kestrel::test::RowMatrix;

// One eigenstate as the host keeps it: its energy, its eigenvector over the block's basis, and qn,
// which starts as the block's quantum numbers and then gets the dominant basis function's labels
// appended.
struct Level {
  double energy;
  std::vector<double> vec;
  std::vector<int> qn;
};

// Loaded once, on the first call, and shared by every benchmark here; callers check ok() before
// use, but Levels itself does not.
const LoadedPlugin &Plugin() {
  static LoadedPlugin plugin(PluginPath("linear_hfs"));
  return plugin;
}

// The host's building pass with dominant-component labels and Assign.
std::vector<Level> Levels(int type, std::vector<double> &c, std::vector<double> &p) {
  const LoadedPlugin &pl = Plugin();
  std::vector<Level> out;
  std::vector<int> blk(static_cast<size_t>(pl.QNnumG(type)));
  pl.StartQN(type, blk.data());
  // StartQN fills in the first block, and NextQN and ContQN advance and test it against p, so the
  // run parameters end the walk; the do-while always builds the first block.
  do {
    const int n = pl.HamSize(type, blk.data());
    const int nb = pl.QNnumB(type);
    RowMatrix m(n);
    LabelRows labels(n, nb);
    pl.Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
    std::vector<double> d(n), e(n);
    // tred2 then tqli leave the eigenvalues in d and overwrite m so that column k holds the
    // eigenvector of d[k].
    kestrel::tred2(m.get(), n, d.data(), e.data());
    kestrel::tqli(d.data(), e.data(), n, m.get());
    std::vector<int> order(n);
    // order lists the columns by ascending eigenvalue, so r is the level's rank within its block,
    // and Assign receives that rank.
    kestrel::indexx(n, d.data(), order.data());
    for (int r = 0; r < n; r++) {
      const int k = order[r];
      int dom = 0;
      // dom is the row of the largest component; the strict > keeps the lower row on ties.
      for (int i = 1; i < n; i++)
        if (std::fabs(m.at(i, k)) > std::fabs(m.at(dom, k))) dom = i;
      Level lv{d[k], {}, blk};
      for (int i = 0; i < n; i++) lv.vec.push_back(m.at(i, k));
      for (int j = 0; j < nb; j++) lv.qn.push_back(labels.rows[dom][j]);
      pl.Assign(type, lv.vec.data(), lv.qn.data(), r);
      out.push_back(lv);
      // Only the front is kept lowest and the rest stay unsorted: pushing 5, 3, 7, 2 gives
      // [3,5,7], then [2,5,7,3].
      if (out.back().energy < out.front().energy) std::swap(out.front(), out.back());
    }
    pl.NextQN(type, blk.data(), p.data());
  } while (pl.ContQN(type, blk.data(), p.data()));
  return out;
}

void PairLoop(benchmark::State &state, int type_lo, int type_up, double te) {
  const LoadedPlugin &pl = Plugin();
  if (!pl.ok()) {
    state.SkipWithError(pl.error.c_str());
    return;
  }
  std::vector<double> p = pl.DefaultParams();
  p[7] = static_cast<double>(state.range(0));  // "Max F"
  std::vector<double> clo = pl.DefaultConstants(type_lo);
  std::vector<double> cup = pl.DefaultConstants(type_up);
  std::vector<Level> lo = Levels(type_lo, clo, p);
  // A microwave run (same type, zero origin) reuses the ground levels as the upper ones instead of
  // building them again.
  std::vector<Level> up = type_lo == type_up && te == 0.0 ? lo : Levels(type_up, cup, p);
  long lines = 0;
  for (auto _ : state) {
    int counter = 0;
    // flag is 0 only for the first Inten call of each sweep and 1 after it; counter restarts with
    // it.
    int flag = 0;
    lines = 0;
    for (Level &g : lo) {
      for (Level &x : up) {
        float s = 0.0f;
        pl.Inten(&counter, &flag, p.data(), g.energy, type_lo, g.vec.data(), g.qn.data(),
                 x.energy + te, type_up, x.vec.data(), x.qn.data(), &s);
        flag = 1;
        if (s > 0.0f) lines++;
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  // The rate counter scales pairs by the iteration count over the elapsed time, giving pairs per
  // second; lines holds the last sweep's count.
  const double pairs = static_cast<double>(lo.size() * up.size());
  state.counters["pairs"] = pairs;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["pairs/s"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}

// Ground Sigma, excited Pi at the document's default band origin (cm-1).
void BM_IntenSigmaToPi(benchmark::State &state) { PairLoop(state, 0, 1, 22500.0); }
// Microwave within the ground Sigma state.
void BM_IntenSigmaMicrowave(benchmark::State &state) { PairLoop(state, 0, 0, 0.0); }

// Ground Pi, excited Delta: every block holds four case (a) functions.
void BM_IntenPiToDelta(benchmark::State &state) { PairLoop(state, 1, 2, 22500.0); }

// Each arg is the "Max F" written to p[7].
BENCHMARK(BM_IntenSigmaToPi)->Arg(15)->Arg(60);
BENCHMARK(BM_IntenSigmaMicrowave)->Arg(15)->Arg(60);
BENCHMARK(BM_IntenPiToDelta)->Arg(15)->Arg(60);

void BM_HamiltPiBlock(benchmark::State &state) {
  const LoadedPlugin &pl = Plugin();
  if (!pl.ok()) {
    state.SkipWithError(pl.error.c_str());
    return;
  }
  std::vector<double> c = pl.DefaultConstants(1);
  c[9] = 0.02;  // a, so the hyperfine terms are not skipped by a zero
  std::vector<int> blk = {static_cast<int>(state.range(0)), 1};
  // Sized for four functions, the block size the Pi comment above gives, and reused: each Hamilt
  // call overwrites the same storage.
  RowMatrix m(4);
  LabelRows labels(4, 2);
  for (auto _ : state) {
    pl.Hamilt(1, c.data(), blk.data(), m.get(), labels.get());
    benchmark::DoNotOptimize(m.storage.data());
  }
}
BENCHMARK(BM_HamiltPiBlock)->Arg(5)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
