// Cost of the radical plug-in in the host's loops: every level of a 2Pi
// state with a nucleus of spin 1 up to J = 60.5 (the building pass: Hamilt,
// the host's solver, dominant labels and Assign), and Inten over every pair
// of its rotational spectrum.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace {

using kestrel::test::LabelRows;
using kestrel::test::LoadedPlugin;
using kestrel::test::PluginPath;
using kestrel::test::RowMatrix;

constexpr int k2PiSpinOne = 8 + 2;  // 2Pi, I = 1
constexpr double kMaxF = 61.5;      // J up to 60.5

struct Level {
  double energy;
  std::vector<double> vec;
  std::vector<int> qn;
};

// Loaded once, on the first call, and shared by both benchmarks, which check ok() first.
const LoadedPlugin &Plugin() {
  static LoadedPlugin plugin(PluginPath("radical"));
  return plugin;
}

// OH-like constants in MHz with a nitrogen-like nucleus: every term of the
// 2Pi matrix is switched on.
std::vector<double> Constants() {
  const LoadedPlugin &pl = Plugin();
  const int type = k2PiSpinOne;
  // One slot for each constant the plugin reports for this type; any constant not named below
  // stays 0.
  std::vector<double> c(static_cast<size_t>(pl.ConNum(type)), 0.0);
  const struct {
    const char *name;
    double value;
  } values[] = {{"B", 555660.0}, {"D", 57.2},    {"A", -4168640.0}, {"gamma", -3580.0},
                {"p", 7053.0},   {"q", -1160.0}, {"a", 86.1},       {"b_F", -73.3},
                {"c", 130.6},    {"d", 56.7},    {"eQq0", -1.5},    {"eQq2", 0.3}};
  // Matched by name against ConName, so the plugin's order doesn't matter; a name the plugin lacks
  // sets nothing.
  for (const auto &v : values)
    for (int i = 0; i < pl.ConNum(type); i++)
      if (std::string(pl.ConName(type, i)) == v.name) c[static_cast<size_t>(i)] = v.value;
  return c;
}

std::vector<Level> Levels(int type, std::vector<double> &c, std::vector<double> &p) {
  const LoadedPlugin &pl = Plugin();
  std::vector<Level> out;
  std::vector<int> blk(static_cast<size_t>(pl.QNnumG(type)));
  const int nb = pl.QNnumB(type);
  // Same building pass as the host: StartQN, then NextQN and ContQN tested against p; the do-while
  // always builds the first block.
  pl.StartQN(type, blk.data());
  do {
    const int n = pl.HamSize(type, blk.data());
    RowMatrix m(n);
    LabelRows labels(n, nb);
    pl.Hamilt(type, c.data(), blk.data(), m.get(), labels.get());
    std::vector<double> d(n), e(n);
    // Eigenvalues end in d and eigenvectors in m's columns; indexx then orders them ascending, so
    // r is the rank passed to Assign.
    kestrel::tred2(m.get(), n, d.data(), e.data());
    kestrel::tqli(d.data(), e.data(), n, m.get());
    std::vector<int> order(n);
    kestrel::indexx(n, d.data(), order.data());
    for (int r = 0; r < n; r++) {
      const int k = order[r];
      int dom = 0;
      // The labels come from the basis row with the largest component; ties keep the lower row.
      for (int i = 1; i < n; i++)
        if (std::fabs(m.at(i, k)) > std::fabs(m.at(dom, k))) dom = i;
      Level lv{d[k], {}, blk};
      for (int i = 0; i < n; i++) lv.vec.push_back(m.at(i, k));
      for (int j = 0; j < nb; j++) lv.qn.push_back(labels.rows[dom][j]);
      pl.Assign(type, lv.vec.data(), lv.qn.data(), r);
      out.push_back(lv);
      // Only the front is kept lowest: pushing 4, 1, 6 gives [4,1], swapped to [1,4], then
      // [1,4,6].
      if (out.back().energy < out.front().energy) std::swap(out.front(), out.back());
    }
    pl.NextQN(type, blk.data(), p.data());
  } while (pl.ContQN(type, blk.data(), p.data()));
  return out;
}

std::vector<double> Params() {
  // Levels passes p to NextQN and ContQN, so these values can end the block walk as well as feed
  // Inten.
  std::vector<double> p = Plugin().DefaultParams();
  p[6] = 1.0;  // MHz
  p[7] = kMaxF;
  p[0] = 300.0;
  return p;
}

void BM_Levels2PiSpinOneToJ60(benchmark::State &state) {
  if (!Plugin().ok()) {
    state.SkipWithError(Plugin().error.c_str());
    return;
  }
  std::vector<double> c = Constants();
  std::vector<double> p = Params();
  std::size_t levels = 0;
  // Each iteration reruns the whole building pass; the counter reports the count from the last
  // one.
  for (auto _ : state) {
    levels = Levels(k2PiSpinOne, c, p).size();
    benchmark::DoNotOptimize(levels);
  }
  state.counters["levels"] = static_cast<double>(levels);
}
BENCHMARK(BM_Levels2PiSpinOneToJ60)->Unit(benchmark::kMillisecond);

void BM_Inten2PiSpinOneMicrowave(benchmark::State &state) {
  if (!Plugin().ok()) {
    state.SkipWithError(Plugin().error.c_str());
    return;
  }
  std::vector<double> c = Constants();
  std::vector<double> p = Params();
  // Built once, outside the timed loop, so only Inten is timed; both sides use the same list, a
  // spectrum within one state.
  std::vector<Level> levels = Levels(k2PiSpinOne, c, p);
  long lines = 0;
  for (auto _ : state) {
    // flag is 0 only for the first call of each sweep.
    int counter = 0, flag = 0;
    lines = 0;
    for (Level &g : levels) {
      for (Level &x : levels) {
        float s = 0.0f;
        Plugin().Inten(&counter, &flag, p.data(), g.energy, k2PiSpinOne, g.vec.data(), g.qn.data(),
                       x.energy, k2PiSpinOne, x.vec.data(), x.qn.data(), &s);
        flag = 1;
        if (s > 0.0f) lines++;
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  // Ordered pairs: each level with every level, itself included, so n levels give n*n pairs.
  state.counters["pairs"] = static_cast<double>(levels.size() * levels.size());
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Inten2PiSpinOneMicrowave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
