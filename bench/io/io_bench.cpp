// Speed of the file exchange: the spectrum export's sampling, the data-file
// reader and the project file's parse and write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "document/data_file.h"
#include "document/state.h"
#include "io/exports.h"
#include "io/project_file.h"

namespace {

// Sticks spread evenly over 1000 units with a line width of 0.05 and a
// resolution of 0.01: about 100000 samples, each summing its neighbours
// within 10 widths.
void BM_SpectrumSamples(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<kestrel::CTransition> sticks(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) sticks[static_cast<size_t>(i)] = {1000.0 * i / n, 1.0, 0, 0};
  std::FILE *sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    kestrel::TextWriter out(sink);
    kestrel::WriteSpectrumSamples(out, sticks, 0.01, 0.05, 22500.0);
    benchmark::DoNotOptimize(out.ok());
  }
  std::fclose(sink);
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
