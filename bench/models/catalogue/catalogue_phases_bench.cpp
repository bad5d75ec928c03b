// The two catalogue jobs, phase by phase: the internal-rotation rotor
// (model 3, microwave, MaxJ 61, 300 K, no threshold, MaxDltK 61, b-type)
// and the doublet rotor (model 1, electronic, MaxJ 40, 300 K, no
// threshold), each with a stick list of up to a million lines.
//
//   levels   every block built and diagonalised
//   pairs    the pair loop with a threshold no line reaches: selection
//            rules and the thermal bound only, no moment sums
//   whole    the full calculation (strengths = whole - pairs - levels)
//   writing  the stick file of the calculated job
// The second argument is the number of threads the calculation may use.
//
// Run from the build's bin folder: ./catalogue_phases_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "base/recording_platform.h"
#include "document/document.h"
#include "io/exports.h"

namespace {

using kestrel::CKestrelDoc;

enum Job { kIntrot = 0, kSpinrot = 1 };
enum Phase { kLevels = 0, kPairs = 1, kWhole = 2, kWriting = 3 };

std::unique_ptr<CKestrelDoc> SetUp(kestrel::RecordingPlatform &host, int job, bool twoThreads) {
  auto doc = std::make_unique<CKestrelDoc>(host.platform(), KESTREL_BUILD_INI);
  doc->modelIndex = job == kIntrot ? 3 : 1;
  if (doc->ReloadModel() == 0 || !doc->HasModel()) return nullptr;
  doc->microwave = job == kIntrot ? 1 : 0;
  doc->memorySize = 1000000;
  doc->parallelBlocks = twoThreads;
  doc->params[0] = 300.0;
  doc->params[3] = 0.0;
  if (job == kIntrot) {
    doc->params[7] = 61.0;
    doc->params[8] = 61.0;
    doc->params[9] = 0.0;
    doc->params[10] = 1.0;
    doc->params[11] = 0.0;
  } else {
    doc->params[7] = 40.0;
  }
  return doc;
}

// args: job, threads (1 or 2), phase.
void BM_CatalogueJob(benchmark::State &state) {
  kestrel::RecordingPlatform host;
  const int job = static_cast<int>(state.range(0));
  auto doc = SetUp(host, job, state.range(1) == 2);
  if (!doc) {
    state.SkipWithError("model plug-in did not load");
    return;
  }
  const int phase = static_cast<int>(state.range(2));
  if (phase == kPairs) doc->params[3] = 1e300;
  const std::string path = "/tmp/kestrel_catalogue_bench_" + std::to_string(getpid()) + ".dat";
  if (phase == kWriting && !doc->Calculate()) {
    state.SkipWithError("calculation refused");
    return;
  }
  for (auto _ : state) {
    if (phase == kLevels) {
      kestrel::BlockSolver w;
      auto blocks = doc->model.WalkBlocks(doc->groundType, doc->params.data(), 1000000);
      std::vector<int> blk;
      for (std::size_t b = 0; b < blocks.count(); ++b) {
        blk.assign(blocks.block(b), blocks.block(b) + blocks.width);
        blk.push_back(0);
        doc->model.SolveBlock(doc->groundType, doc->groundConst.data(), blk.data(),
                              blocks.sizes[b], w);
        benchmark::DoNotOptimize(w.d.data());
      }
    } else if (phase == kWriting) {
      if (!kestrel::ExportStickPlot(*doc, path)) state.SkipWithError("export failed");
    } else if (!doc->Calculate()) {
      state.SkipWithError("calculation refused");
      return;
    }
  }
  std::remove(path.c_str());
  state.counters["lines"] = static_cast<double>(doc->transitions.size());
  static const char *const kPhases[] = {"levels", "pairs", "whole", "writing"};
  state.SetLabel(std::string(job == kIntrot ? "introt" : "spinrot") + " " + kPhases[phase]);
}

void Cases(benchmark::internal::Benchmark *b) {
  for (int job : {kIntrot, kSpinrot})
    for (int threads : {1, 2})
      for (int phase : {kLevels, kPairs, kWhole, kWriting}) b->Args({job, threads, phase});
}

BENCHMARK(BM_CatalogueJob)->Apply(Cases)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
