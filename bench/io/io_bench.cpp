// Speed of the file exchange: the stick plot and the spectrum export's
// sampling, the data-file reader and the project file's parse and write.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/background_writer.h"
#include "base/text_format.h"
#include "document/data_file.h"
#include "document/state.h"
#include "io/exports.h"
#include "io/project_file.h"

namespace {

// A stick list as a calculation leaves it: pairs in level order, so
// frequencies unsorted, over a few thousand wavenumbers, with strengths
// over many decades.
std::vector<kestrel::CTransition> CatalogueSticks(std::size_t n) {
  std::mt19937_64 gen(13);
  std::uniform_real_distribution<double> frequency(-3000.0, 3000.0);
  std::uniform_real_distribution<double> decade(-12.0, 2.0);
  std::vector<kestrel::CTransition> sticks(n);
  for (auto &t : sticks) t = {frequency(gen), std::pow(10.0, decade(gen)), 0, 0};
  return sticks;
}

// 333334 sticks: 1000002 rows of the stick-plot file, built in memory as
// the export builds them (sorting included).
void BM_StickPlotMillionRows(benchmark::State &state) {
  const auto sticks = CatalogueSticks(333334);
  std::string text;
  for (auto _ : state) {
    text.clear();
    kestrel::TextWriter out(text);
    kestrel::WriteStickPlot(out, sticks, 22500.0);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetItemsProcessed(state.iterations() * 1000002);
}
BENCHMARK(BM_StickPlotMillionRows)->Unit(benchmark::kMillisecond);

// The same rows and the file written the way the export writes it: into a
// temporary file in the target's folder while they are formatted, then
// flushed and renamed.
void BM_StickPlotMillionRowsToFile(benchmark::State &state) {
  const auto sticks = CatalogueSticks(333334);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kestrel-bench-sticks-" + std::to_string(::getpid()) + ".dat"))
                               .string();
  for (auto _ : state) {
    std::string error;
    kestrel::OutputFile file;
    if (!file.Open(path, error)) state.SkipWithError(error.c_str());
    {
      kestrel::BackgroundWriter sink(file);
      kestrel::TextWriter out(sink);
      kestrel::WriteStickPlot(out, sticks, 22500.0);
      (void)sink.Finish();
    }
    if (!file.Commit(error)) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * 1000002);
}
BENCHMARK(BM_StickPlotMillionRowsToFile)->Unit(benchmark::kMillisecond);

// Sticks spread evenly over 1000 units with a line width of 0.05 and a
// resolution of 0.01: about 100000 samples, each summing its neighbours
// within 10 widths.
void BM_SpectrumSamples(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<kestrel::CTransition> sticks(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) sticks[static_cast<size_t>(i)] = {1000.0 * i / n, 1.0, 0, 0};
  std::string text;
  for (auto _ : state) {
    text.clear();
    kestrel::TextWriter out(text);
    kestrel::WriteSpectrumSamples(out, sticks, 0.01, 0.05, 22500.0);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * 100040);
}
BENCHMARK(BM_SpectrumSamples)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseDataText(benchmark::State &state) {
  std::string content;
  for (int i = 0; i < 100000; ++i)
    content += kestrel::Format("%f\t%e\r\n", 20000.0 + i * 0.001, 1.0 / (1 + i % 97));
  for (auto _ : state) {
    const kestrel::DataTrace t = kestrel::ParseDataText(content);
    benchmark::DoNotOptimize(t.x.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_ParseDataText)->Unit(benchmark::kMillisecond);

class FixedModel : public kestrel::ProjectModel {
 public:
  int StateCount() override { return 1; }
  int ConstantCount(int) override { return 20; }
  int ParameterCount() override { return 12; }
  int BlockQNCount(int) override { return 1; }
  int LabelQNCount(int) override { return 3; }
  int BlockSize(int, const int *) override { return 60; }
};

// A project with 2000 assignments whose levels have 60 components.
void BM_ProjectParseAndWrite(benchmark::State &state) {
  kestrel::ProjectImage image;
  image.modelName = "bench";
  image.groundConst.assign(20, 1.0);
  image.excitedConst.assign(20, 2.0);
  image.fitFlags.assign(41, 0);
  image.params.assign(12, 0.5);
  kestrel::StoredAssignment a;
  a.lower.vector.assign(60, 0.1);
  a.upper.vector.assign(60, 0.2);
  a.lower.qn = a.upper.qn = {1, 2, 3, 4};
  image.active.assign(2000, a);
  const std::string bytes = kestrel::WriteProjectImage(image);
  FixedModel model;
  for (auto _ : state) {
    kestrel::ProjectImage back;
    std::string error;
    kestrel::ParseProject(
        reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
        [&](const std::string &) { return &model; }, back, error);
    benchmark::DoNotOptimize(kestrel::WriteProjectImage(back).size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ProjectParseAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
