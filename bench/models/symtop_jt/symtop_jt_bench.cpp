// Cost of the symmetric-rotor Jahn-Teller plug-in in the host's hot loops:
// Inten for every ground x excited pair (most fail the selection rules), and
// one block's matrix.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/model_host.h"

namespace {

using kestrel::test::HostLevel;
using kestrel::test::LoadedPlugin;

// Loaded once, on the first call, and shared; each benchmark checks ok() before use.
const LoadedPlugin &Plugin() {
  static LoadedPlugin plugin(kestrel::test::PluginPath("symtop_jt"));
  return plugin;
}

// All pairs of the default levels; items are pairs offered to Inten.
void IntenAllPairs(benchmark::State &state, int groundType, int excitedType, bool microwave) {
  const LoadedPlugin &p = Plugin();
  if (!p.ok()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  std::vector<double> params = p.DefaultParams();
  // Ground levels are sorted lowest first, while excited ones keep the order they were built in; a
  // microwave run copies the ground list instead.
  std::vector<HostLevel> ground =
      kestrel::test::BuildHostLevels(p, groundType, p.DefaultConstants(groundType), params,
                                     kestrel::test::LevelOrder::kLowestFirst);
  std::vector<HostLevel> excited =
      microwave ? ground
                : kestrel::test::BuildHostLevels(p, excitedType, p.DefaultConstants(excitedType),
                                                 params, kestrel::test::LevelOrder::kAsBuilt);
  // The origin is added to every upper energy and is zero for microwave.
  const double te = microwave ? 0.0 : 22500.0;
  size_t kept = 0;
  for (auto _ : state) {
    int counter = 0;
    int flag = 0;
    kept = 0;
    for (HostLevel &g : ground) {
      for (HostLevel &x : excited) {
        float s = 0.0f;
        p.Inten(&counter, &flag, params.data(), g.energy, groundType, g.vector.data(), g.qn.data(),
                x.energy + te, microwave ? groundType : excitedType, x.vector.data(), x.qn.data(),
                &s);
        // flag is 0 for the first call of each sweep and 1 after it.
        flag = 1;
        if (s > 0.0f) kept++;
      }
    }
    benchmark::DoNotOptimize(kept);
  }
  // Items are all pairs offered, not just the lines kept, so items per second is pairs per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(ground.size() * excited.size()));
  state.counters["pairs"] = static_cast<double>(ground.size() * excited.size());
  state.counters["lines"] = static_cast<double>(kept);
}

void BM_IntenElectronic2Ato2E(benchmark::State &state) { IntenAllPairs(state, 0, 1, false); }
void BM_IntenMicrowave2A(benchmark::State &state) { IntenAllPairs(state, 0, 0, true); }
void BM_IntenMicrowave2E(benchmark::State &state) { IntenAllPairs(state, 1, 1, true); }
BENCHMARK(BM_IntenElectronic2Ato2E)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntenMicrowave2A)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntenMicrowave2E)->Unit(benchmark::kMicrosecond);

// One Hamilt call for the block of J = range(0)/2, every constant nonzero.
void BM_HamiltBlock(benchmark::State &state) {
  const LoadedPlugin &p = Plugin();
  if (!p.ok()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  // By the comment above, J is range(0)/2: arg 11 gives J = 5.5 and 41 gives 20.5.
  std::vector<int> blk = {static_cast<int>(state.range(0)), 1};
  // A fixed 22 constants, each 0.01, so no term is skipped by a zero.
  std::vector<double> c(22, 0.01);
  // Matrix and labels are sized once from HamSize and reused by every Hamilt call.
  const int n = p.HamSize(0, blk.data());
  kestrel::test::RowMatrix m(n);
  kestrel::test::LabelRows labels(n, 2);
  for (auto _ : state) {
    p.Hamilt(0, c.data(), blk.data(), m.get(), labels.get());
    // Keeps the writes into m from being optimised away.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HamiltBlock)->Arg(11)->Arg(41);

}  // namespace

BENCHMARK_MAIN();
