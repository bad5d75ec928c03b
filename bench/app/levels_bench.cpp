// "Show" of the level browser on spinrot at "MaxJ" 40: every transition
// selected and listed with the compositions of both levels.
//
// Run from the build's bin folder:
//   ./levels_bench
// Arguments: the transition buffer ("Allocate memory"; 10000 is the
// document's default), then 0 for the model's default parameters (3 K,
// only the coldest lines) or 1 for a warm spectrum that fills the buffer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/level_browser.h"
#include "document/document.h"
#include "base/recording_platform.h"

namespace {

constexpr int kSpinrot = 1;  // lib1 of the build's kestrel.ini
constexpr int kTemperature = 0;
constexpr int kMinIntensity = 3;
constexpr int kMaxJParam = 7;  // "MaxJ"
constexpr int kWeightA = 9, kWeightB = 10, kWeightC = 11;

void BM_ShowAllTransitions(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  kestrel::CKestrelDoc doc(host.platform(), KESTREL_BUILD_INI);
  if (!doc.HasModel() || doc.modelIndex != kSpinrot) {
    state.SkipWithError("spinrot did not load");
    return;
  }
  doc.params[kMaxJParam] = 40.0;
  doc.memorySize = static_cast<int>(state.range(0));
  if (state.range(1) != 0) {
    // Warm enough for high J to be populated, every line kept and all
    // three dipole components on: a stick list as long as the buffer.
    doc.params[kTemperature] = 300.0;
    doc.params[kMinIntensity] = 0.0;
    for (int w : {kWeightA, kWeightB, kWeightC}) doc.params[w] = 1.0;
  }
  if (!doc.Calculate()) {
    state.SkipWithError("calculation refused");
    return;
  }
  kestrel::app::LevelBrowser browser(doc);
  for (auto _ : state) {
    if (browser.Show() != kestrel::app::ShowResult::Listed) {
      state.SkipWithError("show refused");
      return;
    }
    // What the dialog shows next: page 1 of the listing.
    std::string page = browser.PageText();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["lines"] = browser.listedLines();
  state.counters["dropped"] = static_cast<double>(doc.droppedTransitions);
  state.counters["MB"] = static_cast<double>(browser.listing().size()) / 1e6;
  state.counters["pages"] = browser.pageCount();
  state.counters["lines_per_s"] =
      benchmark::Counter(browser.listedLines(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ShowAllTransitions)
    ->Args({kestrel::kDefaultMemorySize, 0})
    ->Args({kestrel::kDefaultMemorySize, 1})
    ->Args({100000, 1})
    ->Args({2000000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
