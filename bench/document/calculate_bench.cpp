// Full calculation (levels, pair loop, stick list) per model plug-in.
//
// Run from the build's bin folder, e.g.
//   ./calculate_bench --benchmark_filter=spinrot
// Each model is one row of kModels: its number in the build's kestrel.ini and
// the index of the parameter that limits its blocks (its J limit). A model
// whose plug-in did not load is reported as skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/recording_platform.h"
#include "document/document.h"

namespace {

using kestrel::CKestrelDoc;

struct BenchModel {
  const char *name;
  int modelIndex;     // N of "libN" in the build's kestrel.ini
  int jLimitParam;    // parameter index of the block (J) limit
  double largeLimit;  // the J limit of the "large" cases
  int groundType;     // state types of the electronic cases
  int excitedType;
};

// Add a row when a plug-in arrives; the J-limit index is in its parameter table.
constexpr BenchModel kModels[] = {
    {"spinrot", 1, 7, 40.0, 0, 0},    {"spinrot_caseb", 2, 7, 40.0, 0, 0},
    {"introt", 3, 7, 40.0, 0, 0},     {"multistate", 4, 7, 40.0, 0, 1},
    {"symtop_jt", 5, 7, 30.5, 0, 1},   // 2A ground, 2E excited
    {"linear_hfs", 6, 7, 40.0, 0, 1},  // Sigma ground, Pi excited; the limit is "Max F"
};

enum Mode { kElectronic = 0, kMicrowave = 1 };

// args: model row, 1 for the row's large J limit (0 = the model's default), mode.
void BM_Calculate(benchmark::State &state) {
  const BenchModel &m = kModels[state.range(0)];
  kestrel::RecordingPlatform host;
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  doc->modelIndex = m.modelIndex;
  doc->groundType = m.groundType;
  doc->excitedType = state.range(2) == kMicrowave ? m.groundType : m.excitedType;
  if ((m.modelIndex != 1 || doc->excitedType != 0) && doc->ReloadModel() == 0) {
    state.SkipWithError("model plug-in did not load");
    return;
  }
  if (!doc->HasModel()) {
    state.SkipWithError("model plug-in did not load");
    return;
  }
  if (state.range(1) > 0) doc->params[m.jLimitParam] = m.largeLimit;
  doc->microwave = state.range(2) == kMicrowave ? 1 : 0;

  for (auto _ : state) {
    if (!doc->Calculate()) {
      state.SkipWithError("calculation refused");
      return;
    }
    benchmark::DoNotOptimize(doc->transitions.data());
  }
  const double pairs = static_cast<double>(doc->nGroundLevels) * doc->nExcitedLevels;
  state.counters["ground_levels"] = static_cast<int>(doc->nGroundLevels);
  state.counters["excited_levels"] = static_cast<int>(doc->nExcitedLevels);
  state.counters["lines"] = static_cast<int>(doc->nTransitions);
  state.counters["pairs_per_s"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(m.name) + (doc->microwave ? " microwave" : " electronic"));
}

void Cases(benchmark::internal::Benchmark *b) {
  for (int row = 0; row < static_cast<int>(std::size(kModels)); ++row) {
    b->Args({row, 0, kElectronic});
    b->Args({row, 1, kElectronic});
    b->Args({row, 1, kMicrowave});
  }
}

BENCHMARK(BM_Calculate)->Apply(Cases)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
