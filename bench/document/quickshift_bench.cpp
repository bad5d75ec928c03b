// One quick step of the dynamic constant over a large stick list.
//
// Run from the build's bin folder:
//   ./quickshift_bench
// The document uses model 1 of the build's kestrel.ini (spinrot) with a J
// limit and line-type weights that give well over 100,000 lines; the full
// calculation that builds them runs once, outside the timed loop. Each
// iteration is what the view does on one wheel step in quick mode: change the
// constant, then QuickShift (or the Page Up/Down variant). Steps alternate
// up and down so the constant stays near its start.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/recording_platform.h"
#include "document/document.h"

namespace {

using kestrel::CKestrelDoc;

constexpr long kMinimumLines = 100000;

struct Fixture {
  kestrel::RecordingPlatform host;
  std::unique_ptr<CKestrelDoc> doc;
};

// args: J limit, microwave (0/1), excited-side constant (0/1).
std::unique_ptr<Fixture> MakeDocument(benchmark::State &state) {
  auto f = std::make_unique<Fixture>();
  f->doc = std::make_unique<CKestrelDoc>(f->host.platform(), KESTREL_BUILD_INI);
  CKestrelDoc &doc = *f->doc;
  if (!doc.HasModel()) return nullptr;
  doc.params[0] = 300.0;  // temperature (K): populate high J
  doc.params[3] = 0.0;    // minimum intensity: keep every allowed line
  doc.params[7] = static_cast<double>(state.range(0));  // MaxJ
  doc.params[9] = 1.0;                                  // a-, b- and c-type lines
  doc.params[10] = 1.0;
  doc.params[11] = 1.0;
  doc.groundConst[11] = 0.01;  // spin-rotation, so blocks really mix
  doc.excitedConst[1] = 0.13;
  doc.microwave = static_cast<int>(state.range(1));
  doc.dynConstExcited = static_cast<int>(state.range(2));
  doc.dynConstIndex = 1;
  doc.memorySize = 4000000;
  if (!doc.Calculate()) return nullptr;
  return f;
}

void Report(benchmark::State &state, const CKestrelDoc &doc) {
  state.counters["lines"] = static_cast<int>(doc.nTransitions);
  state.counters["ground_levels"] = static_cast<int>(doc.nGroundLevels);
  state.SetLabel(doc.microwave ? "microwave" : "electronic");
}

void BM_QuickShift(benchmark::State &state) {
  auto f = MakeDocument(state);
  if (!f) {
    state.SkipWithError("spinrot did not load or calculate");
    return;
  }
  CKestrelDoc &doc = *f->doc;
  if (doc.nTransitions < kMinimumLines) {
    state.SkipWithError("too few lines for this benchmark; raise MaxJ");
    return;
  }
  double direction = 1.0;
  for (auto _ : state) {
    doc.StepDynamicConstant(direction);
    doc.QuickShift(direction);
    benchmark::DoNotOptimize(doc.transitions.data());
    direction = -direction;
  }
  Report(state, doc);
}

void BM_StepWithDerivatives(benchmark::State &state) {
  auto f = MakeDocument(state);
  if (!f) {
    state.SkipWithError("spinrot did not load or calculate");
    return;
  }
  CKestrelDoc &doc = *f->doc;
  if (doc.nTransitions < kMinimumLines) {
    state.SkipWithError("too few lines for this benchmark; raise MaxJ");
    return;
  }
  double direction = 1.0;
  for (auto _ : state) {
    doc.StepWithDerivatives(direction);
    benchmark::DoNotOptimize(doc.transitions.data());
    direction = -direction;
  }
  Report(state, doc);
}

// MaxJ 20 gives about 130,000 electronic lines, MaxJ 30 about 440,000.
BENCHMARK(BM_QuickShift)
    ->Args({20, 0, 0})
    ->Args({30, 0, 0})
    ->Args({30, 0, 1})
    ->Args({30, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StepWithDerivatives)->Args({30, 0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
