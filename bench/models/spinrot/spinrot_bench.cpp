// Speed of the spin-rotation model's Inten, the inner call of the host's
// transition loop (one call per ground/excited level pair).
#include <benchmark/benchmark.h>

#include <vector>

#include "support/loaded_plugin.h"
#include "tests/support/model_host.h"

namespace {

using kestrel::test::HostLevel;
using kestrel::test::LoadedPlugin;

const LoadedPlugin &Plugin() {
  static LoadedPlugin plugin(kestrel::test::PluginPath("spinrot"));
  return plugin;
}

// Both states of an electronic band up to "MaxJ" 40: 3280 levels each.
struct Band {
  std::vector<double> params;
  std::vector<HostLevel> ground, excited;
  double te = 20000.0;  // band origin, cm-1
};

const Band &MaxJ40Band() {
  static const Band band = [] {
    Band b;
    const LoadedPlugin &p = Plugin();
    b.params = p.DefaultParams();
    b.params[7] = 40.0;
    std::vector<double> ground = p.DefaultConstants(0);
    std::vector<double> excited = ground;
    excited[0] = 1.0;  // the excited state a little larger
    excited[11] = 0.02;
    b.ground = kestrel::test::BuildHostLevels(p, 0, ground, b.params,
                                              kestrel::test::LevelOrder::kLowestFirst, 1000);
    b.excited = kestrel::test::BuildHostLevels(p, 0, excited, b.params,
                                               kestrel::test::LevelOrder::kLowestFirst, 1000);
    return b;
  }();
  return band;
}

// The host's whole pair loop. Arg 0: default run parameters (3 K, minimum
// intensity 0.1); arg 1: 300 K and minimum intensity 0, where no pair can be
// skipped and every allowed pair needs its full moment sum.
void BM_IntenPairLoopMaxJ40(benchmark::State &state) {
  const LoadedPlugin &p = Plugin();
  if (!p.ok()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  const Band &band = MaxJ40Band();
  std::vector<double> par = band.params;
  if (state.range(0) == 1) {
    par[0] = 300.0;
    par[3] = 0.0;
  }
  long long kept = 0;
  for (auto _ : state) {
    int counter = 0, initialised = 0;
    kept = 0;
    for (const HostLevel &g : band.ground) {
      for (const HostLevel &x : band.excited) {
        float s;
        p.Inten(&counter, &initialised, par.data(), g.energy, 0,
                const_cast<double *>(g.vector.data()), const_cast<int *>(g.qn.data()),
                x.energy + band.te, 0, const_cast<double *>(x.vector.data()),
                const_cast<int *>(x.qn.data()), &s);
        initialised = 1;
        kept += s > 0.0f;
      }
    }
    benchmark::DoNotOptimize(kept);
  }
  const double pairs = static_cast<double>(band.ground.size()) * band.excited.size();
  // items_per_second is pairs per CPU second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs));
  state.counters["pairs"] = pairs;
  state.counters["lines"] = static_cast<double>(kept);
}
BENCHMARK(BM_IntenPairLoopMaxJ40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One allowed pair at J = 79/2 with nothing to skip: the cost of the full
// moment sum over 80 projections and all three branches.
void BM_IntenFullMomentSumJ79Halves(benchmark::State &state) {
  const LoadedPlugin &p = Plugin();
  if (!p.ok()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  std::vector<double> par = p.DefaultParams();
  par[3] = 0.0;
  par[9] = par[10] = par[11] = 1.0;
  std::vector<double> lo(160, 0.079), up(160, 0.079);
  std::vector<int> qn_lo{79, 0, 0, 1}, qn_up{79, 0, 0, 1};
  int counter = 0, initialised = 0;
  float s = 0.0f;
  p.Inten(&counter, &initialised, par.data(), 0.0, 0, lo.data(), qn_lo.data(), 1e5, 0, up.data(),
          qn_up.data(), &s);
  for (auto _ : state) {
    p.Inten(&counter, &initialised, par.data(), 0.0, 0, lo.data(), qn_lo.data(), 1e5, 0, up.data(),
            qn_up.data(), &s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_IntenFullMomentSumJ79Halves);

// For scale: the two level calculations the same band needs (host solver).
void BM_LevelsMaxJ40BothStates(benchmark::State &state) {
  const LoadedPlugin &p = Plugin();
  if (!p.ok()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  std::vector<double> par = p.DefaultParams();
  par[7] = 40.0;
  std::vector<double> c = p.DefaultConstants(0);
  for (auto _ : state) {
    auto g =
        kestrel::test::BuildHostLevels(p, 0, c, par, kestrel::test::LevelOrder::kLowestFirst, 1000);
    auto x =
        kestrel::test::BuildHostLevels(p, 0, c, par, kestrel::test::LevelOrder::kLowestFirst, 1000);
    benchmark::DoNotOptimize(g.data());
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_LevelsMaxJ40BothStates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
