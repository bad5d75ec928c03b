// Line catalogues: the whole Calculate (levels, every pair offered to Inten,
// the stick list) through the host for jobs of catalogue size, at room
// temperature and without an intensity threshold, so that no allowed pair
// can be skipped before its transition moment.
//
// Run from the build's bin folder:
//   ./catalogue_bench
// BM_IntrotCatalogue is the internal-rotation rotor at its default A, B, C,
// microwave, "MaxJ" 61 (J up to 60, 3721 levels), "MaxDltK" 61, b-type only,
// 300 K, "Min. Intensity" 0 and a buffer of 1000000 lines (332965 lines).
// BM_SpinrotCatalogue is the spin-rotation rotor at "MaxJ" 40 (3280 levels
// per state) and 300 K: arg 0 an electronic band at the default threshold,
// arg 1 the microwave spectrum with "Min. Intensity" 0.
// The *StickExport cases time the whole job as kestrel-cli simulate --sticks
// runs it: Calculate, then the stick plot written through the exporter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/recording_platform.h"
#include "document/document.h"
#include "io/exports.h"

namespace {

using kestrel::CKestrelDoc;

// Numbers of the models in the build's kestrel.ini.
constexpr int kSpinrotModel = 1;
constexpr int kIntrotModel = 3;
constexpr int kLargestBuffer = 1000000;  // the "Allocate memory" dialog's upper limit

struct Job {
  int model;
  bool microwave;
  std::vector<std::pair<int, double>> params;
  bool exportSticks = false;
};

void RunCatalogue(benchmark::State &state, const Job &job) {
  char stickPath[] = "/tmp/kestrel-catalogue-XXXXXX";
  if (job.exportSticks) {
    const int fd = mkstemp(stickPath);
    if (fd < 0) {
      state.SkipWithError("no temporary file");
      return;
    }
    close(fd);
  }
  kestrel::RecordingPlatform host;
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  if (job.model != kSpinrotModel) {
    doc->modelIndex = job.model;
    if (doc->ReloadModel() == 0 || !doc->HasModel()) {
      state.SkipWithError("model plug-in did not load");
      return;
    }
  }
  if (!doc->HasModel()) {
    state.SkipWithError("model plug-in did not load");
    return;
  }
  for (auto [i, v] : job.params) doc->params[static_cast<std::size_t>(i)] = v;
  doc->microwave = job.microwave ? 1 : 0;
  doc->memorySize = kLargestBuffer;

  for (auto _ : state) {
    if (!doc->Calculate()) {
      state.SkipWithError("calculation refused");
      break;
    }
    if (job.exportSticks && !ExportStickPlot(*doc, stickPath)) {
      state.SkipWithError("stick plot not written");
      break;
    }
    benchmark::DoNotOptimize(doc->transitions.data());
  }
  if (job.exportSticks) unlink(stickPath);
  if (doc->droppedTransitions > 0) state.SkipWithError("the line buffer overflowed");
  state.counters["levels"] = static_cast<double>(doc->groundLevels.size());
  state.counters["lines"] = static_cast<double>(doc->transitions.size());
  const double pairs = static_cast<double>(doc->nGroundLevels) * doc->nExcitedLevels;
  state.counters["pairs_per_s"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}

// arg 1: the whole job with the stick plot written.
void BM_IntrotCatalogue(benchmark::State &state) {
  RunCatalogue(state, {kIntrotModel,
                       true,
                       {{0, 300.0}, {3, 0.0}, {7, 61.0}, {8, 61.0}, {9, 0.0}, {10, 1.0}, {11, 0.0}},
                       state.range(0) == 1});
}
BENCHMARK(BM_IntrotCatalogue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// args: 0 electronic / 1 microwave; 1 for the whole job with the stick plot.
void BM_SpinrotCatalogue(benchmark::State &state) {
  const bool microwave = state.range(0) == 1;
  const bool sticks = state.range(1) == 1;
  // An electronic band at room temperature has over a million lines with
  // no threshold at all; it keeps the model's default threshold (0.1).
  if (microwave) {
    RunCatalogue(state, {kSpinrotModel, true, {{0, 300.0}, {3, 0.0}, {7, 40.0}}, sticks});
  } else {
    RunCatalogue(state, {kSpinrotModel, false, {{0, 300.0}, {7, 40.0}}, sticks});
  }
}
BENCHMARK(BM_SpinrotCatalogue)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
